// The windows in each language the program chooses at start-up: English for a desktop in
// English, where no Chinese source text may be left on screen (captions, hints, menus, the list's
// row states and the log lines that come from the jobs), and the program's Chinese otherwise,
// where Qt's own windows (file and folder dialogs, message boxes, the log's menu, the colour
// dialog) speak Chinese too. The English labels leave the parameter lists as much room as the
// Chinese ones.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractFileIconProvider>
#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "app/all_params_frm.h"
#include "app/ctrl_panel_frame.h"
#include "app/dialog_service.h"
#include "app/effect_form.h"
#include "app/float_convert_form.h"
#include "app/item_detail_form.h"
#include "app/load_form.h"
#include "app/quick_params_frm.h"
#include "app/video_list_frame.h"
#include "app/video_panel.h"
#include "fixtures/fixtures.h"
#include "jobs/translation.h"
#include "main_window_support.h"

namespace corvell::test {
namespace {

// One text on screen and where it is.
struct TShownText {
  QString Where;
  QString Text;
};

bool HasCjk(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if ((u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x9FFF) ||
        (u >= 0xFF00 && u <= 0xFFEF)) {
      return true;
    }
  }
  return false;
}

QString Name(const QObject* object) {
  return QString::fromLatin1(object->metaObject()->className()) + QLatin1Char('/') +
         object->objectName();
}

void AddText(std::vector<TShownText>& texts, const QString& where, const QString& text) {
  if (!text.isEmpty()) texts.push_back({where, text});
}

void CollectActions(const QList<QAction*>& actions, const QString& where,
                    std::vector<TShownText>& texts) {
  for (const QAction* action : actions) {
    const QString at = where + QStringLiteral(" > ") + action->objectName();
    AddText(texts, at, action->text());
    AddText(texts, at, action->toolTip());
    AddText(texts, at, action->statusTip());
    if (const QMenu* menu = action->menu()) {
      AddText(texts, at, menu->title());
      CollectActions(menu->actions(), at, texts);
    }
  }
}

// Every text a window and its children show or hold ready (hidden pages and hints included):
// titles, captions, hints, header captions, tabs, actions and their menus, and with `withData`
// what the edits, memos, boxes and lists hold. In Qt's own windows those hold the user's data
// (folders, file names, the program's file types), which are no Qt texts.
std::vector<TShownText> ShownTexts(QWidget& window, bool withData = true) {
  std::vector<TShownText> texts;
  QList<QWidget*> widgets = window.findChildren<QWidget*>();
  widgets.prepend(&window);
  for (QWidget* widget : widgets) {
    const QString where = Name(widget);
    if (widget->isWindow()) AddText(texts, where, widget->windowTitle());
    AddText(texts, where, widget->toolTip());
    AddText(texts, where, widget->statusTip());
    CollectActions(widget->actions(), where, texts);
    if (auto* label = qobject_cast<QLabel*>(widget)) AddText(texts, where, label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
      AddText(texts, where, button->text());
    if (auto* group = qobject_cast<QGroupBox*>(widget)) AddText(texts, where, group->title());
    if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
      for (int i = 0; i < tabs->count(); ++i) AddText(texts, where, tabs->tabText(i));
    }
    if (auto* header = qobject_cast<QHeaderView*>(widget); header && header->model()) {
      for (int i = 0; i < header->count(); ++i) {
        AddText(texts, where, header->model()->headerData(i, header->orientation()).toString());
      }
    }
    if (auto* menuBar = qobject_cast<QMenuBar*>(widget)) {
      CollectActions(menuBar->actions(), where, texts);
    }
    if (!withData) continue;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      AddText(texts, where, edit->text());
      AddText(texts, where, edit->placeholderText());
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
      for (const QString& line : memo->toPlainText().split(QLatin1Char('\n'))) {
        AddText(texts, where, line);
      }
    }
    if (auto* memo = qobject_cast<QTextEdit*>(widget)) AddText(texts, where, memo->toPlainText());
    if (auto* box = qobject_cast<QComboBox*>(widget)) {
      for (int i = 0; i < box->count(); ++i) AddText(texts, where, box->itemText(i));
    }
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
      for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        // The picker draws its items from texts kept beside the display text, which holds its
        // own record of the entry there.
        const bool drawn = item->data(TFloatConvertForm::CategoryViewRole).isValid() ||
                           item->data(TFloatConvertForm::ProfileRole).isValid();
        if (!drawn) AddText(texts, where, item->text());
        for (int role :
             {int(Qt::ToolTipRole), int(TFloatConvertForm::CategoryViewRole),
              int(TFloatConvertForm::ProfileTitleRole), int(TFloatConvertForm::ProfileDescRole)}) {
          AddText(texts, where, item->data(role).toString());
        }
      }
    }
    if (auto* panel = dynamic_cast<TVideoPanel*>(widget)) AddText(texts, where, panel->Caption());
  }
  return texts;
}

