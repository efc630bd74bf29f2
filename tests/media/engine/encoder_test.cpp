#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/fixtures.h"
#include "media/base/ff_loader.h"
#include "media/base/main_thread.h"
#include "media/engine/ff_encoder.h"
#include "media/probe/ff_decoder.h"
#include "support/temp_dir.h"
#include "support/wait.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace corvell {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Luma statistics of every decoded video frame of a file (read with the linked libraries).
struct FrameLuma {
  int min = 255, max = 0;
};

std::vector<FrameLuma> DecodeLuma(const std::string& file) {
  std::vector<FrameLuma> frames;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, file.c_str(), nullptr, nullptr) < 0) return frames;
  avformat_find_stream_info(fmt, nullptr);
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  AVCodecContext* ctx = stream >= 0 ? avcodec_alloc_context3(codec) : nullptr;
  if (ctx && avcodec_parameters_to_context(ctx, fmt->streams[stream]->codecpar) >= 0 &&
      avcodec_open2(ctx, codec, nullptr) >= 0) {
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
      while (avcodec_receive_frame(ctx, frame) >= 0) {
        FrameLuma l;
        for (int y = 0; y < frame->height; ++y) {
          for (int x = 0; x < frame->width; ++x) {
            const int v = frame->data[0][y * frame->linesize[0] + x];
            l.min = std::min(l.min, v);
            l.max = std::max(l.max, v);
          }
        }
        frames.push_back(l);
      }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == stream && avcodec_send_packet(ctx, pkt) >= 0) drain();
      av_packet_unref(pkt);
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
  }
  avcodec_free_context(&ctx);
  avformat_close_input(&fmt);
  return frames;
}

// Holds the threads that arrive at it until the test opens it; the test waits for the arrivals.
class Gate {
 public:
  void Arrive() {
    std::unique_lock<std::mutex> lock(m_);
    ++arrived_;
    cv_.notify_all();
    // Bounded, so that a fault of the run cannot hang the test.
    cv_.wait_for(lock, 60s, [this] { return open_; });
  }
  bool Arrived() {
    std::lock_guard<std::mutex> lock(m_);
    return arrived_ > 0;
  }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(m_);
      open_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int arrived_ = 0;
  bool open_ = false;
};

// What the termination handler saw, in order of delivery.
struct Ending {
  TTerminateInfo info;
  std::thread::id thread;
};

class EncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FFLoader().Load(EncoderLibraries)) << FFLoader().LastError();
    encoder_.OnTerminate = [this](TCustomEncoder*, const TTerminateInfo& info) {
      if (info.TaskIndex >= 0) std::this_thread::sleep_for(slowTaskEndings_);
      std::lock_guard<std::mutex> lock(m_);
      endings_.push_back({info, std::this_thread::get_id()});
    };
  }
  void TearDown() override {
    hold_.Open();
    if (encoder_.Working()) {
      encoder_.Stop(true);
      WaitForEnd(10s);
    }
  }

  std::string Out(const std::string& name) const { return dir_.File(name); }

  static TOutputOptions VideoOnly() {
    TOutputOptions o;
    o.VideoCodec = "mpeg4";
    o.DisableAudio = true;
    return o;
  }

  // A task converting the 2 s test clip to `output`; returns the task index.
  int AddConversion(const std::string& output, const TOutputOptions& options = VideoOnly()) {
    const int task = encoder_.AddTask(test::FixturePath(test::kH264Aac));
    EXPECT_GE(task, 0) << encoder_.LastError();
    EXPECT_EQ(encoder_.SetOutputFile(task, Out(output), options), 0) << encoder_.LastError();
    return task;
  }

  // Waits for the end-of-all event, running main-thread calls meanwhile.
  bool WaitForEnd(std::chrono::milliseconds timeout) {
    return test::WaitFor([this] { return EndSeen(); }, timeout);
  }

  bool EndSeen() {
    std::lock_guard<std::mutex> lock(m_);
    return !endings_.empty() && endings_.back().info.TaskIndex == -1;
  }

  std::vector<Ending> Endings() {
    std::lock_guard<std::mutex> lock(m_);
    return endings_;
  }

  // Every task's own event once, then the end of all as the very last event.
  void ExpectOneEndingPerTaskThenEndOfAll(int tasks, bool finished) {
    const std::vector<Ending> e = Endings();
    ASSERT_EQ(int(e.size()), tasks + 1);
    std::vector<int> seen(size_t(tasks), 0);
    for (int i = 0; i < tasks; ++i) {
      const TTerminateInfo& info = e[size_t(i)].info;
      ASSERT_GE(info.TaskIndex, 0);
      ASSERT_LT(info.TaskIndex, tasks);
      ++seen[size_t(info.TaskIndex)];
      EXPECT_EQ(info.Finished, finished) << "task " << info.TaskIndex;
      EXPECT_FALSE(info.Failed) << info.ErrorMessage;
    }
    for (int n : seen) EXPECT_EQ(n, 1);
    EXPECT_EQ(e.back().info.TaskIndex, -1);
    EXPECT_TRUE(e.back().info.Finished);
    EXPECT_FALSE(e.back().info.Failed);
  }

  int RunningTasks() const {
    int n = 0;
    for (int i = 0; i < encoder_.TaskCount(); ++i) n += encoder_.Task(i)->running ? 1 : 0;
    return n;
  }

  // True when the first `tasks` tasks have come to rest at their pause gates.
  bool HeldAtTheirGates(int tasks) const {
    for (int i = 0; i < tasks; ++i) {
      TConvertThread* thread = encoder_.Task(i)->Thread();
      if (!thread || !thread->Held()) return false;
    }
    return true;
  }

  // A hook that holds each of the first `tasks` tasks at its gate after its first picture: the
  // task suspends its own thread, which then rests at the next packet boundary until Resume.
  static void HoldAfterFirstPicture(TCustomEncoder* encoder, const THookInfo& info, int tasks) {
    if (info.FrameNumber == 1 && info.TaskIndex < tasks) {
      encoder->Task(info.TaskIndex)->Thread()->Suspend();
    }
  }

  test::TempDir dir_{"corvell-encoder"};
  // Where a hook holds a run for a test (opened at the latest when the test ends).
  Gate hold_;
  TFFEncoder encoder_;
  std::mutex m_;
  std::vector<Ending> endings_;
  // Time each task's termination handler takes.
  std::chrono::milliseconds slowTaskEndings_{0};
};

TEST_F(EncoderTest, SequentialRunUsesTheCallingThreadAndReturnsAfterTheEndOfAll) {
  for (int i = 0; i < 3; ++i) AddConversion("seq" + std::to_string(i) + ".avi");
  encoder_.StartTask(0);
  // Everything, the end-of-all event included, has happened before StartTask returned.
  ExpectOneEndingPerTaskThenEndOfAll(3, true);
  const std::vector<Ending> e = Endings();
  for (size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i].thread, std::this_thread::get_id());
    if (i < 3) {
      EXPECT_EQ(e[i].info.TaskIndex, int(i));
    }
  }
  EXPECT_TRUE(encoder_.AllDone());
  for (int i = 0; i < 3; ++i) EXPECT_GT(fs::file_size(Out("seq" + std::to_string(i) + ".avi")), 0u);
  encoder_.ClearTasks();
  EXPECT_EQ(encoder_.TaskCount(), 0);
  EXPECT_FALSE(encoder_.Working());
}

// With a limit of two, the first two tasks run at once, the third starts only after one of them
// has ended, and never more than two run at once. The first two hold after their first picture,
// so that both are seen converting before either can end.
TEST_F(EncoderTest, ConcurrencyLimitHoldsBackTheThirdTask) {
  std::atomic<int> maxRunning{0};
  std::atomic<bool> thirdStartedAfterAnEnd{false};
  std::atomic<bool> thirdSeen{false};
  encoder_.OnVideoOutputHook = [&](TCustomEncoder* sender, THookInfo& info) {
    const int running = RunningTasks();
    int prev = maxRunning.load();
    while (running > prev && !maxRunning.compare_exchange_weak(prev, running)) {
    }
    if (info.TaskIndex == 2 && !thirdSeen.exchange(true)) {
      thirdStartedAfterAnEnd = encoder_.Task(0)->terminated || encoder_.Task(1)->terminated;
    }
    HoldAfterFirstPicture(sender, info, 2);
  };
  TOutputOptions o = VideoOnly();
  o.VideoOutputHook = true;
  for (int i = 0; i < 3; ++i) AddConversion("lim" + std::to_string(i) + ".avi", o);
  encoder_.StartTask(2);
  ASSERT_TRUE(test::WaitFor([this] { return HeldAtTheirGates(2); }));
  EXPECT_EQ(RunningTasks(), 2);
  EXPECT_FALSE(encoder_.Task(2)->running);
  EXPECT_EQ(encoder_.Task(2)->Thread(), nullptr);
  encoder_.Resume();
  ASSERT_TRUE(WaitForEnd(60s));
  ExpectOneEndingPerTaskThenEndOfAll(3, true);
  EXPECT_TRUE(thirdSeen);
  EXPECT_TRUE(thirdStartedAfterAnEnd);
  EXPECT_EQ(maxRunning, 2);
  for (const Ending& e : Endings()) EXPECT_NE(e.thread, std::this_thread::get_id());
}

