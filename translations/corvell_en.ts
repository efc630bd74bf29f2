<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>字体</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>粗体</source>
        <translation>Bold</translation>
    </message>
    <message>
        <source>斜体</source>
        <translation>Italic</translation>
    </message>
    <message>
        <source>下划线</source>
        <translation>Underline</translation>
    </message>
    <message>
        <source>删除线</source>
        <translation>Strikeout</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Color</translation>
    </message>
</context>
<context>
    <name>TAppSession</name>
    <message>
        <source>上次选择的输出文件目录 %1 不存在, 改用 %2</source>
        <translation>The output folder chosen last time, %1, does not exist; using %2</translation>
    </message>
</context>
<context>
    <name>TCatalogue</name>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>原始尺寸</source>
        <translation>Original size</translation>
    </message>
    <message>
        <source>单声道</source>
        <translation>Mono</translation>
    </message>
    <message>
        <source>立体声</source>
        <translation>Stereo</translation>
    </message>
    <message>
        <source>854x480 (宽屏)</source>
        <translation>854x480 (wide)</translation>
    </message>
    <message>
        <source>CATALOGUE_LANGUAGE</source>
        <extracomment>&quot;en&quot; where the catalogue&apos;s English names and descriptions are to be shown, else unchanged.</extracomment>
        <translation>en</translation>
    </message>
</context>
<context>
    <name>TConversionList</name>
    <message>
        <source>***文件打开失败: %1</source>
        <translation>***Could not open the file: %1</translation>
    </message>
    <message>
        <source>***不能进行转换, 错误: %1</source>
        <translation>***Cannot convert, error: %1</translation>
    </message>
    <message>
        <source>***%1: 画面大小 &quot;%2&quot; 不是 宽x高, 水印效果未使用</source>
        <translation>***%1: picture size &quot;%2&quot; is not width x height, the watermark is not used</translation>
    </message>
    <message>
        <source>转换中的任务尚未结束,请稍后再试</source>
        <translation>The running conversions have not ended yet, please try again later</translation>
    </message>
    <message>
        <source>可用内存 %1, 每个任务约需 %2: 同时转换 %3 个任务, 其余 %4 个任务等待前面的任务结束后开始</source>
        <translation>Free memory %1, about %2 per task: converting %3 tasks at once, the other %4 wait until earlier tasks end</translation>
    </message>
    <message>
        <source>只转换了源文件的 %1 (共 %2): 源文件提前结束或末尾无法读取</source>
        <translation>only %1 of the source&apos;s %2 converted: the source ends early or its end cannot be read</translation>
    </message>
    <message>
        <source>%1: 转换完成, %2</source>
        <translation>%1: finished, %2</translation>
    </message>
    <message>
        <source>***%1: 不是 corvell 能读取的媒体文件, 或者文件已损坏</source>
        <translation>***%1: not a media file corvell can read, or the file is damaged</translation>
    </message>
    <message>
        <source>***%1: 无法读取此文件</source>
        <translation>***%1: the file cannot be read</translation>
    </message>
    <message>
        <source>***输出文件 %1 不能改名为 %2: %3</source>
        <translation>***The output %1 cannot be renamed to %2: %3</translation>
    </message>
    <message>
        <source>输出文件 %1 不能写入磁盘: %2</source>
        <translation>The output %1 cannot be written to the disk: %2</translation>
    </message>
    <message>
        <source>输出文件 %1 在转换中被删除</source>
        <translation>The output %1 was removed during the conversion</translation>
    </message>
    <message>
        <source>输出文件夹 %1 在转换中被删除或卸载, 输出文件已丢失</source>
        <translation>The output folder %1 was removed or unmounted during the conversion; the output is lost</translation>
    </message>
    <message>
        <source>***无法删除 %1: %2</source>
        <translation>***Cannot remove %1: %2</translation>
    </message>
    <message>
        <source>%1: 已删除以前转换留下的段 %2, 将从头转换</source>
        <translation>%1: removed the pieces of an earlier conversion in %2; it converts from the beginning</translation>
    </message>
    <message>
        <source>***输出文件夹 %1 只有 %2 可用, 这些转换大约需要 %3</source>
        <translation>***The output folder %1 has only %2 free; these conversions need about %3</translation>
    </message>
    <message>
        <source> (以前保留的段 %1 已算在内)</source>
        <translation> (counting the %1 of pieces kept from before)</translation>
    </message>
</context>
<context>
    <name>TEffectEditor</name>
    <message>
        <source>示例水印文字</source>
        <translation>Sample text</translation>
    </message>
