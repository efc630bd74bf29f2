#include "jobs/conversion_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/fixtures.h"
#include "jobs/output_file.h"
#include "jobs/pf_tools.h"
#include "jobs/piece_work.h"
#include "jobs/row_probe.h"
#include "jobs/scripted_encoder.h"
#include "media/base/ff_loader.h"
#include "media/base/ff_logger.h"
#include "media/base/main_thread.h"
#include "profiles/pf_data_adapter.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace corvell {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;
namespace fs = std::filesystem;

using test::LogLines;
using test::ScriptedEncoder;

// Draws nothing; notes where it was asked to draw.
class RecordingPainter : public TWatermarkPainter {
 public:
  void Draw(TBitmap& bitmap, const TWatermarkJob& job, int x, int y) override {
    draws.push_back({bitmap.Width(), bitmap.Height(), x, y, job.Text, job.FontName});
  }
  struct DrawCall {
    int w, h, x, y;
    std::string text, font;
  };
  std::vector<DrawCall> draws;
};

class ConversionListTest : public ::testing::Test {
 protected:
  ConversionListTest() : adapter_(CORVELL_RUNTIME_DIR "/", &log_) {
    adapter_.SetOutputDir(out_.Path());
    auto encoder = std::make_unique<ScriptedEncoder>();
    encoder_ = encoder.get();
    painter_ = std::make_shared<RecordingPainter>();
    list_ = std::make_unique<TConversionList>(adapter_, std::move(encoder), painter_);
    // Plenty of memory unless a test says otherwise: every run converts all at once.
    list_->MemoryBudget().SetSource([this] { return memory_; });
    SetProgramRandomSeed(kProgramRandomSeed);
  }
  ~ConversionListTest() override {
    if (!list_) return;
    // A run the test left going ends the way the encoder would end it, without the test's
    // handlers, whose captures are gone by now.
    list_->OnGuideHidden = nullptr;
    list_->OnQuickPaneReset = nullptr;
    list_->OnActionEnabled = nullptr;
    list_->OnWarning = nullptr;
    list_->OnTaskFailed = nullptr;
    list_->PickerForEntry = nullptr;
    list_->OnRowProgress = nullptr;
    list_->OnRowEnded = nullptr;
    list_->OnRunEnded = nullptr;
    list_->OnRowWaiting = nullptr;
    list_->OnEntryStatesChanged = nullptr;
    encoder_->whileStopping = nullptr;
    if (list_->Busy()) encoder_->Terminate(-1, true);
  }

  const TProfile* Profile(const std::string& id) const {
    for (const auto& category : adapter_.Service().General.Categories()) {
      for (const auto& profile : category.Category->Profiles) {
        if (profile->UniqueId == id) return profile.get();
      }
    }
    ADD_FAILURE() << "no profile " << id;
    return nullptr;
  }

  // Adds the same clip n times; rows r1..rn in list order.
  std::vector<TListItem*> AddRows(int n) {
    std::vector<std::string> names(size_t(n), test::FixturePath(test::kH264Aac));
    EXPECT_EQ(list_->AddFiles(names), n);
    std::vector<TListItem*> rows;
    for (const auto& row : list_->Rows()) rows.push_back(row.get());
    return rows;
  }

  bool Press(TListItem* row, unsigned shift = 0) {
    return list_->RowClicked(row->Key(), shift, &row->Info());
  }

  std::vector<TListItem*> Selected() const {
    std::vector<TListItem*> rows;
    for (const auto& [key, entry] : list_->Selection()) rows.push_back(list_->FindRow(key));
    return rows;
  }

  std::vector<std::string> LogTail(size_t from) const {
    return {log_.lines.begin() + long(std::min(from, log_.lines.size())), log_.lines.end()};
  }

  // Rows given the 720p H.264 profile, selected in list order (task i is row i).
  std::vector<TListItem*> AddSelectedRows(int n) {
    std::vector<TListItem*> r = AddRows(n);
    for (TListItem* row : r) {
      row->ApplyProfile(Profile("zazi.h264.720p"));
      Press(row, ssCtrl);
    }
    return r;
  }

  // Free memory for `tasks` tasks of those rows and a half.
  void MemoryForTasks(int tasks) {
    const int64_t perTask =
        TaskMemoryEstimate("libx264", 1280, 720, test::kVideoWidth, test::kVideoHeight);
    memory_.Available = (2 * tasks + 1) * perTask / 2 * 100 / kTaskMemoryPercent;
  }

  std::vector<std::string> States(const std::vector<TListItem*>& rows) const {
    std::vector<std::string> states;
    for (const TListItem* row : rows) states.push_back(row->View().Statu);
    return states;
  }

  test::TempDir out_;
  TMemoryFigures memory_{int64_t(1) << 40, -1};
  LogLines log_;
  TPfDataAdapter adapter_;
  ScriptedEncoder* encoder_ = nullptr;
  std::shared_ptr<RecordingPainter> painter_;
  std::unique_ptr<TConversionList> list_;
};

TEST_F(ConversionListTest, ABatchAppearsInReverseOrderAndFilesThatDoNotOpenAreSkipped) {
  const std::vector<std::string> names = {
      test::FixturePath(test::kH264Aac), test::FixturePath(test::kNotMediaAvi),
      test::FixturePath(test::kAudioMp3), test::FixturePath(test::kMpeg4Mp3Avi)};
  int guideHidden = 0;
  list_->OnGuideHidden = [&] { ++guideHidden; };
  EXPECT_EQ(list_->AddFiles(names), 3);
  ASSERT_EQ(list_->Rows().size(), 3u);
  EXPECT_EQ(list_->Rows()[0]->Info().FileName, test::kMpeg4Mp3Avi);
  EXPECT_EQ(list_->Rows()[1]->Info().FileName, test::kAudioMp3);
  EXPECT_EQ(list_->Rows()[2]->Info().FileName, test::kH264Aac);
  EXPECT_EQ(guideHidden, 1);
  // Row names: 16 letters and the position in the batch.
  EXPECT_THAT(list_->Rows()[0]->Key(), ::testing::MatchesRegex("[A-Za-y]{16}3"));
  EXPECT_THAT(list_->Rows()[2]->Key(), ::testing::MatchesRegex("[A-Za-y]{16}0"));

  // The rows were filled from the probe.
  const TListItem& video = *list_->Rows()[2];
  EXPECT_EQ(video.Info().VideoSize, "320x240");
  EXPECT_EQ(video.Info().DurationText, "00:00:02");
  EXPECT_TRUE(video.View().HasThumbnail);
  // The thumbnail is as large as the row shows it: 320x240 fills the 41 rows of the picture
  // area, 54 pixels wide.
  EXPECT_EQ(video.Thumbnail().Width(), 54);
  EXPECT_EQ(video.Thumbnail().Height(), kThumbnailHeight);
  EXPECT_EQ(video.Record().VideoStreamCount, 1);
  EXPECT_EQ(video.Record().FileName, test::FixturePath(test::kH264Aac));
  const TListItem& audio = *list_->Rows()[1];
  EXPECT_EQ(audio.Info().VideoSize, "");
  EXPECT_FALSE(audio.View().HasThumbnail);
}

