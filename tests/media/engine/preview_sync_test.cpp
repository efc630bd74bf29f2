// Runs with previews, audio drift handling and video statistics switched on.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "conversion_test.h"
#include "fixtures/fixtures.h"
#include "media/base/ff_loader.h"
#include "media/base/ff_logger.h"
#include "media/engine/ffmpeg.h"
#include "media/previewer/previewer.h"
#include "output_probe.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using test::FixturePath;
using test::Options;
using Clock = std::chrono::steady_clock;

// What one preview callback received, plus the wall-clock time it arrived, which is used to
// measure gaps.
struct Shown {
  int width, height, bits, frame;
  int64_t pts;
  Clock::time_point at;
};

// Adds the task's log lines to what OpenAddRun returns.
struct RunResult : test::RunOutcome {
  std::vector<std::string> log;  // the task's own lines
};

class RunExtras : public test::ConversionTest {
 protected:
  // The factories installed in these tests capture a test's locals by reference, so the factory is
  // cleared before they go away.
  void TearDown() override {
    TPreviewer::SetWindowFactory(nullptr);
    ConversionTest::TearDown();
  }

  // One task run on this thread; `prepare` binds callbacks and flags before the start.
  RunResult Convert(const std::string& in, const std::string& out, const Options& outOpts,
                    const Options& inOpts = {}, std::function<void(TFFmpeg&)> prepare = {}) {
    RunResult r;
    TFFmpeg task;
    task.Reset();
    task.verbose = 3;
    TFFLogger& logger = DefaultLogger();
    // The filter on sender keeps only this task's lines. The handler is cleared again before
    // `task` and `r` leave scope.
    logger.OnLog = [&](const void* sender, uint32_t, TLogLevel, const std::string& msg) {
      if (sender == &task) r.log.push_back(msg);
    };
    // Assigns only the base part, so the log lines collected so far are kept.
    static_cast<test::RunOutcome&>(r) =
        test::OpenAddRun(task, {{in, inOpts}}, out, outOpts, prepare);
    EXPECT_EQ(r.outputs, 1) << r.errorText;
    logger.OnLog = nullptr;
    return r;
  }

  // Counts lines containing `part`; each line counts at most once.
  static int Count(const std::vector<std::string>& log, const std::string& part) {
    int n = 0;
    for (const std::string& line : log) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
};

// A small mpeg4 picture with the audio dropped keeps the runs short.
const Options kSmallVideo = {{"vcodec", "mpeg4"}, {"s", "160x120"}, {"an", "1"}};

TEST_F(RunExtras, PreviewBitmapsComeNoOftenerThanTheIntervalInTheHookFormat) {
  // 20 ms between previews.
  const int64_t interval = 20000;  // µs
  std::vector<Shown> shown;
  RunResult r =
      Convert(FixturePath(test::kH264Aac), Out("preview.avi"), kSmallVideo, {}, [&](TFFmpeg& task) {
        task.previewInterval = interval;
        task.SetHookBitsPixel(32);
        task.SetPreviewFlags(kPreviewBitmap);
        task.OnPreviewBitmap = [&](TCustomFFmpeg*, TBitmap& b, int64_t pts, int frame) {
          shown.push_back({b.Width(), b.Height(), b.BitsPerPixel(), frame, pts, Clock::now()});
        };
      });
  ASSERT_TRUE(r.finished) << r.errorMessage;
  ASSERT_GE(shown.size(), 1u);
  // The first picture is shown at once; the rest keep the interval between them.
  EXPECT_EQ(shown.front().frame, 1);
  EXPECT_EQ(shown.front().pts, 0);
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].width, 160);
    EXPECT_EQ(shown[i].height, 120);
    EXPECT_EQ(shown[i].bits, 32);
    if (i == 0) continue;
    EXPECT_GT(shown[i].frame, shown[i - 1].frame);
    EXPECT_GT(shown[i].pts, shown[i - 1].pts);
    // The engine stamps the interval before converting the picture; the handler sees it after,
    // so its own clock may find a gap shorter by that conversion. Unlimited, the gaps would be
    // the time of one picture, well under a millisecond here.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(shown[i].at - shown[i - 1].at)
                  .count(),
              interval * 9 / 10);
  }
  // Fewer previews than coded pictures shows that the interval held some pictures back.
  EXPECT_LT(shown.size(), size_t(test::kClipSeconds * test::kFrameRate));
}