</context>
<context>
    <name>TInputPaths</name>
    <message>
        <source>命名管道</source>
        <translation>named pipe</translation>
    </message>
    <message>
        <source>套接字</source>
        <translation>socket</translation>
    </message>
    <message>
        <source>设备</source>
        <translation>device</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>folder</translation>
    </message>
    <message>
        <source>指向不存在文件的链接</source>
        <translation>link to a file that does not exist</translation>
    </message>
    <message>
        <source>未知类型</source>
        <translation>unknown kind</translation>
    </message>
    <message>
        <source>***%1: 不是普通文件 (%2), 已略去</source>
        <translation>***%1: not a regular file (%2), left out</translation>
    </message>
    <message>
        <source>***%1: 文件或文件夹不存在</source>
        <translation>***%1: no such file or folder</translation>
    </message>
</context>
<context>
    <name>TListItem</name>
    <message>
        <source>源文件不存在</source>
        <translation>Source file missing</translation>
    </message>
    <message>
        <source>源文件不存在: %1</source>
        <translation>The source file is missing: %1</translation>
    </message>
    <message>
        <source>***解码出现错误: %1</source>
        <translation>***Decoding failed: %1</translation>
    </message>
    <message>
        <source>***添加到位图失败, 错误: %1</source>
        <translation>***Could not make the thumbnail, error: %1</translation>
    </message>
    <message>
        <source>转换完成</source>
        <translation>Finished</translation>
    </message>
    <message>
        <source>转换中...</source>
        <translation>Converting...</translation>
    </message>
    <message>
        <source>暂停中</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>已终止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>正在终止...</source>
        <translation>Stopping...</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>发生错误!</source>
        <translation>An error occurred!</translation>
    </message>
    <message>
        <source>查看特效</source>
        <translation>View Effects</translation>
    </message>
    <message>
        <source>编辑特效</source>
        <translation>Edit Effects</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>[未知]</source>
        <translation>[unknown]</translation>
    </message>
    <message>
        <source>未转换</source>
        <translation>Not converted</translation>
    </message>
    <message>
        <source>请选择转换方案</source>
        <translation>Choose a profile</translation>
    </message>
    <message>
        <source>选择转换方案</source>
        <translation>Choose a profile</translation>
    </message>
    <message>
        <source>已终止 (%1%)</source>
        <translation>Stopped (%1%)</translation>
    </message>
</context>
<context>
    <name>TListKeeper</name>
    <message>
        <source>***%1 不是未完成的输出文件, 未删除</source>
        <translation>***%1 is not an unfinished output file, not removed</translation>
    </message>
    <message>
        <source>已删除上次未完成的输出文件 %1 (转换在程序结束时中断, 文件不能播放)</source>
        <translation>Removed the unfinished output file %1 of the last run (its conversion was cut short when the program ended; the file cannot be played)</translation>
    </message>
    <message>
        <source>%1: 转换方案 &quot;%2&quot; 不在方案目录中, 请重新选择转换方案</source>
        <translation>%1: the profile &quot;%2&quot; is not in the catalogue; please choose a profile again</translation>
    </message>
    <message>
        <source>***上次保存的转换列表 %1 有无法读取的部分, 原文件保留为 %2:</source>
        <translation>***The saved conversion list %1 has parts that cannot be read; the file is kept as %2:</translation>
    </message>
    <message>
        <source>***上次保存的转换列表 %1 有无法读取的部分:</source>
        <translation>***The saved conversion list %1 has parts that cannot be read:</translation>
    </message>
    <message>
        <source>***上次保存的转换列表 %1 无法读取:</source>
        <translation>***The saved conversion list %1 cannot be read:</translation>
    </message>
    <message>
        <source>从上次的转换列表恢复了 %1 项</source>
        <translation>Entries of the last conversion list that came back: %1</translation>
    </message>
    <message>
        <source>***无法保存转换列表 %1: %2</source>
        <translation>***Cannot save the conversion list %1: %2</translation>
    </message>
    <message>
        <source>%1: ext=&quot;%2&quot; 不是转换方案 &quot;%3&quot; 的扩展名, 改用 %4</source>
        <translation>%1: ext=&quot;%2&quot; is not an extension of the profile &quot;%3&quot;; %4 is used</translation>
    </message>