TEST_F(ConversionListTest, AListThatResumesRemovesTheWorkOfTheSourcesThatLeaveIt) {
  const std::string src = out_.Path() + "/src";
  std::filesystem::create_directories(src);
  const std::string a = src + "/a.mp4", b = src + "/b.mp4";
  std::filesystem::copy_file(test::FixturePath(test::kH264Aac), a);
  std::filesystem::copy_file(test::FixturePath(test::kH264Aac), b);
  const auto leave = [&](const std::string& source, const std::string& name) {
    TPieceManifest m;
    m.Source.Path = source;
    m.Output = out_.Path() + "/" + name;
    const std::string work = WorkFolderName(m.Output);
    std::filesystem::create_directories(work);
    std::string error;
    EXPECT_TRUE(WriteManifest(work, m, error)) << error;
    return work;
  };
  const auto rowOf = [&](const std::string& source) -> TListItem* {
    for (const auto& row : list_->Rows()) {
      if (row->Info().FilePath == source) return row.get();
    }
    return nullptr;
  };
  const std::string workA = leave(a, "a.mp4_(new)_ABCD.mp4");
  const std::string workB = leave(b, "b.mp4_(new)_EFGH.mp4");
  ASSERT_EQ(list_->AddFiles({a, a, b}), 3);

  // A list that does not resume leaves every work folder alone.
  list_->RemoveRow(rowOf(b));
  EXPECT_TRUE(std::filesystem::exists(workB));

  list_->SetResume(true);
  ASSERT_EQ(list_->AddFiles({b}), 1);
  list_->RemoveRow(rowOf(b));
  EXPECT_FALSE(std::filesystem::exists(workB));
  // Another row still lists the source: its work stays, until the last such row goes.
  list_->RemoveRow(rowOf(a));
  EXPECT_TRUE(std::filesystem::exists(workA));
  list_->ClearAll();
  EXPECT_FALSE(std::filesystem::exists(workA));
}

TEST_F(ConversionListTest, AStoppedEntryShowsHowFarItsKeptWorkGotUntilTheWorkIsDropped) {
  const std::string a = out_.Path() + "/src/a.mp4";
  fs::create_directories(out_.Path() + "/src");
  fs::copy_file(test::FixturePath(test::kH264Aac), a);
  list_->SetResume(true);
  ASSERT_EQ(list_->AddFiles({a}), 1);
  TListItem* row = list_->Rows().front().get();
  row->ApplyProfile(Profile("zazi.h264.720p"));
  // Work kept from an earlier run: two pieces of four.
  TPieceManifest m;
  m.Source.Path = a;
  m.Output = out_.Path() + "/a.mp4_(new)_ABCD.mp4";
  m.PieceCount = 4;
  m.Done = {0, 1};
  const std::string work = WorkFolderName(m.Output);
  fs::create_directories(work);
  std::string error;
  ASSERT_TRUE(WriteManifest(work, m, error)) << error;

  // A conversion in pieces that is stopped keeps its pieces, and no partial output.
  encoder_->writeOutputs = false;
  Press(row);
  list_->ConvertSelected();
  ASSERT_EQ(list_->Running().size(), 1u);
  encoder_->Terminate(0, false);
  EXPECT_EQ(row->View().Statu, "已终止 (50%)");

  // Dropped: the entry shows its plain state, and nothing is left to go on from.
  Press(row);
  const size_t logged = log_.lines.size();
  EXPECT_EQ(list_->DropKeptWork(), 1);
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(row->View().Statu, "已终止");
  EXPECT_THAT(LogTail(logged),
              ElementsAre("a.mp4: 已删除以前转换留下的段 " + work + ", 将从头转换"));
}

TEST_F(ConversionListTest, SelectionRulesFollowCtrlShiftAndPlainPresses) {
  std::vector<TListItem*> r = AddRows(5);  // r[0]..r[4] are r1..r5
  EXPECT_TRUE(Press(r[1]));
  EXPECT_EQ(adapter_.CurrentItem(), &r[1]->Info());

  // Shift on r4 selects r2..r4 and makes r4 current.
  EXPECT_TRUE(Press(r[3], ssShift));
  EXPECT_THAT(Selected(), ElementsAre(r[1], r[2], r[3]));
  EXPECT_EQ(adapter_.CurrentItem(), &r[3]->Info());
  EXPECT_TRUE(r[2]->View().Selected);

  // Ctrl on r3 deselects only r3.
  EXPECT_FALSE(Press(r[2], ssCtrl));
  EXPECT_THAT(Selected(), ElementsAre(r[1], r[3]));
  EXPECT_FALSE(r[2]->View().Selected);
  EXPECT_EQ(adapter_.CurrentItem(), nullptr);
  // Ctrl on r5 appends it.
  EXPECT_TRUE(Press(r[4], ssCtrl));
  EXPECT_THAT(Selected(), ElementsAre(r[1], r[3], r[4]));

  // A Shift range runs from the last selected row, either direction.
  EXPECT_TRUE(Press(r[0], ssShift));
  EXPECT_THAT(Selected(), ElementsAre(r[0], r[1], r[2], r[3], r[4]));

  // A plain press selects only that row; pressing the only selected row changes nothing.
  EXPECT_TRUE(Press(r[2]));
  EXPECT_THAT(Selected(), ElementsAre(r[2]));
  EXPECT_FALSE(r[0]->View().Selected);
  int quickResets = 0;
  list_->OnQuickPaneReset = [&](bool, bool) { ++quickResets; };
  EXPECT_TRUE(Press(r[2]));
  EXPECT_EQ(quickResets, 0);
  EXPECT_THAT(Selected(), ElementsAre(r[2]));

  // Shift with nothing selected acts as a plain press.
  list_->UnselectAll();
  EXPECT_TRUE(Press(r[3], ssShift));
  EXPECT_THAT(Selected(), ElementsAre(r[3]));
  EXPECT_EQ(adapter_.CurrentItem(), &r[3]->Info());

  // Select all walks from the last row up, so the first row ends current.
  list_->SelectAll();
  EXPECT_THAT(Selected(), ElementsAre(r[3], r[4], r[2], r[1], r[0]));
  EXPECT_EQ(adapter_.CurrentItem(), &r[0]->Info());
}

TEST_F(ConversionListTest, RemovingAndMovingRowsKeepsTheCurrentEntryValid) {
  std::vector<TListItem*> r = AddRows(4);
  list_->MoveUp(r[0]);  // top: nothing happens
  list_->MoveDown(r[3]);
  list_->MoveUp(r[2]);
  ASSERT_EQ(list_->Rows()[1].get(), r[2]);
  ASSERT_EQ(list_->Rows()[2].get(), r[1]);

  Press(r[0]);
  Press(r[1], ssCtrl);  // r2 current, r1 and r2 selected
  list_->RemoveRow(r[1]);
  EXPECT_EQ(list_->Rows().size(), 3u);
  EXPECT_THAT(Selected(), ElementsAre(r[0]));
  // The removed entry was current: the panes must not keep it.
  EXPECT_EQ(adapter_.CurrentItem(), nullptr);

  list_->SelectAll();
  r[2]->Info().Converting = true;
  list_->RemoveSelected();
  ASSERT_EQ(list_->Rows().size(), 1u);
  EXPECT_EQ(list_->Rows()[0].get(), r[2]);
  EXPECT_THAT(Selected(), ElementsAre(r[2]));

  list_->ClearAll();
  EXPECT_THAT(list_->Rows(), IsEmpty());
  EXPECT_THAT(list_->Selection(), IsEmpty());
  EXPECT_EQ(adapter_.CurrentItem(), nullptr);
}

TEST_F(ConversionListTest, ProfilesGoToTheSelectionUpToAConvertingEntryOrToTheCurrentRow) {
  std::vector<TListItem*> r = AddRows(3);
  const TProfile* zazi = Profile("zazi.h264.720p");
  const TProfile* divx = Profile("video.divx");
  Press(r[0]);
  Press(r[1], ssCtrl);
  Press(r[2], ssCtrl);
  r[1]->Info().Converting = true;
  adapter_.SetCurrentProfile(zazi);  // the list listens on slot 1
  EXPECT_EQ(r[0]->Info().Profile, zazi);
  EXPECT_EQ(r[1]->Info().Profile, nullptr);
  EXPECT_EQ(r[2]->Info().Profile, nullptr);
  EXPECT_EQ(r[0]->Info().VCodec, "libx264");
  EXPECT_FALSE(r[0]->View().SizeC.empty());

  bool forEntry = true;
  list_->PickerForEntry = [&] { return forEntry; };
  adapter_.SetCurrentItem(&r[2]->Info());
  adapter_.SetCurrentProfile(divx);
  EXPECT_EQ(r[0]->Info().Profile, zazi);
  EXPECT_EQ(r[2]->Info().Profile, divx);
}

