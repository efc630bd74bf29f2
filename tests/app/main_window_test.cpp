// The main window over the real catalogue and media engine: its layout, commands, menus,
// toolbar, listeners, close query and the add commands.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>
#include <functional>

#include "app/all_params_frm.h"
#include "app/ctrl_panel_frame.h"
#include "app/effect_form.h"
#include "app/float_convert_form.h"
#include "app/item_detail_form.h"
#include "app/play_control_frame.h"
#include "app/quick_params_frm.h"
#include "app/tool_bar_frame.h"
#include "app/video_list_frame.h"
#include "fixtures/fixtures.h"
#include "jobs/action_rules.h"
#include "jobs/effect_editor.h"
#include "jobs/media_info.h"
#include "main_window_support.h"
#include "support/pipes_and_sockets.h"

namespace corvell::test {
namespace {

namespace fs = std::filesystem;

TEST_F(MainWindowTest, StartsAsTheFixedWindowWithItsColumns) {
  TMainApp& w = Window();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("TolvexzAzi视频转换器 2.0.1"));
  EXPECT_EQ(w.centralWidget()->size(), QSize(1199, 650));
  // A window whose minimum and maximum sizes are equal cannot be resized, so this one comparison
  // stands for the window being fixed; the exact pixel counts above pin the layout, and any change
  // to a column or the toolbar must change them here too.
  EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "the window cannot be resized";
  EXPECT_EQ(w.ToolBar()->height(), 60);
  EXPECT_EQ(w.PanelLeft()->width(), 731);
  EXPECT_EQ(w.PanelPlay()->width(), 236);
  EXPECT_EQ(w.PanelParams()->width(), 224);
  // The columns sit side by side below the toolbar, 3-pixel splitters between them, which do
  // not move.
  EXPECT_EQ(w.PanelPlay()->x() - (w.PanelLeft()->x() + w.PanelLeft()->width()), 3);
  EXPECT_EQ(w.PanelParams()->x() - (w.PanelPlay()->x() + w.PanelPlay()->width()), 3);
  // The left column's parent is the splitter that holds the columns; if the layout nests it in
  // another widget, the cast yields null and the test stops here.
  auto* splitter = qobject_cast<QSplitter*>(w.PanelLeft()->parentWidget());
  ASSERT_NE(splitter, nullptr);
  // Starts at 1 because a QSplitter never shows the handle at index 0; every handle between two
  // columns must be disabled so that the user cannot drag it.
  for (int i = 1; i < splitter->count(); ++i) EXPECT_FALSE(splitter->handle(i)->isEnabled());
  // The quick parameter pane tops the middle column; the detailed pane fills the right one.
  EXPECT_EQ(w.PlayLayout()->indexOf(w.QuickParams()), 0);
  EXPECT_EQ(w.ParamsLayout()->indexOf(w.AllParams()), 0);
  // The preview pane sits at the bottom of the middle column.
  ASSERT_NE(w.PlayControl(), nullptr);
  EXPECT_EQ(w.PlayControl()->parentWidget(), w.PanelPlay());
  // QRect::bottom() is y + height - 1, so the pane's last row of pixels is the panel's last row:
  // the pane ends flush with the column.
  EXPECT_EQ(w.PlayControl()->geometry().bottom(), w.PanelPlay()->height() - 1);
  // The log box starts with its title.
  EXPECT_EQ(w.CtrlPanel()->mmoLog->toPlainText(), QStringLiteral("系统操作日志"));
  // Saved below the build folder for a person to look at; a failed save only marks the test failed
  // and does not stop it.
  SaveScreenshot(w, QStringLiteral("main_window_empty"));
}

// Table-driven: each command's tooltip, picture index, enabled state and visibility right after
// start-up, with an empty list and no run.
TEST_F(MainWindowTest, CommandsStartWithTheirHintImageAndState) {
  TMainApp& w = Window();
  struct TCase {
    QAction* action;
    const char* hint;
    int image;
    bool enabled;
    bool visible;
  };
  // An empty hint skips the tooltip check, and -1 means the command has no picture, so its icon is
  // not checked either; the row commands start disabled because no row exists yet.
  const TCase cases[] = {
      {w.actAddFile, "添加文件(s)", 1, true, true},
      {w.actAddDic, "", -1, true, true},
      {w.actRmvItem, "移除所选项", 7, false, true},
      {w.actClearAll, "", -1, false, true},
      {w.actItemProperty, "", -1, false, true},
      {w.actSelectAll, "", -1, true, true},
      {w.actUnSelect, "", -1, true, true},
      {w.actConvert, "开始转换所选项", 8, false, true},
      {w.actCvtPause, "暂停转换", 6, false, true},
      {w.actCvtStop, "停止转换", 0, false, true},
      {w.actClip, "编辑影片效果", 4, false, true},
      {w.actEffect, "影片效果", 4, false, false},
      {w.actPopupCvtWnd, "", 9, true, true},
      {w.actExit, "", -1, true, true},
      {w.actHelpOnline, "", -1, true, true},
      {w.actContactUs, "", -1, true, true},
      {w.actAboutUs, "", -1, true, true},
      {w.actChain, "链接所选文件[暂未开放]", 5, false, false},
      {w.actAddClone, "追加转换方案[暂未开放]", 2, false, false},
      {w.actSettings, "", -1, true, true},
      {w.actOpenDic, "", -1, true, true},
      {w.actOverView, "", -1, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.action->objectName().toStdString());
    if (*c.hint) {
      EXPECT_EQ(c.action->toolTip(), QString::fromUtf8(c.hint));
    }
    EXPECT_EQ(TMainApp::ImageIndex(c.action), c.image);
    // Both the normal and the disabled icon must yield a pixmap at 43 pixels, so a greyed toolbar
    // button still shows an image.
    if (c.image >= 0) {
      // Both looks come from the picture set.
      EXPECT_FALSE(c.action->icon().pixmap(43, QIcon::Normal).isNull());
      EXPECT_FALSE(c.action->icon().pixmap(43, QIcon::Disabled).isNull());
    }
    EXPECT_EQ(c.action->isEnabled(), c.enabled);
    EXPECT_EQ(c.action->isVisible(), c.visible);
  }
}

// Separators become an em dash, so an expected caption list can mark where each separator sits.
QStringList Captions(const QMenu* menu) {
  QStringList captions;
  for (const QAction* entry : menu->actions()) {
    captions << (entry->isSeparator() ? QStringLiteral("—") : entry->text());
  }
  return captions;
}

TEST_F(MainWindowTest, MenusCarryTheirCaptionsAndFollowTheirCommands) {
  TMainApp& w = Window();
  const QList<QAction*> top = w.menuBar()->actions();
  // Exactly four top-level menus; the loop below indexes titles and entries from 0 to 3 and relies
  // on this count.
  ASSERT_EQ(top.size(), 4);
  // The three spaces on each side are part of the titles and widen the menu bar's items; the
  // ampersand marks the Alt key letter.
  const QStringList titles = {QStringLiteral("   文件(&F)   "), QStringLiteral("   编辑(&E)   "),
                              QStringLiteral("   转换(&C)   "), QStringLiteral("   帮助(&H)   ")};
  const QStringList entries[] = {
      {"添加文件(&A)...", "添加文件目录(&D)...", "—", "属性", "—", "退出(&X)"},
      {"移除所选项(&R)", "清空列表(&L)", "—", "选择所有项目(&S)", "取消全部选择(&U)", "—",
       "合并媒体", "媒体剪辑(&T)", "编辑特效", "增加转换方案"},
      {"选择转换方案(&R)...", "—", "开始转换所选项目(&S)", "从头转换所选项目(&B)", "暂停转换(&P)",
       "停止转换(&T)", "—", "复制已符合要求的音视频流(&O)"},
      {"在线帮助(&H)", "—", "客户反馈(&F)", "关于我们(&A)"},
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(top[i]->text(), titles[i]);
    EXPECT_EQ(Captions(top[i]->menu()), entries[i]);
  }
  // pmMainFile and pmMainRmv are the short popup menus that the toolbar's add and remove buttons
  // drop down (checked in the toolbar test).
  EXPECT_EQ(Captions(w.pmMainFile), QStringList({"添加文件(&A)...", "添加文件目录(&D)..."}));
  EXPECT_EQ(w.pmMainFile->actions()[0]->statusTip(), QStringLiteral("添加媒体文件"));
  EXPECT_EQ(Captions(w.pmMainRmv), QStringList({"移除(&R)", "清空列表(&L)"}));

  // The visible entries show the keys of their commands, and the toolbar's commands are all
  // in a menu.
  const struct {
    QAction* Command;
    QKeySequence Key;
  } keys[] = {
      {w.actAddFile, QKeySequence::Open},
      {w.actAddDic, QKeySequence(QStringLiteral("Ctrl+Shift+O"))},
      {w.actRmvItem, QKeySequence::Delete},
      {w.actSelectAll, QKeySequence::SelectAll},
      {w.actUnSelect, QKeySequence(QStringLiteral("Ctrl+Shift+A"))},
      {w.actClip, QKeySequence(QStringLiteral("Ctrl+E"))},
      {w.actPickProfile, QKeySequence(QStringLiteral("Ctrl+P"))},
      {w.actConvert, QKeySequence(QStringLiteral("Ctrl+R"))},
      {w.actCvtPause, QKeySequence(QStringLiteral("Ctrl+Shift+P"))},
      {w.actCvtStop, QKeySequence(QStringLiteral("Ctrl+Shift+S"))},
      {w.actExit, QKeySequence(QStringLiteral("Ctrl+Q"))},
      {w.actHelpOnline, QKeySequence(QStringLiteral("F1"))},
  };
  // Each command must carry its key, and somewhere in the menu bar there must be an entry named
  // "mn_" plus the command's object name that shows the same key.
  for (const auto& key : keys) {
    SCOPED_TRACE(key.Command->objectName().toStdString());
    EXPECT_EQ(key.Command->shortcut(), key.Key);
    // The pick-profile command sits in the menu as itself rather than through an "mn_" copy, so it
    // counts as shown from the start.
    bool shown = key.Command == w.actPickProfile;  // in the menu itself
    for (const QAction* menu : top) {
      for (const QAction* entry : menu->menu()->actions()) {
        if (entry->objectName() == QStringLiteral("mn_") + key.Command->objectName()) {
          EXPECT_EQ(entry->shortcut(), key.Key);
          shown = true;
        }
      }
    }
    EXPECT_TRUE(shown);
  }

  // Entries take their command's state; "属性" stays hidden.
  const QList<QAction*> file = top[0]->menu()->actions();
  // Index 3 of the File menu is "属性", counting the separator at index 2.
  EXPECT_FALSE(file[3]->isVisible());
  const QList<QAction*> edit = top[1]->menu()->actions();
  EXPECT_FALSE(edit[0]->isEnabled());
  EXPECT_FALSE(edit[6]->isVisible());  // 合并媒体
  // Enabling the command enables its menu entry at once, which shows that the entry follows the
  // command rather than holding its own state.
  w.actRmvItem->setEnabled(true);
  EXPECT_TRUE(edit[0]->isEnabled());
  // Converting from the beginning is offered whenever converting is.
  for (bool enabled : {true, false}) {
    // Checked both ways, so the start-over command follows the convert command and is not simply
    // enabled from the start.
    w.actConvert->setEnabled(enabled);
    EXPECT_EQ(w.actStartOver->isEnabled(), enabled);
  }
  // The remove popup's first entry follows the same command that was enabled above.
  EXPECT_TRUE(w.pmMainRmv->actions()[0]->isEnabled());
  // Choosing an entry runs the command.
  dialogs_.Clear();
  w.pmMainFile->actions()[0]->trigger();
  ASSERT_EQ(dialogs_.Requests().size(), 1u);
  EXPECT_EQ(dialogs_.Requests()[0].Kind, TDialogKind::OpenFiles);
}

TEST_F(MainWindowTest, ToolbarShowsTheVisibleCommandsClosedUp) {
  TMainApp& w = Window();
  QToolBar* bar = w.ToolBar()->Bar();
  // Hidden commands still get a widget in the bar; that widget must be invisible.
  const QList<QAction*> hidden = {w.actChain, w.actEffect, w.actAddClone};
  for (QAction* action : hidden) {
    QWidget* button = bar->widgetForAction(action);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isVisible()) << action->objectName().toStdString();
  }
  // Left to right without holes: each shown button starts where the previous one (or the
  // divider between them) ends.
  const QList<QAction*> shown = {w.actAddFile, w.actRmvItem,  w.actClip,
                                 w.actConvert, w.actCvtPause, w.actCvtStop};
  // Right edge of the previous shown button; each next button must start strictly past it, which
  // checks both the order and that no two buttons overlap.
  int right = 0;
  for (QAction* action : shown) {
    QWidget* button = bar->widgetForAction(action);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible()) << action->objectName().toStdString();
    EXPECT_GT(button->x(), right);
    EXPECT_EQ(button->height(), TToolBarFrm::kButtonHeight);
    right = button->x() + button->width();
  }
  // The gap between the end of the clip button and the start of the convert button; under two
  // button widths means the hidden buttons between them take up no space.
  const int dividerGap = bar->widgetForAction(w.actConvert)->x() -
                         (bar->widgetForAction(w.actClip)->x() + TToolBarFrm::kButtonWidth);
  EXPECT_LT(dividerGap, 2 * TToolBarFrm::kButtonWidth) << "hidden buttons leave no hole";
  EXPECT_EQ(bar->widgetForAction(w.actClip)->toolTip(), QStringLiteral("编辑影片效果"));
  auto* add = qobject_cast<QToolButton*>(bar->widgetForAction(w.actAddFile));
  auto* remove = qobject_cast<QToolButton*>(bar->widgetForAction(w.actRmvItem));
  // The add and remove buttons drop down the same menu objects as the window's popup fields, not
  // copies of them.
  EXPECT_EQ(add->menu(), w.pmMainFile);
  EXPECT_EQ(remove->menu(), w.pmMainRmv);
  EXPECT_EQ(w.ToolBar()->InfoLine(0)->text(),
            QStringLiteral("非常感谢您使用Tolvex系列视频转换软件!"));
  EXPECT_EQ(w.ToolBar()->InfoLine(1)->text(),
            QStringLiteral("小提示：按住[Ctrl]或[Shift]可同时选中多个文件进行批量设置和转换"));
}

