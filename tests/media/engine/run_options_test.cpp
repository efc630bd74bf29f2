// Options that change how a run reads, stops and reports: shortest, frame-hook modules, the
// stream-copy refusals, timestamp scales, rate emulation, packet dumps, the features the present
// libraries no longer have, frame limits, extra output streams, stream ids, program selection,
// copied timestamps and decoding errors.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "conversion_test.h"
#include "fixtures/fixtures.h"
#include "media/base/ff_loader.h"
#include "media/base/ff_logger.h"
#include "media/engine/ffmpeg.h"
#include "output_probe.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using test::FixturePath;
using test::Options;
using Input = test::RunInput;

struct Outcome : test::RunOutcome {
  double seconds = 0;  // wall time of the run
};

class RunOptions : public test::ConversionTest {
 protected:
  void SetUp() override {
    ConversionTest::SetUp();
    TFFLogger& logger = DefaultLogger();
    savedLevel_ = logger.LogLevel();
    logger.SetLogLevel(TLogLevel::llInfo);
    logger.OnLog = [this](const void*, uint32_t, TLogLevel level, const std::string& msg) {
      std::lock_guard g(logLock_);
      log_.push_back(msg);
      levels_.push_back(level);
    };
  }
  void TearDown() override {
    DefaultLogger().OnLog = nullptr;
    DefaultLogger().SetLogLevel(savedLevel_);
    ConversionTest::TearDown();
  }

