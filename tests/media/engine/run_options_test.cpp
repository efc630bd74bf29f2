// Options that change how a run reads, stops and reports: shortest, frame-hook modules, the
// stream-copy refusals, timestamp scales, rate emulation, packet dumps and the features the
// present libraries no longer have.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/fixtures.h"
#include "media/base/ff_loader.h"
#include "media/base/ff_logger.h"
#include "media/engine/ffmpeg.h"
#include "output_probe.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using test::FixturePath;
using Options = std::vector<std::pair<std::string, std::string>>;

struct Input {
  std::string path;
  Options options;  // set before this input is opened
};

struct Outcome {
  int outputs = -1;
  std::string errorText;  // of the open or add step
  bool finished = false, failed = false;
  std::string errorMessage;
  double seconds = 0;  // wall time of the run
};

class RunOptions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(FFLoader().Load(EncoderLibraries)); }
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "corvell_runopts_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    TFFLogger& logger = DefaultLogger();
    savedLevel_ = logger.LogLevel();
    logger.SetLogLevel(TLogLevel::llInfo);
    logger.OnLog = [this](const void*, uint32_t, TLogLevel, const std::string& msg) {
      std::lock_guard g(logLock_);
      log_.push_back(msg);
    };
  }
  void TearDown() override {
    DefaultLogger().OnLog = nullptr;
    DefaultLogger().SetLogLevel(savedLevel_);
    fs::remove_all(dir_);
  }
  std::string Out(const std::string& name) const { return (fs::path(dir_) / name).string(); }

  std::vector<std::string> Log() {
    std::lock_guard g(logLock_);
    return log_;
  }
  bool Logged(const std::string& text) {
    for (const std::string& line : Log())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  // Opens the inputs with their options, sets the output options, adds the output and runs on
  // this thread; `beforeStart` binds callbacks or flags on the task.
  Outcome Run(const std::vector<Input>& inputs, const std::string& out, const Options& outOpts,
              const std::function<void(TFFmpeg&)>& beforeStart = {}) {
    Outcome o;
    TFFmpeg task;
    task.Reset();
    task.verbose = -1;
    for (const Input& in : inputs) {
      for (const auto& [n, v] : in.options) task.SetOption(n, v);
      if (!task.OpenInput(in.path)) {
        o.errorText = task.errorText;
        return o;
      }
    }
    for (const auto& [n, v] : outOpts) task.SetOption(n, v);
    o.outputs = task.AddOutput(out, false);
    if (o.outputs < 0) {
      o.errorText = task.errorText;
      return o;
    }
    task.OnTerminate = [&](TCustomFFmpeg* t) {
      o.finished = t->finished;
      o.failed = t->error;
      o.errorMessage = t->errorMessage;
    };
    if (beforeStart) beforeStart(task);
    const auto start = std::chrono::steady_clock::now();
    task.Start(false);
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return o;
  }

  std::string dir_;
  std::mutex logLock_;
  std::vector<std::string> log_;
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
    {
      std::lock_guard g(logLock_);
      log_.clear();
    }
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
    {
      std::lock_guard g(logLock_);
      log_.clear();
    }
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
}

}  // namespace
}  // namespace corvell