// A plain test with no window: the two rule functions are checked on bare entries and profiles.
TEST(MainWindowRules, CurrentEntryAndPickedProfileSetTheCommands) {
  TProfile profile, other;
  // `none` has no profile, `converting` is in a run, and `notProbed` waits for its probe;
  // `profile` and `other` are two distinct profiles.
  TMediaInfo none, withProfile, converting, notProbed;
  withProfile.Profile = &profile;
  converting.Profile = &profile;
  converting.Converting = true;
  // Not probed yet: it may be removed and converted (the run waits for the probe), but what
  // shows the source waits.
  notProbed.Profile = &profile;
  notProbed.ProbePending = true;
  struct TItemCase {
    const TMediaInfo* entry;
    bool busy;
    bool entryActions;
    bool sourceActions;
    bool convert;
  };
  // Read row by row: no entry or an entry being converted enables nothing, busy or not; an entry
  // without a profile allows the entry and source commands but not converting; converting needs a
  // profile and no run.
  const TItemCase itemCases[] = {
      {nullptr, false, false, false, false},    {&converting, false, false, false, false},
      {&converting, true, false, false, false}, {&none, false, true, true, false},
      {&withProfile, false, true, true, true},  {&withProfile, true, true, true, false},
      {&notProbed, false, true, false, true},
  };
  for (const TItemCase& c : itemCases) {
    const TItemActionState state = ItemActionState(c.entry, c.busy);
    EXPECT_EQ(state.EntryActions, c.entryActions);
    EXPECT_EQ(state.SourceActions, c.sourceActions);
    EXPECT_EQ(state.Convert, c.convert);
  }
  struct TProfileCase {
    const TMediaInfo* entry;
    const TProfile* chosen;
    bool busy;
    std::optional<bool> convert;
  };
  // An empty optional means the pick leaves the convert command alone (no entry, or a run is
  // active); otherwise converting is allowed only when the picked profile is the entry's own, so
  // `other`, or an entry with no profile, gives false.
  const TProfileCase profileCases[] = {
      {nullptr, &profile, false, std::nullopt}, {&withProfile, &profile, true, std::nullopt},
      {&withProfile, &profile, false, true},    {&withProfile, &other, false, false},
      {&none, &profile, false, false},
  };
  for (const TProfileCase& c : profileCases) {
    EXPECT_EQ(ConvertAfterProfilePicked(c.entry, c.chosen, c.busy), c.convert);
  }
}

