#include "jobs/task_builder.h"

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "jobs/entry_values.h"
#include "jobs/output_file.h"
#include "jobs/pf_tools.h"
#include "jobs/piece_work.h"
#include "media/engine/output_codecs.h"
#include "profiles/profile_entities.h"

namespace corvell {

namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Exists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(name, ec)) || ec.value() == EACCES;
}

// A name is taken by a file of that name, by a task of this run, and by a task (of this or
// another corvell) that is still writing it under its partial name.
bool Taken(const std::string& name, const TTaskBuildContext& context) {
  if (context.Reserved && context.Reserved->count(name)) return true;
  return Exists(name) || Exists(PartialOutputName(name)) || Exists(WorkFolderName(name));
}

// The output name of earlier work on the source in the output folder, when there is some with
// this extension and the run has not given that name out yet.
std::string EarlierWork(const TTaskBuildContext& context, const std::string& ext) {
  if (context.SourceFile.empty() || context.OutputDir.empty()) return {};
  const std::string found = FindResumableOutput(context.OutputDir, context.SourceFile);
  if (found.empty() || !found.ends_with(ext)) return {};
  if (context.Reserved && context.Reserved->count(found)) return {};
  return found;
}

// Gives up drawing after this many names: the engine then overwrites the last one.
constexpr int kMaxNameDraws = 100000;

// The longest name (in bytes) that the file systems corvell writes to accept for one folder entry.
// The partial name the output is written under is longer by a leading dot and ".part": the final
// name is kept short enough for both.
constexpr size_t kMaxNameBytes = 255 - 6;

}  // namespace

std::string DrawOutputName(const TTaskBuildContext& context, const std::string& ext) {
  if (const std::string earlier = EarlierWork(context, ext); !earlier.empty()) {
    if (context.Resume) {
      if (context.Reserved) context.Reserved->insert(earlier);
      return earlier;
    }
    if (context.Log) {
      context.Log(QCoreApplication::translate("TTaskBuilder",
                                              "%1: %2 中有以前转换留下的段; 未要求继续转换, "
                                              "不使用它们")
                      .arg(QString::fromStdString(BaseName(context.SourceFile)),
                           QString::fromStdString(WorkFolderName(earlier)))
                      .toStdString());
    }
  }
  std::string folder = context.OutputDir;
  if (folder.empty() || folder.back() != '/') folder += '/';
  const std::string tail = "_(new)_XXXX" + ext;
  const std::string source = CutToBytes(
      BaseName(context.SourceFile), kMaxNameBytes > tail.size() ? kMaxNameBytes - tail.size() : 0);
  const std::string stem = folder + source + "_(new)_";
  const std::string name = DrawFreeName(
      kMaxNameDraws, [&] { return stem + TPFTools::RandomName4() + ext; },
      [&](const std::string& name) { return Taken(name, context); });
  if (context.Reserved) context.Reserved->insert(name);
  return name;
}

