#include "jobs/exit_deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "media/base/main_thread.h"
#include "support/wait.h"

namespace corvell {
namespace {

using namespace std::chrono_literals;

// Notes every end asked for instead of ending the test program.
struct Ends {
  std::mutex lock;
  std::vector<int> statuses;
  std::atomic<int> count{0};
  TExitDeadline::TEnd Recorder() {
    return [this](int status) {
      std::lock_guard g(lock);
      statuses.push_back(status);
      ++count;
    };
  }
};

TEST(ExitDeadlineTest, TheProcessEndsWithItsStatusOnceTheLastDeadlinePassesUnlessDisarmed) {
  {
    Ends ends;
    TExitDeadline deadline(ends.Recorder());
    deadline.Arm(1ms, 143);
    ASSERT_TRUE(test::WaitWithoutQueue([&] { return ends.count > 0; }));
    EXPECT_EQ(ends.statuses, std::vector<int>{143});
  }
  {
    // A later deadline replaces an earlier one, and the status with it.
    Ends ends;
    TExitDeadline deadline(ends.Recorder());
    deadline.Arm(1h, 1);
    deadline.Arm(1ms, 5);
    ASSERT_TRUE(test::WaitWithoutQueue([&] { return ends.count > 0; }));
    EXPECT_EQ(ends.statuses, std::vector<int>{5});
  }
  {
    // A program that ends by itself before the deadline is not ended; the deadline's thread
    // does not wait out the hour.
    Ends ends;
    auto deadline = std::make_unique<TExitDeadline>(ends.Recorder());
    deadline->Arm(1h, 1);
    deadline.reset();
    EXPECT_EQ(ends.count, 0);
  }
}

TEST(ExitDeadlineTest, TheLastWordsRunOnTheMainThreadFirstUnlessItDoesNotTakeThem) {
  {
    Ends ends;
    std::atomic<bool> onMain{false};
    int endsBefore = -1;
    TExitDeadline deadline(ends.Recorder());
    deadline.Arm(1ms, 0, [&] {
      onMain = IsMainThread();
      endsBefore = ends.count;
    });
    // The main thread takes queued calls while it waits here, as the window's loop does.
    ASSERT_TRUE(test::WaitFor([&] { return ends.count > 0; }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(endsBefore, 0);
    EXPECT_EQ(ends.statuses, std::vector<int>{0});
  }
  {
    // A main thread that is stuck never takes them: the process ends after the grace anyway,
    // and words taken after the end are not spoken.
    Ends ends;
    std::atomic<bool> spoken{false};
    TExitDeadline deadline(ends.Recorder(), 1ms);
    deadline.Arm(1ms, 143, [&] { spoken = true; });
    ASSERT_TRUE(test::WaitWithoutQueue([&] { return ends.count > 0; }));
    CheckSynchronize();
    EXPECT_FALSE(spoken);
    EXPECT_EQ(ends.statuses, std::vector<int>{143});
  }
}

}  // namespace
}  // namespace corvell