// Setting the current item through the adapter is what drives the commands; the test never touches
// the actions directly.
TEST_F(MainWindowTest, CurrentEntryListenerSetsTheEntryCommands) {
  TMainApp& w = Window();
  TProfile profile;
  TMediaInfo entry;
  entry.Profile = &profile;
  // actEffect follows too, but a hidden action always reads as disabled.
  const QList<QAction*> entryActions = {w.actRmvItem, w.actClip, w.actItemProperty, w.actUnSelect};
  w.Adapter().SetCurrentItem(&entry);
  for (QAction* action : entryActions) EXPECT_TRUE(action->isEnabled());
  EXPECT_TRUE(w.actConvert->isEnabled());
  // The same entry object is set again after each change, so the listener re-reads its state every
  // time.
  entry.Converting = true;
  w.Adapter().SetCurrentItem(&entry);
  for (QAction* action : entryActions) EXPECT_FALSE(action->isEnabled());
  EXPECT_FALSE(w.actConvert->isEnabled());
  entry.Converting = false;
  w.Adapter().SetCurrentItem(&entry);
  TProfile other;
  // This matches the rule case where the picked profile differs from the entry's own: converting
  // is refused.
  w.Adapter().SetCurrentProfile(&other);  // the entry keeps its own profile here
  EXPECT_FALSE(w.actConvert->isEnabled());
  // The entry and profiles live on this stack; the current item is cleared before they go out of
  // scope.
  w.Adapter().SetCurrentItem(nullptr);
}

