// Conversion runs driven through the main window's commands with the real engine: all rows at
// once, pause and resume, stop with its confirmation, the close query and quitting mid-run.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTest>
#include <algorithm>
#include <map>
#include <set>

#include "app/ctrl_panel_frame.h"
#include "app/item_detail_form.h"
#include "app/video_list_frame.h"
#include "fixtures/fixtures.h"
#include "jobs/list/list_model.h"
#include "jobs/piece_work.h"
#include "main_window_support.h"
#include "media/engine/output_probe.h"

namespace corvell::test {
namespace {

const char kZazi[] = "zazi.h264.720p";

// Puts an environment variable back as it was when the guard goes.
struct TRestoreEnv {
  explicit TRestoreEnv(const char* variable) : name(variable), value(qgetenv(variable)) {}
  ~TRestoreEnv() {
    if (value.isNull()) {
      qunsetenv(name);
    } else {
      qputenv(name, value);
    }
  }
  const char* name;
  QByteArray value;
};
const std::vector<const char*> kThree = {kH264Aac, kMpeg4Mp3Avi, kFlvVideo};

class MainWindowRunTest : public MainWindowTest {
 protected:
  // Adds the files, selects them all and gives them the zAzi profile through the window.
  void Prepare(const std::vector<const char*>& names) {
    AddFixtures(names);
    ASSERT_EQ(Window().List().Rows().size(), names.size());
    Window().actSelectAll->trigger();
    PickProfile(kZazi);
    for (const auto& row : Window().List().Rows()) {
      ASSERT_NE(row->Info().Profile, nullptr);
      ASSERT_EQ(row->Info().Profile->UniqueId, kZazi);
    }
    dialogs_.Clear();  // the add command's file dialog
  }

  // Every percent each row showed, recorded after the list's own handling.
  void RecordProgress() {
    TConversionList& list = Window().List();
    auto before = list.OnRowProgress;
    TVideoListFrm* frame = Window().VideoListFrame();
    list.OnRowProgress = [this, before, frame](TListItem& row, const TTaskProgress& progress) {
      if (before) before(row, progress);
      // What the row's gauge on screen shows.
      const QModelIndex shown = frame->Model().index(frame->Model().RowOf(&row));
      if (shown.data(TListModel::GaugeVisibleRole).toBool()) {
        seen_[&row].insert(shown.data(TListModel::GaugePercentRole).toInt());
      }
    };
  }

  std::vector<std::string> Outputs() const {
    std::vector<std::string> files;
    for (const QString& name : OutputFiles())
      files.push_back(OutputDir() + "/" + name.toStdString());
    return files;
  }