</context>
<context>
    <name>TMainApp</name>
    <message>
        <source>TolvexzAzi视频转换器 2.0.1</source>
        <translation>TolvexzAzi Video Converter 2.0.1</translation>
    </message>
    <message>
        <source>视频/音频/图片文件</source>
        <translation>Video/Audio/Picture Files</translation>
    </message>
    <message>
        <source>视频文件</source>
        <translation>Video Files</translation>
    </message>
    <message>
        <source>音频文件</source>
        <translation>Audio Files</translation>
    </message>
    <message>
        <source>图片文件</source>
        <translation>Picture Files</translation>
    </message>
    <message>
        <source>所有文件</source>
        <translation>All Files</translation>
    </message>
</context>
<context>
    <name>TOutputFolder</name>
    <message>
        <source>不能写入输出文件目录 &quot;%1&quot;: %2</source>
        <translation>Cannot write to the output folder &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>输出文件目录 &quot;%1&quot; 已满 (剩余空间 %2), 转换失败</source>
        <translation>the output folder &quot;%1&quot; is full (%2 left), the conversion failed</translation>
    </message>
</context>
<context>
    <name>TParamEditor</name>
    <message>
        <source>高(输出文件大)</source>
        <translation>High (large file)</translation>
    </message>
    <message>
        <source>普通</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>低(输出文件小)</source>
        <translation>Low (small file)</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
</context>
<context>
    <name>TPieceTask</name>
    <message>
        <source>没有可读的清单</source>
        <translation>no readable manifest</translation>
    </message>
    <message>
        <source>%1: 之前已完成 %2/%3 段, 从第一个缺少的段继续</source>
        <translation>%1: %2 of %3 pieces were done before; going on from the first missing one</translation>
    </message>
    <message>
        <source>%1: 不使用 %2 中的段 (%3), 重新开始转换</source>
        <translation>%1: the pieces in %2 are not used (%3); starting over</translation>
    </message>
    <message>
        <source>源文件不同</source>
        <translation>another source file</translation>
    </message>
    <message>
        <source>源文件已改变</source>
        <translation>the source file has changed</translation>
    </message>
    <message>
        <source>输出文件不同</source>
        <translation>another output</translation>
    </message>
    <message>
        <source>转换设置不同</source>
        <translation>other settings</translation>
    </message>
    <message>
        <source>%1: 源文件在第 %2 段之前结束</source>
        <translation>%1: the source file ends before piece %2</translation>
    </message>
    <message>
        <source>%1 不分段转换: 只能整体转换</source>
        <translation>%1 is not made in pieces: it converts only whole</translation>
    </message>
    <message>
        <source>%1 中没有这个转换的分段计划 (%2)</source>
        <translation>%1 holds no plan for this conversion in pieces (%2)</translation>
    </message>
    <message>
        <source>没有第 %1 段: 共 %2 段</source>
        <translation>there is no piece %1: there are %2</translation>
    </message>
    <message>
        <source>声音</source>
        <translation>the sound</translation>
    </message>
    <message>
        <source>%1 中缺少这些段, 不能合并: %2</source>
        <translation>%1 lacks these pieces and cannot be joined: %2</translation>
    </message>
</context>
<context>
    <name>TRunEndNotice</name>
    <message>
        <source>转换结束</source>
        <translation>Conversions ended</translation>
    </message>
    <message>
        <source>转换完成 %1 个, 失败 %2 个, 已终止 %3 个</source>
        <translation>%1 finished, %2 failed, %3 stopped</translation>
    </message>
</context>
<context>
    <name>TRunLog</name>
    <message>
        <source>%1: 开始转换, 输出文件 %2</source>
        <translation>%1: converting into %2</translation>
    </message>
    <message>
        <source>%1: 转换完成, 输出文件 %2 (时长 %3, 大小 %4, 用时 %5)</source>
        <translation>%1: finished, output %2 (length %3, size %4, took %5)</translation>
    </message>
    <message>
        <source>***%1: 转换失败: %2</source>
        <translation>***%1: failed: %2</translation>
    </message>
    <message>
        <source>%1: 已终止 (用时 %2)</source>
        <translation>%1: stopped (after %2)</translation>
    </message>
    <message>
        <source>corvell %1 启动, %2</source>
        <translation>corvell %1 started, %2</translation>
    </message>
    <message>
        <source>corvell %1 结束, %2</source>
        <translation>corvell %1 ended, %2</translation>
    </message>