TEST_F(ConversionListTest, ConvertingBuildsTasksInSelectionOrderAndSkipsEntriesWithoutProfile) {
  std::vector<TListItem*> r = AddRows(3);
  const TProfile* zazi = Profile("zazi.h264.720p");
  r[0]->ApplyProfile(zazi);
  r[2]->ApplyProfile(zazi);
  Press(r[2]);
  Press(r[1], ssCtrl);  // no profile: left out silently
  Press(r[0], ssCtrl);
  const size_t logged = log_.lines.size();
  std::vector<std::pair<TListAction, bool>> actions;
  list_->OnActionEnabled = [&](TListAction a, bool on) { actions.emplace_back(a, on); };

  list_->ConvertSelected();
  ASSERT_EQ(encoder_->tasks.size(), 2u);
  EXPECT_THAT(encoder_->started, ElementsAre(0, 1));  // every task at once
  ASSERT_EQ(list_->Running().size(), 2u);
  EXPECT_EQ(list_->Running().at(0), r[2]);
  EXPECT_EQ(list_->Running().at(1), r[0]);
  EXPECT_TRUE(list_->Busy());
  EXPECT_THAT(LogTail(logged), IsEmpty());
  EXPECT_THAT(actions, ElementsAre(std::pair{TListAction::Remove, false},
                                   std::pair{TListAction::Clear, false}));
  // The two outputs of the same source get different names in the output folder.
  EXPECT_NE(encoder_->tasks[0].output, encoder_->tasks[1].output);
  // Each task writes under a hidden partial name until it ends.
  EXPECT_THAT(encoder_->tasks[0].output, HasSubstr(out_.Path() + "/.h264_aac.mp4_(new)_"));
  EXPECT_EQ(encoder_->tasks[0].output, PartialOutputName(r[2]->OutputFile()));
  EXPECT_EQ(encoder_->tasks[0].output, r[2]->PartialOutput());
  EXPECT_EQ(encoder_->tasks[0].input, test::FixturePath(test::kH264Aac));
  EXPECT_EQ(encoder_->tasks[0].out.VideoPreset, "libx264-default");
}

TEST_F(ConversionListTest, TasksThatCannotBeAddedLogThreeLinesAndDoNotRun) {
  std::vector<TListItem*> r = AddRows(2);
  const TProfile* zazi = Profile("zazi.h264.720p");
  for (TListItem* row : r) row->ApplyProfile(zazi);
  list_->SelectAll();
  encoder_->failOpen.insert(test::FixturePath(test::kH264Aac));
  size_t logged = log_.lines.size();
  list_->ConvertSelected();
  EXPECT_THAT(
      LogTail(logged),
      ElementsAre("", "***文件打开失败: cannot open " + test::FixturePath(test::kH264Aac), "", "",
                  "***文件打开失败: cannot open " + test::FixturePath(test::kH264Aac), ""));
  // Nothing to run: nothing starts and the list does not stay busy.
  EXPECT_THAT(encoder_->started, IsEmpty());
  EXPECT_FALSE(list_->Busy());

  encoder_->failOpen.clear();
  encoder_->failOutput = true;
  logged = log_.lines.size();
  list_->ConvertSelected();
  // The reason names the entry's file where it does not already.
  const std::string failed = "***不能进行转换, 错误: h264_aac.mp4: no such encoder";
  EXPECT_THAT(LogTail(logged), ElementsAre("", failed, "", "", failed, ""));
  EXPECT_THAT(encoder_->removed, ElementsAre(0, 0));
  EXPECT_THAT(list_->Running(), IsEmpty());
}

// What a task's end does with the file it wrote under its partial name.
TEST_F(ConversionListTest, AnEndedTaskGivesItsOutputTheFinalNameOrRemovesIt) {
  enum Expect { kFinal, kOther, kNothing };
  struct Case {
    const char* what;
    bool finished, failed;
    const char* content;  // of the partial file; null: the engine removed it already, or it
                          // went with its folder
    bool nameTaken;       // another program created the final name meanwhile
    Expect expect;
    bool endsFailed = false;  // the entry ends as failed, whatever the task said
  };
  for (const Case& c : {
           Case{"finished", true, false, "data", false, kFinal},
           Case{"stopped", false, false, "data", false, kFinal},
           Case{"failed", false, true, "data", false, kNothing},
           Case{"stopped before it wrote", false, false, "", false, kNothing},
           Case{"removed by the engine", false, true, nullptr, false, kNothing},
           Case{"final name taken", true, false, "data", true, kOther},
           Case{"finished, but its file is gone", true, false, nullptr, false, kNothing, true},
       }) {
    SCOPED_TRACE(c.what);
    out_.Clear();
    std::vector<TListItem*> r = AddSelectedRows(1);
    std::string announced;
    list_->OnTaskAdded = [&](TListItem&, int, const std::string& output) { announced = output; };
    list_->ConvertSelected();
    ASSERT_EQ(encoder_->tasks.size(), 1u);
    const std::string partial = encoder_->tasks[0].output;
    EXPECT_EQ(announced, r[0]->OutputFile());
    if (c.content) {
      out_.Touch(fs::path(partial).filename().string(), c.content);
    } else {
      fs::remove(partial);
    }
    if (c.nameTaken) out_.Touch(fs::path(announced).filename().string(), "theirs");
    std::optional<TTaskEnd> ended;
    list_->OnRowEnded = [&](TListItem&, const TTaskEnd& end) { ended = end; };

    encoder_->Terminate(0, c.finished, c.failed, c.failed ? "failed" : "");
    encoder_->Terminate(-1, true);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->Finished, c.finished && !c.endsFailed);
    EXPECT_EQ(ended->Failed, c.failed || c.endsFailed);
    if (c.endsFailed) {
      EXPECT_EQ(ended->ErrorMessage, "输出文件 " + announced + " 在转换中被删除");
      EXPECT_EQ(r[0]->RunResult(), TRunResult::Failed);
    }
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_TRUE(r[0]->PartialOutput().empty());
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(out_.Path()))
      files.push_back(entry.path().string());
    switch (c.expect) {
      case kFinal:
        EXPECT_EQ(r[0]->OutputFile(), announced);
        EXPECT_THAT(files, ElementsAre(announced));
        break;
      case kOther:
        EXPECT_NE(r[0]->OutputFile(), announced);
        EXPECT_THAT(files, UnorderedElementsAre(announced, r[0]->OutputFile()));
        EXPECT_EQ(RegularFileSize(announced), 6);  // theirs, untouched
        EXPECT_EQ(RegularFileSize(r[0]->OutputFile()), 4);
        break;
      case kNothing:
        EXPECT_THAT(files, IsEmpty());
        break;
    }
    list_->ClearAll();
  }
}

TEST_F(ConversionListTest, StartingWhileTheLastRunIsEndingWarnsAndStartsNothing) {
  std::vector<TListItem*> r = AddRows(1);
  r[0]->ApplyProfile(Profile("zazi.h264.720p"));
  Press(r[0]);
  encoder_->working = true;
  std::vector<std::string> warnings;
  list_->OnWarning = [&](const std::string& w) { warnings.push_back(w); };
  const size_t logged = log_.lines.size();
  list_->ConvertSelected();
  EXPECT_THAT(warnings, ElementsAre("转换中的任务尚未结束,请稍后再试"));
  EXPECT_THAT(encoder_->started, IsEmpty());
  EXPECT_THAT(LogTail(logged),
              ElementsAre("", "***文件打开失败: h264_aac.mp4: Cannot AddTask while working.", ""));
}