  std::map<const TListItem*, std::set<int>> seen_;
};

TEST_F(MainWindowRunTest, ConvertsEverySelectedRowAtOnce) {
  TMainApp& w = Window();
  Prepare(kThree);
  SaveScreenshot(w, QStringLiteral("main_window_rows"));
  // A row's information text in the media information window.
  w.DetailInfo = QString::fromStdString(w.List().Rows().front()->Info().InfoText);
  ASSERT_FALSE(w.DetailInfo.isEmpty());
  w.actItemProperty->trigger();
  ASSERT_NE(w.DetailWindow(), nullptr);
  // The report's lines end with CR LF; the window shows them as lines.
  EXPECT_EQ(w.DetailWindow()->Text(), QString(w.DetailInfo).replace(QStringLiteral("\r\n"), "\n"));
  SaveScreenshot(*w.DetailWindow(), QStringLiteral("media_information"));
  ASSERT_TRUE(w.actConvert->isEnabled());
  ASSERT_NE(w.Adapter().CurrentItem(), nullptr);
  EXPECT_TRUE(w.actClip->isEnabled());
  RecordProgress();
  w.actConvert->trigger();
  ASSERT_TRUE(w.List().Busy());
  EXPECT_EQ(w.List().Running().size(), 3u) << "every row converts in the same run";
  // Like the panes, the effects editor leaves the entry alone while its task runs.
  EXPECT_FALSE(w.actClip->isEnabled());
  EXPECT_FALSE(w.actConvert->isEnabled());
  EXPECT_TRUE(w.actCvtPause->isEnabled());
  EXPECT_TRUE(w.actCvtStop->isEnabled());
  EXPECT_FALSE(w.actRmvItem->isEnabled());
  EXPECT_FALSE(w.actClearAll->isEnabled());

  // Closing is refused while the run is active.
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(dialogs_.Texts(TDialogKind::Message),
            std::vector<QString>{
                QStringLiteral("确认所有转换停止后关闭窗体!\r\n请停止所有转换中的任务然后重试.")});
  EXPECT_TRUE(QTest::qWaitFor([this] { return !seen_.empty(); }, 60000));
  SaveScreenshot(w, QStringLiteral("main_window_converting"));

  ASSERT_TRUE(WaitRunEnd());
  for (const auto& row : w.List().Rows()) {
    SCOPED_TRACE(row->Info().FileName);
    EXPECT_EQ(row->View().Statu, "转换完成");
    const TListModel& model = w.VideoListFrame()->Model();
    const QModelIndex shown = model.index(model.RowOf(row.get()));
    ASSERT_TRUE(shown.isValid());
    EXPECT_EQ(shown.data(TListModel::GaugePercentRole).toInt(), 100);
    EXPECT_EQ(shown.data(TListModel::StateRole).toString(), QStringLiteral("转换完成"));
    // The gauge moved: it showed a value between the start and the end.
    const std::set<int>& percents = seen_[row.get()];
    EXPECT_TRUE(
        std::any_of(percents.begin(), percents.end(), [](int p) { return p > 0 && p < 100; }))
        << percents.size() << " values";
  }
  const std::vector<std::string> outputs = Outputs();
  ASSERT_EQ(outputs.size(), 3u);
  for (const std::string& file : outputs) EXPECT_TRUE(ReadableMedia(file)) << file;
  // The rows showed the progress: the engine's status reports stay out of the log box.
  const QString log = w.CtrlPanel()->mmoLog->toPlainText();
  EXPECT_FALSE(log.contains(QStringLiteral("frame="))) << log.toStdString();
  EXPECT_FALSE(w.actCvtPause->isEnabled());
  EXPECT_FALSE(w.actCvtStop->isEnabled());
  EXPECT_TRUE(w.actClearAll->isEnabled());
  EXPECT_TRUE(w.actClip->isEnabled()) << "the current entry has ended";
  EXPECT_TRUE(w.close()) << "closing is allowed again";
}

TEST_F(MainWindowRunTest, AFreshAccountConvertsIntoVideoConverterInTheDocumentsFolderItNames) {
  // No documents folder yet, and nothing in the environment names one.
  const QString home = temp_.path() + QStringLiteral("/home");
  ASSERT_TRUE(QDir().mkpath(home));
  const TRestoreEnv restoreHome("HOME"), restoreConfig("XDG_CONFIG_HOME");
  qputenv("HOME", home.toUtf8());
  qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
  qunsetenv("XDG_DOCUMENTS_DIR");
  struct Case {
    QString userDirs;  // ~/.config/user-dirs.dirs; none when empty
    QString folder;
  };
  const Case cases[] = {
      {QString(), home + QStringLiteral("/Documents/Video Converter")},
      // A Chinese desktop names its documents folder in its own language.
      {QStringLiteral("XDG_DESKTOP_DIR=\"$HOME/桌面\"\nXDG_DOCUMENTS_DIR=\"$HOME/文档\"\n"),
       home + QStringLiteral("/文档/Video Converter")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.toStdString());
    if (!c.userDirs.isEmpty()) {
      ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.config")));
      QFile dirs(home + QStringLiteral("/.config/user-dirs.dirs"));
      ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
      dirs.write(c.userDirs.toUtf8());
    }
    window_.reset();
    output_ = c.folder.toStdString();
    TMainApp& w = Window();
    EXPECT_TRUE(QFileInfo(c.folder).isDir()) << "made at start-up, parents and all";
    EXPECT_EQ(w.CtrlPanel()->edtOutputBro->text(), c.folder);
    Prepare({kH264Aac});
    w.actConvert->trigger();
    ASSERT_TRUE(WaitRunEnd());
    EXPECT_EQ(w.List().Rows().front()->View().Statu, "转换完成");
    const std::vector<std::string> outputs = Outputs();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_TRUE(ReadableMedia(outputs.front())) << outputs.front();
    EXPECT_TRUE(dialogs_.Requests().empty());
  }
  window_.reset();
}

TEST_F(MainWindowRunTest, PauseTogglesItsPictureAndTheRows) {
  TMainApp& w = Window();
  Prepare({kH264Aac});
  w.actConvert->trigger();
  ASSERT_TRUE(w.List().Busy());
  const TListItem& row = *w.List().Rows().front();
  w.actCvtPause->trigger();
  EXPECT_EQ(TMainApp::ImageIndex(w.actCvtPause), TMainApp::kResumeImage);
  EXPECT_EQ(row.View().Statu, "暂停中");
  w.actCvtPause->trigger();
  EXPECT_EQ(TMainApp::ImageIndex(w.actCvtPause), TMainApp::kPauseImage);
  EXPECT_EQ(row.View().Statu, "转换中...");
  // The list's own state decides, not the picture: paused elsewhere, the command resumes.
  w.List().PauseResume(rsPaused);
  w.actCvtPause->trigger();
  EXPECT_FALSE(w.List().Paused());
  EXPECT_EQ(TMainApp::ImageIndex(w.actCvtPause), TMainApp::kPauseImage);
  EXPECT_EQ(row.View().Statu, "转换中...");
  // Paused again when the run is stopped: the next run starts with the pause picture.
  w.actCvtPause->trigger();
  dialogs_.QueueAnswer(TDialogAnswer::Yes);
  w.actCvtStop->trigger();
  ASSERT_TRUE(WaitRunEnd());
  EXPECT_EQ(TMainApp::ImageIndex(w.actCvtPause), TMainApp::kPauseImage);
}

TEST_F(MainWindowRunTest, StopAsksAndThenEndsEveryRowWithReadableOutputs) {
  TMainApp& w = Window();
  // The long clip is certainly still converting when the stop comes; a short one may already be
  // writing its last pictures, past the point where a pause holds it, and then ends finished.
  Prepare({kH264Aac, kMpeg4Mp3Avi, kLongH264Aac});
  const TListItem* longRow = w.List().Rows().back().get();
  w.actConvert->trigger();
  ASSERT_TRUE(w.List().Busy());
  // Let the tasks write something first.
  RecordProgress();
  ASSERT_TRUE(QTest::qWaitFor([this] { return seen_.size() == 3; }, 60000));

  dialogs_.QueueAnswer(TDialogAnswer::No);
  w.actCvtStop->trigger();
  ASSERT_EQ(dialogs_.Requests().size(), 1u);
  EXPECT_EQ(dialogs_.Requests()[0].Kind, TDialogKind::Confirm);
  EXPECT_EQ(dialogs_.Requests()[0].Text, QStringLiteral("确定要停止所有转换中的任务吗？"));
  EXPECT_TRUE(w.actCvtStop->isEnabled()) << "No leaves everything running";
  EXPECT_TRUE(w.actCvtPause->isEnabled());

  w.actCvtPause->trigger();
  dialogs_.QueueAnswer(TDialogAnswer::Yes);
  w.actCvtStop->trigger();
  EXPECT_FALSE(w.actConvert->isEnabled());
  EXPECT_FALSE(w.actCvtPause->isEnabled());
  EXPECT_FALSE(w.actCvtStop->isEnabled());
  ASSERT_TRUE(WaitRunEnd());
  for (const auto& row : w.List().Rows()) {
    SCOPED_TRACE(row->Info().FileName);
    if (row.get() == longRow) {
      EXPECT_EQ(row->View().Statu, "已终止");
    } else {
      EXPECT_TRUE(row->View().Statu == "已终止" || row->View().Statu == "转换完成")
          << row->View().Statu;
    }
  }
  const std::vector<std::string> outputs = Outputs();
  EXPECT_EQ(outputs.size(), 3u);
  for (const std::string& file : outputs) EXPECT_TRUE(ReadableMedia(file)) << file;
}

TEST_F(MainWindowRunTest, ExitDuringARunSaysItFinishesTheOutputsAndClosesWhenTheyAreWritten) {
  TMainApp& w = Window();
  Prepare(kThree);
  RecordProgress();
  w.actConvert->trigger();
  ASSERT_TRUE(QTest::qWaitFor([this] { return seen_.size() == 3; }, 60000));
  w.actCvtPause->trigger();
  // A short clip may have written its last pictures before the pause held it.
  std::set<const TListItem*> converting;
  for (const auto& row : w.List().Rows()) {
    if (row->Info().Converting) converting.insert(row.get());
  }
  ASSERT_FALSE(converting.empty());
  ASSERT_EQ(w.List().ConvertingTasks(), int(converting.size()));
  w.actExit->trigger();
  // The window says what it waits for, with a busy pointer, and takes no commands meanwhile.
  auto* message = w.findChild<QProgressDialog*>(QStringLiteral("dlgExitProgress"));
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->isVisible());
  EXPECT_EQ(message->labelText(),
            QStringLiteral("正在完成 %1 个输出文件, 完成后关闭程序...").arg(converting.size()));
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EXPECT_FALSE(w.actCvtStop->isEnabled());
  for (const TListItem* row : converting) EXPECT_EQ(row->View().Statu, "正在终止...");
  SaveScreenshot(w, QStringLiteral("main_window_exiting"));
  SaveScreenshot(*message, QStringLiteral("exit_message"));

  EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.isVisible(); }, 60000)) << "the window closed";
  EXPECT_FALSE(w.List().Busy());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(w.findChild<QProgressDialog*>(QStringLiteral("dlgExitProgress")), nullptr);
  EXPECT_TRUE(dialogs_.Requests().empty()) << "nothing is asked";
  const std::vector<std::string> outputs = Outputs();
  EXPECT_EQ(outputs.size(), 3u);
  for (const std::string& file : outputs) EXPECT_TRUE(ReadableMedia(file)) << file;
}

TEST_F(MainWindowRunTest, SigtermDuringARunFinalisesTheOutputsThenQuits) {
  TMainApp& w = Window();
  w.InstallStopSignals();
  Prepare({kH264Aac, kMpeg4Mp3Avi, kLongH264Aac});
  RecordProgress();
  w.actConvert->trigger();
  ASSERT_TRUE(QTest::qWaitFor([this] { return seen_.size() == 3; }, 60000));
  // As the session does at logout.
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.isVisible(); }, 60000)) << "the window closed";
  EXPECT_EQ(w.StopSignal(), SIGTERM);
  EXPECT_FALSE(w.List().Busy());
  const std::vector<std::string> outputs = Outputs();
  EXPECT_EQ(outputs.size(), 3u);
  for (const std::string& file : outputs) {
    const FileFacts facts = ProbeFile(file);
    EXPECT_TRUE(facts.opened) << file;
    ASSERT_NE(facts.Video(), nullptr) << file;
    EXPECT_GT(facts.Video()->packets, 0) << file;
  }
}