TEST_F(RunExtras, PreviewFlagsChangedDuringTheRunTakeEffectAtTheNextPicture) {
  // Switched on from the progress event, off again from the third preview.
  std::vector<Shown> shown;
  int frameAtSwitchOn = -1;
  RunResult r =
      Convert(FixturePath(test::kH264Aac), Out("switch.avi"), kSmallVideo, {}, [&](TFFmpeg& task) {
        task.previewInterval = 0;
        // Frequent progress events let the handler notice frame 10 promptly.
        task.progressInterval = 1;
        task.OnProgress = [&](TCustomFFmpeg* t, int, int64_t, int64_t, int64_t, float, float, int,
                              int frame) {
          // Switches previews on only once, at the first event at or after frame 10.
          if (frameAtSwitchOn < 0 && frame >= 10) {
            frameAtSwitchOn = frame;
            t->SetPreviewFlag(kPreviewBitmap, true);
          }
        };
        task.OnPreviewBitmap = [&](TCustomFFmpeg* t, TBitmap& b, int64_t pts, int frame) {
          shown.push_back({b.Width(), b.Height(), b.BitsPerPixel(), frame, pts, Clock::now()});
          // Switching off inside the third callback must stop any fourth preview.
          if (shown.size() == 3) t->SetPreviewFlag(kPreviewBitmap, false);
        };
      });
  ASSERT_TRUE(r.finished) << r.errorMessage;
  ASSERT_GE(frameAtSwitchOn, 10);
  ASSERT_EQ(shown.size(), 3u);
  // The flag set from the progress event applies from the following picture onward.
  EXPECT_GT(shown.front().frame, frameAtSwitchOn);
  EXPECT_EQ(shown[2].frame, shown[0].frame + 2);  // an interval of 0 shows every picture
}

// Records each window call as text, including its own destruction, so the test can check the order
// of calls and that the window is freed once.
class FakeWindow : public TPreviewWindow {
 public:
  explicit FakeWindow(std::vector<std::string>& calls) : calls_(calls) {}
  ~FakeWindow() override { calls_.push_back("free"); }
  void SetClientSize(int w, int h) override {
    calls_.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
  }
  void Show() override { calls_.push_back("show"); }
  void SetCaption(const std::string& c) override { calls_.push_back("caption " + c); }
  void Draw(const TBitmap&) override { calls_.push_back("draw"); }

 private:
  std::vector<std::string>& calls_;
};

TEST_F(RunExtras, PreviewWindowShowsPicturesUntilTheUserClosesIt) {
  std::vector<std::string> calls;
  std::function<void()> close;
  TPreviewer::SetWindowFactory([&](std::function<void()> closed) {
    // Keeps the close callback the previewer passes in, so the test can act as the user closing
    // the window.
    close = closed;
    return std::make_unique<FakeWindow>(calls);
  });
  int flagsAfter = -1;
  RunResult r =
      Convert(FixturePath(test::kH264Aac), Out("window.avi"), kSmallVideo, {}, [&](TFFmpeg& task) {
        task.previewInterval = 0;
        task.SetPreviewFlags(kPreviewWindow);
        task.OnProgress = [&](TCustomFFmpeg* t, int, int64_t, int64_t, int64_t, float, float, int,
                              int) {
          // The user closes the window after the second picture.
          if (close && std::count(calls.begin(), calls.end(), "draw") >= 2) {
            close();
            // Cleared so the window is closed only once.
            close = nullptr;
          }
          // Updated at every event. Its last value 0 shows that the close cleared the preview
          // flags.
          flagsAfter = t->PreviewFlags();
        };
        task.progressInterval = 1;
      });
  ASSERT_TRUE(r.finished) << r.errorMessage;
  // At least size, show, caption and two draws, then the free.
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(calls[0], "size 160x120");
  EXPECT_EQ(calls[1], "show");
  // The caption shows the time of the first picture, which is zero.
  EXPECT_EQ(calls[2], "caption 00:00:00.000");
  EXPECT_EQ(calls[3], "draw");
  // After the close the run stops previewing and frees the window at once.
  EXPECT_EQ(calls.back(), "free");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "free"), 1);
  EXPECT_EQ(flagsAfter, 0);
}

TEST_F(RunExtras, PreviewWindowWithoutAWindowMakerSwitchesItselfOff) {
  int flagsAfter = -1;
  RunResult r = Convert(FixturePath(test::kH264Aac), Out("nowindow.avi"), kSmallVideo, {},
                        [&](TFFmpeg& task) {
                          // No window factory is set here, because TearDown cleared it.
                          task.SetPreviewFlags(kPreviewWindow);
                          // Wraps the existing handler, captured by value at bind time, so the
                          // flags are read at the end and normal termination still runs.
                          task.OnTerminate = [&, old = task.OnTerminate](TCustomFFmpeg* t) {
                            flagsAfter = t->PreviewFlags();
                            old(t);
                          };
                        });
  ASSERT_TRUE(r.finished) << r.errorMessage;
  EXPECT_EQ(flagsAfter, 0);
}