</context>
<context>
    <name>TSavedList</name>
    <message>
        <source>%1: %2=&quot;%3&quot; 不可用</source>
        <translation>%1: %2=&quot;%3&quot; is not usable</translation>
    </message>
    <message>
        <source>第 %1 项没有完整的源文件路径 (&quot;%2&quot;), 已略去</source>
        <translation>entry %1 has no full source path (&quot;%2&quot;), left out</translation>
    </message>
    <message>
        <source>%1: 未知的状态 &quot;%2&quot;, 按未转换处理</source>
        <translation>%1: unknown state &quot;%2&quot;, taken as not converted</translation>
    </message>
    <message>
        <source>文件在第 %1 字节处损坏: %2</source>
        <translation>damaged at byte %1: %2</translation>
    </message>
    <message>
        <source>第 %1 项 (&quot;%2&quot;) 不完整, 已略去</source>
        <translation>entry %1 (&quot;%2&quot;) is incomplete, left out</translation>
    </message>
    <message>
        <source>文件中没有转换列表</source>
        <translation>the file holds no conversion list</translation>
    </message>
    <message>
        <source>没有版本号, 按版本 %1 读取</source>
        <translation>no version number, read as version %1</translation>
    </message>
    <message>
        <source>由较新的 corvell 写入 (版本 %1): 只读取本版本认识的部分</source>
        <translation>written by a newer corvell (version %1): only what this version knows is read</translation>
    </message>
    <message>
        <source>未知的部分 &lt;%1&gt; 已略去</source>
        <translation>unknown part &lt;%1&gt; left out</translation>
    </message>
    <message>
        <source>无法读取: %1</source>
        <translation>cannot be read: %1</translation>
    </message>
    <message>
        <source>%1: %2=&quot;%3&quot; 不可用, 改用转换方案的值</source>
        <translation>%1: %2=&quot;%3&quot; is not usable; the profile&apos;s value is used</translation>
    </message>
    <message>
        <source>%1: 剪辑 (start=%2 duration=%3) 不包含任何内容, 已略去</source>
        <translation>%1: the trim (start=%2 duration=%3) converts nothing, left out</translation>
    </message>
    <message>
        <source>%1: 裁剪 (left=%2 top=%3 right=%4 bottom=%5) 不会留下画面, 已略去</source>
        <translation>%1: the crop (left=%2 top=%3 right=%4 bottom=%5) would leave no picture, left out</translation>
    </message>
    <message>
        <source>不是普通文件 (%1), 未读取</source>
        <translation>not a regular file (%1), not read</translation>
    </message>
    <message>
        <source>文件超过 %1 字节, 不是转换列表, 未读取</source>
        <translation>larger than %1 bytes: no conversion list, not read</translation>
    </message>
