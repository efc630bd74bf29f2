// The windows in each language the program chooses at start-up: English for a desktop in
// English, where no Chinese source text may be left on screen (captions, hints, menus, the list's
// row states and the log lines that come from the jobs), and the program's Chinese otherwise.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include "app/ctrl_panel_frame.h"
#include "app/effect_form.h"
#include "app/float_convert_form.h"
#include "app/item_detail_form.h"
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
// titles, captions, hints, list and box items, header captions, tabs, actions and their menus.
std::vector<TShownText> ShownTexts(QWidget& window) {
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
    if (auto* group = qobject_cast<QGroupBox*>(widget)) AddText(texts, where, group->title());
    if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
      for (int i = 0; i < tabs->count(); ++i) AddText(texts, where, tabs->tabText(i));
    }
    if (auto* header = qobject_cast<QHeaderView*>(widget); header && header->model()) {
      for (int i = 0; i < header->count(); ++i) {
        AddText(texts, where, header->model()->headerData(i, header->orientation()).toString());
      }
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
    if (auto* menuBar = qobject_cast<QMenuBar*>(widget)) {
      CollectActions(menuBar->actions(), where, texts);
    }
  }
  return texts;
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

  int checked = 0;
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
  EXPECT_GT(checked, 150);
  editor.close();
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
}

}  // namespace
}  // namespace corvell::test
