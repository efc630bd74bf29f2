#include "media/base/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace corvell {
namespace {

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
  // A component's wait loop: without running the queue this would never end.
  while (!finished) WaitRound(std::chrono::milliseconds(20));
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
  while (!finished) WaitRound(std::chrono::milliseconds(20));
  worker.join();
  EXPECT_TRUE(caught);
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