TEST_F(ConversionListTest, ProgressAndTerminationUpdateRowsAndEndTheRun) {
  std::vector<TListItem*> r = AddRows(2);
  for (TListItem* row : r) row->ApplyProfile(Profile("zazi.h264.720p"));
  list_->SelectAll();  // r2, r1: task 0 is r2
  list_->ConvertSelected();
  ASSERT_EQ(list_->Running().size(), 2u);

  encoder_->Progress(0, 500000, 2000000);
  EXPECT_EQ(r[1]->View().Statu, "转换中...");
  EXPECT_EQ(r[1]->View().GaugePercent, 25);
  EXPECT_TRUE(r[1]->Info().Converting);
  encoder_->Progress(1, 0, -1);  // unknown total: nothing shown
  EXPECT_EQ(r[0]->View().Statu, "未转换");

  std::vector<std::string> failures;
  list_->OnTaskFailed = [&](const std::string& m) { failures.push_back(m); };
  encoder_->Terminate(0, true);
  EXPECT_EQ(r[1]->View().Statu, "转换完成");
  EXPECT_EQ(list_->Running().count(0), 0u);
  EXPECT_THAT(Selected(), ElementsAre(r[0]));
  EXPECT_FALSE(r[1]->View().Selected);

  encoder_->Terminate(1, false, true, "Video encoding failed");
  EXPECT_EQ(r[0]->View().Statu, "已终止");
  EXPECT_THAT(failures, ElementsAre("h264_aac.mp4: Video encoding failed"));
  EXPECT_TRUE(list_->Busy());

  bool ended = false;
  list_->OnRunEnded = [&] { ended = true; };
  encoder_->Terminate(-1, true);
  EXPECT_TRUE(ended);
  EXPECT_FALSE(list_->Busy());
  EXPECT_THAT(list_->Running(), IsEmpty());
  EXPECT_THAT(list_->Selection(), IsEmpty());
  for (TListItem* row : r) EXPECT_FALSE(row->View().Selected);
  EXPECT_FALSE(encoder_->working);
}

TEST_F(ConversionListTest, TerminationComesAfterTheProgressAlreadyQueued) {
  std::vector<TListItem*> r = AddRows(1);
  r[0]->ApplyProfile(Profile("zazi.h264.720p"));
  Press(r[0]);
  list_->ConvertSelected();
  std::vector<std::string> order;
  list_->OnRowProgress = [&](TListItem&, const TTaskProgress&) { order.push_back("progress"); };
  list_->OnRowEnded = [&](TListItem&, const TTaskEnd&) { order.push_back("end"); };

  // The conversion thread's last progress event is queued for the main thread before the
  // notification thread reports the task's end.
  std::atomic<int> queued{0};
  // Waits that leave the queue alone: what is queued must not reach the list before the end.
  const auto waitFor = [](const std::function<bool()>& done) {
    return test::WaitWithoutQueue(done);
  };
  SetMainThreadWakeup([&] { ++queued; });
  std::thread conversion([&] { CallInMainThread([&] { encoder_->Progress(0, 990, 1000); }); });
  EXPECT_TRUE(waitFor([&] { return queued >= 1; }));
  std::thread notifier([&] { encoder_->OnTerminate({0, true, false, ""}); });
  EXPECT_TRUE(waitFor([&] { return queued >= 2; }));
  SetMainThreadWakeup(nullptr);
  EXPECT_THAT(order, IsEmpty());  // nothing reached the list off the main thread
  EXPECT_TRUE(test::WaitFor([&] { return order.size() >= 2; }));
  conversion.join();
  notifier.join();
  EXPECT_THAT(order, ElementsAre("progress", "end"));
  EXPECT_EQ(r[0]->View().Statu, "转换完成");
  EXPECT_FALSE(r[0]->Info().Converting);
}

TEST_F(ConversionListTest, StopAllStopsAndToleratesTheRefusedClear) {
  std::vector<TListItem*> r = AddRows(2);
  for (TListItem* row : r) row->ApplyProfile(Profile("zazi.h264.720p"));
  list_->SelectAll();
  list_->ConvertSelected();
  encoder_->Progress(0, 100, 1000);
  list_->PauseResume(rsPaused);
  EXPECT_EQ(r[1]->View().Statu, "暂停中");
  list_->PauseResume(rsResumed);
  EXPECT_EQ(r[1]->View().Statu, "转换中...");

  // The encoder refuses to clear its tasks until it has reported the end of all tasks.
  list_->StopAll();
  EXPECT_THAT(encoder_->calls, ElementsAre("pause", "resume", "stop-wait"));
  EXPECT_EQ(r[0]->View().Statu, "已终止");
  EXPECT_EQ(r[1]->View().Statu, "已终止");
  EXPECT_FALSE(r[1]->Info().Stopping);
  EXPECT_EQ(encoder_->clears, 0);
  EXPECT_EQ(adapter_.CurrentItem(), nullptr);

  encoder_->Terminate(0, false);
  encoder_->Terminate(1, false);
  encoder_->Terminate(-1, true);
  EXPECT_EQ(encoder_->clears, 1);
  EXPECT_FALSE(list_->Busy());
}

TEST_F(ConversionListTest, RunCountsTellHowEveryEntryOfTheRunEnded) {
  // Four rows of one clip, and a row of another clip whose task cannot be added.
  ASSERT_EQ(list_->AddFiles({test::FixturePath(test::kMpeg4Mp3Avi)}), 1);
  encoder_->failOpen.insert(test::FixturePath(test::kMpeg4Mp3Avi));
  AddSelectedRows(4);
  list_->ConvertSelected();
  ASSERT_EQ(list_->Running().size(), 4u);
  std::vector<TRunCounts> atEnd;
  list_->OnRunEnded = [&] { atEnd.push_back(list_->RunCounts()); };
  encoder_->Terminate(0, true);
  encoder_->Terminate(1, false, true, "Video encoding failed");
  encoder_->Terminate(2, false);
  encoder_->Terminate(3, true);
  encoder_->Terminate(-1, true);
  ASSERT_EQ(atEnd.size(), 1u);
  EXPECT_EQ(atEnd[0], (TRunCounts{2, 2, 1}));

  // The next run counts from nothing.
  encoder_->failOpen.clear();
  Press(list_->Rows().back().get());
  list_->ConvertSelected();
  encoder_->Terminate(0, true);
  encoder_->Terminate(-1, true);
  ASSERT_EQ(atEnd.size(), 2u);
  EXPECT_EQ(atEnd[1], (TRunCounts{1, 0, 0}));
}