TEST_F(MainWindowTest, MediaInformationWindowShowsTheEntryText) {
  TMainApp& w = Window();
  // DetailInfo is the text the property command shows; the command is enabled by hand because no
  // row exists to enable it.
  w.DetailInfo = QStringLiteral("Input #0, mov,mp4 视频\n  Duration: 00:00:02.00");
  w.actItemProperty->setEnabled(true);
  w.actItemProperty->trigger();
  TItmDetailFM* detail = w.DetailWindow();
  ASSERT_NE(detail, nullptr);
  EXPECT_TRUE(detail->isVisible());
  EXPECT_EQ(detail->windowTitle(), QStringLiteral("媒体文件信息"));
  // The information window has a fixed size, like the main window.
  EXPECT_EQ(detail->size(), QSize(464, 262));
  EXPECT_EQ(detail->Text(), w.DetailInfo);
  // Selectable and copyable, not editable.
  EXPECT_TRUE(detail->Memo()->isReadOnly());
  EXPECT_TRUE(detail->Memo()->textInteractionFlags() & Qt::TextSelectableByMouse);
  // While it is the active window, asking again changes nothing.
  detail->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(detail));
  const QString shown = detail->Text();
  w.DetailInfo = QStringLiteral("another entry");
  w.actItemProperty->trigger();
  EXPECT_EQ(detail->Text(), shown);
  // An empty text shows "No Datas", while a freshly built form shows "暂无信息" before anything has
  // filled it.
  detail->Fill(QString());
  EXPECT_EQ(detail->Text(), QStringLiteral("No Datas"));

  TItmDetailFM fresh(&w);
  EXPECT_EQ(fresh.Text(), QStringLiteral("暂无信息"));
}

// The entry the effects editor opened on when the row's effect button was clicked; the editor
// is closed at once.
const TMediaInfo* EditedByEffectButton(TVideoListFrm& list, int row) {
  const TMediaInfo* edited = nullptr;
  // The rectangle of the effect button in the row, in viewport coordinates; an empty one means the
  // button is not laid out for that row, which fails the test and returns null.
  const QRect button = list.View()->AreaRect(row, TRowArea::Effect);
  EXPECT_FALSE(button.isEmpty());
  if (button.isEmpty()) return nullptr;
  QWidget* viewport = list.View()->viewport();
  // The click opens the editor modally, so it happens inside LookAtModalDialog, whose timer finds
  // the dialog, reads the edited entry and rejects it; any other kind of dialog leaves the result
  // null.
  EXPECT_TRUE(
      LookAtModalDialog([&] { QTest::mouseClick(viewport, Qt::LeftButton, {}, button.center()); },
                        [&](QDialog& dialog) {
                          auto* form = qobject_cast<TEffectForm*>(&dialog);
                          if (form) edited = form->Editor().Entry();
                        }));
  return edited;
}

TEST_F(MainWindowTest, ARowsEffectButtonEditsThatRow) {
  TMainApp& w = Window();
  AddFixtures({kH264Aac, kMpeg4Mp3Avi});
  ASSERT_EQ(w.List().Rows().size(), 2u);
  TListItem& a = *w.List().Rows()[0];
  TListItem& b = *w.List().Rows()[1];
  TVideoListFrm& frame = *w.VideoListFrame();

  // Another row selected: the button's row becomes the selected and current one first.
  w.List().RowClicked(b.Key(), 0, &b.Info());
  EXPECT_EQ(EditedByEffectButton(frame, 0), &a.Info());
  EXPECT_EQ(w.Adapter().CurrentItem(), &a.Info());
  ASSERT_EQ(w.List().Selection().size(), 1u);
  EXPECT_EQ(w.List().Selection()[0].first, a.Key());

  // A row among several selected ones: it becomes current and the selection stays.
  w.List().RowClicked(b.Key(), ssCtrl, &b.Info());
  ASSERT_EQ(w.Adapter().CurrentItem(), &b.Info());
  // Clicking a's effect button while both rows are selected moves the current row to a but keeps
  // both rows selected.
  EXPECT_EQ(EditedByEffectButton(frame, 0), &a.Info());
  EXPECT_EQ(w.Adapter().CurrentItem(), &a.Info());
  EXPECT_EQ(w.List().Selection().size(), 2u);
}

// The keys in the list act as the commands do: Delete removes the selected rows, Enter shows the
// row's information.
TEST_F(MainWindowTest, TheListsKeysRemoveRowsAndShowInformation) {
  TMainApp& w = Window();
  AddFixtures({kH264Aac, kMpeg4Mp3Avi, kAudioMp3});
  ASSERT_EQ(w.List().Rows().size(), 3u);
  TVideoListView* view = w.VideoListFrame()->View();
  // The key of the third row is saved before the removal, to show that the remaining row is the
  // one that was not selected.
  const std::string last = w.List().Rows()[2]->Key();
  // Home goes to the first row and Shift+Down extends the selection to the second, so two rows are
  // selected.
  QTest::keyClick(view, Qt::Key_Home);
  QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
  ASSERT_EQ(w.List().Selection().size(), 2u);
  ASSERT_TRUE(w.actRmvItem->isEnabled());
  QTest::keyClick(view, Qt::Key_Delete);
  ASSERT_EQ(w.List().Rows().size(), 1u);
  EXPECT_EQ(w.List().Rows()[0]->Key(), last);

  QTest::keyClick(view, Qt::Key_Home);
  // After the removal only one row is left; Return on it fills DetailInfo with that row's probe
  // text and opens the window.
  QTest::keyClick(view, Qt::Key_Return);
  ASSERT_NE(w.DetailWindow(), nullptr);
  EXPECT_TRUE(w.DetailWindow()->isVisible());
  EXPECT_EQ(w.DetailInfo.toStdString(), w.List().Rows()[0]->Info().InfoText);
}