</context>
<context>
    <name>TTaskBuilder</name>
    <message>
        <source>%1: %2 中有以前转换留下的段; 未要求继续转换, 不使用它们</source>
        <translation>%1: %2 holds the pieces of an earlier conversion; they are not used, since resuming was not asked for</translation>
    </message>
    <message>
        <source>%1: 画面大小 %2 改为 %3 (编码器要求宽和高为偶数)</source>
        <translation>%1: picture size %2 changed to %3 (the encoder needs an even width and height)</translation>
    </message>
    <message>
        <source>***%1: 画面大小 &quot;%2&quot; 不是 宽x高, 裁剪效果未使用</source>
        <translation>***%1: picture size &quot;%2&quot; is not width x height, the crop is not used</translation>
    </message>
    <message>
        <source>已剪辑时间段</source>
        <translation>the entry is trimmed</translation>
    </message>
    <message>
        <source>光盘格式有它自己的编码要求</source>
        <translation>a disc format sets its own coding rules</translation>
    </message>
    <message>
        <source>已裁剪画面</source>
        <translation>the entry is cropped</translation>
    </message>
    <message>
        <source>有水印</source>
        <translation>the entry has a watermark</translation>
    </message>
    <message>
        <source>源为 %1, 输出为 %2</source>
        <translation>the source is %1, the output %2</translation>
    </message>
    <message>
        <source>%1 文件不能直接存放 %2</source>
        <translation>%1 files cannot hold %2 as it is</translation>
    </message>
    <message>
        <source>%1 不是 8 位 4:2:0 画面</source>
        <translation>%1 is not 8-bit 4:2:0</translation>
    </message>
    <message>
        <source>画面需要旋转 %1 度</source>
        <translation>the picture is turned by %1 degrees</translation>
    </message>
    <message>
        <source>%1 不等于 %2</source>
        <translation>%1 is not %2</translation>
    </message>
    <message>
        <source>%1 大于 %2</source>
        <translation>%1 is larger than %2</translation>
    </message>
    <message>
        <source>帧率未知</source>
        <translation>its frame rate is not known</translation>
    </message>
    <message>
        <source>%1 帧/秒高于 %2 帧/秒</source>
        <translation>%1 fps is above %2 fps</translation>
    </message>
    <message>
        <source>码率未知</source>
        <translation>its bit rate is not known</translation>
    </message>
    <message>
        <source>%1 kbit/s 高于 %2 kbit/s</source>
        <translation>%1 kbit/s is above %2 kbit/s</translation>
    </message>
    <message>
        <source>档次未知</source>
        <translation>its profile is not known</translation>
    </message>
    <message>
        <source>%1 档次高于 %2 档次</source>
        <translation>%1 profile is above %2</translation>
    </message>
    <message>
        <source>级别未知</source>
        <translation>its level is not known</translation>
    </message>
    <message>
        <source>级别 %1 高于 %2</source>
        <translation>level %1 is above %2</translation>
    </message>
    <message>
        <source>级别 %1 不允许 %2 的画面</source>
        <translation>level %1 does not allow %2 pictures</translation>
    </message>
    <message>
        <source>音量为 %1%</source>
        <translation>the volume is %1%</translation>
    </message>
    <message>
        <source>采样率 %1 Hz 不等于 %2 Hz</source>
        <translation>sample rate %1 Hz is not %2 Hz</translation>
    </message>
    <message>
        <source>声道数 %1 不等于 %2</source>
        <translation>channel count %1 is not %2</translation>
    </message>
    <message>
        <source>%1: 视频直接复制</source>
        <translation>%1: video copied</translation>
    </message>
    <message>
        <source>%1: 视频重新编码: %2</source>
        <translation>%1: video encoded: %2</translation>
    </message>
    <message>
        <source>%1: 音频直接复制</source>
        <translation>%1: audio copied</translation>
    </message>
    <message>
        <source>%1: 音频重新编码: %2</source>
        <translation>%1: audio encoded: %2</translation>
    </message>
</context>
<context>
    <name>corvell::TAllParamsFrm</name>
    <message>
        <source>详细转换参数设置</source>
        <translation>Detailed Settings</translation>
    </message>
    <message>
        <source> 一般设置</source>
        <translation> General</translation>
    </message>
    <message>
        <source> 视频设置</source>
        <translation> Video</translation>
    </message>
    <message>
        <source> 音频设置</source>
        <translation> Audio</translation>
    </message>
    <message>
        <source> 标签数据设置</source>
        <translation> Tags</translation>
    </message>
</context>
<context>
    <name>corvell::TCtrlPanelFrm</name>
    <message>
        <source>选择转换方案:</source>
        <translation>Profile:</translation>
    </message>
    <message>
        <source>选择转换方案</source>
        <translation>Choose a profile</translation>
    </message>
    <message>
        <source>点击查看日志详情</source>
        <translation>Click to see the whole log</translation>
    </message>
    <message>
        <source>输出文件目录:</source>
        <translation>Output folder:</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>打开输出文件目录</source>
        <translation>Open the output folder</translation>
    </message>
    <message>
        <source>系统操作日志</source>
        <translation>Activity log</translation>
    </message>
    <message>
        <source>请为媒体文件选择转换方案</source>
        <translation>Choose a profile for the media files</translation>
    </message>
    <message>
        <source>路径不存在或发生错误!</source>
        <translation>The folder does not exist or cannot be opened!</translation>
    </message>
    <message>
        <source>没有可以打开此文件夹的程序:
%1</source>
        <translation>No program could open the folder:
%1</translation>
    </message>