// With a limit of the task count, every task converts at once: each holds after its first
// picture, and all three are found holding there together.
TEST_F(EncoderTest, LimitOfTaskCountRunsAllAtOnce) {
  encoder_.OnVideoOutputHook = [](TCustomEncoder* sender, THookInfo& info) {
    HoldAfterFirstPicture(sender, info, 3);
  };
  TOutputOptions o = VideoOnly();
  o.VideoOutputHook = true;
  for (int i = 0; i < 3; ++i) AddConversion("all" + std::to_string(i) + ".avi", o);
  // Slow task handlers: the end of all must still wait for every one of them.
  slowTaskEndings_ = 200ms;
  encoder_.StartTask(3);
  ASSERT_TRUE(test::WaitFor([this] { return HeldAtTheirGates(3); }));
  EXPECT_EQ(RunningTasks(), 3);
  encoder_.Resume();
  ASSERT_TRUE(WaitForEnd(60s));
  ExpectOneEndingPerTaskThenEndOfAll(3, true);
}

TEST_F(EncoderTest, StopBeforeTheTasksRanEndsEachUnfinishedThenTheWhole) {
  for (int i = 0; i < 3; ++i) AddConversion("stop" + std::to_string(i) + ".avi");
  // One task may run; it is stopped at once, and the other two never start.
  encoder_.StartTask(1);
  encoder_.Stop(true);
  ASSERT_TRUE(WaitForEnd(20s));
  ExpectOneEndingPerTaskThenEndOfAll(3, false);
  EXPECT_EQ(RunningTasks(), 0);
}

// A task without an output fails as it starts; the next task still runs and the run still ends.
TEST_F(EncoderTest, TaskThatCannotStartReportsFailureAndTheRunGoesOn) {
  for (int limit : {0, 1}) {
    SCOPED_TRACE(limit);
    ASSERT_EQ(encoder_.AddTask(test::FixturePath(test::kH264Aac)), 0);
    AddConversion("after_failure" + std::to_string(limit) + ".avi");
    encoder_.StartTask(limit);
    ASSERT_TRUE(WaitForEnd(20s));
    const std::vector<Ending> e = Endings();
    ASSERT_EQ(e.size(), 3u);
    // Each task's event comes on its own thread in concurrent mode: find them by index.
    const TTerminateInfo& failed = e[0].info.TaskIndex == 0 ? e[0].info : e[1].info;
    const TTerminateInfo& ran = e[0].info.TaskIndex == 0 ? e[1].info : e[0].info;
    EXPECT_EQ(failed.TaskIndex, 0);
    EXPECT_TRUE(failed.Failed);
    EXPECT_FALSE(failed.Finished);
    EXPECT_EQ(failed.ErrorMessage, "At least one output file must be specified");
    EXPECT_EQ(ran.TaskIndex, 1);
    EXPECT_TRUE(ran.Finished);
    EXPECT_FALSE(ran.Failed);
    EXPECT_EQ(e[2].info.TaskIndex, -1);
    encoder_.ClearTasks();
    endings_.clear();
  }
}

