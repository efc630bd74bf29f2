// Lists of many files in the main window: every file listed under the usual limit of open files,
// rows that hold no open file, panes that wait for a row's probe, and a source that went away.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <string>

#include "app/ctrl_panel_frame.h"
#include "app/play_control_frame.h"
#include "app/quick_params_frm.h"
#include "app/video_list_frame.h"
#include "fixtures/fixtures.h"
#include "jobs/list/list_model.h"
#include "main_window_support.h"

namespace corvell::test {
namespace {

namespace fs = std::filesystem;

// Counts this process's open descriptors by listing /proc/self/fd, so it works only on Linux. The
// iterator holds one descriptor of its own while listing, and that extra one cancels out when two
// counts are subtracted.
int OpenFiles() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// The soft limit of open files set for the test's span.
class OpenFileLimit {
 public:
  // The soft limit is clamped to the hard maximum, because setrlimit fails when rlim_cur exceeds
  // rlim_max; neither call's result is checked.
  explicit OpenFileLimit(rlim_t soft) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = std::min(soft, saved_.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  // Restores the saved limits when the guard leaves scope, so later tests run under the original
  // limit.
  ~OpenFileLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

class LongListTest : public MainWindowTest {
 protected:
  // A folder of `count` names for one generated file: hard links where the file system allows
  // them, else symbolic links; no file is copied.
  QString LinkedFolder(const char* fixture, int count) {
    // All links go into one "many" folder in the test's temporary directory, named clip0 to
    // clip(count-1) with the fixture's extension.
    const fs::path folder = fs::path(temp_.path().toStdString()) / "many";
    fs::create_directories(folder);
    const fs::path source = FixturePath(fixture);
    for (int i = 0; i < count; ++i) {
      const fs::path link = folder / ("clip" + std::to_string(i) + source.extension().string());
      std::error_code ec;
      // The error_code overload reports a failed hard link instead of throwing. The symlink
      // fallback uses the throwing overload, so a failure there ends the test.
      fs::create_hard_link(source, link, ec);
      if (ec) fs::create_symlink(source, link);
    }
    return QString::fromStdString(folder.string());
  }

  QString Log() { return Window().CtrlPanel()->mmoLog->toPlainText(); }

  // Clears the selection and clicks only this row, so the conversion covers it alone. ASSERTs
  // inside this void helper return only from the helper, and the caller goes on.
  void ConvertRow(TListItem& row) {
    TMainApp& w = Window();
    w.List().UnselectAll();
    w.List().RowClicked(row.Key(), 0, &row.Info());
    PickProfile("audio.mp3");
    ASSERT_TRUE(w.actConvert->isEnabled());
    w.actConvert->trigger();
    ASSERT_TRUE(WaitRunEnd());
  }
};

TEST_F(LongListTest, ElevenHundredFilesUnderALimitOf1024AreAllListedAndOneConverts) {
  constexpr int kFiles = 1100;
  const QString folder = LinkedFolder(kAudioMp3, kFiles);
  TMainApp& w = Window();
  // The limit is set after the links exist but before adding. With 1100 files and a limit of 1024,
  // holding one descriptor per row would run out.
  const OpenFileLimit limit(1024);
  // The baseline is taken under the lowered limit, so the later difference counts only what
  // listing and probing left open.
  const int before = OpenFiles();
  w.AddPaths({folder});
  // Listed within moments, probed behind.
  ASSERT_TRUE(WaitListed());
  EXPECT_EQ(w.List().Rows().size(), size_t(kFiles));
  ASSERT_TRUE(WaitProbed());
  ASSERT_EQ(w.List().Rows().size(), size_t(kFiles));
  for (const auto& row : w.List().Rows()) {
    // Each row shows the three-second length, so every file was probed and not just listed.
    ASSERT_EQ(row->Info().DurationText, "00:00:03") << row->Info().FileName;
  }
  // A row keeps no file open.
  EXPECT_LT(OpenFiles() - before, 50);

  // Row 550, from the middle of the list.
  TListItem& row = *w.List().Rows()[kFiles / 2];
  ConvertRow(row);
  EXPECT_EQ(row.View().Statu, "转换完成");
  ASSERT_EQ(OutputFiles().size(), 1);
  EXPECT_TRUE(ReadableMedia(OutputDir() + "/" + OutputFiles()[0].toStdString()));
}

TEST_F(LongListTest, TheRowOfADeletedSourceSaysSoWhenPreviewedAndConverted) {
  // A real copy rather than a link, so removing it deletes the only name of the file.
  const fs::path copy = fs::path(temp_.path().toStdString()) / "gone.mp4";
  fs::copy_file(FixturePath(kH264Aac), copy);
  TMainApp& w = Window();
  w.AddPaths({QString::fromStdString(copy.string())});
  ASSERT_TRUE(WaitProbed());
  ASSERT_EQ(w.List().Rows().size(), 1u);
  TListItem& row = *w.List().Rows()[0];
  // Removed after the probe, so the row keeps its information while the source is gone.
  fs::remove(copy);
  const std::string missing = copy.string() + ": No such file or directory";

  w.List().RowClicked(row.Key(), 0, &row.Info());
  auto* start = w.PlayControl()->findChild<QToolButton*>(QStringLiteral("btnStartPlay"));
  ASSERT_NE(start, nullptr);
  ASSERT_TRUE(start->isVisible());
  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return Log().contains(QString::fromStdString(missing)); }, 30000))
      << Log().toStdString();