TEST_F(ConversionListTest, ARunThatDoesNotFitTheMemoryWaitsAndStartsInSelectionOrder) {
  std::vector<TListItem*> r = AddSelectedRows(5);
  MemoryForTasks(2);
  std::vector<std::pair<TListItem*, bool>> waits;
  list_->OnRowWaiting = [&](TListItem& row, bool waiting) { waits.emplace_back(&row, waiting); };
  const size_t logged = log_.lines.size();
  list_->ConvertSelected();

  // Two tasks run; the other rows wait for their turn, without a task yet.
  EXPECT_THAT(encoder_->started, ElementsAre(0, 1));
  ASSERT_EQ(encoder_->tasks.size(), 2u);
  ASSERT_EQ(list_->Running().size(), 2u);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(list_->Running().at(i), r[size_t(i)]);
  EXPECT_THAT(list_->Waiting(), ElementsAre(r[2], r[3], r[4]));
  // The waiting rows are held like converting entries (no profile change, no removal).
  EXPECT_THAT(States(r), ElementsAre("未转换", "未转换", "等待中", "等待中", "等待中"));
  EXPECT_TRUE(r[4]->Info().Converting);
  EXPECT_THAT(waits,
              ElementsAre(std::pair{r[2], true}, std::pair{r[3], true}, std::pair{r[4], true}));
  // The log says once how many run at once and why.
  ASSERT_EQ(LogTail(logged).size(), 1u);
  EXPECT_THAT(LogTail(logged)[0], HasSubstr("同时转换 2 个任务"));
  EXPECT_THAT(LogTail(logged)[0], HasSubstr("其余 3 个任务"));

  // Each task that ends lets the next waiting row start, in selection order.
  waits.clear();
  encoder_->Progress(0, 100, 1000);
  encoder_->Terminate(0, true);
  EXPECT_THAT(States(r), ElementsAre("转换完成", "未转换", "转换中...", "等待中", "等待中"));
  EXPECT_THAT(waits, ElementsAre(std::pair{r[2], false}));
  EXPECT_EQ(list_->Running().at(2), r[2]);
  encoder_->Terminate(1, false, true, "Video encoding failed");
  EXPECT_EQ(r[3]->View().Statu, "转换中...");
  EXPECT_EQ(r[4]->View().Statu, "等待中");
  encoder_->Terminate(2, true);
  EXPECT_EQ(r[4]->View().Statu, "转换中...");
  EXPECT_THAT(waits,
              ElementsAre(std::pair{r[2], false}, std::pair{r[3], false}, std::pair{r[4], false}));
  EXPECT_THAT(encoder_->started, ElementsAre(0, 1, 2, 3, 4));
  encoder_->Terminate(3, true);
  encoder_->Terminate(4, true);
  encoder_->Terminate(-1, true);
  EXPECT_FALSE(list_->Busy());
  EXPECT_EQ(LogTail(logged).size(), 1u);
}

// The memory is read again before each waiting row starts; a row it holds back waits on.
TEST_F(ConversionListTest, ARowTheMemoryHoldsBackWaitsUntilItStarts) {
  std::vector<TListItem*> r = AddSelectedRows(4);
  MemoryForTasks(2);
  list_->ConvertSelected();
  ASSERT_EQ(encoder_->tasks.size(), 2u);

  // Another program took the memory meanwhile: an end makes no room while a task converts.
  MemoryForTasks(0);
  encoder_->Terminate(0, true);
  EXPECT_THAT(States(r), ElementsAre("转换完成", "未转换", "等待中", "等待中"));
  EXPECT_EQ(encoder_->tasks.size(), 2u);
  EXPECT_TRUE(r[2]->Info().Converting) << "still held like a converting entry";

  // With no task converting the next row starts regardless, so that the run comes to its end.
  encoder_->Terminate(1, true);
  EXPECT_THAT(States(r), ElementsAre("转换完成", "转换完成", "转换中...", "等待中"));

  // The memory is back: the start owed to the earlier end is made up for with the next one.
  MemoryForTasks(2);
  encoder_->Terminate(2, true);
  EXPECT_EQ(r[3]->View().Statu, "转换中...");
  EXPECT_THAT(encoder_->started, ElementsAre(0, 1, 2, 3));
  encoder_->Terminate(3, true);
  encoder_->Terminate(-1, true);
  EXPECT_FALSE(list_->Busy());
}

TEST_F(ConversionListTest, ARunThatFitsConvertsAllAtOnceWithoutWaitingRows) {
  std::vector<TListItem*> r = AddSelectedRows(3);
  MemoryForTasks(3);
  int waits = 0;
  list_->OnRowWaiting = [&](TListItem&, bool) { ++waits; };
  const size_t logged = log_.lines.size();
  list_->ConvertSelected();
  EXPECT_THAT(encoder_->started, ElementsAre(0, 1, 2));
  EXPECT_FALSE(encoder_->open) << "no task is to come";
  EXPECT_EQ(waits, 0);
  EXPECT_THAT(LogTail(logged), IsEmpty());
  EXPECT_THAT(States(r), ElementsAre("未转换", "未转换", "未转换"));
}

TEST_F(ConversionListTest, PauseAndResumeHoldWaitingTasksLikeRunningOnes) {
  std::vector<TListItem*> r = AddSelectedRows(3);
  MemoryForTasks(1);
  list_->ConvertSelected();
  EXPECT_THAT(encoder_->started, ElementsAre(0));
  encoder_->Progress(0, 100, 1000);

  list_->PauseResume(rsPaused);
  EXPECT_THAT(States(r), ElementsAre("暂停中", "暂停中", "暂停中"));
  // A task that ends during the pause starts nothing: the next row starts when the run resumes.
  encoder_->Terminate(0, true);
  EXPECT_THAT(States(r), ElementsAre("转换完成", "暂停中", "暂停中"));
  EXPECT_THAT(encoder_->started, ElementsAre(0));

  list_->PauseResume(rsResumed);
  EXPECT_THAT(States(r), ElementsAre("转换完成", "转换中...", "等待中"));
  EXPECT_THAT(encoder_->started, ElementsAre(0, 1));
  EXPECT_THAT(encoder_->calls, ElementsAre("pause", "resume"));
}

TEST_F(ConversionListTest, StopEndsWaitingTasksWithoutStartingThem) {
  std::vector<TListItem*> r = AddSelectedRows(4);
  MemoryForTasks(2);
  list_->ConvertSelected();
  encoder_->Progress(0, 100, 1000);
  list_->PauseResume(rsPaused);
  std::vector<std::pair<TListItem*, bool>> waits;
  list_->OnRowWaiting = [&](TListItem& row, bool waiting) { waits.emplace_back(&row, waiting); };

  list_->StopAll();
  EXPECT_THAT(encoder_->calls, ElementsAre("pause", "stop-wait"));
  EXPECT_THAT(States(r), ElementsAre("已终止", "已终止", "已终止", "已终止"));
  // The waiting rows never got a task; the stopped tasks report their ends, and none of them
  // lets a waiting row start.
  EXPECT_EQ(encoder_->tasks.size(), 2u);
  for (int task = 0; task < 2; ++task) encoder_->Terminate(task, false);
  EXPECT_THAT(waits, IsEmpty());
  EXPECT_THAT(States(r), ElementsAre("已终止", "已终止", "已终止", "已终止"));
  for (TListItem* row : r) EXPECT_FALSE(row->Info().Converting);
  encoder_->Terminate(-1, true);
  EXPECT_FALSE(list_->Busy());
  EXPECT_EQ(list_->RunCounts(), (TRunCounts{0, 0, 4}));

  // The next run starts afresh: its limit and waiting rows are its own. Select all walks from
  // the last row up, so r4 and r3 get the first tasks.
  list_->SelectAll();
  encoder_->started.clear();
  list_->ConvertSelected();
  EXPECT_THAT(encoder_->started, ElementsAre(0, 1));
  EXPECT_THAT(States(r), ElementsAre("等待中", "等待中", "已终止", "已终止"));
}

TEST_F(ConversionListTest, AProgressReportAfterThePauseLeavesEveryRowPaused) {
  std::vector<TListItem*> r = AddSelectedRows(4);
  list_->ConvertSelected();
  for (int task = 0; task < 4; ++task) encoder_->Progress(task, 100 + task, 1000);
  EXPECT_EQ(list_->ConvertingTasks(), 4);

  // Each task's last report was on its way when the pause came.
  list_->PauseResume(rsPaused);
  for (int task = 0; task < 4; ++task) encoder_->Progress(task, 170, 1000);
  EXPECT_THAT(States(r), ElementsAre("暂停中", "暂停中", "暂停中", "暂停中"));
  for (TListItem* row : r) EXPECT_EQ(row->View().GaugePercent, 17) << "the gauge still moves";

  list_->PauseResume(rsResumed);
  EXPECT_THAT(States(r), ElementsAre("转换中...", "转换中...", "转换中...", "转换中..."));
  encoder_->Progress(2, 500, 1000);
  EXPECT_EQ(r[2]->View().Statu, "转换中...");
  EXPECT_EQ(r[2]->View().GaugePercent, 50);
}

