#include "media/base/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "support/wait.h"

namespace corvell {
namespace {

using namespace std::chrono_literals;
using test::kGenerousWait;

TEST(MainThread, WorkerCallRunsWhileTheMainThreadWaits) {
  ASSERT_TRUE(IsMainThread());
  std::atomic<bool> finished{false};
  std::thread::id ranOn;
  std::atomic<int> wakeups{0};
  SetMainThreadWakeup([&] { ++wakeups; });
  std::thread worker([&] {
    CallInMainThread([&] { ranOn = std::this_thread::get_id(); });
    finished = true;
  });
  // A component's wait: without running the queue this would never end.
  ASSERT_TRUE(test::WaitFor([&] { return finished.load(); }));
  worker.join();
  SetMainThreadWakeup(nullptr);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(wakeups, 1);
}

TEST(MainThread, ErrorsTravelBackToTheCaller) {
  std::atomic<bool> caught{false};
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    try {
      CallInMainThread([] { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error& e) {
      caught = std::string(e.what()) == "boom";
    }
    finished = true;
  });
  ASSERT_TRUE(test::WaitFor([&] { return finished.load(); }));
  worker.join();
  EXPECT_TRUE(caught);
}

TEST(MainThread, WaitUntilEndsWhenThePredicateHoldsOrAtTheLimit) {
  EXPECT_TRUE(WaitUntil([] { return true; }, 0ms));
  int looks = 0;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(WaitUntil([&] { return ++looks < 0; }, 30ms));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 30ms);
  EXPECT_GT(looks, 1);  // looked again after the first round
}

TEST(MainThread, ManualEventReleasesWaitersOnAnyThread) {
  // Off the main thread: blocked until set, released for as long as it stays set.
  TManualEvent go(false);
  std::atomic<int> released{0};
  std::thread waiter([&] {
    if (go.Wait(kGenerousWait)) ++released;
    if (go.Wait(0ms)) ++released;
  });
  EXPECT_FALSE(go.Wait(20ms));
  go.Set();
  waiter.join();
  EXPECT_EQ(released, 2);
  go.Reset();
  EXPECT_FALSE(go.IsSet());

  // On the main thread the wait keeps running the queue: the worker sets the event only once
  // its call has run there.
  TManualEvent done(false);
  std::thread worker([&] {
    CallInMainThread([] {});
    done.Set();
  });
  EXPECT_TRUE(done.Wait(kGenerousWait));
  worker.join();
}

TEST(MainThread, PumpHookRunsEachRound) {
  int pumped = 0;
  SetPumpMessagesHook([&] { ++pumped; });
  WaitRound(std::chrono::milliseconds(0));
  WaitRound(std::chrono::milliseconds(0));
  SetPumpMessagesHook(nullptr);
  EXPECT_EQ(pumped, 2);
}

}  // namespace
}  // namespace corvell