  ConvertRow(row);
  EXPECT_TRUE(Log().contains(QString::fromStdString("***文件打开失败: " + missing)))
      << Log().toStdString();
  const TListModel& model = w.VideoListFrame()->Model();
  // The row's state hint in the list model carries the same message as the log.
  EXPECT_EQ(model.index(model.RowOf(&row)).data(TListModel::StateHintRole).toString().toStdString(),
            missing);
  EXPECT_TRUE(OutputFiles().isEmpty());
}

TEST_F(LongListTest, ThePanesOfARowWaitForItsProbe) {
  TMainApp& w = Window();
  // Queues the path that the faked file dialog returns to the add command.
  dialogs_.QueuePaths({QString::fromStdString(FixturePath(kH264Aac))});
  w.actAddFile->trigger();
  // Nothing ran the event loop yet: the probe's result has not come back.
  TListItem& row = *w.List().Rows()[0];
  // The row exists as soon as the add command returns, but its probe result has not arrived.
  ASSERT_TRUE(row.ProbePending());
  w.List().RowClicked(row.Key(), 0, &row.Info());
  w.List().ApplyProfile(w.Adapter().Service().General.Categories()[0].Category->Profiles[0].get());
  w.Adapter().SetCurrentItem(&row.Info());
  auto* start = w.PlayControl()->findChild<QToolButton*>(QStringLiteral("btnStartPlay"));
  // While the probe is pending, the size box, preview, clip and properties stay disabled; remove
  // and convert stay enabled.
  EXPECT_FALSE(w.QuickParams()->cbbScreenSize->isEnabled());
  EXPECT_FALSE(start->isVisible());
  EXPECT_FALSE(w.actClip->isEnabled());
  EXPECT_FALSE(w.actItemProperty->isEnabled());
  EXPECT_TRUE(w.actRmvItem->isEnabled());
  EXPECT_TRUE(w.actConvert->isEnabled());

  ASSERT_TRUE(WaitProbed());
  // The current entry is still this row once its probe arrives.
  EXPECT_EQ(w.Adapter().CurrentItem(), &row.Info());
  EXPECT_TRUE(w.QuickParams()->cbbScreenSize->isEnabled());
  EXPECT_TRUE(start->isVisible());
  EXPECT_TRUE(w.actClip->isEnabled());
  EXPECT_TRUE(w.actItemProperty->isEnabled());
}

}  // namespace
}  // namespace corvell::test