// Qt's own windows as the program shows them, with the captions of each: the add command's file
// dialog, the output folder's folder dialog, a question and a message box, the log box's menu
// and the colour dialog.
std::vector<TShownText> QtOwnTexts(TMainApp& w) {
  std::vector<TShownText> texts;
  // The real boxes and choosers instead of the test's answers; each is closed once seen.
  TDialogService::TScopedResponder onScreen(nullptr);
  const auto seen = [&texts](const std::function<void()>& show) {
    EXPECT_TRUE(LookAtModalDialog(show, [&texts](QDialog& dialog) {
      const std::vector<TShownText> captions = ShownTexts(dialog, false);
      texts.insert(texts.end(), captions.begin(), captions.end());
    }));
  };
  seen([&] { w.actAddFile->trigger(); });
  seen([&] { w.CtrlPanel()->btnOutputBrowse->click(); });
  seen([&] { TDialogService::Confirm(&w, QStringLiteral("?")); });
  seen([&] { TDialogService::Message(&w, QStringLiteral("!")); });
  const std::unique_ptr<QMenu> menu(w.CtrlPanel()->mmoLog->createStandardContextMenu());
  CollectActions(menu->actions(), QStringLiteral("mmoLog menu"), texts);
  QColorDialog colours(&w);
  colours.setOption(QColorDialog::DontUseNativeDialog);
  const std::vector<TShownText> captions = ShownTexts(colours, false);
  texts.insert(texts.end(), captions.begin(), captions.end());
  return texts;
}

// The parameter panes' lists, each with its width and the items it cannot show whole (a list
// draws its current item into the style's text field, one pixel in from either side).
struct TListFit {
  QString Where;
  int Width = 0;
  std::vector<int> Cut;  // item indices
};

std::vector<TListFit> ListFits(TMainApp& w) {
  std::vector<TListFit> fits;
  for (QWidget* pane :
       {static_cast<QWidget*>(w.QuickParams()), static_cast<QWidget*>(w.AllParams())}) {
    for (QComboBox* box : pane->findChildren<QComboBox*>()) {
      QStyleOptionComboBox option;
      option.initFrom(box);
      option.frame = box->hasFrame();
      const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, box);
      TListFit fit{Name(box->parentWidget()) + QLatin1Char('>') + Name(box), box->width(), {}};
      for (int i = 0; i < box->count(); ++i) {
        if (box->fontMetrics().horizontalAdvance(box->itemText(i)) > field.width() - 2) {
          fit.Cut.push_back(i);
        }
      }
      fits.push_back(fit);
    }
  }
  return fits;
}

bool HasLatinLetter(const QString& text) {
  for (const QChar c : text) {
    if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
        (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) {
      return true;
    }
  }
  return false;
}

class LanguageTest : public MainWindowTest {
 protected:
  void TearDown() override {
    MainWindowTest::TearDown();
    // The other tests compare the source texts.
    ASSERT_TRUE(InstallTranslation(QLocale(QLocale::Chinese, QLocale::China), AppDir()));
    EXPECT_FALSE(TranslationInstalled());
  }

  static QString AppDir() { return QDir::currentPath() + QLatin1Char('/'); }

  void ExpectAddDialogsAndSplash(TMainApp& w, const char* folderTitle, const char* firstFilter,
                                 const std::vector<const char*>& splash);