TEST_F(EncoderTest, BuildingAndStartingAreRefusedWhileWorking) {
  // The first frame's hook holds the run until the checks are done.
  encoder_.OnVideoOutputHook = [&](TCustomEncoder*, THookInfo&) { hold_.Arrive(); };
  TOutputOptions o = VideoOnly();
  o.VideoOutputHook = true;
  const int task = AddConversion("busy.avi", o);
  encoder_.StartTask(1);
  struct Case {
    const char* message;
    std::function<void()> call;
  } cases[] = {
      {"Cannot AddTask while working.",
       [&] { encoder_.AddTask(test::FixturePath(test::kH264Aac)); }},
      {"Cannot SetOutputFile while working.",
       [&] { encoder_.SetOutputFile(task, Out("more.avi"), VideoOnly()); }},
      {"Cannot RemoveTask while working.", [&] { encoder_.RemoveTask(task); }},
      {"Cannot StartTask while working.", [&] { encoder_.StartTask(1); }},
      {"Cannot ClearTasks while working.", [&] { encoder_.ClearTasks(); }},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no refusal: " << c.message;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(encoder_.TaskCount(), 1);
  hold_.Open();
  ASSERT_TRUE(WaitForEnd(20s));
  ExpectOneEndingPerTaskThenEndOfAll(1, true);
  encoder_.ClearTasks();
  EXPECT_EQ(encoder_.TaskCount(), 0);
  EXPECT_GE(encoder_.AddTask(test::FixturePath(test::kH264Aac)), 0);
}

TEST_F(EncoderTest, TwentyFirstOutputIsRefused) {
  const int task = encoder_.AddTask(test::FixturePath(test::kH264Aac));
  ASSERT_GE(task, 0);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(encoder_.SetOutputFile(task, Out(std::to_string(i) + ".avi"), VideoOnly()), i)
        << encoder_.LastError();
  }
  EXPECT_EQ(encoder_.SetOutputFile(task, Out("20.avi"), VideoOnly()), -1);
  EXPECT_EQ(encoder_.LastError(), "max output files 20 reached");
  EXPECT_EQ(encoder_.Task(task)->outputCount, 20);
}

TEST_F(EncoderTest, AddedTaskHasItsInputDescribedByItsProbe) {
  const int task = encoder_.AddTask(test::FixturePath(test::kH264Aac));
  ASSERT_EQ(task, 0) << encoder_.LastError();
  TFFDecoder* probe = encoder_.Task(task)->ProbeFor(0);
  ASSERT_TRUE(probe->Opened());
  EXPECT_EQ(probe->VideoStreamCount(), 1);
  EXPECT_EQ(probe->AudioStreamCount(), 1);
}

TEST_F(EncoderTest, InputThatCannotBeOpenedAddsNoTask) {
  for (const std::string& name : {Out("missing.mp4"), test::FixturePath(test::kNotMediaAvi),
                                  test::FixturePath(test::kEmptyMp4)}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(encoder_.AddTask(name), -1);
    EXPECT_FALSE(encoder_.LastError().empty());
    EXPECT_EQ(encoder_.TaskCount(), 0);
  }
  // A bad option value is caught the same way.
  TInputOptions bad;
  bad.ExtOptions = "qscale=0";
  EXPECT_EQ(encoder_.AddTask(test::FixturePath(test::kH264Aac), bad), -1);
  EXPECT_EQ(encoder_.LastError(), "qscale must be > 0.0 and <= 255");
  EXPECT_EQ(encoder_.TaskCount(), 0);
}

TEST_F(EncoderTest, ProgressIntervalHasAFloorOf100) {
  EXPECT_EQ(encoder_.ProgressInterval(), 500);
  for (auto [given, stored] : {std::pair{50, 100}, {100, 100}, {-5, 100}, {101, 101}}) {
    encoder_.SetProgressInterval(given);
    EXPECT_EQ(encoder_.ProgressInterval(), stored) << given;
  }
}

