#include "jobs/list_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "jobs/conversion_list.h"
#include "jobs/list_item.h"
#include "jobs/row_probe.h"
#include "jobs/scripted_encoder.h"
#include "jobs/space_check.h"
#include "media/base/ff_loader.h"
#include "profiles/pf_data_adapter.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

// A run of rows of one short sound file with the MP3 profile, on the scripted encoder, which
// creates each task's (empty) partial file as the engine does. At most three tasks at once.
class ListRunTest : public ::testing::Test {
 protected:
  ListRunTest()
      : adapter_(CORVELL_RUNTIME_DIR "/", &log_), run_(adapter_, encoder_, events_, nullptr) {
    adapter_.SetOutputDir(out_.Path());
    std::string error;
    EXPECT_TRUE(LoadLibrariesInto(EncoderLibraries, "", error)) << error;
    encoder_.createOutputs = true;
    run_.Budget().SetSource([] { return TMemoryFigures{int64_t(1) << 40, -1}; });
    run_.Budget().SetMostTasks(3);
    events_.OnRowEnded = [this](TListItem& row, const TTaskEnd&) { ended_.push_back(&row); };
    events_.OnSavedListChanged = [this](bool now) {
      // Kept at once: how many tasks had been run by then.
      if (now) keptAt_.push_back(encoder_.started.size());
    };
  }
  ~ListRunTest() override {
    events_ = {};
    if (run_.Busy()) encoder_.Terminate(-1, true);
  }

  std::vector<TListItem*> Rows(int n,
                               const std::string& source = test::FixturePath(test::kAudioWav)) {
    const std::unique_ptr<TRowProbe> probe = ProbeRowFile(source);
    EXPECT_EQ(probe->Outcome, TProbeOutcome::Described) << probe->Error;
    std::vector<TListItem*> rows;
    for (int i = 0; i < n; ++i) {
      auto row = std::make_unique<TListItem>();
      row->Info().ItemName = "row" + std::to_string(rows_.size());
      row->ListPending(source);
      row->FillFromProbe(*probe);
      row->ApplyProfile(adapter_.FindProfile("zazi.mp3"));
      rows.push_back(row.get());
      rows_.push_back(std::move(row));
    }
    return rows;
  }
  std::vector<std::string> FilesOut() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(out_.Path())) files.push_back(entry.path());
    return files;
  }
  std::vector<std::string> States(const std::vector<TListItem*>& rows) const {
    std::vector<std::string> states;
    for (const TListItem* row : rows) states.push_back(row->View().Statu);
    return states;
  }

  test::TempDir out_;
  test::LogLines log_;
  TPfDataAdapter adapter_;
  test::ScriptedEncoder encoder_;
  TConversionListEvents events_;
  TListRun run_;
  std::vector<std::unique_ptr<TListItem>> rows_;
  std::vector<TListItem*> ended_;
  std::vector<size_t> keptAt_;
};

TEST_F(ListRunTest, ARowGetsItsTaskAndPartialFileWhenItsTurnComes) {
  std::vector<TListItem*> r = Rows(6);
  ASSERT_TRUE(run_.Start(r));
  // Only the tasks that convert exist, each with its partial file; the others only wait.
  ASSERT_EQ(encoder_.tasks.size(), 3u);
  EXPECT_THAT(encoder_.started, ElementsAre(0, 1, 2));
  EXPECT_EQ(FilesOut().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(encoder_.tasks[size_t(i)].output, r[size_t(i)]->PartialOutput());
    EXPECT_TRUE(fs::exists(r[size_t(i)]->PartialOutput()));
  }
  for (int i = 3; i < 6; ++i) EXPECT_EQ(r[size_t(i)]->PartialOutput(), "");
  EXPECT_THAT(run_.Waiting(), ElementsAre(r[3], r[4], r[5]));
  EXPECT_TRUE(encoder_.open) << "more tasks are to come";
  // The saved list names the partial files before any task writes into them.
  EXPECT_THAT(keptAt_, ElementsAre(0u));

  // Each end lets the next row in the run's order start, its task and name made then.
  encoder_.Terminate(1, true);
  ASSERT_EQ(encoder_.tasks.size(), 4u);
  EXPECT_EQ(encoder_.tasks[3].input, r[3]->Info().FilePath);
  EXPECT_EQ(encoder_.tasks[3].output, r[3]->PartialOutput());
  EXPECT_THAT(keptAt_, ElementsAre(0u, 3u));
  EXPECT_EQ(r[3]->View().Statu, "转换中...");
  EXPECT_TRUE(encoder_.open);
  encoder_.Terminate(0, true);
  encoder_.Terminate(2, true);
  EXPECT_THAT(encoder_.started, ElementsAre(0, 1, 2, 3, 4, 5));
  // The last row has its task: no more tasks come.
  EXPECT_FALSE(encoder_.open);
  for (int task = 3; task < 6; ++task) encoder_.Terminate(task, true);
  encoder_.Terminate(-1, true);
  EXPECT_FALSE(run_.Busy());
  EXPECT_EQ(run_.Counts(), (TRunCounts{6, 0, 0}));
}