std::string CutToBytes(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t end = maxBytes;
  // Continuation bytes of UTF-8 (10xxxxxx) never begin a character: back up to one that does.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

int CropBand(int side, long double percent) {
  const long long cut = static_cast<long long>(side * percent / 100);
  return int(cut / 2 * 2);
}

TInputOptions BuildInputOptions(const TMediaInfo& entry, const TTaskBuildContext& context) {
  TInputOptions options = TPFTools::DefaultInputOptions();
  options.FileName = context.SourceFile;
  options.FileFormat = context.ForcedFormat;
  // A trim that was never applied holds no times worth using.
  if (entry.DurationEft && entry.DurationEft->Enabled) {
    options.StartTime = entry.DurationEft->StartTime;
  }
  return options;
}

namespace {

// The codec choice's level as the encoder takes it ("31" for 3.1): a device that plays H.264 up
// to that level in Main profile. The default preset would give High profile (the 8x8 transform).
std::string LevelOptions(const TMediaInfo& entry, const TOutputOptions& o) {
  if (o.VideoCodec != "libx264" || !entry.VideoCodc || entry.VideoCodc->Level.empty()) return {};
  return "flags2=-dct8x8<CRLF>level=" + entry.VideoCodc->Level + "<CRLF>";
}

// Every step of the output options but the output's name: what an encoded output gets.
TOutputOptions EncodingOptions(const TMediaInfo& entry, const TTaskBuildContext& context) {
  TOutputOptions o = TPFTools::DefaultOutputOptions();
  const std::string ext = "." + entry.Ext;

  o.AudioChannels = IntOrDefault(entry.Channels, 2);
  o.AudioSampleRate = IntOrDefault(entry.SampleRate, 22050);
  o.AudioVolume = entry.Volume * 256 / 100;

  o.FrameSize = OutputFrameSizeText(entry);
  // Every video encoder of the catalogue codes 4:2:0 pictures, whose sides must be even.
  if (const auto size = TFrameSize::Parse(o.FrameSize); size && !size->IsEven()) {
    const std::string even = size->Even().Text();
    if (context.Log) {
      context.Log(QCoreApplication::translate("TTaskBuilder",
                                              "%1: 画面大小 %2 改为 %3 (编码器要求宽和高为偶数)")
                      .arg(QString::fromStdString(entry.FileName),
                           QString::fromStdString(o.FrameSize), QString::fromStdString(even))
                      .toStdString());
    }
    o.FrameSize = even;
  }
  if (entry.Aspect != kIgnoreMe) o.FrameAspectRatio = entry.Aspect;
  if (entry.FrameRate != kIgnoreMe) o.FrameRate = entry.FrameRate;

  o.VideoBitrate = BitrateFromText(entry.VBitrate, 200);
  o.AudioBitrate = BitrateFromText(entry.ABitrate, 64);

  o.VideoCodec = entry.VCodec;
  o.AudioCodec = entry.ACodec;

  const std::string profile = entry.Profile ? entry.Profile->Name : std::string();
  if (o.VideoCodec == "libx264") {
    o.VideoPreset = "libx264-default";
    // The encoder needs a frame rate: the entry's own choice where it has one, else 30.
    if (o.FrameRate.empty()) o.FrameRate = "30";
  } else if (profile == "DivX") {
    o.VideoTag = "DIVX";
  } else if (profile == "MPEG-2" || profile == "MPEG-1") {
    o.FrameRate = "25";
    o.TargetNorm = 1;
    o.TargetFallbackNorm = 1;
  } else if (ext == ".rm") {
    o.FrameRate.clear();
    o.AudioCodec.clear();
  }

  // Substring tests: a piece of one of these extensions matches too.
  if (std::string(".vob.vcd.svcd.dvd.mpg").find(ext) != std::string::npos) {
    // The disc profiles write ".mpg" files, which players recognise; their name still selects
    // the disc target, as the old disc extensions do.
    if (ext == ".vcd" || profile == "VCD") o.Target = 1;
    if (ext == ".svcd" || profile == "SVCD") o.Target = 2;
    if (ext == ".dvd" || profile == "DVD") o.Target = 3;
    const std::string choice = entry.VideoCodc ? entry.VideoCodc->Name : std::string();
    if (choice == "NTSC") o.TargetNorm = o.TargetFallbackNorm = 2;
    if (choice == "PAL") o.TargetNorm = o.TargetFallbackNorm = 1;
  } else if (std::string(".flv.swf").find(ext) != std::string::npos) {
    o.VideoCodec.clear();
  }

  // A profile without video choices makes audio files: without this the container's default
  // video codec would carry the source's pictures into them (H.264 in .m4a, PNG in .mp3).
  // Nor do subtitles belong in them.
  if (entry.Profile && !entry.VideoCodc) o.DisableVideo = o.DisableSubtitle = true;

  // The MP4 family names no subtitle codec of its own: without one a text track would go in as
  // an unreadable data track. Timed text is what their players show.
  static const std::set<std::string> kTimedTextContainers = {".mp4", ".m4v", ".mov", ".3gp",
                                                             ".3g2"};
  if (!o.DisableSubtitle && kTimedTextContainers.count(ext)) o.SubtitleCodec = "mov_text";

  o.ExtOptions += LevelOptions(entry, o);

  if (entry.DurationEft && entry.DurationEft->Enabled) {
    o.RecordingTime = entry.DurationEft->Duration;
  }

  // A hook costs a conversion to a bitmap and back for every picture: it is switched on only
  // where its handler can change the picture. The input hook's handler draws nothing; the
  // output hook's draws the watermark.
  o.VideoInputHook = false;
  o.VideoOutputHook = entry.WaterMarkEft && entry.WaterMarkEft->Enabled;
  o.AudioHook = false;

  // The engine crops the decoded source picture before it scales, so the bands are shares of
  // the source frame.
  if (entry.CropEft) {
    if (const auto source = SourceFrameSize(entry)) {
      o.CropTop = CropBand(source->Height, entry.CropEft->Top);
      o.CropBottom = CropBand(source->Height, entry.CropEft->Bottom);
      o.CropLeft = CropBand(source->Width, entry.CropEft->Left);
      o.CropRight = CropBand(source->Width, entry.CropEft->Right);
    } else if (context.Log) {
      context.Log(
          QCoreApplication::translate("TTaskBuilder",
                                      "***%1: 画面大小 \"%2\" 不是 宽x高, 裁剪效果未使用")
              .arg(QString::fromStdString(entry.FileName), QString::fromStdString(entry.VideoSize))
              .toStdString());
    }
  }
  return o;
}

// ---- copying what already fits

// The texts below are marked with QT_TRANSLATE_NOOP so that the translation tools find them.
std::string Tr(const char* text) {
  return QCoreApplication::translate("TTaskBuilder", text).toStdString();
}

std::string Tr(const char* text, const std::string& a) {
  return QCoreApplication::translate("TTaskBuilder", text)
      .arg(QString::fromStdString(a))
      .toStdString();
}

std::string Tr(const char* text, const std::string& a, const std::string& b) {
  return QCoreApplication::translate("TTaskBuilder", text)
      .arg(QString::fromStdString(a), QString::fromStdString(b))
      .toStdString();
}

TStreamRoute Copied() {
  return {true, true, {}};
}

TStreamRoute Encoded(std::string reason) {
  return {true, false, std::move(reason)};
}

std::string RoundedKbit(int64_t bitsPerSecond) {
  return std::to_string((bitsPerSecond + 500) / 1000);
}

// Frames per second with at most two decimals: 25, 29.97.
std::string RateText(double rate) {
  QString text = QString::number(rate, 'f', 2);
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text.toStdString();
}

// A frame rate as the engine's option takes it: "25", "29.97" or "30000/1001".
bool ParseFrameRate(const std::string& text, double& rate) {
  const size_t slash = text.find('/');
  if (slash != std::string::npos) {
    const std::optional<long long> num = WholeNumber(std::string_view(text).substr(0, slash));
    const std::optional<long long> den = WholeNumber(std::string_view(text).substr(slash + 1));
    if (!num || !den || *num <= 0 || *den <= 0) return false;
    rate = double(*num) / double(*den);
    return true;
  }
  bool ok = false;
  rate = QString::fromStdString(text).trimmed().toDouble(&ok);
  return ok && rate > 0;
}

// The libraries call the MPEG-4 Part 2 profiles "Simple Profile" and so on.
std::string ProfileText(const std::string& name) {
  constexpr std::string_view kSuffix = " Profile";
  if (name.size() > kSuffix.size() && name.ends_with(kSuffix))
    return name.substr(0, name.size() - kSuffix.size());
  return name;
}

// H.264 levels are written ten times over: 31 is 3.1; 9 is level 1b.
std::string H264LevelText(int level) {
  if (level == 9) return "1b";
  return std::to_string(level / 10) + "." + std::to_string(level % 10);
}

// The most macroblocks a picture may have at each level of the MPEG-4 Part 2 Simple profile
// (levels 0 and 0b are written 8 and 9); 0 for a level it does not have.
int Mpeg4SimpleMacroblocks(int level) {
  switch (level) {
    case 0:
    case 1:
    case 8:
    case 9:
      return 99;  // 176x144
    case 2:
    case 3:
      return 396;  // 352x288
    case 4:
      return 1200;  // 640x480 (level 4a)
    case 5:
      return 1620;  // 720x576
    case 6:
      return 3600;  // 1280x720
    default:
      return 0;
  }
}

// An average bit rate up to 5 % above the asked one counts as the asked one: encoders land that
// far around their target (the AAC encoder asked for 128 kbit/s writes 130 for a steady tone), so
// a stream made at the asked rate is not encoded again for it.
bool WithinBitRate(int64_t average, int64_t asked) {
  return average * 100 <= asked * 105;
}

// The conditions that apply to every copied stream before its own: a trim cuts pictures and
// sound between key frames, and a disc target fixes coding details that a source cannot be
// checked for.
std::optional<std::string> CommonReason(const TMediaInfo& entry, const TOutputOptions& o) {
  if (entry.DurationEft && entry.DurationEft->Enabled)
    return Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "已剪辑时间段"));
  if (o.Target != 0) return Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "光盘格式有它自己的编码要求"));
  return std::nullopt;
}

