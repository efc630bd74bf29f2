#include "jobs/list/list_adder.h"

#include <QtCore/qtestsupport_core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "jobs/conversion_list.h"
#include "jobs/pf_tools.h"
#include "jobs/scripted_encoder.h"
#include "profiles/pf_data_adapter.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

using ::testing::ElementsAre;

class ListAdderTest : public ::testing::Test {
 protected:
  ListAdderTest() : adapter_(CORVELL_RUNTIME_DIR "/", &log_) {
    list_ = std::make_unique<TConversionList>(adapter_, std::make_unique<test::ScriptedEncoder>());
    // Rows are listed without waiting for their probes, whose results this test never takes.
    list_->UseBackgroundProbes(1);
    adder_ = std::make_unique<TListAdder>(*list_);
  }

  // Runs the event loop until the adder has nothing more to add: a walk's thread may be slow to
  // start on a loaded machine, so the limit is one of time, not of rounds.
  bool Settle() {
    return QTest::qWaitFor([this] { return !adder_->Busy(); }, 20000);
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    for (const auto& row : list_->Rows()) files.push_back(row->Info().FilePath);
    return files;
  }

  int argc_ = 1;
  char name_[8] = "test";
  char* argv_[1] = {name_};
  QCoreApplication app_{argc_, argv_};
  test::TempDir dir_;
  test::LogLines log_;
  TPfDataAdapter adapter_;
  std::unique_ptr<TConversionList> list_;
  std::unique_ptr<TListAdder> adder_;
};

TEST_F(ListAdderTest, ManyNamesComeInBatchesInTheOrderOfOneAdd) {
  const size_t n = TListAdder::kBatch * 2 + 7;
  std::vector<std::string> names;
  for (size_t i = 0; i < n; ++i) names.push_back("/no/such/" + std::to_string(i) + ".mp3");
  adder_->AddNames(names);
  // The first batch at once (the last names), the rest with the next turns of the loop.
  ASSERT_EQ(list_->Rows().size(), TListAdder::kBatch);
  EXPECT_TRUE(adder_->Busy());
  ASSERT_TRUE(Settle());
  std::vector<std::string> reversed(names.rbegin(), names.rend());
  EXPECT_EQ(Files(), reversed);
}

TEST_F(ListAdderTest, FoldersAreWalkedAwayFromTheCallerAndAddsKeepTheirOrder) {
  const std::string a = dir_.Touch("music/a.mp3"), b = dir_.Touch("music/sub/b.wav");
  dir_.Touch("music/notes.txt");
  std::vector<TInputPath> walked;
  adder_->AddPaths({dir_.Path() + "/music", dir_.Path() + "/nothing"},
                   [&](const std::vector<TInputPath>& paths) { walked = paths; });
  // Names handed over meanwhile come after the folder's files.
  adder_->AddNames({"/no/such/later.mp4"});
  EXPECT_TRUE(list_->Rows().empty());
  ASSERT_TRUE(Settle());
  ASSERT_EQ(walked.size(), 2u);
  EXPECT_EQ(walked[0].Kind, TInputKind::Folder);
  EXPECT_EQ(walked[1].Kind, TInputKind::Missing);
  EXPECT_THAT(Files(), ElementsAre(b, a, "/no/such/later.mp4"));
}

TEST_F(ListAdderTest, AWalkListsWhatItFoundBeforeItHasEnded) {
  // More than one batch, over two folders and a file of the folder itself.
  std::vector<std::string> created;
  for (size_t i = 0; i < TListAdder::kBatch + 2; ++i) {
    created.push_back(
        dir_.Touch("lib/" + std::string(i % 2 ? "b/" : "a/") + std::to_string(i) + ".mp3"));
  }
  created.push_back(dir_.Touch("lib/c.wav"));
  size_t listedWhenWalked = 0;
  adder_->AddPaths({dir_.Path() + "/lib"}, [&](const std::vector<TInputPath>&) {
    listedWhenWalked = list_->Rows().size();
  });
  ASSERT_TRUE(Settle());
  EXPECT_GE(listedWhenWalked, TListAdder::kBatch);
  // In the order one add of the whole walk gives: the last file found first.
  const std::vector<std::string> walked =
      TPFTools::FindFiles(dir_.Path() + "/lib", kMediaFileFilter);
  ASSERT_EQ(walked.size(), created.size());
  EXPECT_EQ(Files(), std::vector<std::string>(walked.rbegin(), walked.rend()));
}

// A walk finds files faster than the list takes them: what it hands over waits for the turns of
// the event loop, one batch at each, so that the window answers in between.
TEST_F(ListAdderTest, WhatAWalkFoundIsListedOneBatchAtEachTurnOfTheLoop) {
  for (size_t i = 0; i < 3 * TListAdder::kBatch; ++i)
    dir_.Touch("lib/" + std::to_string(i) + ".mp3");
  bool walked = false;
  adder_->AddPaths({dir_.Path() + "/lib"}, [&](const std::vector<TInputPath>&) { walked = true; });
  // Only what the walk posts runs here, no turn of the loop: the first batch is listed at once,
  // the others wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!walked && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::sendPostedEvents();
    std::this_thread::yield();
  }
  ASSERT_TRUE(walked);
  EXPECT_EQ(list_->Rows().size(), TListAdder::kBatch);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(list_->Rows().size(), 3 * TListAdder::kBatch);
}

TEST_F(ListAdderTest, CancelledAddsListNothingMoreAndAGoneAdderIsNotCalled) {
  std::vector<std::string> names(TListAdder::kBatch + 5, "/no/such/x.mp3");
  adder_->AddNames(names);
  adder_->Cancel();
  EXPECT_FALSE(adder_->Busy());
  Settle();
  EXPECT_EQ(list_->Rows().size(), TListAdder::kBatch);

  // A walk whose adder went before it ended hands its files to nobody.
  dir_.Touch("late/c.mp3");
  adder_->AddPaths({dir_.Path() + "/late"});
  adder_.reset();
  for (int round = 0; round < 50; ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_EQ(list_->Rows().size(), TListAdder::kBatch);
}

}  // namespace
}  // namespace corvell
