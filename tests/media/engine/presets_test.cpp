/*
 * Checks the built-in libx264 presets, preset files and output targets against the real encoders
 * and muxers. Most tests apply options through TFFmpeg::SetOption, open a codec with OpenVideo or
 * OpenAudio, and then compare the context, its private options or the SPS bytes in extradata with
 * what the preset text says. Small helpers split preset text into key/value pairs and read the old
 * "+name-name" flag syntax. Tests that use the fixture's `task` and `log` rely on OptionTest. The
 * others build their own TFFmpeg and call Reset before setting any option.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>

#include "media/engine/option_fixture.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

using test::OptionTest;
using test::TempDir;

// Owns one codec context and frees it when the test scope ends, so an ASSERT that returns early
// still releases it. avcodec_free_context does nothing on a context that is still null.
struct CodecContext {
  AVCodecContext* c = nullptr;
  ~CodecContext() { av::avcodec_free_context(&c); }
};

// Opens `codec` with the task's options for that media type, as an output stream would.
int OpenVideo(TFFmpeg& task, const AVCodec* codec, CodecContext& ctx, int width, int height,
              AVPixelFormat format, AVRational rate) {
  // Size, pixel format and rates are set before ApplyCodecOptions, so any task option applied
  // there is written over them.
  ctx.c = av::avcodec_alloc_context3(codec);
  ctx.c->width = width;
  ctx.c->height = height;
  ctx.c->pix_fmt = format;
  ctx.c->framerate = rate;
  // The time base is the inverse of the frame rate: a rate of {25, 1} gives 1/25.
  ctx.c->time_base = {rate.den, rate.num};
  task.ApplyCodecOptions(ctx.c, kVideo);
  ctx.c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // the sequence header lands in extradata
  // The open runs under the shared CodecLock(), so it cannot overlap other holders of that lock.
  std::lock_guard<std::recursive_mutex> lock(CodecLock());
  return av::avcodec_open2(ctx.c, codec, nullptr);
}

int OpenAudio(TFFmpeg& task, const AVCodec* codec, CodecContext& ctx) {
  ctx.c = av::avcodec_alloc_context3(codec);
  ctx.c->sample_rate = task.audioSampleRate;
  av::av_channel_layout_default(&ctx.c->ch_layout, task.audioChannels);
  // Uses the encoder's first listed sample format, or S16 when the codec lists none.
  ctx.c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  // One tick per sample, so a rate of 44100 gives a time base of 1/44100.
  ctx.c->time_base = {1, task.audioSampleRate};
  task.ApplyCodecOptions(ctx.c, kAudio);
  std::lock_guard<std::recursive_mutex> lock(CodecLock());
  return av::avcodec_open2(ctx.c, codec, nullptr);
}

int64_t PrivateInt(AVCodecContext* c, const char* name) {
  // If the read fails, the odd start value comes back and also shows up as a mismatch in the
  // caller's comparison.
  int64_t v = -12345;
  // Search flags of 0 look only at priv_data itself, which holds the encoder's private options.
  EXPECT_GE(av::av_opt_get_int(c->priv_data, name, 0, &v), 0) << name;
  return v;
}

std::string PrivateText(void* obj, const char* name) {
  uint8_t* text = nullptr;
  if (av::av_opt_get(obj, name, 0, &text) < 0 || !text) return "<none>";
  std::string s(reinterpret_cast<char*>(text));
  // av_opt_get hands back memory from av_malloc, so the text is copied first and then released
  // with av_free.
  av::av_free(text);
  return s;
}

// profile_idc and level_idc of the first sequence parameter set in Annex B extradata.
std::pair<int, int> SpsProfileAndLevel(const AVCodecContext* c) {
  // Looks for a 00 00 01 start code followed by a NAL header whose low five bits are 7, which
  // marks an SPS. The bound i + 6 < size keeps d[i + 6] inside the buffer.
  const uint8_t* d = c->extradata;
  for (int i = 0; i + 6 < c->extradata_size; ++i) {
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && (d[i + 3] & 0x1f) == 7) {
      // After the NAL header come profile_idc, the constraint flags and level_idc, so the two
      // wanted bytes sit at offsets 4 and 6.
      return {d[i + 4], d[i + 6]};
    }
  }
  // {-1, -1} when no SPS is found, for example with empty extradata.
  return {-1, -1};
}

std::map<std::string, std::string> PresetLines(const char* content) {
  std::map<std::string, std::string> lines;
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    // Splits at the first '='. For "coder=0" this gives {"coder", "0"}. A line with no '=' maps to
    // itself, because npos + 1 wraps to 0. A repeated key keeps its last value.
    lines[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return lines;
}

// The sign of a member in an old flag text: 1 "+", 0 "-", -1 absent.
int FlagMember(const std::string& flags, const std::string& member) {
  // Walks every occurrence, because a member name can also appear inside a longer name.
  for (size_t pos = flags.find(member); pos != std::string::npos;
       pos = flags.find(member, pos + 1)) {
    size_t end = pos + member.size();
    // A match counts only if some sign precedes it and it ends at the end of the text or at the
    // next '+' or '-'. In "-wpred-dct8x8", "wpred" ends at '-' and "dct8x8" ends at the end; both
    // are preceded by '-' and so return 0.
    if (pos > 0 && (end == flags.size() || flags[end] == '+' || flags[end] == '-')) {
      // Any sign other than '+' reads as 0.
      return flags[pos - 1] == '+' ? 1 : 0;
    }
  }
  return -1;
}

TEST_F(OptionTest, BuiltinPresetTableIsWellFormed) {
  std::set<std::string> names;
  for (int i = 0; i < kBuiltinPresetCount; ++i) {
    const TOptionsPreset& p = BuiltinPresets()[i];
    // rfind with position 0 is a starts-with check for the "libx264-" prefix.
    EXPECT_EQ(std::string(p.Name).rfind("libx264-", 0), 0u) << p.Name;
    names.insert(p.Name);
    std::string content = p.Content;
    ASSERT_FALSE(content.empty());
    EXPECT_EQ(content.back(), '\n') << p.Name;
    // A double newline would mean an empty line in the preset text.
    EXPECT_EQ(content.find("\n\n"), std::string::npos) << p.Name;
    // The lookup returns the table entry itself, not a copy, so the addresses must match.
    EXPECT_EQ(FindBuiltinPreset(p.Name), &p);
  }
  // The set has as many entries as the table only if no name repeats.
  EXPECT_EQ(names.size(), size_t(kBuiltinPresetCount));
  // Lookup ignores case: the upper-case name finds the ipod640 entry.
  EXPECT_STREQ(FindBuiltinPreset("LIBX264-IPOD640")->Content,
               "coder=0\nbf=0\nrefs=1\nflags2=-wpred-dct8x8\nlevel=30\nmaxrate=10000000\n"
               "bufsize=10000000\nwpredp=0\n");
  EXPECT_EQ(FindBuiltinPreset("libx264-nosuch"), nullptr);
}

// Every built-in preset opens the system's H.264 encoder, with its values on the context.
TEST_F(OptionTest, EveryBuiltinPresetOpensTheH264Encoder) {
  // The test needs libx264 in the loaded libraries.
  const AVCodec* x264 = av::avcodec_find_encoder_by_name("libx264");
  ASSERT_NE(x264, nullptr);
  // Old me_method names compared with the integer read back from the encoder's motion-est option.
  const std::map<std::string, int> motion = {
      {"dia", 0}, {"hex", 1}, {"umh", 2}, {"esa", 3}, {"tesa", 4}};
  for (int i = 0; i < kBuiltinPresetCount; ++i) {
    const TOptionsPreset& p = BuiltinPresets()[i];
    SCOPED_TRACE(p.Name);
    TFFmpeg t;
    t.Reset();
    t.SetOption("vcodec", "libx264");
    t.SetOption("vpre", p.Name);
    CodecContext ctx;
    // A 96x64 4:2:0 picture at 25 fps is enough for every preset to open.
    ASSERT_EQ(OpenVideo(t, x264, ctx, 96, 64, AV_PIX_FMT_YUV420P, {25, 1}), 0);
    AVCodecContext* c = ctx.c;

    // The test checks only keys that this preset actually contains.
    auto lines = PresetLines(p.Content);
    auto has = [&](const char* n) { return lines.count(n) > 0; };
    // stoll throws on a non-numeric value, which fails the test.
    auto num = [&](const char* n) { return std::stoll(lines[n]); };
    if (has("refs")) {
      EXPECT_EQ(c->refs, num("refs"));
    }
    if (has("bf")) {
      EXPECT_EQ(c->max_b_frames, num("bf"));
    }
    if (has("g")) {
      EXPECT_EQ(c->gop_size, num("g"));
    }
    if (has("qmax")) {
      EXPECT_EQ(c->qmax, num("qmax"));
    }
    if (has("subq")) {
      EXPECT_EQ(c->me_subpel_quality, num("subq"));
    }
    if (has("maxrate")) {
      EXPECT_EQ(c->rc_max_rate, num("maxrate"));
    }
    if (has("bufsize")) {
      EXPECT_EQ(c->rc_buffer_size, num("bufsize"));
    }
    if (has("coder")) {
      EXPECT_EQ(PrivateInt(c, "coder"), num("coder"));
    }
    // The old "cqp" key is checked against the private "qp" option.
    if (has("cqp")) {
      EXPECT_EQ(PrivateInt(c, "qp"), num("cqp"));
    }
    if (has("directpred")) {
      EXPECT_EQ(PrivateInt(c, "direct-pred"), num("directpred"));
    }
    if (has("sc_threshold")) {
      EXPECT_EQ(PrivateInt(c, "sc_threshold"), num("sc_threshold"));
    }
    if (has("b_strategy")) {
      EXPECT_EQ(PrivateInt(c, "b_strategy"), num("b_strategy"));
    }
    if (has("me_method")) {
      // at() throws if a preset names a method that is missing from the map.
      EXPECT_EQ(PrivateInt(c, "motion-est"), motion.at(lines["me_method"]));
    }
    if (has("wpredp")) {
      // Text-valued private options are compared as av_opt_get prints them.
      EXPECT_EQ(PrivateText(c->priv_data, "wpredp"), lines["wpredp"]);
    }
    if (has("level")) {
      EXPECT_EQ(PrivateText(c->priv_data, "level"), lines["level"]);
    }
    if (has("partitions")) {
      std::string expected;
      // Builds the expected partitions text in this fixed order from the members marked '+'. For
      // example, "+parti8x8+partp8x8" gives "i8x8,p8x8". If no member is marked '+', the encoder
      // reports "none".
      for (const char* part : {"i8x8", "i4x4", "p8x8", "p4x4", "b8x8"}) {
        if (FlagMember(lines["partitions"], std::string("part") + part) == 1) {
          expected += (expected.empty() ? "" : ",") + std::string(part);
        }
      }
      EXPECT_EQ(PrivateText(c->priv_data, "partitions"), expected.empty() ? "none" : expected);
    }
    // operator[] yields an empty string when a preset has no flags2, and FlagMember then returns
    // -1 for every member, so nothing is checked.
    const std::string flags2 = lines["flags2"];
    // Pairs each old flags2 member with the private option that should carry its sign.
    const std::pair<const char*, const char*> members[] = {{"dct8x8", "8x8dct"},
                                                           {"mixed_refs", "mixed-refs"},
                                                           {"wpred", "weightb"},
                                                           {"fastpskip", "fast-pskip"},
                                                           {"mbtree", "mbtree"}};
    for (const auto& [old, present] : members) {
      int sign = FlagMember(flags2, old);
      if (sign >= 0) {
        EXPECT_EQ(PrivateInt(c, present), sign) << old;
      }
    }
    // The boolean bpyramid becomes the three-way b-pyramid option, either 2 or 0.
    if (int sign = FlagMember(flags2, "bpyramid"); sign >= 0) {
      EXPECT_EQ(PrivateInt(c, "b-pyramid"), sign ? 2 : 0);  // normal / none
    }
    // Only an explicit "-loop" in flags means deblocking is off. That must show up as
    // "no-deblock=1" in x264-params, and otherwise must not appear there.
    bool noDeblock = FlagMember(lines["flags"], "loop") == 0;
    EXPECT_EQ(PrivateText(c->priv_data, "x264-params").find("no-deblock=1") != std::string::npos,
              noDeblock);
  }
  // No preset line may be skipped or rejected, for any preset.
  EXPECT_FALSE(log.Contains("skipped"));
  EXPECT_FALSE(log.Contains("Invalid"));
}

// What the stream itself says: profile and level of the sequence header.
TEST_F(OptionTest, PresetsShapeTheH264Stream) {
  const AVCodec* x264 = av::avcodec_find_encoder_by_name("libx264");
  ASSERT_NE(x264, nullptr);
  // The profile values are H.264 profile_idc: 66 baseline, 77 main, 100 high. A level_idc is the
  // level times ten, so 13 is level 1.3.
  struct Case {
    const char* preset;
    int profile;
    int level;  // -1: not checked
  } cases[] = {{"baseline", 66, -1},
               {"ipod320", 66, 13},
               {"ipod640", 66, 30},
               {"main", 77, -1},
               {"default", 100, -1}};
  for (const Case& k : cases) {
    TFFmpeg t;
    t.Reset();
    t.SetOption("vcodec", "libx264");
    // Short names without the "libx264-" prefix are resolved with the video codec's name.
    t.SetOption("vpre", k.preset);
    CodecContext ctx;
    // OpenVideo sets the global-header flag, so the SPS can be read from extradata.
    ASSERT_EQ(OpenVideo(t, x264, ctx, 96, 64, AV_PIX_FMT_YUV420P, {25, 1}), 0) << k.preset;
    auto [profile, level] = SpsProfileAndLevel(ctx.c);
    EXPECT_EQ(profile, k.profile) << k.preset;
    if (k.level >= 0) {
      EXPECT_EQ(level, k.level) << k.preset;
    }
  }
}

TEST_F(OptionTest, CodecNamedPresetIsBuiltinWithoutTouchingFiles) {
  TempDir folder;
  // Files of the same names that would fail if they were read.
  folder.Touch("default", "this is not a preset\n");
  folder.Touch("libx264-default", "this is not a preset\n");
  std::string previous = std::filesystem::current_path().string();
  // Changing into the folder makes any lookup by a relative name reach these files.
  ASSERT_EQ(chdir(folder.Path().c_str()), 0);
  std::string failure;
  // The exception is caught so the working directory is restored before anything can return from
  // the test.
  try {
    task.SetOption("vcodec", "libx264");
    task.SetOption("vpre", "default");
  } catch (const std::exception& e) {
    failure = e.what();
  }
  ASSERT_EQ(chdir(previous.c_str()), 0);
  EXPECT_EQ(failure, "");
  // refs=3 and bf=3 come from the built-in default preset.
  EXPECT_EQ(task.options.codec[kVideo]->refs, 3);
  EXPECT_EQ(task.options.codec[kVideo]->max_b_frames, 3);
  // The preset also produced encoder-private options.
  EXPECT_FALSE(task.privateOptions[kVideo].empty());

  EXPECT_EQ(Failure<FFmpegException>("vpre", "nosuch"), "Preset \"nosuch\" not found");
  // A directory given as a preset file is reported as not found.
  EXPECT_EQ(Failure<FFmpegException>("fpre", folder.Path()),
            "Preset \"" + folder.Path() + "\" not found");  // a folder is no preset file
  EXPECT_EQ(Failure<FFmpegException>("vpre", ""), "");      // empty: nothing
}

TEST_F(OptionTest, PresetLookupUsesTheCodecOfItsKind) {
  TempDir folder;
  // Touch returns the path of the file it wrote.
  std::string file = folder.Touch("mp3-x", "ab=96000\n");
  task.SetOption("acodec", "libmp3lame");
  // No built-in "libmp3lame-<file>": the value is taken as a file.
  task.SetOption("apre", file);
  EXPECT_EQ(task.options.codec[kAudio]->bit_rate, 96000);
  // With no video codec set, "vpre" tries the subtitle codec's name; none is set either.
  EXPECT_EQ(Failure<FFmpegException>("vpre", "ipod640"), "Preset \"ipod640\" not found");
  task.SetOption("vpre", "libx264-ipod640");  // the full name is always built in
  // The ipod640 preset sets refs=1.
  EXPECT_EQ(task.options.codec[kVideo]->refs, 1);
}

TEST_F(OptionTest, PresetFilesAreParsedLineByLine) {
  TempDir folder;
  struct Case {
    const char* content;
    std::string message;  // after "<file>: "
  } cases[] = {
      {"coder\n", "Invalid syntax: \"coder\""},
      {"refs=2\n=1\n", "Invalid syntax: \"=1\""},
      {"refs= \n", "Invalid syntax: \"refs=\""},
      {"nosuchopt=1",
       "Invalid option or argument: \"nosuchopt=1\", parsed as \"nosuchopt\" = \"1\""},
      {"g=abc\n", "Invalid option or argument: \"g=abc\", parsed as \"g\" = \"abc\""},
      {"# comment=1\n",
       "Invalid option or argument: \"# comment=1\", parsed as \"# comment\" = "
       "\"1\""},
  };
  // Each case writes its content under the same name, "bad".
  for (const Case& c : cases) {
    std::string file = folder.Touch("bad", c.content);
    // Errors carry the file path as a prefix. A value that is only blanks is reported in its
    // trimmed form, a last line without a newline is still parsed, and '#' does not start a
    // comment.
    EXPECT_EQ(Failure<FFmpegException>("fpre", file), file + ": " + c.message) << c.content;
  }
  // CR LF endings, blank lines, blanks around key and value, and a mixed-case key are all
  // accepted.
  std::string good = folder.Touch("good", "\r\n  VCodec = libx264 \r\n\r\nrefs=2\r\ncoder=0\r\n");
  task.SetOption("fpre", good);
  EXPECT_EQ(task.videoCodecName, "libx264");
  EXPECT_EQ(task.options.codec[kVideo]->refs, 2);
  // Of the two keys, only coder is a private option; refs lands on the codec context.
  ASSERT_EQ(task.privateOptions[kVideo].size(), 1u);
  EXPECT_EQ(task.privateOptions[kVideo][0].Name, "coder");
}

TEST_F(OptionTest, EveryTargetOpensItsEncodersAndMuxer) {
  const char* types[] = {"vcd", "svcd", "dvd", "dv", "dv50"};
  // PAL picture sizes. The NTSC and film variants keep the width and use the heights below.
  const std::map<std::string, std::pair<int, int>> palSize = {{"vcd", {352, 288}},
                                                              {"svcd", {480, 576}},
                                                              {"dvd", {720, 576}},
                                                              {"dv", {720, 576}},
                                                              {"dv50", {720, 576}}};
  const std::map<std::string, int> otherHeight = {
      {"vcd", 240}, {"svcd", 480}, {"dvd", 480}, {"dv", 480}, {"dv50", 480}};
  const std::map<std::string, AVRational> rates = {
      {"pal", {25, 1}}, {"ntsc", {30000, 1001}}, {"film", {24000, 1001}}};
  // Five targets times three norms gives 15 runs.
  for (const char* type : types) {
    for (const char* norm : {"pal", "ntsc", "film"}) {
      std::string name = std::string(norm) + "-" + type;
      SCOPED_TRACE(name);
      TFFmpeg t;
      t.Reset();
      t.SetOption("target", name);
      const bool pal = std::string(norm) == "pal";
      EXPECT_EQ(t.frameWidth, palSize.at(type).first);
      EXPECT_EQ(t.frameHeight, pal ? palSize.at(type).second : otherHeight.at(type));
      EXPECT_EQ(av_cmp_q(t.frameRate, rates.at(norm)), 0);

      // The container comes from the target's file format. Codecs are either named by the target
      // or are the container's defaults.
      const AVOutputFormat* fmt = av::av_guess_format(t.fileFormat.c_str(), nullptr, nullptr);
      ASSERT_NE(fmt, nullptr);
      const AVCodec* vcodec = t.videoCodecName.empty()
                                  ? av::avcodec_find_encoder(fmt->video_codec)
                                  : av::avcodec_find_encoder_by_name(t.videoCodecName.c_str());
      ASSERT_NE(vcodec, nullptr);
      // A target without a pixel format falls back to the encoder's first listed format.
      AVPixelFormat pix = t.framePixFmt != AV_PIX_FMT_NONE ? t.framePixFmt : vcodec->pix_fmts[0];
      CodecContext video;
      ASSERT_EQ(OpenVideo(t, vcodec, video, t.frameWidth, t.frameHeight, pix, t.frameRate), 0);

      const AVCodec* acodec = t.audioCodecName.empty()
                                  ? av::avcodec_find_encoder(fmt->audio_codec)
                                  : av::avcodec_find_encoder_by_name(t.audioCodecName.c_str());
      ASSERT_NE(acodec, nullptr);
      CodecContext audio;
      ASSERT_EQ(OpenAudio(t, acodec, audio), 0);
      // Every target produces stereo audio.
      EXPECT_EQ(audio.c->ch_layout.nb_channels, 2);

      AVFormatContext* oc = nullptr;
      ASSERT_GE(av::avformat_alloc_output_context2(&oc, fmt, nullptr, nullptr), 0);
      // Format options go onto the muxer context before packet_size and muxrate are read.
      t.ApplyFormatOptions(oc);
      std::string sType = type;
      if (sType == "vcd" || sType == "svcd" || sType == "dvd") {
        // The GOP is 15 for PAL and 18 for the other norms.
        EXPECT_EQ(video.c->gop_size, pal ? 15 : 18);
        EXPECT_EQ(oc->packet_size, sType == "dvd" ? 2048u : 2324u);
        EXPECT_EQ(audio.c->bit_rate, sType == "dvd" ? 448000 : 224000);
        EXPECT_EQ(audio.c->sample_rate, sType == "dvd" ? 48000 : 44100);
      }
      if (sType == "vcd") {
        EXPECT_EQ(video.c->bit_rate, 1150000);
        EXPECT_EQ(video.c->rc_min_rate, 1150000);
        EXPECT_EQ(video.c->rc_buffer_size, 327680);
        EXPECT_EQ(PrivateText(oc->priv_data, "muxrate"), "1411200");
        EXPECT_FLOAT_EQ(t.muxPreload, 0.44f);
      } else if (sType == "svcd") {
        EXPECT_EQ(video.c->rc_max_rate, 2516000);
        EXPECT_EQ(PrivateInt(video.c, "scan_offset"), 1);
      } else if (sType == "dvd") {
        EXPECT_EQ(video.c->bit_rate, 6000000);
        EXPECT_EQ(PrivateText(oc->priv_data, "muxrate"), "10080000");
      } else {
        // The DV picture format: dv50 is 4:2:2, PAL DV is 4:2:0, and the other DV variants are
        // 4:1:1.
        EXPECT_EQ(pix, sType == "dv50" ? AV_PIX_FMT_YUV422P
                       : pal           ? AV_PIX_FMT_YUV420P
                                       : AV_PIX_FMT_YUV411P);
        EXPECT_EQ(audio.c->sample_rate, 48000);
      }
      av::avformat_free_context(oc);
    }
  }
  // No target option may be skipped or rejected.
  EXPECT_FALSE(log.Contains("skipped"));
  EXPECT_FALSE(log.Contains("Invalid"));
}

TEST_F(OptionTest, AutomaticNormFollowsTheFrameRateElseTheFallback) {
  struct Case {
    const char* rate;
    int height;  // of the VCD picture
  } cases[] = {{"25", 288}, {"30000/1001", 240}, {"24000/1001", 240}, {"10", 240}};
  for (const Case& c : cases) {
    TFFmpeg t;
    t.Reset();
    t.SetOption("r", c.rate);
    t.SetOption("target", "vcd");  // no prefix: automatic, falling back to NTSC
    EXPECT_EQ(t.frameHeight, c.height) << c.rate;
  }
  // Each automatic choice and the default aspect ratio are logged.
  EXPECT_TRUE(log.Contains("Assuming PAL for target."));
  EXPECT_TRUE(log.Contains("Assuming NTSC for target."));
  EXPECT_TRUE(log.Contains("Assuming 4:3 for aspect ratio"));

  // The record's fields: norm 0 is automatic with its own fallback, norm 2 is NTSC.
  TOutputOptions o;
  // With the rate set to 10, this fallback norm of 1 gives the 288-line picture.
  o.Target = 1;
  o.TargetFallbackNorm = 1;
  task.SetOption("r", "10");
  task.ApplyTargetOptions(o);
  EXPECT_EQ(task.frameHeight, 288);
  // This record yields 480 lines, mpeg2video and ac3.
  o.Target = 3;
  o.TargetNorm = 2;
  task.SetOption("aspect", "4:3");  // already set: kept
  task.SetOption("ac", "1");        // mono becomes stereo
  task.ApplyTargetOptions(o);
  EXPECT_EQ(task.frameHeight, 480);
  EXPECT_EQ(task.videoCodecName, "mpeg2video");
  EXPECT_EQ(task.audioCodecName, "ac3");
  EXPECT_EQ(task.audioChannels, 2);
  EXPECT_FLOAT_EQ(task.frameAspectRatio, 4.0f / 3.0f);
}

}  // namespace
}  // namespace corvell