// The folders and pages handed to the desktop, in order.
std::vector<QUrl> OpenedUrls(const TDialogRecorder& dialogs) {
  // Only OpenUrl requests count; warnings and other boxes in the recorder are skipped.
  std::vector<QUrl> urls;
  for (const TDialogRequest& request : dialogs.Requests()) {
    if (request.Kind == TDialogKind::OpenUrl) urls.push_back(request.Url);
  }
  return urls;
}

TEST_F(MainWindowTest, HelpCommandsOpenTheShippedPage) {
  TMainApp& w = Window();
  // The recorder answers each OpenUrl request with Ok, which stands for a desktop program that
  // opened the page, so no warning may follow.
  w.actHelpOnline->trigger();
  w.actContactUs->trigger();
  w.actAboutUs->trigger();
  const std::vector<QUrl> urls = OpenedUrls(dialogs_);
  ASSERT_EQ(urls.size(), 3u);
  EXPECT_TRUE(dialogs_.Texts(TDialogKind::Warning).empty());
  // The help page is a local file shipped in the runtime folder; its text is read to check that it
  // names the version and has the anchor that the other two commands open.
  const QString page = urls[0].toLocalFile();
  EXPECT_TRUE(page.endsWith(QStringLiteral("Resource/help.html")));
  QFile file(page);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("2.0.1")));
  EXPECT_TRUE(text.contains(QStringLiteral("Video Converter")));
  EXPECT_TRUE(text.contains(QStringLiteral("id=\"contact\"")));
  // Contact and About both open the same page at its "contact" anchor.
  EXPECT_EQ(urls[1].fragment(), QStringLiteral("contact"));
  EXPECT_EQ(urls[2].fragment(), QStringLiteral("contact"));
}

TEST_F(MainWindowTest, AFolderOrPageNoProgramOpensIsNamedInAWarning) {
  TMainApp& w = Window();
  const QString folder = QString::fromStdString(w.Adapter().OutputDir());
  // The page with no anchor: the warning names this file path even for the contact command, whose
  // URL has an anchor.
  const QString page = w.HelpPage(QString()).toLocalFile();
  struct TCase {
    std::function<void()> open;
    QString warning;
  };
  const TCase cases[] = {
      {[&] { w.CtrlPanel()->btnOutputOpen->click(); },
       QStringLiteral("没有可以打开此文件夹的程序:\n") + folder},
      {[&] { w.actHelpOnline->trigger(); }, QStringLiteral("没有可以打开此网页的程序:\n") + page},
      {[&] { w.actContactUs->trigger(); }, QStringLiteral("没有可以打开此网页的程序:\n") + page},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.warning.toStdString());
    // The desktop has a program for it: nothing more is said.
    dialogs_.Clear();
    c.open();
    EXPECT_EQ(OpenedUrls(dialogs_).size(), 1u);
    EXPECT_TRUE(dialogs_.Texts(TDialogKind::Warning).empty());
    // It has none.
    dialogs_.Clear();
    // The queued Cancel becomes the reply to the OpenUrl request, which stands for no program
    // being able to open it; a warning then follows as a second request.
    dialogs_.QueueAnswer(TDialogAnswer::Cancel);
    c.open();
    EXPECT_EQ(OpenedUrls(dialogs_).size(), 1u);
    EXPECT_EQ(dialogs_.Texts(TDialogKind::Warning), std::vector<QString>{c.warning});
    // The warning is the last request and carries the dialog service's own caption.
    EXPECT_EQ(dialogs_.Requests().back().Caption, TDialogService::Caption());
  }
}

