/*
 * Tests the life of a conversion task and its thread. Starting without inputs or outputs fails
 * through a single OnTerminate call, and a stop before start also notifies once, from another
 * thread. A terminated task ignores Start and Stop until Reset. The convert thread waits at a gate
 * until Resume, parks again at WaitWhileSuspended after Suspend, and runs at a nice level set by
 * its priority. A task list applies the preview settings to each task and flags each change once.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "media/base/ff_loader.h"
#include "media/engine/ffmpeg.h"
#include "support/wait.h"

namespace corvell {
namespace {

class TaskLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test needs the encoder libraries; if loading fails, the test stops with the loader's
    // last error.
    ASSERT_TRUE(FFLoader().Load(EncoderLibraries)) << FFLoader().LastError();
  }
};

TEST_F(TaskLifecycle, StartWithoutFilesFailsThroughTheTerminationNotification) {
  struct Case {
    int inputs, outputs;
    const char* message;
  } cases[] = {
      {1, 0, "At least one output file must be specified"},
      {0, 1, "At least one input file must be specified"},
  };
  for (const Case& c : cases) {
    TFFmpeg task;
    task.Reset();
    task.inputCount = c.inputs;
    task.outputCount = c.outputs;
    int calls = 0;
    // The callback checks that it is told about this task, and that the task is no longer running
    // by then.
    task.OnTerminate = [&](TCustomFFmpeg* t) {
      ++calls;
      EXPECT_EQ(t, &task);
      EXPECT_FALSE(t->running);
    };
    // The call count is checked right after Start returns, so the one notification has already
    // arrived by then.
    EXPECT_EQ(task.Start(true), nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(task.error);
    EXPECT_TRUE(task.terminated);
    EXPECT_EQ(task.errorMessage, c.message);
    // A terminated task ignores both Start and Stop.
    EXPECT_EQ(task.Start(true), nullptr);
    task.Stop(true);
    EXPECT_EQ(calls, 1);
  }
}

TEST_F(TaskLifecycle, StopBeforeStartSendsOneNotificationFromAnotherThread) {
  TFFmpeg task;
  task.Reset();
  std::atomic<int> calls{0};
  std::thread::id notifier;
  task.OnTerminate = [&](TCustomFFmpeg*) {
    notifier = std::this_thread::get_id();
    ++calls;
  };
  // A stop before any Start still ends the task: one notification, no error, and it comes from a
  // thread other than the caller's.
  task.Stop(true);
  EXPECT_EQ(calls, 1);
  EXPECT_NE(notifier, std::this_thread::get_id());
  EXPECT_TRUE(task.terminated);
  EXPECT_FALSE(task.error);
  task.Stop(true);
  EXPECT_EQ(calls, 1);
  // Reset makes the task usable again.
  task.Reset();
  EXPECT_FALSE(task.terminated);
}

TEST_F(TaskLifecycle, ConvertThreadWaitsForResumeAndStopsAtItsGate) {
  std::atomic<int> steps{0};
  std::atomic<bool> stop{false};
  // The body reads self only after Resume, so setting it after construction is in time.
  TConvertThread* self = nullptr;
  TConvertThread thread(
      [&] {
        while (!stop) {
          self->WaitWhileSuspended();
          ++steps;
          std::this_thread::yield();
        }
      },
      TThreadPriority::tpNormal);
  self = &thread;
  // Bounded waits for what the thread does next, so that a fault cannot hang the test.
  const auto waitUntil = [](const std::function<bool()>& done) {
    return test::WaitWithoutQueue(done);
  };
  // Created suspended: it rests at the gate before the body.
  ASSERT_TRUE(waitUntil([&] { return thread.Held(); }));
  EXPECT_EQ(steps, 0);
  thread.Resume();
  ASSERT_TRUE(waitUntil([&] { return steps >= 3; }));
  EXPECT_FALSE(thread.Held());
  thread.Suspend();
  EXPECT_TRUE(thread.Suspended());
  // The body comes to rest at its next pass through the gate, and goes one step on from there.
  ASSERT_TRUE(waitUntil([&] { return thread.Held(); }));
  // From the gate, Resume lets the body finish that step, see stop, and leave, so exactly one more
  // step is counted.
  const int parked = steps;
  stop = true;
  thread.Resume();
  thread.Join();
  EXPECT_FALSE(thread.Held());
  EXPECT_EQ(steps, parked + 1);
}

TEST_F(TaskLifecycle, ConvertThreadRunsAtItsPriority) {
  // A lower priority adds to the caller's nice value, capped at 19: with base 15, tpLowest gives
  // min(25, 19) = 19.
  const int base = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
  const struct {
    TThreadPriority priority;
    int increment;
  } cases[] = {{TThreadPriority::tpNormal, 0},
               {TThreadPriority::tpLower, 5},
               {TThreadPriority::tpLowest, 10},
               {TThreadPriority::tpIdle, 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.increment);
    // -100 lies outside the nice range of -20 to 19, so this value surviving means the body never
    // ran.
    std::atomic<int> seen{-100};
    TConvertThread thread([&] { seen = ::getpriority(PRIO_PROCESS, id_t(::gettid())); },
                          c.priority);
    thread.Resume();
    thread.Join();
    EXPECT_EQ(seen, std::min(base + c.increment, 19));
  }
  // Raising needs a privilege: with it the thread runs higher, without it as the process does.
  std::atomic<int> seen{-100};
  TConvertThread high([&] { seen = ::getpriority(PRIO_PROCESS, id_t(::gettid())); },
                      TThreadPriority::tpHighest);
  high.Resume();
  high.Join();
  EXPECT_LE(seen, base);
  EXPECT_GE(seen, std::max(base - 10, -20));
  // The caller's own thread is left as it was.
  EXPECT_EQ(::getpriority(PRIO_PROCESS, id_t(::gettid())), base);
}

TEST_F(TaskLifecycle, ListSetsThePreviewBitsOfEveryTask) {
  TFFmpegList list;
  list.Add(std::make_unique<TFFmpeg>());
  list.Add(std::make_unique<TFFmpeg>());
  // Clears item 1's pending change flag first, so the later check shows that the list itself set
  // it.
  list.Items(1)->TakePreviewFlagsChanged();
  list.SetPreviewBitmapAll(true);
  list.SetPreviewAll(true);
  // Turning preview off leaves the bitmap bit, so the flags end as kPreviewBitmap alone.
  list.SetPreviewAll(false);
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list.Items(i)->PreviewFlags(), kPreviewBitmap);
    EXPECT_TRUE(list.Items(i)->TakePreviewFlagsChanged());
    EXPECT_FALSE(list.Items(i)->TakePreviewFlagsChanged());
  }
  EXPECT_EQ(list.IndexOf(list.Items(1)), 1);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 1);
  // An index past the end gives null.
  EXPECT_EQ(list.Items(5), nullptr);
}

}  // namespace
}  // namespace corvell