TEST_F(ConversionListTest, EveryConvertingRowShowsTheStopUntilItsTaskHasEnded) {
  std::vector<TListItem*> r = AddSelectedRows(4);
  list_->ConvertSelected();
  encoder_->Progress(0, 100, 1000);
  encoder_->Progress(1, 100, 1000);
  encoder_->Terminate(3, true);  // ended before the stop
  list_->PauseResume(rsPaused);

  // While the encoder stops the tasks, one of them still reports; none reads "converting".
  std::vector<std::string> during;
  encoder_->whileStopping = [&] {
    encoder_->Progress(1, 200, 1000);
    during = States(r);
  };
  list_->StopAll();
  EXPECT_THAT(during, ElementsAre("正在终止...", "正在终止...", "正在终止...", "转换完成"));
  EXPECT_THAT(States(r), ElementsAre("已终止", "已终止", "已终止", "转换完成"));

  // Without waiting, each row keeps showing the stop until its own task reports its end. Select
  // all walks from the last row up: task 0 is r4.
  encoder_->whileStopping = nullptr;
  encoder_->Terminate(-1, true);
  list_->SelectAll();
  list_->ConvertSelected();
  encoder_->Progress(0, 100, 1000);
  int ended = 0;
  list_->OnRunEnded = [&] { ++ended; };
  list_->StopAll(false);
  EXPECT_EQ(encoder_->calls.back(), "stop");
  EXPECT_THAT(States(r), ElementsAre("正在终止...", "正在终止...", "正在终止...", "正在终止..."));
  encoder_->Progress(0, 300, 1000);
  EXPECT_EQ(r[3]->View().Statu, "正在终止...");
  for (int task = 0; task < 3; ++task) encoder_->Terminate(task, false);
  EXPECT_THAT(States(r), ElementsAre("正在终止...", "已终止", "已终止", "已终止"));
  EXPECT_TRUE(list_->Busy());
  encoder_->Terminate(3, false);
  encoder_->Terminate(-1, true);
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(list_->Busy());
  EXPECT_EQ(list_->ConvertingTasks(), 0);
}

TEST_F(ConversionListTest, ClearFollowsWhetherTheListHasRowsAndNoRun) {
  std::vector<bool> clear;
  list_->OnActionEnabled = [&](TListAction action, bool enabled) {
    if (action == TListAction::Clear) clear.push_back(enabled);
  };
  AddSelectedRows(2);  // however the files came
  ASSERT_FALSE(clear.empty());
  EXPECT_TRUE(clear.back());
  list_->ConvertSelected();
  EXPECT_FALSE(clear.back());
  list_->AddFiles({test::FixturePath(test::kH264Aac)});
  EXPECT_FALSE(clear.back()) << "not while a run holds rows";
  encoder_->Terminate(0, true);
  encoder_->Terminate(1, true);
  encoder_->Terminate(-1, true);
  EXPECT_TRUE(clear.back());
  list_->ClearAll();
  EXPECT_FALSE(clear.back());
}

TEST_F(ConversionListTest, AnEntryConvertsFromTheMomentItsTaskIsAdded) {
  std::vector<TListItem*> r = AddSelectedRows(2);
  int changes = 0;
  list_->OnEntryStatesChanged = [&] { ++changes; };
  list_->ConvertSelected();
  EXPECT_EQ(changes, 1);
  // Before any progress: the commands that edit an entry leave it alone.
  for (TListItem* row : r) EXPECT_TRUE(row->Info().Converting);
  encoder_->Terminate(0, true);
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(r[0]->Info().Converting);
  encoder_->Terminate(1, false, true, "Video encoding failed");
  EXPECT_FALSE(r[1]->Info().Converting);
  encoder_->Terminate(-1, true);
  EXPECT_EQ(changes, 4);
}