  // The window with a converted clip, a clip whose odd frame size the conversion corrects (a
  // log line of the jobs), and one not converted; the profile picker shown.
  TMainApp& Converted() {
    TMainApp& w = Window();
    AddFixtures({kH264Aac, kOddSizeMp4});
    EXPECT_EQ(w.List().Rows().size(), 2u);
    w.actSelectAll->trigger();
    PickProfile("video.mp4");
    w.actConvert->trigger();
    EXPECT_TRUE(WaitRunEnd());
    AddFixtures({kAudioMp3});
    // The quick pane describes the current entry's profile.
    w.List().RowClicked(w.List().Rows().front()->Key(), 0, &w.List().Rows().front()->Info());
    return w;
  }

  TFloatConvertForm& ShowPicker(TMainApp& w) {
    w.PickerForEntry = false;
    w.actPopupCvtWnd->trigger();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.Picker()));
    // Pointing at the first category lists its profiles.
    MovePointer(w.Picker()->lstCategory, 0);
    // The list lays its items out when it is next asked where they are.
    QListWidget* profiles = w.Picker()->lstProfile;
    EXPECT_TRUE(QTest::qWaitFor([profiles] {
      return profiles->count() > 0 && !profiles->visualItemRect(profiles->item(0)).isEmpty();
    }));
    return *w.Picker();
  }
};

// The add commands' dialogs (the folder dialog's title, the file dialog's filters) and the
// splash's texts are in the language installed.
void LanguageTest::ExpectAddDialogsAndSplash(TMainApp& w, const char* folderTitle,
                                             const char* firstFilter,
                                             const std::vector<const char*>& splash) {
  dialogs_.Clear();
  w.actAddDic->trigger();
  w.actAddFile->trigger();
  ASSERT_EQ(dialogs_.Requests().size(), 2u);
  EXPECT_EQ(dialogs_.Requests()[0].Caption, QString::fromUtf8(folderTitle));
  EXPECT_TRUE(dialogs_.Requests()[1].Text.startsWith(QString::fromUtf8(firstFilter)))
      << dialogs_.Requests()[1].Text.toStdString();
  TLoadFm screen(AppDir() + QStringLiteral("Resource/"));
  QStringList shown;
  for (const QLabel* label : screen.findChildren<QLabel*>()) {
    if (!label->isHidden() && !label->text().isEmpty()) shown << label->text();
  }
  for (const char* text : splash) EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
}

