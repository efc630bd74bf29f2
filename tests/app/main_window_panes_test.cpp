// The parameter panes and the floating picker in the main window: a profile picked through the
// picker, values changed in the panes, and the converted file showing them.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "app/all_params_frm.h"
#include "app/ctrl_panel_frame.h"
#include "app/float_convert_form.h"
#include "app/quick_params_frm.h"
#include "fixtures/fixtures.h"
#include "main_window_support.h"
#include "media/engine/output_probe.h"

namespace corvell::test {
namespace {

const char kMp4[] = "video.mp4";

bool Pick(QComboBox* box, const QString& text) {
  const int index = box->findText(text);
  if (index < 0) return false;
  box->setCurrentIndex(index);
  return true;
}

// The bit rate (kbit/s) that libx264 was given, from the settings it writes into the stream;
// -1 when the file holds none. A short synthetic clip stays far below any target, so the rate
// measured over the packets would not tell the settings apart.
int X264Bitrate(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t settings = bytes.find("x264 - core");
  if (settings == std::string::npos) return -1;
  const size_t at = bytes.find(" bitrate=", settings);
  if (at == std::string::npos) return -1;
  return std::atoi(bytes.c_str() + at + 9);
}

class MainWindowPanesTest : public MainWindowTest {};

TEST_F(MainWindowPanesTest, ValuesChosenInThePanesReachTheOutput) {
  TMainApp& w = Window();
  ASSERT_NE(w.QuickParams(), nullptr);
  ASSERT_NE(w.AllParams(), nullptr);
  EXPECT_EQ(w.QuickParams()->parentWidget(), w.PanelPlay());
  EXPECT_EQ(w.AllParams()->parentWidget(), w.PanelParams());
  EXPECT_EQ(w.QuickParams()->mmoProfileDesc->toPlainText(), "未选择方案");
  EXPECT_FALSE(w.QuickParams()->cbbScreenSize->isEnabled());

  AddFixtures({kH264Aac, kMpeg4Mp3Avi});
  ASSERT_EQ(w.List().Rows().size(), 2u);
  w.actSelectAll->trigger();
  PickProfile(kMp4);
  for (const auto& row : w.List().Rows()) {
    ASSERT_NE(row->Info().Profile, nullptr);
    ASSERT_EQ(row->Info().Profile->UniqueId, kMp4);
  }
  TMediaInfo* entry = w.Adapter().CurrentItem();
  ASSERT_NE(entry, nullptr);
  TQuickParamsFrm& quick = *w.QuickParams();
  TAllParamsFrm& all = *w.AllParams();
  EXPECT_TRUE(quick.cbbScreenSize->isEnabled());
  EXPECT_TRUE(all.TagPageShown());

  // Size in the quick pane, bit rate in the detailed pane; each shows in the other pane.
  ASSERT_TRUE(Pick(quick.cbbScreenSize, "640x360"));
  EXPECT_EQ(all.VideoFrm->cbbSize->currentText(), "640x360");
  ASSERT_TRUE(Pick(all.VideoFrm->cbbBitrate, "512K"));
  EXPECT_EQ(quick.cbbVideoQuality->currentText(), "低(输出文件小)");
  EXPECT_EQ(entry->VSize, "640x360");
  EXPECT_EQ(entry->VBitrate, "512K");
  SaveScreenshot(w, QStringLiteral("main_window_panes"));

  // The picker over the window, opened from the control panel's profile box.
  w.PickerForEntry = false;
  w.actPopupCvtWnd->trigger();
  TFloatConvertForm& picker = *w.Picker();
  ASSERT_TRUE(picker.isVisible());
  const QPoint box = w.CtrlPanel()->edtProfileName->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(picker.pos(), QPoint(box.x() - 4, box.y() - picker.height() - 4));
  MovePointer(picker.lstCategory, 1);
  MovePointer(picker.lstProfile, 2);
  QCoreApplication::processEvents();  // the profile list lays out its new items
  QImage over = w.grab().toImage();
  {
    QPainter painter(&over);
    painter.drawPixmap(w.mapFromGlobal(picker.pos()), picker.grab());
  }
  EXPECT_TRUE(over.save(ScreenshotDir() + QStringLiteral("/picker_over_main_window.png")));
  QTest::keyClick(picker.windowHandle(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !picker.isVisible(); }, 30000));
  EXPECT_EQ(entry->VSize, "640x360") << "closing the picker picks nothing";

  // Only the current row was changed; the other keeps the profile's values.
  const TMediaInfo* other = nullptr;
  for (const auto& row : w.List().Rows()) {
    if (&row->Info() != entry) other = &row->Info();
  }
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->VSize, "ignore_me");
  EXPECT_EQ(other->VBitrate, "2000K");

  dialogs_.Clear();
  ASSERT_TRUE(w.actConvert->isEnabled());
  w.actConvert->trigger();
  // While it converts the panes show the entry without letting it change.
  EXPECT_FALSE(quick.cbbScreenSize->isEnabled());
  EXPECT_FALSE(all.VideoFrm->cbbBitrate->isEnabled());
  EXPECT_EQ(all.VideoFrm->cbbBitrate->currentText(), "512K");
  ASSERT_TRUE(WaitRunEnd());
  EXPECT_TRUE(dialogs_.Texts(TDialogKind::Message).empty());

  const QStringList files = OutputFiles();
  ASSERT_EQ(files.size(), 2);
  for (const QString& name : files) {
    const std::string file = OutputDir() + "/" + name.toStdString();
    const FileFacts facts = ProbeFile(file);
    ASSERT_TRUE(facts.opened) << file;
    ASSERT_NE(facts.Video(), nullptr) << file;
    const bool chosen = name.startsWith(QString::fromStdString(entry->FileName));
    SCOPED_TRACE(file);
    if (chosen) {
      EXPECT_EQ(facts.Video()->width, 640);
      EXPECT_EQ(facts.Video()->height, 360);
    } else {
      EXPECT_EQ(facts.Video()->width, kVideoWidth);
      EXPECT_EQ(facts.Video()->height, kVideoHeight);
    }
    EXPECT_EQ(X264Bitrate(file), chosen ? 512 : 2000);
  }
}

}  // namespace
}  // namespace corvell::test
