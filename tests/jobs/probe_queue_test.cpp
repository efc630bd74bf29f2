#include "jobs/probe_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/fixtures.h"
#include "jobs/list_item.h"
#include "media/base/ff_loader.h"
#include "media/base/ff_logger.h"
#include "support/wait.h"

namespace corvell {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A queue over rows of its own, as the list holds them: rows "r0".."rN" listed before their
// probes, the results filled in as the list fills them in and rows of files that are no media
// taken out.
class ProbeQueueTest : public ::testing::Test {
 protected:
  ProbeQueueTest()
      : queue_({[this] { return int(rows_.size()); },
                [this](int index) { return rows_[size_t(index)].get(); },
                [this](const std::string& key) { return Find(key); }, [this] { return current_; }},
               [this](const std::string& line) { log_.push_back(line); }) {
    std::string error;
    EXPECT_TRUE(LoadLibrariesInto(EncoderLibraries, "", error)) << error;
    // The libraries' lines, held back while a probe runs on their thread, as the list does.
    logger_.OnLog = [this](const void*, uint32_t thread, TLogLevel, const std::string& msg) {
      if (queue_.HoldsLinesOf(thread)) {
        queue_.Hold(thread, msg);
      } else {
        log_.push_back(msg);
      }
    };
    queue_.OnProbed = [this](TListItem& row, const TRowProbe& probe) {
      probed_.push_back(row.Key());
      if (probe.Outcome == TProbeOutcome::NotMedia) {
        Remove(row.Key());
      } else {
        row.FillFromProbe(probe);
      }
    };
    queue_.OnProgress = [this](int done, int total) { progress_.emplace_back(done, total); };
  }
  ~ProbeQueueTest() override {
    queue_.Shutdown();
    logger_.OnLog = nullptr;
  }

  void List(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
      auto row = std::make_unique<TListItem>();
      row->Info().ItemName = "r" + std::to_string(rows_.size());
      row->ListPending(file);
      rows_.push_back(std::move(row));
    }
    queue_.Listed(int(files.size()));
  }
  TListItem* Find(const std::string& key) const {
    for (const auto& row : rows_) {
      if (row->Key() == key) return row.get();
    }
    return nullptr;
  }
  void Remove(const std::string& key) {
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
      if ((*it)->Key() != key) continue;
      if (current_ == it->get()) current_ = nullptr;
      queue_.RowGone(**it);
      rows_.erase(it);
      return;
    }
  }
  bool ProbeAll() {
    queue_.Next();
    return test::WaitFor([this] { return queue_.Pending() == 0; });
  }

  TFFLogger logger_;
  std::vector<std::unique_ptr<TListItem>> rows_;
  TListItem* current_ = nullptr;
  std::vector<std::string> log_;
  std::vector<std::string> probed_;
  std::vector<std::pair<int, int>> progress_;
  TProbeQueue queue_;
};

TEST_F(ProbeQueueTest, TheCurrentRowGoesFirstThenTheAwaitedOnesThenTheNearestToTheFocus) {
  queue_.UseWorkers(1);
  List(std::vector<std::string>(7, test::FixturePath(test::kAudioWav)));
  current_ = rows_[6].get();
  queue_.SetAwaited({"r0"});
  queue_.SetFocus(3);
  ASSERT_TRUE(ProbeAll());
  EXPECT_THAT(probed_, ElementsAre("r6", "r0", "r3", "r4", "r2", "r5", "r1"));
  for (const auto& row : rows_) EXPECT_EQ(row->Info().DurationText, "00:00:03");
  // Counted to the end, after which the next listing counts afresh.
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.back(), std::make_pair(7, 7));
  EXPECT_EQ(queue_.Done(), 0);
  EXPECT_FALSE(queue_.Awaiting());
}

TEST_F(ProbeQueueTest, AFileThatIsNoMediaIsNamedBeforeTheLibrariesLinesAndCountedOnce) {
  queue_.UseWorkers(2);
  List({test::FixturePath(test::kNotMediaAvi), test::FixturePath(test::kAudioMp3)});
  ASSERT_TRUE(ProbeAll());
  // Taken out by the list while its result was handed over: counted off once, not twice.
  EXPECT_EQ(queue_.Pending(), 0);
  ASSERT_EQ(rows_.size(), 1u);
  EXPECT_EQ(rows_[0]->Info().FileName, test::kAudioMp3);
  ASSERT_GE(log_.size(), 2u);
  EXPECT_EQ(log_[0], "***" + test::FixturePath(test::kNotMediaAvi) +
                         ": 不是 corvell 能读取的媒体文件, 或者文件已损坏");
  EXPECT_THAT(std::vector<std::string>(log_.begin() + 1, log_.end()),
              ::testing::Contains(HasSubstr("Invalid data found when processing input")));
}

TEST_F(ProbeQueueTest, RowsThatLeaveWhileTheirProbeRunsFindNothingWhenItComesBack) {
  queue_.UseWorkers(1);
  List(std::vector<std::string>(3, test::FixturePath(test::kH264Aac)));
  queue_.Next();  // r0 is with the worker now
  Remove("r0");
  Remove("r2");
  EXPECT_EQ(queue_.Pending(), 1);
  ASSERT_TRUE(test::WaitFor([this] { return queue_.Pending() == 0; }));
  EXPECT_THAT(probed_, ElementsAre("r1"));
  // And a queue shut down while probes run drops what they find.
  List(std::vector<std::string>(4, test::FixturePath(test::kH264Aac)));
  probed_.clear();
  queue_.Next();
  queue_.Shutdown();
  CheckSynchronize();
  EXPECT_THAT(probed_, IsEmpty());
}

}  // namespace
}  // namespace corvell