TEST_F(MainWindowRunTest, TheCopyChoiceCopiesWhatFitsSaysSoAndIsRememberedAfterARestart) {
  {
    TMainApp& w = Window();
    EXPECT_TRUE(w.actCopyFitting->isCheckable());
    EXPECT_FALSE(w.actCopyFitting->isChecked()) << "off on a first start";
    QAction* entry = nullptr;
    for (QAction* item : w.menuBar()->actions()) {
      if (!item->menu()) continue;
      for (QAction* a : item->menu()->actions())
        if (a == w.actCopyFitting) entry = a;
    }
    ASSERT_NE(entry, nullptr) << "the Convert menu holds the choice";
    EXPECT_EQ(entry->text(), QStringLiteral("复制已符合要求的音视频流(&O)"));
    entry->trigger();
    EXPECT_TRUE(w.actCopyFitting->isChecked());

    // 640x360 H.264 Main and AAC-LC in Matroska: the sound is what the profile asks; the
    // pictures are smaller than its 1280x720.
    Prepare({kFitsTabletMkv});
    w.actConvert->trigger();
    ASSERT_TRUE(WaitRunEnd());
    const QString log = w.CtrlPanel()->mmoLog->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("fits_tablet.mkv: 音频直接复制"))) << log.toStdString();
    EXPECT_TRUE(
        log.contains(QStringLiteral("fits_tablet.mkv: 视频重新编码: 640x360 不等于 1280x720")))
        << log.toStdString();
    ASSERT_EQ(Outputs().size(), 1u);
    EXPECT_TRUE(ReadableMedia(Outputs()[0]));
  }
  // The next start finds the choice made.
  window_.reset();
  EXPECT_TRUE(Window().actCopyFitting->isChecked());
  EXPECT_TRUE(Window().List().CopyFitting());
  Window().actCopyFitting->trigger();
  window_.reset();
  EXPECT_FALSE(Window().actCopyFitting->isChecked());
}