TEST_F(MainWindowTest, OutputFolderIsCheckedWhenEditingEnds) {
  TMainApp& w = Window();
  TCtrlPanelFrm& panel = *w.CtrlPanel();
  // The default output folder did not exist before the window was built; building the window made
  // it.
  EXPECT_TRUE(fs::is_directory(OutputDir())) << "the missing output folder is created";
  EXPECT_EQ(panel.edtOutputBro->text().toStdString(), OutputDir());
  const std::string other = (temp_.path() + QStringLiteral("/other folder")).toStdString();
  const std::string cjk = (temp_.path() + QStringLiteral("/输出 文件")).toStdString();
  fs::create_directory(other);
  fs::create_directory(cjk);

  // Typed character by character, nothing is checked before the editing ends.
  panel.edtOutputBro->setFocus();
  panel.edtOutputBro->clear();
  QTest::keyClicks(panel.edtOutputBro, QString::fromStdString(other));
  EXPECT_TRUE(dialogs_.Requests().empty());
  EXPECT_EQ(w.Adapter().OutputDir(), OutputDir());
  QTest::keyClick(panel.edtOutputBro, Qt::Key_Return);
  EXPECT_EQ(w.Adapter().OutputDir(), other);
  EXPECT_TRUE(dialogs_.Requests().empty());

  struct TCase {
    QString typed;
    bool accepted;
  };
  // Existing folders, including one with CJK characters and a space, are accepted; a missing path,
  // a file and an empty text are each refused.
  const TCase cases[] = {
      {QString::fromStdString(cjk), true},
      {QString::fromStdString(OutputDir()), true},
      {temp_.path() + QStringLiteral("/missing"), false},
      {QString::fromStdString(FixturePath(kH264Aac)), false},  // a file, not a folder
      {QString(), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    dialogs_.Clear();
    const std::string before = w.Adapter().OutputDir();
    // setText does not end any editing, so the check is called directly, as at the end of editing.
    panel.edtOutputBro->setText(c.typed);
    panel.CheckOutputFolder();
    if (c.accepted) {
      EXPECT_EQ(w.Adapter().OutputDir(), c.typed.toStdString());
      EXPECT_TRUE(dialogs_.Requests().empty());
    } else {
      // On refusal the applied folder stays, the box is put back to it, and exactly one message is
      // shown.
      EXPECT_EQ(w.Adapter().OutputDir(), before);
      EXPECT_EQ(panel.edtOutputBro->text().toStdString(), before);
      EXPECT_EQ(dialogs_.Texts(TDialogKind::Message),
                std::vector<QString>{QStringLiteral("路径不存在或发生错误!")});
    }
  }

  // The open button opens only a folder that exists.
  dialogs_.Clear();
  // A folder that does not exist: the open button shows the same message and opens nothing.
  panel.edtOutputBro->setText(temp_.path() + QStringLiteral("/gone"));
  panel.btnOutputOpen->click();
  EXPECT_EQ(dialogs_.Texts(TDialogKind::Message),
            std::vector<QString>{QStringLiteral("路径不存在或发生错误!")});
  // Puts the box back to the applied folder after the test of the open button.
  panel.edtOutputBro->setText(QString::fromStdString(w.Adapter().OutputDir()));

  // Browsing: a chosen folder applies at once; cancelling changes nothing.
  dialogs_.Clear();
  // The queued path answers the folder chooser, so `other` is applied without pressing Return; the
  // applied folder was the default one before this.
  dialogs_.QueuePaths({QString::fromStdString(other)});
  panel.btnOutputBrowse->click();
  EXPECT_EQ(w.Adapter().OutputDir(), other);
  // Nothing is queued now, so the recorder cancels the ChooseFolder request and the folder stays
  // as it was.
  panel.btnOutputBrowse->click();
  EXPECT_EQ(w.Adapter().OutputDir(), other);
  EXPECT_EQ(dialogs_.Texts(TDialogKind::Message).size(), 0u);
}

TEST_F(MainWindowTest, AddCommandsAndDroppedPathsAddMediaFiles) {
  TMainApp& w = Window();
  // Cancelled dialogs change nothing.
  w.actAddFile->trigger();
  w.actAddDic->trigger();
  EXPECT_TRUE(w.List().Rows().empty());
  EXPECT_FALSE(w.actClearAll->isEnabled());

  // A dropped folder adds the media files below it, subfolders included, and nothing else.
  const QString folder = temp_.path() + QStringLiteral("/dropped");
  QDir().mkpath(folder + QStringLiteral("/sub"));
  // Symlinks to the fixtures; the upper-case ".MP3" below the subfolder must be taken too, so the
  // media check does not depend on the case of the extension.
  fs::create_symlink(FixturePath(kH264Aac), (folder + QStringLiteral("/a.mp4")).toStdString());
  fs::create_symlink(FixturePath(kAudioMp3), (folder + QStringLiteral("/sub/b.MP3")).toStdString());
  QFile notes(folder + QStringLiteral("/notes.txt"));
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("not media");
  notes.close();
  // A named pipe with a media name is never opened (it would wait for a writer): left out, said.
  const QString fifo = folder + QStringLiteral("/c.mp4");
  ASSERT_TRUE(MakeFifo(fifo.toStdString()));
  const PipeWatch watch(fifo.toStdString());
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(folder)});
  const QPoint at = w.VideoListFrame()->rect().center();
  // The drag-enter event comes before the drop, in the order a real drag delivers them.
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w.VideoListFrame(), &enter);
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w.VideoListFrame(), &drop);
  ASSERT_TRUE(WaitProbed());
  ASSERT_EQ(w.List().Rows().size(), 2u);
  QStringList names;
  for (const auto& row : w.List().Rows()) names << QString::fromStdString(row->Info().FileName);
  names.sort();
  EXPECT_EQ(names, QStringList({"a.mp4", "b.MP3"}));
  // The pipe is reported in the log as not a regular file rather than being silently skipped.
  EXPECT_TRUE(
      w.CtrlPanel()->mmoLog->toPlainText().contains(fifo + QStringLiteral(": 不是普通文件")));
  EXPECT_FALSE(watch.Released());
  EXPECT_TRUE(w.actClearAll->isEnabled()) << "rows and no run: the list can be cleared";

  // A dropped file and the add-folder command.
  w.AddPaths({QString::fromStdString(FixturePath(kMpeg4Mp3Avi)), temp_.path() + "/nothing"});
  ASSERT_TRUE(WaitProbed());
  EXPECT_EQ(w.List().Rows().size(), 3u);
  EXPECT_TRUE(w.actClearAll->isEnabled());
  // Queued for the confirmation box that the clear command shows; Yes lets it clear.
  dialogs_.QueueAnswer(TDialogAnswer::Yes);  // asked first
  w.actClearAll->trigger();
  EXPECT_TRUE(w.List().Rows().empty());
  EXPECT_FALSE(w.actClearAll->isEnabled()) << "nothing to clear";
  // The chosen folder holds only b.MP3, so the folder command adds one row.
  dialogs_.QueuePaths({folder + QStringLiteral("/sub")});
  w.actAddDic->trigger();
  ASSERT_TRUE(WaitProbed());
  EXPECT_EQ(w.List().Rows().size(), 1u);
  EXPECT_EQ(dialogs_.Requests().back().Caption, QStringLiteral("添加媒体文件夹"));
  EXPECT_TRUE(w.actClearAll->isEnabled()) << "after the add-folder command too";
}

TEST_F(MainWindowTest, ARunIntoAnOutputFolderThatCannotBeMadeSaysWhyOnce) {
  // Where the documents folder should be there is a file.
  const QString documents = temp_.path() + QStringLiteral("/documents");
  // An empty file named like the documents folder makes "Video Converter" below it impossible to
  // create, whatever the permissions.
  QFile blocker(documents);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // Set again after SetUp, before the window is built, so start-up already uses the blocked
  // folder; TearDown restores the variable.
  qputenv("XDG_DOCUMENTS_DIR", documents.toUtf8());
  TMainApp& w = Window();
  const QString folder = documents + QStringLiteral("/Video Converter");
  EXPECT_EQ(w.CtrlPanel()->edtOutputBro->text(), folder);
  // The reason at the end is the operating system's message for a path through a file.
  const QString message =
      QStringLiteral("不能写入输出文件目录 \"%1\": Not a directory").arg(folder);
  EXPECT_TRUE(w.CtrlPanel()->mmoLog->toPlainText().contains(message)) << "said at start-up";

  AddFixtures({kH264Aac, kMpeg4Mp3Avi});
  w.actSelectAll->trigger();
  PickProfile("zazi.h264.480p");
  dialogs_.Clear();
  ASSERT_TRUE(w.actConvert->isEnabled());
  // The run refuses to start: no row changes state and exactly one warning is shown for both rows,
  // not one per file.
  w.actConvert->trigger();
  EXPECT_FALSE(w.List().Busy());
  EXPECT_EQ(dialogs_.Texts(TDialogKind::Warning), std::vector<QString>{message});
  EXPECT_EQ(dialogs_.Requests().size(), 1u) << "one message for the whole run";
  EXPECT_TRUE(w.CtrlPanel()->mmoLog->toPlainText().contains(QStringLiteral("***") + message));
  for (const auto& row : w.List().Rows()) EXPECT_EQ(row->View().Statu, "未转换");
}