</context>
<context>
    <name>corvell::TEffectForm</name>
    <message>
        <source>编辑影片效果</source>
        <translation>Edit Video Effects</translation>
    </message>
    <message>
        <source>视频预览区</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>视频编辑区</source>
        <translation>Editing area</translation>
    </message>
    <message>
        <source>开始播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>实际影片效果根据不同分辨率而定</source>
        <translation>The actual effect depends on the output resolution</translation>
    </message>
    <message>
        <source>  时长编辑  </source>
        <translation>  Trim  </translation>
    </message>
    <message>
        <source>  图像剪辑  </source>
        <translation>  Crop  </translation>
    </message>
    <message>
        <source>  水印效果  </source>
        <translation>  Watermark  </translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>清除所有特效</source>
        <translation>Clear All Effects</translation>
    </message>
    <message>
        <source>暂停/恢复</source>
        <translation>Pause/Resume</translation>
    </message>
    <message>
        <source>停止播放</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>设置起始时间点</source>
        <translation>Set Start</translation>
    </message>
    <message>
        <source>设置结束时间点</source>
        <translation>Set End</translation>
    </message>
    <message>
        <source>静音</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>提示: 您可以在影片的播放进度中点击 [设置开时间点] 和 [结束时间点] 来设定影片时长.</source>
        <translation>Tip: while the video plays, click [Set Start] and [Set End] to choose the part to keep.</translation>
    </message>
    <message>
        <source>开始时间点：</source>
        <translation>Start:</translation>
    </message>
    <message>
        <source>结束时间点：</source>
        <translation>End:</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>重置时长</source>
        <translation>Reset Trim</translation>
    </message>
    <message>
        <source>提示: 您可以拖动和缩放 [视频编辑区] 的蓝色框体以此来更改视频图像的大小和边距, 在视频预览区可以看到更改后的效果.</source>
        <translation>Tip: drag and resize the blue frame in the [Editing area] to change the picture&apos;s size and margins; the preview shows the result.</translation>
    </message>
    <message>
        <source>上边距(%)：</source>
        <translation>Top (%):</translation>
    </message>
    <message>
        <source>左边距(%)：</source>
        <translation>Left (%):</translation>
    </message>
    <message>
        <source>右边距(%)：</source>
        <translation>Right (%):</translation>
    </message>
    <message>
        <source>下边距(%)：</source>
        <translation>Bottom (%):</translation>
    </message>
    <message>
        <source>重置图像</source>
        <translation>Reset Crop</translation>
    </message>
    <message>
        <source>在输出视频中使用水印效果 (当前版本暂不支持颜色预览和 [视频预览区] 预览)</source>
        <translation>Put a watermark on the output video (its color and the [Preview] are not shown in this version)</translation>
    </message>
    <message>
        <source>字体</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>设置文字样式</source>
        <translation>Set the text style</translation>
    </message>
    <message>
        <source>上边距：</source>
        <translation>Top:</translation>
    </message>
    <message>
        <source>左边距：</source>
        <translation>Left:</translation>
    </message>
    <message>
        <source>重置水印</source>
        <translation>Reset</translation>
    </message>
</context>
<context>
    <name>corvell::TFloatConvertForm</name>
    <message>
        <source>转换分类</source>
        <translation>Categories</translation>
    </message>
    <message>
        <source>上一项</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一项</source>
        <translation>Next</translation>
    </message>
</context>
<context>
    <name>corvell::TItmDetailFM</name>
    <message>
        <source>媒体文件信息</source>
        <translation>Media File Information</translation>
    </message>
    <message>
        <source>暂无信息</source>
        <translation>No information</translation>
    </message>
</context>
<context>
    <name>corvell::TLoadFm</name>
    <message>
        <source>视频转换器 2.0.1</source>
        <translation>Video Converter 2.0.1</translation>
    </message>
    <message>
        <source>正在启动...</source>
        <translation>Starting...</translation>
    </message>
</context>
<context>
    <name>corvell::TMainApp</name>
    <message>
        <source>添加文件(s)</source>
        <translation>Add File(s)</translation>
    </message>
    <message>
        <source>移除所选项</source>
        <translation>Remove Selected</translation>
    </message>
    <message>
        <source>开始转换所选项</source>
        <translation>Convert Selected</translation>
    </message>
    <message>
        <source>暂停转换</source>
        <translation>Pause Conversion</translation>
    </message>
    <message>
        <source>停止转换</source>
        <translation>Stop Conversion</translation>
    </message>
    <message>
        <source>编辑影片效果</source>
        <translation>Edit Video Effects</translation>
    </message>
    <message>
        <source>影片效果</source>
        <translation>Video Effects</translation>
    </message>
    <message>
        <source>链接所选文件[暂未开放]</source>
        <translation>Join Selected Files [not available yet]</translation>
    </message>
    <message>
        <source>追加转换方案[暂未开放]</source>
        <translation>Add Another Profile [not available yet]</translation>
    </message>
    <message>
        <source>   文件(&amp;F)   </source>
        <translation>   &amp;File   </translation>
    </message>
    <message>
        <source>属性</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>   编辑(&amp;E)   </source>
        <translation>   &amp;Edit   </translation>
    </message>
    <message>
        <source>合并媒体</source>
        <translation>Join Media</translation>
    </message>
    <message>
        <source>编辑特效</source>
        <translation>Edit Effects</translation>
    </message>
    <message>
        <source>增加转换方案</source>
        <translation>Add Profile</translation>
    </message>
    <message>
        <source>   转换(&amp;C)   </source>
        <translation>   &amp;Convert   </translation>
    </message>
    <message>
        <source>   帮助(&amp;H)   </source>
        <translation>   &amp;Help   </translation>
    </message>
    <message>
        <source>添加媒体文件</source>
        <translation>Add media files</translation>
    </message>
    <message>
        <source>正在添加媒体文件...</source>
        <translation>Adding media files...</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定要停止所有转换中的任务吗？</source>
        <translation>Stop every running conversion?</translation>
    </message>
    <message>
        <source>确认所有转换停止后关闭窗体!<byte value="xd"/>