  // A copy of the test clip with random bytes (from `seed`) over the middle fifth; empty when
  // it cannot be written.
  std::string GarbledClip(const std::string& name, unsigned seed) const {
    const std::string path = Out(name);
    fs::copy_file(FixturePath(test::kH264Aac), path);
    const auto size = fs::file_size(path);
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(size * 2 / 5));
    std::mt19937 random(seed);
    for (auto i = size * 2 / 5; i < size * 3 / 5; ++i) f.put(char(random() & 0xFF));
    return f.good() ? path : std::string();
  }

  std::vector<std::string> Log() {
    std::lock_guard g(logLock_);
    return log_;
  }
  bool Logged(const std::string& text) {
    for (const std::string& line : Log())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // The levels of the lines that hold `text`.
  std::vector<TLogLevel> LevelsOf(const std::string& text) {
    std::lock_guard g(logLock_);
    std::vector<TLogLevel> found;
    for (size_t i = 0; i < log_.size(); ++i)
      if (log_[i].find(text) != std::string::npos) found.push_back(levels_[i]);
    return found;
  }
  void ClearLog() {
    std::lock_guard g(logLock_);
    log_.clear();
    levels_.clear();
  }

  // Opens the inputs with their options, sets the output options, adds the output and runs on
  // this thread; `beforeStart` binds callbacks or flags on the task.
  Outcome Run(const std::vector<Input>& inputs, const std::string& out, const Options& outOpts,
              const std::function<void(TFFmpeg&)>& beforeStart = {}) {
    Outcome o;
    TFFmpeg task;
    task.Reset();
    task.verbose = -1;
    std::chrono::steady_clock::time_point start;
    static_cast<test::RunOutcome&>(o) =
        test::OpenAddRun(task, inputs, out, outOpts, [&](TFFmpeg& t) {
          if (beforeStart) beforeStart(t);
          start = std::chrono::steady_clock::now();
        });
    if (o.outputs >= 0) {
      o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return o;
  }

  std::mutex logLock_;
  std::vector<std::string> log_;
  std::vector<TLogLevel> levels_;
  TLogLevel savedLevel_ = TLogLevel::llInfo;
};

std::string Hook(const char* variant) {
  return std::string(CORVELL_HOOK_DIR) + "/libcorvell_test_hook_" + variant + ".so";
}

TEST_F(RunOptions, ShortestEndsWithTheShorterInput) {
  // Pictures of 2 s from the clip, sound of 3 s from the MP3, both copied; the shorter input
  // may come first or second.
  const std::string clip = FixturePath(test::kH264Aac), song = FixturePath(test::kAudioMp3);
  const test::FileFacts songFacts = test::ProbeFile(song);
  ASSERT_NE(songFacts.Audio(), nullptr);
  const struct {
    const char* name;
    std::vector<Input> inputs;
    Options maps;
  } orders[] = {
      {"clip first", {{clip, {}}, {song, {}}}, {{"map", "0:0"}, {"map", "1:0"}}},
      {"clip second", {{song, {}}, {clip, {}}}, {{"map", "1:0"}, {"map", "0:0"}}},
  };
  for (const auto& order : orders) {
    for (bool shortest : {false, true}) {
      SCOPED_TRACE(std::string(order.name) + (shortest ? ", shortest" : ""));
      Options options = {{"vcodec", "copy"}, {"acodec", "copy"}};
      options.insert(options.end(), order.maps.begin(), order.maps.end());
      if (shortest) options.push_back({"shortest", "1"});
      const std::string file = Out("shortest.mkv");
      Outcome o = Run(order.inputs, file, options);
      ASSERT_EQ(o.outputs, 1) << o.errorText;
      ASSERT_TRUE(o.finished) << o.errorMessage;
      const test::FileFacts f = test::ProbeFile(file);
      ASSERT_NE(f.Video(), nullptr);
      ASSERT_NE(f.Audio(), nullptr);
      EXPECT_NEAR(f.Video()->duration, test::kClipSeconds, 0.05);
      if (shortest) {
        // Reading stops once the clip ends; sound already read up to then is kept.
        EXPECT_NEAR(f.Audio()->duration, test::kClipSeconds, 0.1);
      } else {
        EXPECT_NEAR(f.Audio()->duration, songFacts.Audio()->duration, 0.05);
      }
    }
  }
}

TEST_F(RunOptions, FrameHookModuleChangesThePicturesOfTheRun) {
  // Raw pictures out, so the one changed byte of each picture survives unchanged.
  const Options raw = {{"vcodec", "rawvideo"}, {"pix_fmt", "yuv420p"}, {"an", "1"}};
  const std::string plain = Out("plain.avi"), hooked = Out("hooked.avi");
  Outcome o = Run({{FixturePath(test::kH264Aac), {}}}, plain, raw);
  ASSERT_TRUE(o.finished) << o.errorText << o.errorMessage;
  Options withHook = raw;
  withHook.push_back({"vhook", Hook("full") + " a b c"});  // Configure gets 4 words
  o = Run({{FixturePath(test::kH264Aac), {}}}, hooked, withHook);
  ASSERT_TRUE(o.finished) << o.errorText << o.errorMessage;

  for (int index : {0, 1, 49}) {
    SCOPED_TRACE(index);
    const test::LumaPlane a = test::DecodeLuma(plain, index), b = test::DecodeLuma(hooked, index);
    ASSERT_EQ(a.width, test::kVideoWidth);
    ASSERT_EQ(b.width, a.width);
    ASSERT_EQ(b.height, a.height);
    EXPECT_EQ(b.At(0, 0), uint8_t(a.At(0, 0) + 4));
    // Nothing else of the picture changed.
    int differing = 0;
    for (size_t i = 1; i < a.pixels.size(); ++i)
      if (a.pixels[i] != b.pixels[i]) ++differing;
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(RunOptions, StreamCopyRefusesWhatNeedsDecodedFrames) {
  const struct {
    const char* name;
    Options options;
    std::function<void(TFFmpeg&)> bind;
    const char* message;
  } cases[] = {
      {"video input hook",
       {{"vcodec", "copy"}, {"an", "1"}},
       [](TFFmpeg& t) { t.OnVideoInputHook = [](auto*, auto&, auto&, auto&, auto, auto) {}; },
       "-vcodec copy and VideoHook are incompatible (frames are not decoded)"},
      {"video output hook",
       {{"vcodec", "copy"}, {"an", "1"}},
       [](TFFmpeg& t) { t.OnVideoOutputHook = [](auto*, auto&, auto&, auto&, auto, auto) {}; },
       "-vcodec copy and VideoHook are incompatible (frames are not decoded)"},
      {"frame-hook module",
       {{"vhook", Hook("full")}, {"vcodec", "copy"}, {"an", "1"}},
       {},
       "-vcodec copy and -vhook are incompatible (frames are not decoded)"},
      {"previews",
       {{"vcodec", "copy"}, {"an", "1"}},
       [](TFFmpeg& t) { t.SetPreviewFlags(1); },
       "-vcodec copy and PostHooks are incompatible (frames are not decoded)"},
      {"volume",
       {{"vol", "512"}, {"acodec", "copy"}, {"vn", "1"}},
       {},
       "-acodec copy and -vol are incompatible (frames are not decoded)"},
      {"audio hook",
       {{"acodec", "copy"}, {"vn", "1"}},
       [](TFFmpeg& t) { t.OnAudioHook = [](auto*, auto*, auto, auto, auto, auto, auto) {}; },
       "-acodec copy and AudioHook are incompatible (frames are not decoded)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    const std::string file = Out("refused.mkv");
    Outcome o = Run({{FixturePath(test::kH264Aac), {}}}, file, c.options, c.bind);
    // The preview flags are shared by every task.
    TFFmpeg().SetPreviewFlags(0);
    ASSERT_EQ(o.outputs, 1) << o.errorText;
    EXPECT_FALSE(o.finished);
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.errorMessage, c.message);
    EXPECT_TRUE(Logged(c.message));
    EXPECT_FALSE(fs::exists(file));
  }
}

TEST_F(RunOptions, TimestampScaleStretchesOnlyThatStream) {
  // Stream 0 of the clip holds the pictures, stream 1 the sound.
  const std::string file = Out("stretched.mkv");
  Outcome o = Run({{FixturePath(test::kH264Aac), {{"itsscale", "0:2"}}}}, file,
                  {{"vcodec", "copy"}, {"acodec", "copy"}});
  ASSERT_TRUE(o.finished) << o.errorText << o.errorMessage;
  const test::FileFacts in = test::ProbeFile(FixturePath(test::kH264Aac));
  const test::FileFacts f = test::ProbeFile(file);
  ASSERT_NE(f.Video(), nullptr);
  ASSERT_NE(f.Audio(), nullptr);
  EXPECT_EQ(f.Video()->packets, test::kClipSeconds * test::kFrameRate);
  // The pictures start twice as far apart; the last one keeps its own length of one frame.
  const double frame = 1.0 / test::kFrameRate;
  EXPECT_NEAR(f.Video()->duration, 2.0 * test::kClipSeconds - frame, 0.01);
  EXPECT_NEAR(f.Audio()->duration, in.Audio()->duration, 0.05);
}

TEST_F(RunOptions, RateEmulationReadsNoFasterThanTheClipPlays) {
  // One second of the clip, copied: without the emulation this takes a few milliseconds.
  const std::string file = Out("paced.mkv");
  Outcome o = Run({{FixturePath(test::kH264Aac), {{"re", "1"}}}}, file,
                  {{"vcodec", "copy"}, {"acodec", "copy"}, {"t", "1"}});
  ASSERT_TRUE(o.finished) << o.errorText << o.errorMessage;
  EXPECT_GE(o.seconds, 0.8);
  // A copy ends on whole packets: pictures read before the end but shown after it stay.
  const test::FileFacts f = test::ProbeFile(file);
  ASSERT_NE(f.Video(), nullptr);
  EXPECT_GE(f.Video()->duration, 1.0);
  EXPECT_LT(f.Video()->duration, 1.2);
}

TEST_F(RunOptions, PacketDumpsGoToTheLog) {
  // Every packet read is described once; with `hex` its payload follows as hexadecimal rows.
  const test::FileFacts in = test::ProbeFile(FixturePath(test::kH264Aac));
  ASSERT_TRUE(in.opened);
  int packets = 0;
  for (const test::StreamFacts& s : in.streams) packets += s.packets;
  const std::regex hexRow("^ *[0-9a-fA-F]{8} +([0-9a-fA-F]{2}[ ]?)+.*");
  for (bool hex : {false, true}) {
    SCOPED_TRACE(hex ? "hex" : "no hex");
    ClearLog();
    Options options = {{"dump", "1"}, {"vcodec", "copy"}, {"acodec", "copy"}};
    if (hex) options.push_back({"hex", "1"});
    Outcome o = Run({{FixturePath(test::kH264Aac), {}}}, Out("dumped.mkv"), options);
    ASSERT_TRUE(o.finished) << o.errorText << o.errorMessage;
    int described = 0, hexRows = 0;
    for (const std::string& line : Log()) {
      if (line.find("keyframe=") != std::string::npos) ++described;
      if (std::regex_match(line, hexRow)) ++hexRows;
    }
    EXPECT_EQ(described, packets);
    if (hex) {
      EXPECT_GE(hexRows, packets);
    } else {
      EXPECT_EQ(hexRows, 0);
    }
  }
}

TEST_F(RunOptions, DroppedLibraryFeaturesAreRefusedOrIgnoredClearly) {
  // The server feed container no longer exists: adding such an output fails and says why,
  // whether the container is named or only the file name hints at it.
  const std::string feed = "http://localhost:8090/feed1.ffm";
  const struct {
    Options options;
    std::string message;
  } feeds[] = {
      {{{"f", "ffm"}},
       "Output format 'ffm' (server feed) is not supported by the present libraries"},
      {{}, "Unable to find a suitable output format for '" + feed + "'"},
  };
  Outcome o;
  for (const auto& c : feeds) {
    o = Run({{FixturePath(test::kH264Aac), {}}}, feed, c.options);
    EXPECT_EQ(o.outputs, -1);
    EXPECT_EQ(o.errorText, c.message);
  }

  // Same quality: the option is ignored with a warning and the run converts as usual.
  const std::string file = Out("sameq.avi");
  o = Run({{FixturePath(test::kH264Aac), {}}}, file,
          {{"vcodec", "mpeg4"}, {"sameq", "1"}, {"an", "1"}});
  ASSERT_TRUE(o.finished) << o.errorText << o.errorMessage;
  EXPECT_TRUE(Logged("Do nothing: option - sameq (not supported by the present libraries)"));
  const test::FileFacts f = test::ProbeFile(file);
  ASSERT_NE(f.Video(), nullptr);
  EXPECT_EQ(f.Video()->packets, test::kClipSeconds * test::kFrameRate);

  // Copies of codecs that once went through a parser's change call go as they are, with one
  // line in the debug log; H.264 never went through it.
  DefaultLogger().SetLogLevel(TLogLevel::llDebug);
  for (bool mpeg4 : {true, false}) {
    SCOPED_TRACE(mpeg4 ? "mpeg4" : "h264");
    ClearLog();
    o = Run({{FixturePath(mpeg4 ? test::kMpeg4Mp3Avi : test::kH264Aac), {}}},
            Out(mpeg4 ? "copy.avi" : "copy.mkv"), {{"vcodec", "copy"}, {"an", "1"}});
    ASSERT_TRUE(o.finished) << o.errorText << o.errorMessage;
    EXPECT_EQ(LevelsOf("Stream #0.0 is copied without a parser change"),
              std::vector<TLogLevel>(mpeg4 ? 1 : 0, TLogLevel::llDebug));
  }
}

TEST_F(RunOptions, FrameLimitsEndTheRunAtThatManyFrames) {
  // Encoded or copied, the limited stream holds exactly that many packets (one frame each).
  const struct {
    const char* name;
    Options options;
    int type;  // the limited stream's media type
    int frames;
  } cases[] = {
      {"encoded video", {{"vframes", "10"}, {"vcodec", "mpeg4"}, {"an", "1"}}, 0, 10},
      {"copied video", {{"vframes", "7"}, {"vcodec", "copy"}, {"an", "1"}}, 0, 7},
      {"copied audio", {{"aframes", "6"}, {"acodec", "copy"}, {"vn", "1"}}, 1, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Out("limited.mkv");
    Outcome o = Run({{FixturePath(test::kH264Aac), {}}}, file, c.options);
    ASSERT_TRUE(o.finished) << o.errorText << o.errorMessage;
    const test::FileFacts f = test::ProbeFile(file);
    ASSERT_EQ(f.streams.size(), 1u);
    ASSERT_NE(f.Find(c.type), nullptr);
    EXPECT_EQ(f.Find(c.type)->packets, c.frames);
  }
}

TEST_F(RunOptions, FrameLimitHoldsForEncodedAudioToo) {
  // Six decoded AAC frames hold more than five MP2 frames of samples: the rest stays queued.
  const std::string file = Out("limited.mkv");
  Outcome o = Run({{FixturePath(test::kH264Aac), {}}}, file,
                  {{"aframes", "5"}, {"acodec", "mp2"}, {"vn", "1"}});
  ASSERT_TRUE(o.finished) << o.errorText << o.errorMessage;
  const test::FileFacts f = test::ProbeFile(file);
  ASSERT_NE(f.Audio(), nullptr);
  EXPECT_EQ(f.Audio()->packets, 5);
}

TEST_F(RunOptions, NewStreamOptionsAddAnotherStreamToTheLastOutput) {
  // The first stream takes the options set before the output, the added one those set after it.
  const struct {
    const char* name;
    Options first, second;  // `second` ends with the option that adds the stream
    int type;
    const char *firstCodec, *secondCodec;
  } cases[] = {
      {"audio",
       {{"vn", "1"}, {"acodec", "mp2"}, {"ab", "64000"}},
       {{"acodec", "libmp3lame"}, {"ab", "160000"}, {"newaudio", ""}},
       1,
       "mp2",
       "mp3"},
      {"video",
       {{"an", "1"}, {"vcodec", "mpeg4"}},
       {{"vcodec", "mpeg2video"}, {"s", "160x120"}, {"newvideo", ""}},
       0,
       "mpeg4",
       "mpeg2video"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Out("two_streams.mkv");
    Outcome o = Run({{FixturePath(test::kH264Aac), {}}}, file, c.first, [&](TFFmpeg& t) {
      for (const auto& [n, v] : c.second) t.SetOption(n, v);
    });
    ASSERT_TRUE(o.finished) << o.errorText << o.errorMessage;
    const test::FileFacts f = test::ProbeFile(file);
    const std::vector<test::TrackFacts> tracks = test::Tracks(file);
    ASSERT_EQ(f.streams.size(), 2u);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(f.streams[0].codec, c.firstCodec);
    EXPECT_EQ(f.streams[1].codec, c.secondCodec);
    for (size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(f.streams[i].type, c.type);
      EXPECT_NEAR(f.streams[i].duration, test::kClipSeconds, 0.1);
    }
    if (c.type == 1) {
      // Both carry the tone (amplitude 0.25, so about 0.18 RMS), each at its own bit rate.
      for (const test::TrackFacts& t : tracks) EXPECT_NEAR(t.rms, 0.177, 0.03) << t.codec;
      EXPECT_GT(tracks[1].bytes, 2 * tracks[0].bytes);
    } else {
      for (const test::TrackFacts& t : tracks)
        EXPECT_EQ(t.frames, test::kClipSeconds * test::kFrameRate) << t.codec;
      EXPECT_EQ(f.streams[0].width, test::kVideoWidth);
      EXPECT_EQ(f.streams[1].width, 160);
      EXPECT_EQ(f.streams[1].height, 120);
    }
  }
}

TEST_F(RunOptions, StreamIdBecomesTheTransportStreamPid) {
  const struct {
    const char* name;
    Options ids;
    int video, audio;
  } cases[] = {
      {"muxer's own", {}, 256, 257},
      {"given", {{"streamid", "0:301"}, {"streamid", "1:4000"}}, 301, 4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Options options = {{"vcodec", "copy"}, {"acodec", "copy"}};
    options.insert(options.end(), c.ids.begin(), c.ids.end());
    const std::string file = Out("ids.ts");
    Outcome o = Run({{FixturePath(test::kH264Aac), {}}}, file, options);
    ASSERT_TRUE(o.finished) << o.errorText << o.errorMessage;
    const std::vector<test::TrackFacts> tracks = test::Tracks(file);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].type, 0);
    EXPECT_EQ(tracks[0].id, c.video);
    EXPECT_EQ(tracks[1].id, c.audio);
  }
}

// An MPEG-TS file holding the clip as program 1 and the AVI clip as program 2.
class RunOptionsTwoPrograms : public RunOptions {
 protected:
  void SetUp() override {
    RunOptions::SetUp();
    ts_ = Out("two_programs.ts");
    ASSERT_TRUE(test::WriteTwoPrograms(ts_, FixturePath(test::kH264Aac), 1,
                                       FixturePath(test::kMpeg4Mp3Avi), 2));
  }
  std::string ts_;
};

TEST_F(RunOptionsTwoPrograms, ProgramIdConvertsOnlyThatProgram) {
  const struct {
    int program;
    const char *video, *audio;  // codecs of the output; null: the input does not open
  } cases[] = {{1, "h264", "aac"}, {2, "mpeg4", "mp3"}, {3, nullptr, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string file = Out("program.mkv");
    Outcome o = Run({{ts_, {{"programid", std::to_string(c.program)}}}}, file,
                    {{"vcodec", "copy"}, {"acodec", "copy"}});
    if (!c.video) {
      EXPECT_EQ(o.outputs, -1);
      EXPECT_EQ(o.errorText, "Specified program id not found");
      continue;
    }
    ASSERT_TRUE(o.finished) << o.errorText << o.errorMessage;
    const test::FileFacts f = test::ProbeFile(file);
    ASSERT_EQ(f.streams.size(), 2u);
    ASSERT_NE(f.Video(), nullptr);
    ASSERT_NE(f.Audio(), nullptr);
    EXPECT_EQ(f.Video()->codec, c.video);
    EXPECT_EQ(f.Audio()->codec, c.audio);
    EXPECT_EQ(f.Video()->packets, test::kClipSeconds * test::kFrameRate);
  }
}

TEST_F(RunOptionsTwoPrograms, CopiedTimestampsKeepTheInputsStart) {
  // The transport stream starts well after zero; a copy normally moves it to zero. The option
  // works before the input is opened and with the output's options alike.
  const test::FileFacts in = test::ProbeFile(ts_);
  ASSERT_NE(in.Video(), nullptr);
  ASSERT_GT(in.Video()->start, 1.0);
  enum { kNone, kBeforeOpen, kWithOutput };
  for (int when : {kNone, kBeforeOpen, kWithOutput}) {
    SCOPED_TRACE(when);
    const bool copyts = when != kNone;
    Options inOptions = {{"programid", "1"}};
    Options outOptions = {{"vcodec", "copy"}, {"an", "1"}};
    if (when == kBeforeOpen) inOptions.push_back({"copyts", "1"});
    if (when == kWithOutput) outOptions.push_back({"copyts", "1"});
    const std::string file = Out("copyts.mkv");
    Outcome o = Run({{ts_, inOptions}}, file, outOptions);
    ASSERT_TRUE(o.finished) << o.errorText << o.errorMessage;
    const test::FileFacts f = test::ProbeFile(file);
    ASSERT_NE(f.Video(), nullptr);
    EXPECT_NEAR(f.Video()->start, copyts ? in.Video()->start : 0.0, 0.1);
    EXPECT_NEAR(f.Video()->duration, in.Video()->duration, 0.05);
  }
}

TEST_F(RunOptions, BitstreamFiltersRunInAChainAndReportTheirFailures) {
  // Its H.264 packets no longer parse.
  const std::string broken = GarbledClip("garbled.mp4", 11);
  ASSERT_FALSE(broken.empty());
  const Options twice = {
      {"vbsf", "h264_mp4toannexb"}, {"vbsf", "h264_mp4toannexb"}, {"vcodec", "copy"}, {"an", "1"}};
  const std::string failed = "h264_mp4toannexb failed for stream 0, codec copy: ";
  const struct {
    const char* name;
    std::string input;
    bool xerror;
    bool finished;
    const char* error;  // the start of the run's error, or of a logged line
  } cases[] = {
      // The second filter of the chain sees what the first gives: start codes, no avcC header.
      {"chain", FixturePath(test::kH264Aac), false, true, nullptr},
      {"bad packets", broken, false, true, "h264_mp4toannexb failed"},
      {"bad packets, xerror", broken, true, false, "h264_mp4toannexb failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    Options options = twice;
    if (c.xerror) options.push_back({"xerror", "1"});
    const std::string file = Out(std::string(c.name) + ".ts");
    Outcome o = Run({{c.input, {}}}, file, options);
    ASSERT_GE(o.outputs, 0) << o.errorText;
    EXPECT_EQ(o.finished, c.finished) << o.errorMessage;
    if (!c.error) {
      EXPECT_FALSE(Logged(" failed for stream "));
      const test::FileFacts f = test::ProbeFile(file);
      ASSERT_NE(f.Video(), nullptr);
      EXPECT_EQ(f.Video()->packets, test::kClipSeconds * test::kFrameRate);
      EXPECT_EQ(test::DecodeLuma(file, 49).width, test::kVideoWidth);
    } else if (c.xerror) {
      EXPECT_EQ(o.errorMessage.rfind(failed, 0), 0u) << o.errorMessage;
    } else {
      EXPECT_TRUE(Logged(failed));
    }
  }
  // A filter that does not take the stream's codec fails the set-up with its name.
  Outcome o = Run({{FixturePath(test::kMpeg4Mp3Avi), {}}}, Out("wrong.avi"),
                  {{"vbsf", "h264_mp4toannexb"}, {"vcodec", "copy"}, {"an", "1"}});
  EXPECT_TRUE(o.failed);
  EXPECT_EQ(o.errorMessage.rfind("h264_mp4toannexb", 0), 0u) << o.errorMessage;
}

TEST_F(RunOptions, MetadataMapsCopyTheNamedInputsTags) {
  // Two sources that differ in their title, made by the engine itself.
  std::string sources[2];
  for (int i = 0; i < 2; ++i) {
    sources[i] = Out("titled" + std::to_string(i) + ".mkv");
    Outcome made = Run({{FixturePath(test::kH264Aac), {}}}, sources[i],
                       {{"vcodec", "copy"},
                        {"acodec", "copy"},
                        {"metadata", "title=source " + std::to_string(i)}});
    ASSERT_TRUE(made.finished) << made.errorText << made.errorMessage;
  }
  const struct {
    const char* map;
    const char* title;  // expected, or nullptr when the run fails
    const char* error;
  } cases[] = {
      {"0:1", "source 1", nullptr},
      {"0:0", "source 0", nullptr},
      {"1:0", nullptr, "Invalid output file index 1 map_meta_data(1,0)"},
      {"0:2", nullptr, "Invalid input file index 2 map_meta_data(0,2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.map);
    const std::string file = Out(std::string("mapped_") + c.map[2] + c.map[0] + ".mkv");
    Outcome o = Run({{sources[0], {}}, {sources[1], {}}}, file,
                    {{"map", "0:0"}, {"vcodec", "copy"}, {"an", "1"}, {"map_meta_data", c.map}});
    ASSERT_GE(o.outputs, 0) << o.errorText;
    if (!c.title) {
      EXPECT_TRUE(o.failed);
      EXPECT_EQ(o.errorMessage, c.error);
      EXPECT_FALSE(fs::exists(file));
      continue;
    }
    ASSERT_TRUE(o.finished) << o.errorMessage;
    EXPECT_EQ(test::ProbeFile(file).title, c.title);
  }
}

TEST_F(RunOptions, AnAllRtpOutputLogsItsSessionDescription) {
  // A local socket receives the packets, so that nothing is refused on the way.
  const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(receiver, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string url = "rtp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  const Outcome o = Run({{FixturePath(test::kH264Aac), {}}}, url,
                        {{"f", "rtp"}, {"vcodec", "mpeg4"}, {"an", "1"}, {"t", "0.2"}});
  ::close(receiver);
  ASSERT_EQ(o.outputs, 1) << o.errorText;
  const std::vector<TLogLevel> levels = LevelsOf("SDP:\r\n");
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_EQ(levels[0], TLogLevel::llInfo);
  EXPECT_TRUE(Logged("m=video"));
  EXPECT_TRUE(Logged("MP4V-ES"));

  // Any other output logs none.
  ClearLog();
  ASSERT_TRUE(Run({{FixturePath(test::kH264Aac), {}}}, Out("plain.avi"),
                  {{"vcodec", "mpeg4"}, {"an", "1"}, {"t", "0.2"}})
                  .finished);
  EXPECT_FALSE(Logged("SDP:"));
}

TEST_F(RunOptions, IntraOnlyMakesEveryPictureAKeyFrame) {
  for (bool intra : {false, true}) {
    SCOPED_TRACE(intra);
    const std::string file = Out(intra ? "intra.avi" : "inter.avi");
    Options options = {{"vcodec", "mpeg4"}, {"an", "1"}};
    if (intra) options.push_back({"intra", "1"});
    Outcome o = Run({{FixturePath(test::kH264Aac), {}}}, file, options);
    ASSERT_TRUE(o.finished) << o.errorText << o.errorMessage;
    const test::KeyFrames k = test::CountKeyFrames(file);
    EXPECT_EQ(k.pictures, test::kClipSeconds * test::kFrameRate);
    if (intra) {
      EXPECT_EQ(k.keys, k.pictures);
    } else {
      EXPECT_LT(k.keys, k.pictures / 2);
    }
  }
}

TEST_F(RunOptions, TimeStampJumpsLongerThanTheFileAreTakenOut) {
  // A copy of the FLV clip whose video time stamps jump an hour ahead at the 25th picture: for
  // one picture, or for all the rest. FLV does not allow jumps, so only damage makes them; the
  // output runs on as if there were none (the 5 s limit keeps a failure quick).
  for (bool once : {true, false}) {
    SCOPED_TRACE(once ? "one picture" : "the rest");
    const std::string source = Out(once ? "glitch.flv" : "jump.flv");
    ASSERT_TRUE(test::WriteFlvWithJump(FixturePath(test::kFlvVideo), source, 25, 3600, once));
    const std::string file = Out(once ? "glitch.avi" : "jump.avi");
    Outcome o = Run({{source, {}}}, file, {{"vcodec", "mpeg4"}, {"acodec", "mp2"}, {"t", "5"}});
    ASSERT_TRUE(o.finished) << o.errorText << o.errorMessage;
    const test::FileFacts f = test::ProbeFile(file);
    ASSERT_NE(f.Video(), nullptr);
    ASSERT_NE(f.Audio(), nullptr);
    EXPECT_NEAR(f.Video()->packets, test::kClipSeconds * test::kFrameRate, 2);
    EXPECT_NEAR(f.Audio()->duration, test::kClipSeconds, 0.1);
  }
  // A jump shorter than the file is kept: it may be a real pause.
  const std::string source = Out("pause.flv");
  ASSERT_TRUE(test::WriteFlvWithJump(FixturePath(test::kFlvVideo), source, 25, 0.5, false));
  const std::string file = Out("pause.avi");
  Outcome o = Run({{source, {}}}, file, {{"vcodec", "mpeg4"}, {"an", "1"}});
  ASSERT_TRUE(o.finished) << o.errorText << o.errorMessage;
  const test::FileFacts f = test::ProbeFile(file);
  ASSERT_NE(f.Video(), nullptr);
  EXPECT_NEAR(f.Video()->duration, test::kClipSeconds + 0.5, 0.1);
}

TEST_F(RunOptions, DecodingErrorsEndTheRunOnlyWithXerror) {
  const std::string broken = GarbledClip("broken.mp4", 7);
  ASSERT_FALSE(broken.empty());
  DefaultLogger().SetLogLevel(TLogLevel::llDebug);
  const std::string message = "Error while decoding stream #0.";
  for (bool xerror : {false, true}) {
    SCOPED_TRACE(xerror ? "xerror" : "no xerror");
    ClearLog();
    Options options = {{"vcodec", "mpeg4"}, {"acodec", "mp2"}};
    if (xerror) options.push_back({"xerror", "1"});
    const std::string file = Out("decoded.mkv");
    Outcome o = Run({{broken, {}}}, file, options, [](TFFmpeg& t) { t.verbose = 0; });
    ASSERT_EQ(o.outputs, 1) << o.errorText;
    const std::vector<TLogLevel> levels = LevelsOf(message);
    ASSERT_FALSE(levels.empty());
    if (xerror) {
      EXPECT_FALSE(o.finished);
      EXPECT_TRUE(o.failed);
      EXPECT_EQ(o.errorMessage.rfind(message, 0), 0u) << o.errorMessage;
    } else {
      EXPECT_TRUE(o.finished) << o.errorMessage;
      EXPECT_FALSE(o.failed);
      for (TLogLevel level : levels) EXPECT_GE(int(level), int(TLogLevel::llVerbose));
      const test::FileFacts f = test::ProbeFile(file);
      ASSERT_NE(f.Video(), nullptr);
      EXPECT_GT(f.Video()->packets, 0);
    }
  }
}

}  // namespace
}  // namespace corvell