TEST_F(ConversionListTest, AnOutputFolderThatCannotBeWrittenFailsTheRunWithOneMessage) {
  std::vector<TListItem*> r = AddSelectedRows(3);
  const std::string blocker = out_.Touch("file");
  const std::string folder = blocker + "/Video Converter";
  adapter_.SetOutputDir(folder);
  std::vector<std::string> warnings;
  list_->OnWarning = [&](const std::string& w) { warnings.push_back(w); };
  const size_t logged = log_.lines.size();
  list_->ConvertSelected();
  const std::string message = "不能写入输出文件目录 \"" + folder + "\": Not a directory";
  EXPECT_THAT(warnings, ElementsAre(message));
  EXPECT_THAT(LogTail(logged), ElementsAre("", "***" + message, ""));
  EXPECT_TRUE(encoder_->tasks.empty());
  EXPECT_FALSE(list_->Busy());
  EXPECT_THAT(States(r), ElementsAre("未转换", "未转换", "未转换"));

  // A missing folder is made, parents and all.
  adapter_.SetOutputDir(out_.Path() + "/a/b/Video Converter");
  list_->ConvertSelected();
  EXPECT_EQ(encoder_->tasks.size(), 3u);
  EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(ConversionListTest, AFinishedTaskThatConvertedClearlyLessThanItsSourceSaysHowMuch) {
  std::vector<TListItem*> r = AddSelectedRows(3);
  list_->ConvertSelected();
  const size_t logged = log_.lines.size();
  std::vector<std::string> notes;
  list_->OnRowEnded = [&](TListItem&, const TTaskEnd& end) { notes.push_back(EarlyEndNote(end)); };
  encoder_->End({0, true, false, "", 6'100'000, 20'000'000});
  encoder_->End({1, true, false, "", 19'200'000, 20'000'000});  // within a second: whole
  encoder_->End({2, false, false, "", 3'000'000, 20'000'000});  // stopped: no word
  EXPECT_THAT(
      notes,
      ElementsAre("只转换了源文件的 00:00:06 (共 00:00:20): 源文件提前结束或末尾无法读取", "", ""));
  EXPECT_THAT(LogTail(logged),
              ElementsAre("h264_aac.mp4: 转换完成, 只转换了源文件的 00:00:06 (共 00:00:20): "
                          "源文件提前结束或末尾无法读取"));
  EXPECT_EQ(r[0]->View().Statu, "转换完成");
  // Unknown lengths say nothing.
  EXPECT_EQ(EarlyEndNote({0, true, false, "", 1'000'000, -1}), "");
  EXPECT_EQ(EarlyEndNote({0, true, false, "", -1, 20'000'000}), "");
}

TEST_F(ConversionListTest, StoppingEntriesShowStoppingOnProgress) {
  std::vector<TListItem*> r = AddRows(1);
  r[0]->ApplyProfile(Profile("zazi.h264.720p"));
  Press(r[0]);
  list_->ConvertSelected();
  r[0]->Info().Stopping = true;
  encoder_->Progress(0, 100, 1000);
  EXPECT_EQ(r[0]->View().Statu, "正在终止...");
}

TEST_F(ConversionListTest, WatermarkIsPlacedOnTheHookPictureFromTheSecondFrameOn) {
  std::vector<TListItem*> r = AddRows(2);
  for (TListItem* row : r) row->ApplyProfile(Profile("zazi.h264.720p"));
  auto& mark = r[0]->Info().WaterMarkEft = std::make_unique<TWarterMarkEft>();
  mark->Enabled = true;
  mark->Text = "corvell";
  mark->Left = 50;
  mark->Top = 25;
  // The other row has a watermark but no usable source size: left out with one line.
  r[1]->Info().WaterMarkEft = std::make_unique<TWarterMarkEft>(*mark);
  r[1]->Info().VideoSize = "";
  Press(r[0]);
  Press(r[1], ssCtrl);
  const size_t logged = log_.lines.size();
  list_->ConvertSelected();
  ASSERT_EQ(list_->Running().size(), 2u);
  ASSERT_EQ(LogTail(logged).size(), 1u);
  EXPECT_THAT(LogTail(logged)[0], HasSubstr("h264_aac.mp4"));

  // The source is 320x240, the output 1280x720: the position is a share of the output picture.
  TBitmap frame(1280, 720, 24);
  encoder_->OnVideoOutputHook(0, frame, 1);
  EXPECT_THAT(painter_->draws, IsEmpty());
  encoder_->OnVideoOutputHook(0, frame, 2);
  encoder_->OnVideoOutputHook(1, frame, 2);
  ASSERT_EQ(painter_->draws.size(), 1u);
  EXPECT_EQ(painter_->draws[0].x, 640);
  EXPECT_EQ(painter_->draws[0].y, 180);
  EXPECT_EQ(painter_->draws[0].text, "corvell");
  EXPECT_EQ(painter_->draws[0].font, "Tahoma");
}

TEST_F(ConversionListTest, LoggerLinesCarryThreadAndLevel) {
  const size_t logged = log_.lines.size();
  list_->Logger().Log(nullptr, TLogLevel::llWarning, "x");
  ASSERT_EQ(LogTail(logged).size(), 1u);
  EXPECT_THAT(LogTail(logged)[0],
              ::testing::MatchesRegex("#" + std::to_string(CurrentThreadId()) + "\\.4: x"));
}

TEST_F(ConversionListTest, ErrorNumbersGetTheSystemsWordsAndMessagesNameTheFile) {
  std::vector<TListItem*> r = AddSelectedRows(2);
  encoder_->failOutput = true;
  encoder_->outputError = "/out/h264_aac.mp4_(new)_ABCD.mp4: Error number -30 occurred";
  size_t logged = log_.lines.size();
  list_->ConvertSelected();
  const std::string refused =
      "***不能进行转换, 错误: /out/h264_aac.mp4_(new)_ABCD.mp4: Error number -30 occurred "
      "(Read-only file system)";
  EXPECT_THAT(LogTail(logged), ElementsAre("", refused, "", "", refused, ""));

  encoder_->failOutput = false;
  list_->ConvertSelected();
  ASSERT_EQ(list_->Running().size(), 2u);
  std::vector<std::string> boxes, hints;
  list_->OnTaskFailed = [&](const std::string& m) { boxes.push_back(m); };
  list_->OnRowEnded = [&](TListItem&, const TTaskEnd& end) { hints.push_back(end.ErrorMessage); };
  encoder_->Terminate(0, false, true, "av_interleaved_write_frame(): Error number -28 occurred");
  // A full output folder is said in plain words: the folder and the space left in it.
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_THAT(hints[0], HasSubstr("输出文件目录 \"" + out_.Path() + "\" 已满 (剩余空间 "));
  EXPECT_THAT(boxes, ElementsAre("h264_aac.mp4: " + hints[0]));

  // Lines of the libraries and the components too.
  logged = log_.lines.size();
  list_->Logger().Log(nullptr, TLogLevel::llError, "a.mp4: Error number -13 occurred");
  ASSERT_EQ(LogTail(logged).size(), 1u);
  EXPECT_THAT(LogTail(logged)[0], ::testing::EndsWith(": a.mp4: Error number -13 occurred "
                                                      "(Permission denied)"));
  encoder_->Terminate(1, true);
  encoder_->Terminate(-1, true);
}

TEST_F(ConversionListTest, TheEnginesProgressReportsStayOutOfTheLog) {
  const size_t logged = log_.lines.size();
  list_->Logger().Log(nullptr, TLogLevel::llVerbose,
                      "frame=   42 fps= 30 q=2.5 size=     100kB time=1.60 bitrate= 512.0kbits/s "
                      "dup=3 drop=0");
  list_->Logger().Log(nullptr, TLogLevel::llVerbose,
                      "frame=   50 fps= 30 q=2.5 Lsize=     120kB time=2.00 bitrate= 491.5kbits/s");
  list_->Logger().Log(nullptr, TLogLevel::llVerbose,
                      "video:2kB audio:1kB global headers:0kB muxing overhead 16.666667%");
  // The same words at another level are no progress report.
  list_->Logger().Log(nullptr, TLogLevel::llError, "frame= 1 fps= 1 bitrate= broken");
  const std::vector<std::string> tail = LogTail(logged);
  ASSERT_EQ(tail.size(), 2u);
  EXPECT_THAT(tail[0], HasSubstr("video:2kB audio:1kB"));
  EXPECT_THAT(tail[1], HasSubstr("frame= 1 fps= 1 bitrate= broken"));
}

TEST_F(ConversionListTest, AFileThatDoesNotOpenIsNamedInPlainWordsBeforeTheLibrariesLines) {
  test::TempDir dir;
  const std::string missing = dir.Path() + "/gone.mp4";
  struct TCase {
    std::string file;
    std::string plain;   // the first line
    std::string reason;  // a later line
  };
  const std::vector<TCase> cases = {
      {test::FixturePath(test::kEmptyMp4),
       "***" + test::FixturePath(test::kEmptyMp4) +
           ": 不是 corvell 能读取的媒体文件, 或者文件已损坏",
       "moov atom not found"},
      {test::FixturePath(test::kNotMediaAvi),
       "***" + test::FixturePath(test::kNotMediaAvi) +
           ": 不是 corvell 能读取的媒体文件, 或者文件已损坏",
       "Invalid data found when processing input"},
      {missing, "***" + missing + ": 无法读取此文件", "No such file or directory"},
      {dir.Path(), "***" + dir.Path() + ": 无法读取此文件", dir.Path()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    const size_t logged = log_.lines.size();
    EXPECT_EQ(list_->AddFiles({c.file}), 0);
    const std::vector<std::string> tail = LogTail(logged);
    ASSERT_GE(tail.size(), 2u);
    EXPECT_EQ(tail[0], c.plain);
    EXPECT_THAT(std::vector<std::string>(tail.begin() + 1, tail.end()),
                ::testing::Contains(HasSubstr(c.reason)));
  }
  // A file that opens gets no such line.
  const size_t logged = log_.lines.size();
  EXPECT_EQ(list_->AddFiles({test::FixturePath(test::kH264Aac)}), 1);
  for (const std::string& line : LogTail(logged)) EXPECT_THAT(line, Not(HasSubstr("***")));
}

void LibraryLog(int level, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  LibraryLogCallback(nullptr, level, fmt, args);
  va_end(args);
}

TEST_F(ConversionListTest, LibraryLinesPostedAfterTheListIsGoneAreDropped) {
  // A library thread's line waits in the main-thread queue while the list goes away.
  std::thread library([] { LibraryLog(16, "late line %d\n", 7); });
  library.join();
  list_.reset();
  CheckSynchronize();
  for (const std::string& line : log_.lines) EXPECT_THAT(line, ::testing::Not(HasSubstr("late")));
}

// Runs the main-thread queue, where the background probes report, until `done` holds; false
// when it does not within a generous deadline.
bool RunQueueUntil(const std::function<bool()>& done) {
  return test::WaitFor(done);
}

TEST_F(ConversionListTest, BackgroundProbesListRowsAtOnceAndFillThemIn) {
  list_->UseBackgroundProbes(2);
  std::vector<std::pair<int, int>> progress;
  list_->OnProbeProgress = [&](int done, int total) { progress.emplace_back(done, total); };
  const std::vector<std::string> names = {
      test::FixturePath(test::kH264Aac), test::FixturePath(test::kNotMediaAvi),
      test::FixturePath(test::kAudioMp3), test::FixturePath(test::kMpeg4Mp3Avi)};
  EXPECT_EQ(list_->AddFiles(names), 4);
  // Listed at once, in the batch's order, with what the name tells.
  ASSERT_EQ(list_->Rows().size(), 4u);
  EXPECT_EQ(list_->Rows()[0]->Info().FileName, test::kMpeg4Mp3Avi);
  EXPECT_EQ(list_->Rows()[0]->View().Ext, "avi");
  EXPECT_EQ(list_->Rows()[1]->Info().FileName, test::kAudioMp3);
  EXPECT_EQ(list_->Rows()[2]->Info().FileName, test::kNotMediaAvi);
  for (const auto& row : list_->Rows()) {
    EXPECT_TRUE(row->ProbePending());
    EXPECT_EQ(row->Info().DurationText, "");
  }
  EXPECT_EQ(list_->ProbesPending(), 4);

  ASSERT_TRUE(RunQueueUntil([&] { return list_->ProbesPending() == 0; }));
  // The file that is no media left; the rest are filled in as a probe on the spot fills them.
  ASSERT_EQ(list_->Rows().size(), 3u);
  EXPECT_EQ(list_->Rows()[0]->Info().FileName, test::kMpeg4Mp3Avi);
  EXPECT_EQ(list_->Rows()[1]->Info().FileName, test::kAudioMp3);
  const TListItem& video = *list_->Rows()[2];
  EXPECT_FALSE(video.ProbePending());
  EXPECT_EQ(video.Info().VideoSize, "320x240");
  EXPECT_EQ(video.Info().DurationText, "00:00:02");
  EXPECT_TRUE(video.View().HasThumbnail);
  EXPECT_FALSE(list_->Rows()[1]->View().HasThumbnail);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(4, 4));
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].first, progress[i - 1].first);
}