// Progress reaches the handler on the conversion thread, or on the main thread when asked for.
TEST_F(EncoderTest, ProgressArrivesOnTheThreadAskedFor) {
  for (bool mainThread : {false, true}) {
    SCOPED_TRACE(mainThread ? "main thread" : "conversion thread");
    std::mutex m;
    std::vector<bool> onMain, onTaskThread;
    encoder_.SetTriggerEventInMainThread(mainThread);
    encoder_.OnProgress = [&](TCustomEncoder* sender, const TProgressInfo& info) {
      TConvertThread* thread =
          sender == &encoder_ ? encoder_.Task(info.TaskIndex)->Thread() : nullptr;
      std::lock_guard<std::mutex> lock(m);
      onMain.push_back(IsMainThread());
      onTaskThread.push_back(thread && thread->IsCurrent());
    };
    AddConversion(std::string("progress") + (mainThread ? "1" : "0") + ".avi");
    encoder_.StartTask(1);
    ASSERT_TRUE(WaitForEnd(20s));
    std::lock_guard<std::mutex> lock(m);
    ASSERT_FALSE(onMain.empty());
    for (size_t i = 0; i < onMain.size(); ++i) {
      EXPECT_EQ(onMain[i], mainThread);
      EXPECT_EQ(onTaskThread[i], !mainThread);
    }
    encoder_.ClearTasks();
    endings_.clear();
  }
}

TEST_F(EncoderTest, StopWithWaitFromAProgressHandlerOnTheMainThreadEndsTheRun) {
  // The conversion thread that raised the event waits for the handler (and the other task's
  // thread may wait for the event lock it holds), so the stop cannot wait for them.
  encoder_.SetTriggerEventInMainThread(true);
  int stops = 0;
  encoder_.OnProgress = [&](TCustomEncoder*, const TProgressInfo&) {
    if (stops++ == 0) encoder_.Stop(true);
  };
  for (int i = 0; i < 2; ++i) AddConversion("stopped_from_progress" + std::to_string(i) + ".avi");
  encoder_.StartTask(2);
  ASSERT_TRUE(WaitForEnd(20s));
  EXPECT_GE(stops, 1);
  const std::vector<Ending> e = Endings();
  ASSERT_EQ(e.size(), 3u);
  for (int i = 0; i < 2; ++i)
    EXPECT_FALSE(e[size_t(i)].info.Failed) << e[size_t(i)].info.ErrorMessage;
  EXPECT_EQ(e[2].info.TaskIndex, -1);
}

TEST_F(EncoderTest, PreviewBitmapsSwitchedOffFromTheirOwnHandlerStopComing) {
  // Two tasks at once deliver preview bitmaps to the main thread; the first handler call turns
  // them off for every task while the other task may be waiting to deliver its own.
  encoder_.SetTriggerEventInMainThread(true);
  encoder_.SetPreviewBitmap(true);
  std::vector<int> frames;
  std::atomic<bool> off{false};
  int afterOff = 0;
  encoder_.OnPreviewBitmap = [&](TCustomEncoder*, const TPreviewInfo& info) {
    EXPECT_TRUE(IsMainThread());
    ASSERT_NE(info.Bitmap, nullptr);
    EXPECT_EQ(info.Bitmap->Width(), test::kVideoWidth);
    if (off) ++afterOff;
    frames.push_back(info.FrameNumber);
    if (frames.size() == 1) {
      encoder_.SetPreviewBitmap(false);
      off = true;
    }
  };
  for (int i = 0; i < 2; ++i) AddConversion("previews" + std::to_string(i) + ".avi");
  encoder_.StartTask(2);
  ASSERT_TRUE(WaitForEnd(20s));
  ExpectOneEndingPerTaskThenEndOfAll(2, true);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.front(), 1);
  // At most the other task's bitmap that was already on its way when the flags changed.
  EXPECT_LE(afterOff, 1);
  EXPECT_FALSE(encoder_.PreviewBitmap());
}

TEST_F(EncoderTest, OutputHookThatAsksToStopIsNotCalledAgain) {
  std::atomic<int> calls{0};
  encoder_.OnVideoOutputHook = [&](TCustomEncoder*, THookInfo& info) {
    ++calls;
    info.StopHook = true;
  };
  TOutputOptions o = VideoOnly();
  o.VideoOutputHook = true;
  AddConversion("stophook.avi", o);
  encoder_.StartTask(1);
  ASSERT_TRUE(WaitForEnd(20s));
  ExpectOneEndingPerTaskThenEndOfAll(1, true);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(DecodeLuma(Out("stophook.avi")).size(), size_t(test::kFrameRate * test::kClipSeconds));
}