// A conversion in pieces stopped in the window shows how far it got, comes back so after the
// program starts again, and goes on from the pieces it kept.
TEST_F(MainWindowRunTest, AStoppedEntryComesBackAfterARestartAndGoesOnFromItsPieces) {
  UseSession();
  const auto kept = [this] {
    const std::map<std::string, int> work = KeptWork(OutputDir());
    return work.empty() ? 0 : work.begin()->second;
  };
  const auto keptShown = [](const TListItem& row) {
    return row.View().Statu.rfind("已终止 (", 0) == 0;
  };
  {
    TMainApp& w = Window();
    // Ten pieces: a stop after the second leaves most of them to do.
    w.List().SetPieceSeconds(0.5);
    Prepare({kLongH264Aac});
    w.actConvert->trigger();
    ASSERT_TRUE(w.List().Busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept() >= 20; }, 120000));
    w.actCvtPause->trigger();
    dialogs_.QueueAnswer(TDialogAnswer::Yes);
    w.actCvtStop->trigger();
    ASSERT_TRUE(WaitRunEnd());
    ASSERT_GT(kept(), 0) << "the run ended before the stop";
    EXPECT_TRUE(keptShown(*w.List().Rows().front())) << w.List().Rows().front()->View().Statu;
    EXPECT_TRUE(Outputs().empty()) << "a stop in pieces leaves no part to play";
  }
  EndProgram();

  TMainApp& w = Window();
  ASSERT_EQ(w.List().Rows().size(), 1u);
  const TListItem& row = *w.List().Rows().front();
  EXPECT_TRUE(keptShown(row)) << row.View().Statu;
  ASSERT_TRUE(WaitProbed());
  SaveScreenshot(w, QStringLiteral("main_window_kept_work"));
  // The Convert menu, open, with its entry for converting from the beginning.
  QMenu* convert = w.menuBar()->actions()[2]->menu();
  convert->popup(w.mapToGlobal(QPoint(0, 0)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(convert));
  SaveScreenshot(*convert, QStringLiteral("convert_menu_zh"));
  convert->hide();
  w.List().SetPieceSeconds(0.5);
  w.actSelectAll->trigger();
  w.actConvert->trigger();
  ASSERT_TRUE(WaitRunEnd());
  const QString log = w.CtrlPanel()->mmoLog->toPlainText();
  EXPECT_EQ(row.View().Statu, "转换完成")
      << log.toStdString() << ::testing::PrintToString(dialogs_.Texts(TDialogKind::Message));
  EXPECT_TRUE(log.contains(QStringLiteral("段, 从第一个缺少的段继续"))) << log.toStdString();
  ASSERT_EQ(Outputs().size(), 1u);
  const FileFacts source = ProbeFile(FixturePath(kLongH264Aac));
  const FileFacts output = ProbeFile(Outputs()[0]);
  ASSERT_TRUE(output.Video() && output.Audio());
  EXPECT_NEAR(output.Video()->duration, source.Video()->duration, 0.1);
  EXPECT_NEAR(output.Audio()->duration, source.Audio()->duration, 0.1);
  EXPECT_EQ(kept(), 0) << "the work folder goes with the join";
}

}  // namespace
}  // namespace corvell::test