// Whether the process catches `signal` (its mask of caught signals in /proc).
bool CatchesSignal(qint64 pid, int signal) {
  // Returns false when the status file cannot be read (the process is gone) or has no SigCgt line.
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith("SigCgt:")) continue;
    bool ok = false;
    // SigCgt is a hexadecimal mask in which bit n-1 stands for signal n; for SIGTERM (15), bit 14
    // must be set.
    const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
    return ok && (mask >> (signal - 1) & 1) != 0;
  }
  return false;
}

TEST(MainProgramTest, SigtermEndsTheProgramAsExitDoes) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // The real program runs offscreen with silent audio and a fresh home and configuration; with
  // XDG_DOCUMENTS_DIR removed, the default output folder falls under HOME.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
  env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
  QProcess program;
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(QStringLiteral(CORVELL_RUNTIME_DIR));
  program.start(QStringLiteral(CORVELL_GUI), {QString::fromStdString(FixturePath(kH264Aac))});
  ASSERT_TRUE(program.waitForStarted());
  // The handlers are in place once the window is built.
  const bool caught =
      QTest::qWaitFor([&] { return CatchesSignal(program.processId(), SIGTERM); }, 60000);
  EXPECT_TRUE(caught);
  EXPECT_TRUE(CatchesSignal(program.processId(), SIGHUP));
  EXPECT_TRUE(CatchesSignal(program.processId(), SIGINT));
  program.terminate();  // SIGTERM, as at logout
  ASSERT_TRUE(program.waitForFinished(60000)) << "corvell did not end";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  // 128 + 15 = 143: the program ends normally but reports the signal in its exit code, as a shell
  // reports a process killed by it.
  EXPECT_EQ(program.exitCode(), 128 + SIGTERM);
  // The fresh account's output folder was made at start-up.
  EXPECT_TRUE(QFileInfo(home.path() + QStringLiteral("/Documents/Video Converter")).isDir());
}

TEST_F(MainWindowTest, AFileThatIsNoMediaIsNamedInPlainWordsAndTheLibrariesOnlyWhenVerbose) {
  TMainApp& w = Window();
  const QString plain = QStringLiteral("***") + QString::fromStdString(FixturePath(kEmptyMp4)) +
                        QStringLiteral(": 不是 corvell 能读取的媒体文件, 或者文件已损坏");
  // The index of the first log line holding the demuxer's own message, or -1 when no line has it.
  const auto libraryLine = [](const QStringList& lines) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (lines[i].contains(QStringLiteral("moov atom not found"))) return i;
    }
    return qsizetype(-1);
  };
  // By default the log holds the program's own words only.
  AddFixtures({kEmptyMp4});
  // A file that is not media gives no row, only the plain line in the log.
  EXPECT_TRUE(w.List().Rows().empty());
  QStringList lines = w.CtrlPanel()->mmoLog->toPlainText().split(QLatin1Char('\n'));
  EXPECT_GE(lines.indexOf(plain), 0) << lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_LT(libraryLine(lines), 0);

  // Verbose: the libraries' lines follow the plain one, named by their object, no address.
  w.SetVerboseLog(true);
  // The log is cleared so that lines from the first add cannot satisfy the checks that follow.
  w.CtrlPanel()->mmoLog->clear();
  AddFixtures({kEmptyMp4});
  lines = w.CtrlPanel()->mmoLog->toPlainText().split(QLatin1Char('\n'));
  const qsizetype first = lines.indexOf(plain);
  ASSERT_GE(first, 0) << lines.join(QLatin1Char('\n')).toStdString();
  const qsizetype library = libraryLine(lines);
  ASSERT_GT(library, first);
  EXPECT_TRUE(lines[library].contains(QStringLiteral("[mov] moov atom not found")))
      << lines[library].toStdString();
  // FFmpeg's default log prefix names the context as "[name @ address]"; the line must carry the
  // name without the address part.
  EXPECT_FALSE(lines[library].contains(QStringLiteral(" @ "))) << lines[library].toStdString();
  // Reset so that later adds in this window log quietly again.
  w.SetVerboseLog(false);
}

TEST_F(MainWindowTest, AddingManyFilesCanBeCancelledKeepingTheRowsProbedSoFar) {
  TMainApp& w = Window();
  const QString folder = temp_.path() + QStringLiteral("/many");
  QDir().mkpath(folder);
  constexpr int kFiles = 60;
  // 60 links to the same wav, named with three digits padded with zeros: i = 7 gives clip007.wav.
  for (int i = 0; i < kFiles; ++i) {
    fs::create_symlink(
        FixturePath(kAudioWav),
        (folder + QStringLiteral("/clip%1.wav").arg(i, 3, 10, QLatin1Char('0'))).toStdString());
  }
  // Every row is listed at once; the dialog counts the probed ones and does not hold the window.
  w.AddPaths({folder});
  ASSERT_TRUE(WaitListed());
  EXPECT_EQ(w.List().Rows().size(), size_t(kFiles));
  // A QPointer turns null once the dialog object is destroyed, which is what the later wait
  // checks.
  QPointer<QProgressDialog> progress =
      w.findChild<QProgressDialog*>(QStringLiteral("dlgAddProgress"));
  ASSERT_NE(progress, nullptr);
  EXPECT_FALSE(progress->isModal());
  // Waits until more than five files are probed (fewer than 55 pending), so that some rows are
  // probed while others still wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.List().ProbesPending() < kFiles - 5; }, 60000));
  const int pending = w.List().ProbesPending();
  // With nothing pending the cancel would have no rows to drop, and the test would prove nothing.
  ASSERT_GT(pending, 0);
  // As the dialog's cancel button does.
  QPushButton* cancel = progress->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  // The rows probed so far stay; the others leave with the dialog.
  EXPECT_EQ(int(w.List().Rows().size()), kFiles - pending);
  EXPECT_EQ(w.List().ProbesPending(), 0);
  // The dialog is not destroyed at once; the wait lets the event loop run until the pointer
  // becomes null.
  EXPECT_TRUE(QTest::qWaitFor([&] { return progress.isNull(); }, 30000));

  // A big add that runs to its end closes its dialog itself.
  w.List().ClearAll();
  w.AddPaths({folder});
  ASSERT_TRUE(WaitProbed());
  EXPECT_EQ(w.List().Rows().size(), size_t(kFiles));
  // Here no cancel is clicked: the dialog has to disappear once every probe is done.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !w.findChild<QProgressDialog*>(QStringLiteral("dlgAddProgress")); }, 30000));
}