// The source's codec must be the one the output gets, and its container must store it.
std::optional<std::string> CodecReason(const TMediaInfo& entry, const std::string& source,
                                       const std::string& output, const std::string& outputName) {
  if (output.empty() || source != output)
    return Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "源为 %1, 输出为 %2"), source, output);
  if (!ContainerTakesCodec(outputName, source))
    return Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "%1 文件不能直接存放 %2"), entry.Ext, source);
  return std::nullopt;
}

// A rate of the entry's sound that the user left at its codec choice's own value stands for any
// rate the choice offers: a 48 kHz source fits a choice that lists 48000 beside its 44100. A rate
// picked in the panes is the one asked for.
bool ChoiceTakesRate(const TMediaInfo& entry, int rate) {
  const TAudioCodc* choice = entry.AudioCodc;
  if (!choice || entry.SampleRate != choice->SampleRate) return false;
  const std::string text = std::to_string(rate);
  return std::find(choice->SampleRateItems.begin(), choice->SampleRateItems.end(), text) !=
         choice->SampleRateItems.end();
}

TStreamRoute VideoRoute(const TMediaInfo& entry, const TOutputOptions& o,
                        const std::string& outputName) {
  const TVideoRecord& v = entry.Source.Video;
  if (!v.Present() || o.DisableVideo || entry.VideoSize.empty()) return {};
  if (auto reason = CommonReason(entry, o)) return Encoded(*reason);
  if (o.CropTop > 0 || o.CropBottom > 0 || o.CropLeft > 0 || o.CropRight > 0)
    return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "已裁剪画面")));
  if (o.VideoOutputHook) return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "有水印")));

  const std::string codec = OutputCodecName(outputName, o.VideoCodec, true);
  if (auto reason = CodecReason(entry, v.Codec, codec, outputName)) return Encoded(*reason);
  if (!v.Yuv420With8Bits)
    return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "%1 不是 8 位 4:2:0 画面"),
                      v.PixelFormat.empty() ? "?" : v.PixelFormat));
  if (v.Rotation != 0)
    return Encoded(
        Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "画面需要旋转 %1 度"), std::to_string(v.Rotation)));

  const std::string source = TFrameSize{v.Width, v.Height}.Text();
  const std::optional<TFrameSize> out = TFrameSize::Parse(o.FrameSize);
  if (!out)
    return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "%1 不等于 %2"), source, o.FrameSize));
  if (v.Width > out->Width || v.Height > out->Height)
    return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "%1 大于 %2"), source, out->Text()));
  if (v.Width != out->Width || v.Height != out->Height)
    return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "%1 不等于 %2"), source, out->Text()));

  // Without a rate of its own the output keeps the source's.
  if (double rate = 0; !o.FrameRate.empty() && ParseFrameRate(o.FrameRate, rate)) {
    if (v.FrameRate() <= 0) return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "帧率未知")));
    // Within a thousandth: 30000/1001 is as much as 29.97.
    if (v.FrameRate() > rate * 1.001)
      return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "%1 帧/秒高于 %2 帧/秒"),
                        RateText(v.FrameRate()), RateText(rate)));
  }
  if (v.BitRate < 0) return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "码率未知")));
  if (!WithinBitRate(v.BitRate, o.VideoBitrate))
    return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "%1 kbit/s 高于 %2 kbit/s"),
                      RoundedKbit(v.BitRate), RoundedKbit(o.VideoBitrate)));

  if (codec == "h264") {
    // A choice that names a level asks the encoder for Main profile at that level; otherwise the
    // encoder's preset writes High profile at whatever level the pictures need.
    const bool levelled = entry.VideoCodc && !entry.VideoCodc->Level.empty();
    static const std::set<std::string> kMain = {"Constrained Baseline", "Baseline", "Main"};
    static const std::set<std::string> kHigh = {"Constrained Baseline", "Baseline", "Main", "High"};
    if (v.Profile.empty()) return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "档次未知")));
    if (!(levelled ? kMain : kHigh).count(v.Profile))
      return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "%1 档次高于 %2 档次"), v.Profile,
                        levelled ? "Main" : "High"));
    if (levelled) {
      const int most = IntOrDefault(entry.VideoCodc->Level, 0);
      if (v.Level < 0) return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "级别未知")));
      if (v.Level > most)
        return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "级别 %1 高于 %2"),
                          H264LevelText(v.Level), H264LevelText(most)));
    }
  } else if (codec == "mpeg4") {
    if (v.Profile.empty()) return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "档次未知")));
    if (v.Profile != "Simple Profile")
      return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "%1 档次高于 %2 档次"),
                        ProfileText(v.Profile), "Simple"));
    if (v.Level < 0) return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "级别未知")));
    const int64_t macroblocks = (int64_t(v.Width) + 15) / 16 * ((int64_t(v.Height) + 15) / 16);
    if (macroblocks > Mpeg4SimpleMacroblocks(v.Level))
      return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "级别 %1 不允许 %2 的画面"),
                        std::to_string(v.Level), source));
  }
  return Copied();
}

