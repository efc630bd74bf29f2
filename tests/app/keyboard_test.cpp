// The main window from the keyboard alone: a file added, selected, given a profile in the picker
// and converted without the mouse; Clear List asks before it empties the list.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

#include "app/all_params_frm.h"
#include "app/ctrl_panel_frame.h"
#include "app/float_convert_form.h"
#include "app/play_control_frame.h"
#include "app/quick_params_frm.h"
#include "fixtures/fixtures.h"
#include "main_window_support.h"
#include "profiles/pf_data_adapter.h"

namespace corvell::test {
namespace {

// A key pressed where the focus is, as the user types it.
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClick(focus, Qt::Key(key), modifiers);
}

class KeyboardTest : public MainWindowTest {
 protected:
  // The window active, a clip added with Ctrl+O and every row selected with Ctrl+A.
  void AddAClipAndSelectAll() {
    TMainApp& w = Window();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    dialogs_.QueuePaths({QString::fromStdString(FixturePath(kH264Aac))});
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(WaitProbed());
    ASSERT_EQ(w.List().Rows().size(), 1u);
    QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(w.List().Selection().size(), 1u);
  }
};

TEST_F(KeyboardTest, AFileIsAddedGivenAProfileAndConvertedWithTheKeysAlone) {
  TMainApp& w = Window();
  ASSERT_NO_FATAL_FAILURE(AddAClipAndSelectAll());

  // The picker opens on the first category's first profile, the focus in its profile list.
  QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
  TFloatConvertForm* picker = w.Picker();
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(picker->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), picker->lstProfile);
  EXPECT_EQ(picker->lstCategory->currentRow(), 0);
  EXPECT_EQ(picker->lstProfile->currentRow(), 0);

  // Where the wanted profile is: Left to the categories, Down to its category, Right to its
  // profiles, Down to it, Enter.
  const std::string wanted = "video.mp4";
  int category = -1, profile = -1;
  const auto& categories = w.Adapter().Service().General.Categories();
  for (size_t c = 0; c < categories.size() && category < 0; ++c) {
    const auto& profiles = categories[c].Category->Profiles;
    for (size_t p = 0; p < profiles.size(); ++p) {
      if (profiles[p]->UniqueId != wanted) continue;
      category = int(c);
      profile = int(p);
      break;
    }
  }
  ASSERT_GE(category, 0);
  Press(Qt::Key_Left);
  EXPECT_EQ(QApplication::focusWidget(), picker->lstCategory);
  for (int i = 0; i < category; ++i) Press(Qt::Key_Down);
  EXPECT_EQ(picker->lstCategory->currentRow(), category);
  // The profile list follows the highlighted category.
  ASSERT_EQ(picker->lstProfile->count(),
            int(categories[size_t(category)].Category->Profiles.size()));
  Press(Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget(), picker->lstProfile);
  for (int i = 0; i < profile; ++i) Press(Qt::Key_Down);
  ASSERT_EQ(picker->ProfileAt(picker->lstProfile->currentRow())->UniqueId, wanted);
  Press(Qt::Key_Return);
  EXPECT_FALSE(picker->isVisible());
  const TProfile* given = w.List().Rows().front()->Info().Profile;
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(given->UniqueId, wanted);

  // Ctrl+P again opens on that profile; Escape closes it without a change.
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(picker->isVisible());
  EXPECT_EQ(picker->lstCategory->currentRow(), category);
  EXPECT_EQ(picker->lstProfile->currentRow(), profile);
  Press(Qt::Key_Escape);
  EXPECT_FALSE(picker->isVisible());

  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  ASSERT_TRUE(w.actConvert->isEnabled());
  QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);
  ASSERT_TRUE(WaitRunEnd());
  const QStringList outputs = OutputFiles();
  ASSERT_EQ(outputs.size(), 1);
  EXPECT_TRUE(ReadableMedia(OutputDir() + "/" + outputs.front().toStdString()));
}

TEST_F(KeyboardTest, AProfilePickedWithNoRowSelectedIsNotSilentlyLost) {
  TMainApp& w = Window();
  AddFixtures({kH264Aac});
  w.List().UnselectAll();
  ASSERT_TRUE(w.List().Selection().empty());
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(w.Picker() && w.Picker()->isVisible());
  Press(Qt::Key_Return);
  EXPECT_EQ(w.List().Rows().front()->Info().Profile, nullptr);
  EXPECT_TRUE(w.CtrlPanel()->mmoLog->toPlainText().contains(QStringLiteral("没有选中的媒体文件")));
  EXPECT_EQ(w.CtrlPanel()->edtProfileName->text(), QStringLiteral("请先选中要转换的媒体文件"));
}

// Tab goes from the list to the profile and output folder below it, the quick settings, the
// preview and the detailed settings, in that order, and never back.
TEST_F(KeyboardTest, TabWalksTheListThePanelThePanesAndThePreviewInOrder) {
  TMainApp& w = Window();
  ASSERT_NO_FATAL_FAILURE(AddAClipAndSelectAll());

  const std::vector<QWidget*> frames = {w.findChild<QWidget*>(QStringLiteral("VideoListFrm")),
                                        w.CtrlPanel(), w.QuickParams(), w.PlayControl(),
                                        w.AllParams()};
  for (QWidget* frame : frames) ASSERT_NE(frame, nullptr);
  const auto frameOf = [&](QWidget* widget) {
    for (size_t i = 0; i < frames.size(); ++i) {
      if (widget && (widget == frames[i] || frames[i]->isAncestorOf(widget))) return int(i);
    }
    return -1;
  };
  QWidget* list = frames[0]->findChild<QAbstractItemView*>();
  ASSERT_NE(list, nullptr);
  list->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), list);

  std::vector<int> visited = {0};
  for (int i = 0; i < 200 && visited.back() != int(frames.size()) - 1; ++i) {
    Press(Qt::Key_Tab);
    const int frame = frameOf(QApplication::focusWidget());
    if (frame < 0) continue;  // the toolbar or the window itself, on the way round
    if (frame != visited.back()) visited.push_back(frame);
  }
  EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(KeyboardTest, ClearListAsksWhenTheListHasRows) {
  TMainApp& w = Window();
  // An empty list is emptied without a question (there is nothing to lose).
  w.actClearAll->setEnabled(true);
  dialogs_.Clear();
  w.actClearAll->trigger();
  EXPECT_TRUE(dialogs_.Texts(TDialogKind::Confirm).empty());

  AddFixtures({kH264Aac, kAudioWav});
  ASSERT_EQ(w.List().Rows().size(), 2u);
  ASSERT_TRUE(w.actClearAll->isEnabled());
  dialogs_.Clear();
  dialogs_.QueueAnswer(TDialogAnswer::No);
  w.actClearAll->trigger();
  ASSERT_EQ(dialogs_.Texts(TDialogKind::Confirm).size(), 1u);
  EXPECT_TRUE(dialogs_.Texts(TDialogKind::Confirm)[0].contains(QStringLiteral("2")));
  EXPECT_EQ(w.List().Rows().size(), 2u) << "No keeps the list";
  dialogs_.QueueAnswer(TDialogAnswer::Yes);
  w.actClearAll->trigger();
  EXPECT_TRUE(w.List().Rows().empty());
}

}  // namespace
}  // namespace corvell::test