TEST_F(LanguageTest, EnglishDesktopSeesNoSourceTextLeft) {
  EXPECT_EQ(TranslationName(QLocale(QLocale::English, QLocale::UnitedKingdom)), "corvell_en");
  EXPECT_EQ(TranslationName(QLocale(QLocale::Chinese, QLocale::China)), "");
  EXPECT_EQ(TranslationName(QLocale(QLocale::German, QLocale::Germany)), "");
  ASSERT_TRUE(InstallTranslation(QLocale(QLocale::English, QLocale::UnitedStates), AppDir()));
  ASSERT_TRUE(TranslationInstalled());

  TMainApp& w = Converted();
  EXPECT_EQ(w.windowTitle(), "TolvexzAzi Video Converter 2.0.1");
  // The help page in English.
  QUrl help = QUrl::fromLocalFile(AppDir() + QStringLiteral("Resource/help_en.html"));
  help.setFragment(QStringLiteral("contact"));
  EXPECT_EQ(w.HelpPage(QStringLiteral("contact")), help);
  const std::vector<std::string> states = {w.List().Rows()[0]->View().Statu,
                                           w.List().Rows()[1]->View().Statu,
                                           w.List().Rows()[2]->View().Statu};
  EXPECT_EQ(states, (std::vector<std::string>{"Finished", "Finished", "Not converted"}));
  // The catalogue's English names in the row, the control panel and the quick pane.
  EXPECT_EQ(w.List().Rows()[0]->View().ProfileName, "MP4 video");
  EXPECT_EQ(w.CtrlPanel()->edtProfileName->text(), "MP4 video");
  EXPECT_TRUE(w.QuickParams()->mmoProfileDesc->toPlainText().startsWith("MP4 video(.mp4)\n"));
  // The jobs' log line about the odd frame size, in English.
  EXPECT_TRUE(w.CtrlPanel()->mmoLog->toPlainText().contains(
      "changed to 320x240 (the encoder needs an even width and height)"))
      << w.CtrlPanel()->mmoLog->toPlainText().toStdString();
  SaveScreenshot(w, QStringLiteral("main_window_en"));
  QMenu* convert = w.menuBar()->actions()[2]->menu();
  convert->popup(w.mapToGlobal(QPoint(0, 0)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(convert));
  SaveScreenshot(*convert, QStringLiteral("convert_menu_en"));
  convert->hide();

  TFloatConvertForm& picker = ShowPicker(w);
  SaveScreenshot(picker, QStringLiteral("picker_en"));

  // The effects editor of the first entry on its crop page.
  TEffectForm editor(&w, &w.Adapter());
  editor.SetStartPage(1);
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  // A watermark typed in, as a user starts one.
  QTest::keyClicks(editor.findChild<QLineEdit*>(QStringLiteral("edtWatermark")), "corvell");
  SaveScreenshot(editor, QStringLiteral("effects_editor_en"));
  // The other pages too, for a look at where their captions end.
  auto* pages = editor.findChild<QTabWidget*>(QStringLiteral("pcEffects"));
  ASSERT_NE(pages, nullptr);
  for (int page : {0, 2}) {
    pages->setCurrentIndex(page);
    SaveScreenshot(editor, QStringLiteral("effects_editor_en_page%1").arg(page));
  }

  // The media information window, and a message box's caption and text.
  w.DetailInfo = QString::fromStdString(w.List().Rows().front()->Info().InfoText);
  w.actItemProperty->trigger();
  ASSERT_NE(w.DetailWindow(), nullptr);
  dialogs_.Clear();
  w.CtrlPanel()->edtOutputBro->setText(temp_.path() + QStringLiteral("/gone"));
  w.CtrlPanel()->btnOutputOpen->click();
  ASSERT_EQ(dialogs_.Requests().size(), 1u);
  EXPECT_EQ(dialogs_.Requests()[0].Caption, "TolvexzAzi Video Converter 2.0.1");
  EXPECT_EQ(dialogs_.Requests()[0].Text, "The folder does not exist or cannot be opened!");

  // The empty list's hint, kept for the next empty list.
  EXPECT_EQ(w.VideoListFrame()->findChild<QLabel*>(QStringLiteral("lblGuideInfo"))->text(),
            "Add files, or drag files and folders here");
  ExpectAddDialogsAndSplash(w, "Add Media Folder", "Video/Audio/Picture Files (",
                            {"Video Converter 2.0.1", "Starting..."});
  // Qt's own windows speak English as well, whichever language was installed before.
  EXPECT_FALSE(QtTranslationInstalled());
  int checked = 0;
  for (const TShownText& shown : QtOwnTexts(w)) {
    ++checked;
    EXPECT_FALSE(HasCjk(shown.Text))
        << shown.Where.toStdString() << ": " << shown.Text.toStdString();
  }
  EXPECT_GT(checked, 40);
  for (QWidget* window :
       {static_cast<QWidget*>(&w), static_cast<QWidget*>(&picker), static_cast<QWidget*>(&editor),
        static_cast<QWidget*>(w.DetailWindow())}) {
    for (const TShownText& shown : ShownTexts(*window)) {
      ++checked;
      // The catalogue's names and descriptions too: the shipped catalogue has them in English.
      EXPECT_FALSE(HasCjk(shown.Text))
          << shown.Where.toStdString() << ": " << shown.Text.toStdString();
    }
  }
  // The walk saw the windows' texts, not an empty tree.
  EXPECT_GT(checked, 190);
  editor.close();
}

// Every profile's lists in the panes: the English ones are as wide as the Chinese ones and show
// every item that those show whole (the English labels leave the lists their room).
TEST_F(LanguageTest, EnglishParameterListsShowWhatTheChineseOnesShow) {
  // Per profile, the lists of the panes in each language.
  std::map<std::string, std::vector<TListFit>> fits[2];
  const QLocale locales[2] = {QLocale(QLocale::Chinese, QLocale::China),
                              QLocale(QLocale::English, QLocale::UnitedStates)};
  for (int language = 0; language < 2; ++language) {
    ASSERT_TRUE(InstallTranslation(locales[language], AppDir()));
    window_.reset();
    TMainApp& w = Window();
    AddFixtures({kH264Aac});
    TListItem& row = *w.List().Rows().front();
    w.List().RowClicked(row.Key(), 0, &row.Info());
    for (const auto& category : w.Adapter().Service().General.Categories()) {
      for (const auto& profile : category.Category->Profiles) {
        w.Adapter().SetCurrentProfile(profile.get());
        ASSERT_EQ(row.Info().Profile, profile.get());
        fits[language][profile->UniqueId] = ListFits(w);
      }
    }
  }
  EXPECT_GT(fits[0].size(), 25u);
  for (const auto& [profile, chinese] : fits[0]) {
    const std::vector<TListFit>& english = fits[1][profile];
    ASSERT_EQ(english.size(), chinese.size()) << profile;
    for (size_t i = 0; i < english.size(); ++i) {
      SCOPED_TRACE(profile + " " + english[i].Where.toStdString());
      EXPECT_GE(english[i].Width, chinese[i].Width);
      for (int item : english[i].Cut) {
        EXPECT_THAT(chinese[i].Cut, ::testing::Contains(item)) << "item " << item;
      }
    }
  }
}

TEST_F(LanguageTest, OtherDesktopsSeeTheChineseTexts) {
  ASSERT_TRUE(InstallTranslation(QLocale(QLocale::German, QLocale::Germany), AppDir()));
  EXPECT_FALSE(TranslationInstalled());
  TMainApp& w = Converted();
  SaveScreenshot(w, QStringLiteral("main_window_zh"));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("TolvexzAzi视频转换器 2.0.1"));
  EXPECT_EQ(w.HelpPage(QString()),
            QUrl::fromLocalFile(AppDir() + QStringLiteral("Resource/help.html")));
  EXPECT_EQ(w.menuBar()->actions().front()->text(), QStringLiteral("   文件(&F)   "));
  EXPECT_EQ(w.actConvert->toolTip(), QStringLiteral("开始转换所选项"));
  EXPECT_EQ(w.CtrlPanel()->lblOutputTitle->text(), QStringLiteral("输出文件目录:"));
  EXPECT_EQ(w.VideoListFrame()->Header()->model()->headerData(6, Qt::Horizontal).toString(),
            QStringLiteral("状态"));
  EXPECT_EQ(w.List().Rows()[0]->View().Statu, "转换完成");
  EXPECT_EQ(w.List().Rows()[2]->View().Statu, "未转换");
  EXPECT_TRUE(w.CtrlPanel()->mmoLog->toPlainText().contains(
      QStringLiteral("改为 320x240 (编码器要求宽和高为偶数)")));
  TFloatConvertForm& picker = ShowPicker(w);
  EXPECT_EQ(picker.findChild<QLabel*>("lblCategoryHeader")->text(), QStringLiteral("转换分类"));
  EXPECT_EQ(picker.lstCategory->item(0)->data(TFloatConvertForm::CategoryViewRole).toString(),
            QStringLiteral("zAzi 平板"));
  EXPECT_EQ(w.List().Rows()[0]->View().ProfileName, "MP4 视频");
  EXPECT_EQ(w.CtrlPanel()->edtProfileName->text(), QStringLiteral("MP4 视频"));
  EXPECT_EQ(w.VideoListFrame()->findChild<QLabel*>(QStringLiteral("lblGuideInfo"))->text(),
            QStringLiteral("添加文件，或把文件和文件夹拖到这里"));
  ExpectAddDialogsAndSplash(w, "添加媒体文件夹", "视频/音频/图片文件 (",
                            {"视频转换器 2.0.1", "正在启动..."});

  // Qt's own windows speak Chinese beside the program's Chinese: a text of theirs with Latin
  // letters and no Chinese is one Qt's translation did not reach.
  ASSERT_TRUE(QtTranslationInstalled()) << "Qt's Chinese translation (qt6-translations-l10n)";
  const std::vector<TShownText> qtTexts = QtOwnTexts(w);
  EXPECT_GT(qtTexts.size(), 40u);
  for (const TShownText& shown : qtTexts) {
    EXPECT_FALSE(HasLatinLetter(shown.Text) && !HasCjk(shown.Text))
        << shown.Where.toStdString() << ": " << shown.Text.toStdString();
  }
  // The type column of Qt's file and folder dialogs, which Qt's translation leaves English.
  EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(AppDir())), QStringLiteral("文件夹"));
}

}  // namespace
}  // namespace corvell::test