TStreamRoute AudioRoute(const TMediaInfo& entry, const TOutputOptions& o,
                        const std::string& outputName) {
  const TAudioRecord& a = entry.Source.Audio;
  if (!a.Present() || o.DisableAudio) return {};
  if (auto reason = CommonReason(entry, o)) return Encoded(*reason);
  if (entry.Volume != 100)
    return Encoded(
        Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "音量为 %1%"), std::to_string(entry.Volume)));

  const std::string codec = OutputCodecName(outputName, o.AudioCodec, false);
  if (auto reason = CodecReason(entry, a.Codec, codec, outputName)) return Encoded(*reason);
  // The AAC encoder writes the low-complexity profile, the one every player decodes.
  if (codec == "aac" && a.Profile != "LC")
    return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "%1 不等于 %2"),
                      a.Profile.empty() ? "?" : a.Profile, "LC"));
  if (a.SampleRate != o.AudioSampleRate && !ChoiceTakesRate(entry, a.SampleRate))
    return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "采样率 %1 Hz 不等于 %2 Hz"),
                      std::to_string(a.SampleRate), std::to_string(o.AudioSampleRate)));
  if (a.Channels != o.AudioChannels)
    return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "声道数 %1 不等于 %2"),
                      std::to_string(a.Channels), std::to_string(o.AudioChannels)));
  if (a.BitRate < 0) return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "码率未知")));
  if (!WithinBitRate(a.BitRate, o.AudioBitrate))
    return Encoded(Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "%1 kbit/s 高于 %2 kbit/s"),
                      RoundedKbit(a.BitRate), RoundedKbit(o.AudioBitrate)));
  return Copied();
}

