// What the main window keeps between runs in its session: the log file, the output folder the
// user chose and the window's place.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ctrl_panel_frame.h"
#include "app/main_window_support.h"
#include "fixtures/fixtures.h"

namespace corvell::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class MainWindowSessionTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    UseSession();
  }
};

TEST_F(MainWindowSessionTest, TheLogFileHoldsWhatTheLogBoxShowsWithDateAndTime) {
  // A source that goes away between adding and converting: the run logs its failure.
  const std::string copy = temp_.path().toStdString() + "/gone.mp4";
  fs::copy_file(FixturePath(kH264Aac), copy);
  TMainApp& window = Window();
  window.AddPaths({QString::fromStdString(copy)});
  ASSERT_TRUE(WaitListed());
  ASSERT_EQ(window.List().Rows().size(), 1u);
  window.actSelectAll->trigger();
  PickProfile("zazi.h264.720p");
  fs::remove(copy);
  window.actConvert->trigger();
  ASSERT_TRUE(WaitRunEnd());

  const QStringList shown = window.CtrlPanel()->mmoLog->toPlainText().split(QLatin1Char('\n'));
  ASSERT_GT(shown.size(), 1);  // the box's caption, then the lines
  const std::vector<std::string> kept = FileLines(SessionPaths().LogFile());
  ASSERT_EQ(kept.size(), size_t(shown.size()));  // where the run begins, then the lines
  EXPECT_THAT(kept[0], ::testing::HasSubstr("==== corvell started"));
  for (int i = 1; i < shown.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_THAT(kept[size_t(i)], ::testing::MatchesRegex(
                                     "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} .*"));
    EXPECT_EQ(kept[size_t(i)].substr(20), shown[i].toStdString());
  }
  EXPECT_THAT(shown.join(QLatin1Char('\n')).toStdString(), ::testing::HasSubstr("***"));
}

TEST_F(MainWindowSessionTest,
       TheChosenOutputFolderAndTheWindowsPlaceComeBackAVanishedFolderFallsBack) {
  const std::string chosen = temp_.path().toStdString() + "/chosen 输出";
  fs::create_directory(chosen);
  {
    TMainApp& window = Window();
    EXPECT_EQ(window.Adapter().OutputDir(), OutputDir());
    window.CtrlPanel()->edtOutputBro->setText(QString::fromStdString(chosen));
    window.CtrlPanel()->CheckOutputFolder();
    ASSERT_EQ(window.Adapter().OutputDir(), chosen);
    window.move(window.pos() + QPoint(37, 23));
    const QPoint place = window.pos();
    window.close();
    EndProgram();

    TMainApp& again = Window();
    EXPECT_EQ(again.Adapter().OutputDir(), chosen);
    EXPECT_EQ(again.CtrlPanel()->edtOutputBro->text().toStdString(), chosen);
    // Where it was, not centred again (the test screen is smaller than the window: Qt may nudge
    // it by a pixel or two to keep it on the screen).
    EXPECT_LE((again.pos() - place).manhattanLength(), 4)
        << again.pos().x() << "," << again.pos().y() << " for " << place.x() << "," << place.y();
    again.close();
    EndProgram();
  }

  // The folder goes away: the next start uses the default folder and says so.
  fs::remove(chosen);
  TMainApp& window = Window();
  EXPECT_EQ(window.Adapter().OutputDir(), OutputDir());
  EXPECT_EQ(window.CtrlPanel()->edtOutputBro->text().toStdString(), OutputDir());
  EXPECT_TRUE(fs::is_directory(OutputDir()));
  EXPECT_THAT(window.CtrlPanel()->mmoLog->toPlainText().toStdString(),
              ::testing::HasSubstr(chosen));
}

TEST_F(MainWindowSessionTest, TheListComesBackAtTheNextStartBeforeTheFilesAddedThen) {
  {
    TMainApp& window = Window();
    AddFixtures({kH264Aac, kAudioMp3});
    window.actSelectAll->trigger();
    PickProfile("audio.mp3");
    window.close();
    EndProgram();
  }
  TMainApp& window = Window();
  ASSERT_EQ(window.List().Rows().size(), 2u);
  for (const auto& row : window.List().Rows()) {
    ASSERT_NE(row->Info().Profile, nullptr);
    EXPECT_EQ(row->Info().Profile->UniqueId, "audio.mp3");
  }
  EXPECT_THAT(window.CtrlPanel()->mmoLog->toPlainText().toStdString(),
              ::testing::HasSubstr("从上次的转换列表恢复了 2 项"));
  // A file named on the command line (or dropped) comes after them.
  window.AddPaths({QString::fromStdString(FixturePath(kMpeg4Mp3Avi))});
  ASSERT_TRUE(WaitListed());
  ASSERT_EQ(window.List().Rows().size(), 3u);
  EXPECT_EQ(window.List().Rows()[2]->Info().FilePath, FixturePath(kMpeg4Mp3Avi));
  EXPECT_TRUE(WaitProbed());
}

}  // namespace
}  // namespace corvell::test