// The nice value of one of this process's threads, read from /proc; nullopt when it has ended.
std::optional<int> ThreadNice(const std::string& tid) {
  std::ifstream in("/proc/self/task/" + tid + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  // The fields after the command name (which may hold blanks) start with the state, field 3;
  // the nice value is field 19.
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 19 && rest >> field; ++i) {
  }
  return std::stoi(field);
}

std::vector<std::string> ThreadIds() {
  std::vector<std::string> ids;
  for (const auto& entry : fs::directory_iterator("/proc/self/task"))
    ids.push_back(entry.path().filename().string());
  return ids;
}

// Conversions yield to the window: each task's thread, and the threads its decoder and encoder
// start, run below the main thread. Two tasks one after the other: the second is started from
// the thread of the first as it ends, and must not sink below the level asked for.
TEST_F(EncoderTest, TaskThreadsAndTheirCodecThreadsRunBelowTheMainThread) {
  const std::string mainTid = std::to_string(::gettid());
  const int mainNice = *ThreadNice(mainTid);
  const std::vector<std::string> before = ThreadIds();
  struct Seen {
    int own = 0;
    std::map<std::string, int> others;  // threads started since the run began
  };
  std::mutex m;
  std::map<int, Seen> seen;  // by task
  encoder_.OnVideoOutputHook = [&](TCustomEncoder*, THookInfo& info) {
    if (info.FrameNumber != 3) return;  // the codecs have started their threads by now
    Seen s;
    const std::string self = std::to_string(::gettid());
    s.own = *ThreadNice(self);
    for (const std::string& tid : ThreadIds()) {
      if (tid == self || std::find(before.begin(), before.end(), tid) != before.end()) continue;
      if (const auto nice = ThreadNice(tid)) s.others[tid] = *nice;
    }
    std::lock_guard lock(m);
    seen[info.TaskIndex] = s;
  };
  encoder_.SetThreadPriority(TThreadPriority::tpLowest);
  TOutputOptions o = VideoOnly();
  o.VideoOutputHook = true;
  AddConversion("nice0.avi", o);
  AddConversion("nice1.avi", o);
  encoder_.StartTask(1);
  ASSERT_TRUE(WaitForEnd(60s));
  ExpectOneEndingPerTaskThenEndOfAll(2, true);
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& [task, s] : seen) {
    SCOPED_TRACE(task);
    EXPECT_EQ(s.own, std::min(mainNice + 10, 19));
    // The decoder's and the encoder's own threads were among them.
    EXPECT_FALSE(s.others.empty());
    for (const auto& [tid, nice] : s.others) EXPECT_GT(nice, mainNice) << "thread " << tid;
  }
  EXPECT_EQ(*ThreadNice(mainTid), mainNice);
}

// A hook that paints every picture plain grey makes every encoded picture grey; without the hook
// the clip's colour bars come through.
TEST_F(EncoderTest, OutputHookDrawingChangesTheEncodedPictures) {
  std::atomic<int> frames{0};
  std::atomic<bool> framesInOrder{true};
  encoder_.OnVideoOutputHook = [&](TCustomEncoder*, THookInfo& info) {
    if (info.FrameNumber != ++frames) framesInOrder = false;
    TBitmap& b = *info.Bitmap;
    for (int y = 0; y < b.Height(); ++y) {
      std::fill(b.Row(y), b.Row(y) + b.Width() * b.BytesPerPixel(), uint8_t(128));
    }
  };
  TOutputOptions hooked = VideoOnly();
  hooked.VideoOutputHook = true;
  AddConversion("plain.avi");
  AddConversion("grey.avi", hooked);
  encoder_.StartTask(2);
  ASSERT_TRUE(WaitForEnd(30s));
  ExpectOneEndingPerTaskThenEndOfAll(2, true);
  EXPECT_EQ(frames, test::kFrameRate * test::kClipSeconds);
  EXPECT_TRUE(framesInOrder);

  const std::vector<FrameLuma> grey = DecodeLuma(Out("grey.avi"));
  const std::vector<FrameLuma> plain = DecodeLuma(Out("plain.avi"));
  ASSERT_EQ(grey.size(), size_t(test::kFrameRate * test::kClipSeconds));
  ASSERT_EQ(plain.size(), grey.size());
  for (size_t i = 0; i < grey.size(); ++i) {
    EXPECT_NEAR(grey[i].min, 126, 6) << "frame " << i;
    EXPECT_NEAR(grey[i].max, 126, 6) << "frame " << i;
    EXPECT_GT(plain[i].max - plain[i].min, 100) << "frame " << i;
  }
}