TCopyDecision Decide(const TMediaInfo& entry, const TOutputOptions& encoded) {
  // The container is the one the output's extension picks, as for the output file itself.
  const std::string outputName = "output." + entry.Ext;
  return {VideoRoute(entry, encoded, outputName), AudioRoute(entry, encoded, outputName)};
}

// Copied streams are not encoded: nothing of the encoders' settings is handed on for them.
void ApplyCopy(TOutputOptions& o, const TMediaInfo& entry, const TCopyDecision& decision) {
  if (decision.Video.Copy) {
    const std::string level = LevelOptions(entry, o);
    if (!level.empty()) {
      if (const size_t at = o.ExtOptions.find(level); at != std::string::npos)
        o.ExtOptions.erase(at, level.size());
    }
    o.VideoCodec = "copy";
    o.VideoPreset.clear();
  }
  if (decision.Audio.Copy) o.AudioCodec = "copy";
}

}  // namespace

TCopyDecision DecideCopy(const TMediaInfo& entry) {
  return Decide(entry, EncodingOptions(entry, TTaskBuildContext{}));
}

std::vector<std::string> CopyDecisionLines(const TMediaInfo& entry, const TCopyDecision& decision) {
  std::vector<std::string> lines;
  if (decision.Video.Present) {
    lines.push_back(decision.Video.Copy
                        ? Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "%1: 视频直接复制"), entry.FileName)
                        : Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "%1: 视频重新编码: %2"),
                             entry.FileName, decision.Video.Reason));
  }
  if (decision.Audio.Present) {
    lines.push_back(decision.Audio.Copy
                        ? Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "%1: 音频直接复制"), entry.FileName)
                        : Tr(QT_TRANSLATE_NOOP("TTaskBuilder", "%1: 音频重新编码: %2"),
                             entry.FileName, decision.Audio.Reason));
  }
  return lines;
}

TOutputOptions BuildOutputOptions(const TMediaInfo& entry, const TTaskBuildContext& context) {
  TOutputOptions o = EncodingOptions(entry, context);
  if (context.CopyFitting) {
    const TCopyDecision decision = Decide(entry, o);
    ApplyCopy(o, entry, decision);
    if (context.Log) {
      for (const std::string& line : CopyDecisionLines(entry, decision)) context.Log(line);
    }
  }
  o.FileName = DrawOutputName(context, "." + entry.Ext);
  return o;
}

}  // namespace corvell