// Audio drift handling on a 3 s WAV whose time stamps are shifted or stretched.
TEST_F(RunExtras, AudioSyncAddsSilenceDropsSamplesOrStretchesTheSound) {
  const Options wav = {{"acodec", "pcm_s16le"}, {"ar", "44100"}, {"ac", "2"}};
  struct Case {
    const char* name;
    Options input;
    int async;
    double seconds;  // expected output length
    double tolerance;
    const char* line;  // expected in the log, or nullptr
  };
  const Case cases[] = {
      // Without drift handling the samples go out as they are, whatever their time stamps.
      {"late, no sync", {{"itsoffset", "0.5"}}, 0, 3.0, 0.03, nullptr},
      {"late", {{"itsoffset", "0.5"}}, 1, 3.5, 0.03, "audio samples of silence"},
      {"slow clock", {{"itsscale", "0:0.5"}}, 1, 1.5, 0.15, "discarding "},
      {"small drift",
       {{"itsscale", "0:1.005"}},
       200,
       3.0 * 1.005,
       0.012,
       "compensating audio timestamp drift:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Out(std::string(c.name) + ".wav");
    Options out = wav;
    out.push_back({"async", std::to_string(c.async)});
    RunResult r = Convert(FixturePath(test::kAudioWav), file, out, c.input);
    ASSERT_TRUE(r.finished) << r.errorMessage;
    test::FileFacts facts = test::ProbeFile(file);
    ASSERT_TRUE(facts.opened);
    ASSERT_NE(facts.Audio(), nullptr);
    EXPECT_NEAR(facts.Audio()->duration, c.seconds, c.tolerance);
    if (c.line) {
      EXPECT_GT(Count(r.log, c.line), 0) << c.line;
    }
    // The other two kinds of correction never happen here.
    for (const char* other : {"of silence", "discarding ", "compensating "}) {
      // Skips the kind this case expects.
      if (!c.line || std::string(c.line).find(other) == std::string::npos) {
        EXPECT_EQ(Count(r.log, other), 0) << other << ::testing::PrintToString(r.log);
      }
    }
  }
}

TEST_F(RunExtras, VideoStatisticsGetALinePerCodedPicture) {
  const std::string stats = Out("stats.log");
  Options out = kSmallVideo;
  // psnr adds the PSNR field, and bf=2 makes B pictures appear.
  out.push_back({"psnr", "1"});
  out.push_back({"bf", "2"});
  out.push_back({"vstats_file", stats});
  RunResult r = Convert(FixturePath(test::kH264Aac), Out("stats.avi"), out);
  ASSERT_TRUE(r.finished) << r.errorMessage;
  std::ifstream in(stats);
  ASSERT_TRUE(in.is_open());
  // The capture groups are the frame number, the picture's bytes, the running total in kB and the
  // picture type.
  const std::regex shape(
      R"(frame= +(\d+) q= \d+\.\d PSNR= +\d+\.\d\d f_size= +(\d+) s_size= +(\d+)kB )"
      R"(time= \d+\.\d{3} br= +\d+\.\dkbits/s avg_br= +\d+\.\dkbits/s type= ([IPB]))");
  std::string line;
  int lines = 0;
  int64_t bytes = 0;
  std::string types;
  while (std::getline(in, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    ++lines;
    EXPECT_EQ(std::stoi(m[1]), lines);
    bytes += std::stoll(m[2]);
    // s_size is the running byte total rounded to the nearest kB: 1500 bytes gives (1500 + 512) /
    // 1024 = 1.
    EXPECT_EQ(std::stoll(m[3]), (bytes + 512) / 1024);
    types += m[4].str();
  }
  // One line per coded picture, numbered from 1 without gaps.
  EXPECT_EQ(lines, test::kClipSeconds * test::kFrameRate);
  EXPECT_EQ(types.front(), 'I');
  EXPECT_NE(types.find('B'), std::string::npos) << types;
}

TEST_F(RunExtras, VideoStatisticsFileThatCannotBeWrittenFailsTheRun) {
  // The folder does not exist, so the statistics file cannot be opened.
  const std::string stats = Out("no/such/folder/stats.log");
  Options out = kSmallVideo;
  out.push_back({"vstats_file", stats});
  RunResult r = Convert(FixturePath(test::kH264Aac), Out("nostats.avi"), out);
  EXPECT_FALSE(r.finished);
  EXPECT_TRUE(r.failed);
  // The run fails with this message.
  EXPECT_EQ(r.errorMessage, "fopen fail: " + stats);
}

}  // namespace
}  // namespace corvell