TEST_F(MainWindowTest, ControlPanelShowsTheProfileAndTheLog) {
  TMainApp& w = Window();
  TCtrlPanelFrm& panel = *w.CtrlPanel();
  TProfile profile;
  profile.FullName = "zAzi 测试方案";
  TMediaInfo entry;
  w.Adapter().SetCurrentItem(&entry);
  // An entry without a profile shows the prompt to choose one rather than an empty box.
  EXPECT_EQ(panel.edtProfileName->text(), QStringLiteral("请为媒体文件选择转换方案"));
  entry.Profile = &profile;
  w.Adapter().SetCurrentItem(&entry);
  EXPECT_EQ(panel.edtProfileName->text(), QStringLiteral("zAzi 测试方案"));
  w.Adapter().SetCurrentItem(nullptr);
  EXPECT_TRUE(panel.edtProfileName->text().isEmpty());

  // Each Log call appends a line below the box's caption; the empty one appends an empty line,
  // which leaves the text ending in a newline.
  w.Adapter().Log("第一行");
  w.Adapter().Log("");
  EXPECT_EQ(panel.mmoLog->toPlainText(), QStringLiteral("系统操作日志\n第一行\n"));
  // SetLogText replaces everything, the caption included.
  w.Adapter().SetLogText("全部");
  EXPECT_EQ(panel.mmoLog->toPlainText(), QStringLiteral("全部"));

  // A profile picked for the selection shows in the box; with no row selected it reaches no
  // entry, and the box and the log say that rows must be selected.
  AddFixtures({kH264Aac});
  w.List().SelectAll();
  w.Adapter().SetCurrentProfile(&profile);
  EXPECT_EQ(panel.edtProfileName->text(), QStringLiteral("zAzi 测试方案"));
  // With nothing selected the same pick reaches no entry: the box and the end of the log say that
  // rows must be selected first.
  w.List().UnselectAll();
  w.Adapter().SetCurrentProfile(&profile);
  EXPECT_EQ(panel.edtProfileName->text(), QStringLiteral("请先选中要转换的媒体文件"));
  EXPECT_TRUE(panel.mmoLog->toPlainText().endsWith(
      QStringLiteral("没有选中的媒体文件, 转换方案未应用: 请先在列表中选中要转换的文件, "
                     "再选择转换方案")));
  // Reset so that the window no longer holds the local profile as its current one.
  w.Adapter().SetCurrentProfile(nullptr);
}

TEST_F(MainWindowTest, PickerOpensBesideTheRowOrAboveTheProfileBox) {
  TMainApp& w = Window();
  // From a row: at the position the row gives.
  w.PickerForEntry = true;
  w.PickerLeft = 321;
  w.PickerTop = 123;
  w.actPopupCvtWnd->trigger();
  QWidget* picker = w.Picker();
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(picker->isVisible());
  EXPECT_EQ(picker->pos(), QPoint(321, 123));
  // Asked again while it is the active window, it stays where it is.
  picker->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(picker));
  w.PickerLeft = 500;
  w.actPopupCvtWnd->trigger();
  EXPECT_EQ(picker->pos(), QPoint(321, 123));
  picker->hide();
  // From the control panel: 4 pixels left of the profile box and 4 pixels above it.
  QTest::mouseClick(w.CtrlPanel()->edtProfileName, Qt::LeftButton);
  EXPECT_FALSE(w.PickerForEntry);
  EXPECT_TRUE(picker->isVisible());
  const QPoint box = w.CtrlPanel()->edtProfileName->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(picker->pos(), QPoint(box.x() - 4, box.y() - picker->height() - 4));
  picker->hide();
  w.PickerForEntry = true;
  // The panel's open button also clears the flag that was set by hand just before.
  w.CtrlPanel()->btnOpenCvtWnd->click();
  EXPECT_FALSE(w.PickerForEntry);
  EXPECT_TRUE(picker->isVisible());
}

TEST_F(MainWindowTest, KeysAddSelectAndRemoveRows) {
  TMainApp& w = Window();
  // Activated first so that the window's shortcuts receive the keys sent to it.
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  dialogs_.QueuePaths({QString::fromStdString(FixturePath(kH264Aac)),
                       QString::fromStdString(FixturePath(kAudioWav))});
  // Ctrl+O is the add-file command's key; the queued paths answer its file dialog, and both files
  // are listed before the next key is sent.
  QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(w.List().Rows().size(), 2u);
  QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(w.List().Selection().size(), 2u);
  QTest::keyClick(&w, Qt::Key_Delete);
  EXPECT_TRUE(w.List().Rows().empty());
}

TEST_F(MainWindowTest, ClosesWhenIdle) {
  TMainApp& w = Window();
  // With no run active, closing asks nothing: close() succeeds and the recorder has no request.
  EXPECT_TRUE(w.close());
  EXPECT_TRUE(dialogs_.Requests().empty());
}

}  // namespace
}  // namespace corvell::test