TEST_F(ListRunTest, AStopEndsEveryWaitingRowAtOnceWithoutAFile) {
  constexpr int kRows = 500;
  std::vector<TListItem*> r = Rows(kRows);
  ASSERT_TRUE(run_.Start(r));
  encoder_.Progress(0, 100, 1000);
  run_.Stop(true);
  EXPECT_THAT(encoder_.calls, ElementsAre("stop-wait"));
  EXPECT_FALSE(encoder_.open);
  // The rows that waited are ended, once each, before any task has reported its end.
  EXPECT_EQ(ended_.size(), size_t(kRows - 3));
  EXPECT_THAT(run_.Waiting(), IsEmpty());
  EXPECT_THAT(States(r), Each(std::string("已终止")));
  // The stopped tasks report their ends; their outputs were empty and go.
  for (int task = 0; task < 3; ++task) encoder_.Terminate(task, false);
  encoder_.Terminate(-1, true);
  EXPECT_EQ(encoder_.tasks.size(), 0u) << "cleared at the end";
  EXPECT_THAT(encoder_.started, ElementsAre(0, 1, 2));
  EXPECT_EQ(ended_.size(), size_t(kRows));
  EXPECT_EQ(run_.Counts(), (TRunCounts{0, 0, kRows}));
  EXPECT_THAT(FilesOut(), IsEmpty());
  for (TListItem* row : r) {
    EXPECT_FALSE(row->Info().Converting);
    EXPECT_EQ(row->RunResult(), TRunResult::Stopped);
    EXPECT_FALSE(run_.Holds(row));
  }
}

TEST_F(ListRunTest, AWaitingRowWhoseFileCannotBeOpenedAtItsTurnFailsAndTheNextTakesItsPlace) {
  std::vector<TListItem*> r = Rows(4);
  std::vector<TListItem*> missing = Rows(2, test::FixturePath(test::kAudioMp3));
  encoder_.failOpen.insert(test::FixturePath(test::kAudioMp3));
  // Two rows that will not open wait between the others.
  ASSERT_TRUE(run_.Start({r[0], r[1], r[2], missing[0], r[3], missing[1]}));
  const size_t logged = log_.lines.size();
  encoder_.Terminate(0, true);
  // The row that failed says so as a task that failed does; the next one converts.
  const std::string failed = "***文件打开失败: cannot open " + test::FixturePath(test::kAudioMp3);
  EXPECT_THAT(std::vector<std::string>(log_.lines.begin() + long(logged), log_.lines.end()),
              ElementsAre("", failed, ""));
  EXPECT_EQ(missing[0]->View().Statu, "已终止");
  EXPECT_EQ(missing[0]->RunResult(), TRunResult::Failed);
  EXPECT_FALSE(missing[0]->Info().Converting);
  EXPECT_EQ(r[3]->View().Statu, "转换中...");
  EXPECT_THAT(run_.Waiting(), ElementsAre(missing[1]));
  EXPECT_TRUE(encoder_.open);

  // The last waiting row fails as well: no more tasks come, and the run ends with its tasks.
  encoder_.Terminate(1, true);
  EXPECT_FALSE(encoder_.open);
  EXPECT_THAT(run_.Waiting(), IsEmpty());
  for (int task = 2; task < 4; ++task) encoder_.Terminate(task, true);
  encoder_.Terminate(-1, true);
  EXPECT_EQ(run_.Counts(), (TRunCounts{4, 2, 0}));
}

TEST_F(ListRunTest, RowsGivenWhileARunIsGoingGetNoTaskAndAWarning) {
  std::vector<TListItem*> r = Rows(5);
  std::vector<std::string> warnings;
  events_.OnWarning = [&](const std::string& text) { warnings.push_back(text); };
  ASSERT_TRUE(run_.Start({r[0], r[1], r[2], r[3]}));
  run_.Start({r[4]});
  EXPECT_THAT(warnings, ElementsAre("转换中的任务尚未结束,请稍后再试"));
  EXPECT_EQ(encoder_.tasks.size(), 3u);
  EXPECT_THAT(run_.Waiting(), ElementsAre(r[3]));
  EXPECT_FALSE(r[4]->Info().Converting);
  EXPECT_FALSE(run_.Holds(r[4]));
}

TEST_F(ListRunTest, ARunThatLooksTooLargeForTheOutputFolderSaysSoAndStillStarts) {
  const auto said = [this] {
    return std::count_if(log_.lines.begin(), log_.lines.end(),
                         [](const std::string& line) { return line.find("***输出文件夹 ") == 0; });
  };
  std::vector<TListItem*> r = Rows(2);
  // Each output estimated at more than half of the space free: together they do not fit (one
  // alone would: the line's sums are those of the table in piece_work_test).
  const int64_t free = FreeBytes(out_.Path());
  ASSERT_GT(free, 0);
  for (TListItem* row : r) {
    // 320 kbit/s (40 KiB a second) over a trim of the length that makes 0.6 of the space free.
    row->Info().ABitrate = "320K";
    row->Info().DurationEft = std::make_unique<TDurationEft>();
    row->Info().DurationEft->Enabled = true;
    row->Info().DurationEft->Duration = free * 6 / 10 / (40 * 1024) * 1000000;
  }
  ASSERT_TRUE(run_.Start(r));
  EXPECT_EQ(said(), 1) << ::testing::PrintToString(log_.lines);
  EXPECT_EQ(encoder_.tasks.size(), 2u) << "the run starts all the same";
}

}  // namespace
}  // namespace corvell