// A paused run comes to rest at its gate before its end, and resumes at the frame where it was.
TEST_F(EncoderTest, PauseHoldsTheRunAndResumeContinuesIt) {
  std::atomic<int> frames{0};
  std::atomic<bool> framesInOrder{true};
  encoder_.OnVideoOutputHook = [&](TCustomEncoder*, THookInfo& info) {
    if (info.FrameNumber != ++frames) framesInOrder = false;
    // The run waits here until the test has paused it, so the pause lands in its middle.
    if (info.FrameNumber == 5) hold_.Arrive();
  };
  TOutputOptions o = VideoOnly();
  o.VideoOutputHook = true;
  AddConversion("pause.avi", o);
  encoder_.StartTask(1);
  ASSERT_TRUE(test::WaitFor([&] { return hold_.Arrived(); }));
  encoder_.Pause();
  EXPECT_TRUE(encoder_.Paused());
  hold_.Open();
  // The picture in hand is finished; then the run rests at its gate, calling nothing back.
  ASSERT_TRUE(test::WaitFor([this] { return HeldAtTheirGates(1); }));
  EXPECT_GE(frames, 5);
  EXPECT_LT(frames, test::kFrameRate * test::kClipSeconds);
  EXPECT_FALSE(EndSeen());
  encoder_.Resume();
  ASSERT_TRUE(WaitForEnd(20s));
  ExpectOneEndingPerTaskThenEndOfAll(1, true);
  EXPECT_EQ(frames, test::kFrameRate * test::kClipSeconds);
  EXPECT_TRUE(framesInOrder);
}

// Destroying the encoder in the middle of a run whose progress goes to the main thread stops the
// run and returns, also while the run is paused.
TEST_F(EncoderTest, DestructionStopsRunningTasksWithoutDeadlock) {
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "running");
    std::atomic<int> progress{0};
    // A deadlock would hang the test run: fail loudly instead.
    std::mutex m;
    std::condition_variable changed;
    bool destroyed = false;
    int queued = 0;
    std::thread watchdog([&] {
      std::unique_lock<std::mutex> lock(m);
      if (!changed.wait_for(lock, 60s, [&] { return destroyed; })) {
        std::fprintf(stderr, "encoder destruction deadlocked\n");
        std::abort();
      }
    });
    // Counts the calls queued for this (main) thread, which does not run them before the end.
    SetMainThreadWakeup([&] {
      {
        std::lock_guard<std::mutex> lock(m);
        ++queued;
      }
      changed.notify_all();
    });
    {
      // The first task holds at its first picture until the second has queued a progress call
      // (at the latest its last one), which then waits for this thread: both are mid-run.
      Gate firstPicture;
      TFFEncoder encoder;
      encoder.SetProgressInterval(100);
      encoder.OnProgress = [&](TCustomEncoder*, const TProgressInfo&) { ++progress; };
      encoder.OnVideoOutputHook = [&](TCustomEncoder*, THookInfo& info) {
        if (info.FrameNumber == 1) firstPicture.Arrive();
      };
      TOutputOptions hooked = VideoOnly();
      hooked.VideoOutputHook = true;
      for (int i = 0; i < 2; ++i) {
        const int task = encoder.AddTask(test::FixturePath(test::kH264Aac));
        EXPECT_EQ(encoder.SetOutputFile(task, Out("destroy" + std::to_string(i) + ".avi"),
                                        i == 0 ? hooked : VideoOnly()),
                  0);
      }
      encoder.StartTask(2);
      {
        std::unique_lock<std::mutex> lock(m);
        EXPECT_TRUE(changed.wait_for(lock, 60s, [&] { return queued > 0; }));
      }
      firstPicture.Open();
      if (paused) encoder.Pause();
    }
    SetMainThreadWakeup(nullptr);
    {
      std::lock_guard<std::mutex> lock(m);
      destroyed = true;
    }
    changed.notify_all();
    watchdog.join();
    EXPECT_GT(progress, 0);
  }
}

}  // namespace
}  // namespace corvell