TEST_F(ConversionListTest, ProbesStillRunningWhenTheirRowsGoFindNothing) {
  list_->UseBackgroundProbes(2);
  std::vector<std::string> names(40, test::FixturePath(test::kH264Aac));
  list_->AddFiles(names);
  // The first rows' probes are on the workers now.
  list_->RemoveRow(list_->Rows()[0].get());
  Press(list_->Rows()[0].get());
  list_->RemoveSelected();
  list_->ClearAll();
  EXPECT_TRUE(list_->Rows().empty());
  EXPECT_EQ(list_->ProbesPending(), 0);
  // Their results come back to a list that has moved on.
  list_->AddFiles({test::FixturePath(test::kAudioWav)});
  ASSERT_TRUE(RunQueueUntil([&] { return list_->ProbesPending() == 0; }));
  ASSERT_EQ(list_->Rows().size(), 1u);
  EXPECT_EQ(list_->Rows()[0]->Info().DurationText, "00:00:03");
  // And to no list at all: the list goes while probes run.
  list_->AddFiles(names);
  list_.reset();
  CheckSynchronize();
}

TEST_F(ConversionListTest, CancellingProbesKeepsTheRowsProbedSoFar) {
  list_->UseBackgroundProbes(1);
  constexpr int kFiles = 40;
  list_->AddFiles(std::vector<std::string>(kFiles, test::FixturePath(test::kAudioWav)));
  ASSERT_TRUE(RunQueueUntil([&] { return list_->ProbesPending() < kFiles; }));
  const int pending = list_->ProbesPending();
  ASSERT_GT(pending, 0);
  list_->CancelProbes();
  EXPECT_EQ(list_->ProbesPending(), 0);
  EXPECT_EQ(int(list_->Rows().size()), kFiles - pending);
  for (const auto& row : list_->Rows()) EXPECT_EQ(row->Info().DurationText, "00:00:03");
}

TEST_F(ConversionListTest, ConvertingARowWaitsForItsProbe) {
  list_->UseBackgroundProbes(1);
  list_->AddFiles({test::FixturePath(test::kAudioMp3), test::FixturePath(test::kH264Aac)});
  TListItem* row = list_->Rows()[0].get();  // the clip
  ASSERT_TRUE(row->ProbePending());
  Press(row);
  row->ApplyProfile(Profile("zazi.h264.720p"));
  std::vector<std::pair<TListAction, bool>> actions;
  list_->OnActionEnabled = [&](TListAction a, bool on) { actions.emplace_back(a, on); };
  // The probes report on this thread only: the row is still waiting for its probe here.
  list_->ConvertSelected();
  EXPECT_TRUE(list_->Busy());
  EXPECT_TRUE(encoder_->tasks.empty());
  EXPECT_THAT(actions, ElementsAre(std::make_pair(TListAction::Remove, false),
                                   std::make_pair(TListAction::Clear, false)));

  ASSERT_TRUE(RunQueueUntil([&] { return !encoder_->started.empty(); }));
  ASSERT_EQ(encoder_->tasks.size(), 1u);
  EXPECT_EQ(encoder_->tasks[0].input, test::FixturePath(test::kH264Aac));
  EXPECT_EQ(row->Info().VideoSize, "320x240");
  EXPECT_EQ(list_->Running().size(), 1u);

  // Stopped before its probes are in, a run ends without a task.
  list_->OnActionEnabled = nullptr;
  ASSERT_TRUE(RunQueueUntil([&] { return list_->ProbesPending() == 0; }));
  encoder_->Terminate(-1, true);
  ASSERT_FALSE(list_->Busy());
  list_->AddFiles({test::FixturePath(test::kH264Aac)});
  TListItem* next = list_->Rows().back().get();
  Press(next);
  next->ApplyProfile(Profile("zazi.h264.720p"));
  const size_t tasks = encoder_->tasks.size();
  list_->ConvertSelected();
  ASSERT_TRUE(list_->Busy());
  int ended = 0;
  list_->OnRunEnded = [&] { ++ended; };
  list_->StopAll();
  EXPECT_FALSE(list_->Busy());
  EXPECT_EQ(ended, 1);
  ASSERT_TRUE(RunQueueUntil([&] { return list_->ProbesPending() == 0; }));
  EXPECT_EQ(encoder_->tasks.size(), tasks);
}

TEST_F(ConversionListTest, AFileThatCannotBeOpenedForWantOfDescriptorsFailsItsRow) {
  std::vector<std::string> failures;
  list_->OnRowFailed = [&](TListItem&, const std::string& text) { failures.push_back(text); };
  const std::string file = test::FixturePath(test::kH264Aac);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The sanitizers' type check opens a pipe the first time it meets a class at a call: met
  // here, while descriptors are left, it does not take the probe for a broken object below.
  ProbeRowFile(file);
  ProbeRowFile(file + ".missing");
  // The lowest free descriptor number becomes the limit: the next open fails.
  const int lowestFree = dup(0);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  rlimit tight = saved;
  tight.rlim_cur = rlim_t(lowestFree);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  const size_t logged = log_.lines.size();
  const int added = list_->AddFiles({file});
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

  // The file may be media: its row stays and says why it is not filled in.
  ASSERT_EQ(added, 1);
  const TListItem& row = *list_->Rows()[0];
  EXPECT_FALSE(row.ProbePending());
  EXPECT_EQ(row.View().ProbeError, file + ": Too many open files");
  EXPECT_THAT(failures, ElementsAre(file + ": Too many open files"));
  EXPECT_THAT(LogTail(logged),
              ::testing::Contains("***文件打开失败: " + file + ": Too many open files"));
}

TEST(ConversionListColumnTest, FileNameColumnGrowsWithWideLists) {
  EXPECT_EQ(TConversionList::FileNameColumnWidth(800), 150);
  EXPECT_EQ(TConversionList::FileNameColumnWidth(1000), 282);
}

}  // namespace
}  // namespace corvell