请停止所有转换中的任务然后重试.</source>
        <translation>The window closes once every conversion has stopped!<byte value="xd"/>
Please stop the running conversions and try again.</translation>
    </message>
    <message>
        <source>help.html</source>
        <extracomment>The help page in the translation&apos;s language, in the Resource folder.</extracomment>
        <translation>help_en.html</translation>
    </message>
    <message numerus="yes">
        <source>正在完成 %n 个输出文件, 完成后关闭程序...</source>
        <translation>
            <numerusform>Finishing %n output file, then closing...</numerusform>
            <numerusform>Finishing %n output files, then closing...</numerusform>
        </translation>
    </message>
    <message>
        <source>没有可以打开此网页的程序:
%1</source>
        <translation>No program could open the page:
%1</translation>
    </message>
    <message>
        <source>选择转换方案(&amp;R)...</source>
        <translation>Choose P&amp;rofile...</translation>
    </message>
    <message>
        <source>复制已符合要求的音视频流(&amp;O)</source>
        <translation>C&amp;opy Streams That Already Fit</translation>
    </message>
    <message>
        <source>添加文件(&amp;A)...</source>
        <translation>&amp;Add Files...</translation>
    </message>
    <message>
        <source>添加文件目录(&amp;D)...</source>
        <translation>Add &amp;Folder...</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>移除所选项(&amp;R)</source>
        <translation>&amp;Remove Selected</translation>
    </message>
    <message>
        <source>清空列表(&amp;L)</source>
        <translation>Clear &amp;List</translation>
    </message>
    <message>
        <source>选择所有项目(&amp;S)</source>
        <translation>&amp;Select All</translation>
    </message>
    <message>
        <source>取消全部选择(&amp;U)</source>
        <translation>&amp;Unselect All</translation>
    </message>
    <message>
        <source>媒体剪辑(&amp;T)</source>
        <translation>&amp;Trim and Effects...</translation>
    </message>
    <message>
        <source>开始转换所选项目(&amp;S)</source>
        <translation>&amp;Start Converting Selected</translation>
    </message>
    <message>
        <source>暂停转换(&amp;P)</source>
        <translation>&amp;Pause Conversion</translation>
    </message>
    <message>
        <source>停止转换(&amp;T)</source>
        <translation>S&amp;top Conversion</translation>
    </message>
    <message>
        <source>在线帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>客户反馈(&amp;F)</source>
        <translation>&amp;Feedback</translation>
    </message>
    <message>
        <source>关于我们(&amp;A)</source>
        <translation>&amp;About Us</translation>
    </message>
    <message>
        <source>移除(&amp;R)</source>
        <translation>&amp;Remove</translation>
    </message>
    <message>
        <source>没有选中的媒体文件, 转换方案未应用: 请先在列表中选中要转换的文件, 再选择转换方案</source>
        <translation>No media file is selected, so the profile was not applied: select the files to convert in the list first, then choose a profile</translation>
    </message>
    <message>
        <source>请先选中要转换的媒体文件</source>
        <translation>Select the files to convert first</translation>
    </message>
    <message numerus="yes">
        <source>确定要清空列表中的全部 %n 个文件吗？</source>
        <translation>
            <numerusform>Remove the %n file from the list?</numerusform>
            <numerusform>Remove all %n files from the list?</numerusform>
        </translation>
    </message>
    <message>
        <source>添加媒体文件夹</source>
        <translation>Add Media Folder</translation>
    </message>
    <message>
        <source>从头转换所选项目(&amp;B)</source>
        <translation>Convert Selected from the &amp;Beginning</translation>
    </message>
</context>
<context>
    <name>corvell::TParamAudioFrm</name>
    <message>
        <source>音频编码器:</source>
        <translation>Codec:</translation>
    </message>
    <message>
        <source>采样率:</source>
        <translation>Sampling:</translation>
    </message>
    <message>
        <source>码率:</source>
        <translation>Bit rate:</translation>
    </message>
    <message>
        <source>声道:</source>
        <translation>Channels:</translation>
    </message>
    <message>
        <source>音量:</source>
        <translation>Volume:</translation>
    </message>
</context>
<context>
    <name>corvell::TParamCommenFrm</name>
    <message>
        <source>文件扩展名:</source>
        <translation>Extension:</translation>
    </message>
    <message>
        <source>开始时间:</source>
        <translation>Start time:</translation>
    </message>
    <message>
        <source>结束时间:</source>
        <translation>End time:</translation>
    </message>
</context>
<context>
    <name>corvell::TParamVideoFrm</name>
    <message>
        <source>视频编码器:</source>
        <translation>Codec:</translation>
    </message>
    <message>
        <source>视频分辨率:</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>比特率:</source>
        <translation>Bit rate:</translation>
    </message>
    <message>
        <source>帧率:</source>
        <translation>Frames/s:</translation>
    </message>
    <message>
        <source>缩放模式:</source>
        <translation>Zoom:</translation>
    </message>
    <message>
        <source>宽高比:</source>
        <translation>Aspect:</translation>
    </message>
</context>
<context>
    <name>corvell::TPlayControlFrm</name>
    <message>
        <source>视频预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>原始比例</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>适应屏幕</source>
        <translation>Fit to screen</translation>
    </message>
    <message>
        <source>4:3 视图</source>
        <translation>4:3 view</translation>
    </message>
    <message>
        <source>16:9 视图</source>
        <translation>16:9 view</translation>
    </message>
    <message>
        <source>1.85:1 视图</source>
        <translation>1.85:1 view</translation>
    </message>
    <message>
        <source>2.35:1 视图</source>
        <translation>2.35:1 view</translation>
    </message>
    <message>
        <source>无视频</source>
        <translation>No video</translation>
    </message>
    <message>
        <source>开始播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>视频截图</source>
        <translation>Snapshot</translation>
    </message>
    <message>
        <source>截图成功: </source>
        <translation>Snapshot saved: </translation>
    </message>
</context>
<context>
    <name>corvell::TQuickParamsFrm</name>
    <message>
        <source>快速参数设置</source>
        <translation>Quick Settings</translation>
    </message>
    <message>
        <source>屏幕大小:</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>视频质量:</source>
        <translation>Video:</translation>
    </message>
    <message>
        <source>音频质量:</source>
        <translation>Audio:</translation>
    </message>
    <message>
        <source>显示比例:</source>
        <translation>Aspect:</translation>
    </message>
    <message>
        <source>当前选择的转换方案</source>
        <translation>Selected profile</translation>
    </message>
    <message>
        <source>未选择方案</source>
        <translation>No profile selected</translation>
    </message>
</context>
<context>
    <name>corvell::TToolBarFrm</name>
    <message>
        <source>非常感谢您使用Tolvex系列视频转换软件!</source>
        <translation>Thank you for using Tolvex video conversion software!</translation>
    </message>
    <message>
        <source>小提示：按住[Ctrl]或[Shift]可同时选中多个文件进行批量设置和转换</source>
        <translation>Tip: hold [Ctrl] or [Shift] to select several files and set up and convert them together</translation>
    </message>
</context>
<context>
    <name>corvell::TVideoListFrm</name>
    <message>
        <source> 预览</source>
        <translation> Preview</translation>
    </message>
    <message>
        <source>文件名称</source>
        <translation>File Name</translation>
    </message>
    <message>
        <source>格式</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>总计时长</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>转换方案</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>输出大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>添加文件，或把文件和文件夹拖到这里</source>
        <translation>Add files, or drag files and folders here</translation>
    </message>
    <message>
        <source>转换列表</source>
        <translation>Conversion list</translation>
    </message>
</context>
<context>
    <name>corvell::TVideoRowDelegate</name>
    <message>
        <source>点击查看媒体信息</source>
        <translation>Click for media information</translation>
    </message>
    <message>
        <source>上移</source>
        <translation>Move Up</translation>
    </message>
    <message>
        <source>下移</source>
        <translation>Move Down</translation>
    </message>
    <message>
        <source>移除</source>
        <translation>Remove</translation>
    </message>
</context>
</TS>
