/*
 * Tests the effects editor dialog on one list entry with a 320x240 picture, by driving its widgets
 * with simulated mouse and key events and checking both the widgets and the entry. Each test
 * builds a fresh form over the fixture's adapter, which points at the entry, so whatever an apply
 * button writes shows up directly in the entry's trim, crop and watermark members. The crop tests
 * move the box by its handles or its middle and read the four margin fields. The watermark tests
 * type text, set offsets and replace FontChooser so no dialog opens.
 */
#include "app/effect_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "app/player_images.h"
#include "app/qt_main_thread.h"
#include "fixtures/fixtures.h"
#include "main_window_support.h"
#include "media/player/ff_play.h"
#include "profiles/pf_data_adapter.h"

namespace corvell {
namespace {

using test::Child;

class EffectFormTest : public ::testing::Test {
 protected:
  // The entry's picture size sets the editor's scale: the 240-line height is what the font sizes
  // in the watermark tests are measured against.
  EffectFormTest() {
    entry_.FileName = "clip.mp4";
    entry_.VideoSize = "320x240";
    entry_.VSize = kIgnoreMe;
    adapter_.SetCurrentItem(&entry_);
  }

  // Shows a new editor on `page`, as the main window does (without waiting for the user).
  std::unique_ptr<TEffectForm> Open(int page = 1) {
    // No parent widget: the form is a free top-level window that the returned pointer alone owns
    // and deletes.
    auto form = std::make_unique<TEffectForm>(nullptr, &adapter_);
    form->SetStartPage(page);
    form->show();
    return form;
  }

  // Reads the four margin fields in the order top, left, right, bottom, which is the order every
  // expected vector in these tests uses.
  static std::vector<std::string> Margins(const TEffectForm& form) {
    std::vector<std::string> texts;
    for (const char* name : {"edtTop", "edtLeft", "edtRight", "edtBottom"})
      texts.push_back(Child<QLineEdit>(form, name)->text().toStdString());
    return texts;
  }

  // A drag with the left button on the crop box, from and to points in its coordinates at the
  // time of the press.
  static void DragCrop(const TEffectForm& form, QPoint from, std::initializer_list<QPoint> path) {
    QWidget* box = Child<QWidget>(form, "pbCrop");
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, from);
    for (QPoint p : path) QTest::mouseMove(box, p);
    // With an empty path the button comes up where it went down, so the drag becomes a plain
    // click.
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier,
                        path.size() ? *(path.end() - 1) : from);
  }

  // The entry the editor reads at opening and writes on apply; tests set its effects beforehand to
  // check restoring, and read them afterwards.
  TMediaInfo entry_;
  TPfDataAdapter adapter_;
};

TEST_F(EffectFormTest, OpensWithItsCaptionsPagesAndControlsAsDesigned) {
  auto form = Open(0);
  EXPECT_EQ(form->windowTitle(), "编辑影片效果");
  EXPECT_EQ(form->size(), QSize(740, 573));
  EXPECT_TRUE(form->isModal());
  auto* pages = Child<QTabWidget>(*form, "pcEffects");
  ASSERT_EQ(pages->count(), 3);
  EXPECT_EQ(pages->tabText(0), "  时长编辑  ");
  EXPECT_EQ(pages->tabText(1), "  图像剪辑  ");
  EXPECT_EQ(pages->tabText(2), "  水印效果  ");
  EXPECT_EQ(pages->currentIndex(), 0);
  EXPECT_EQ(Child<QWidget>(*form, "pnlPreview")->size(), QSize(345, 260));
  EXPECT_EQ(Child<QWidget>(*form, "pnlEdit")->size(), QSize(345, 260));
  EXPECT_EQ(Child<QWidget>(*form, "pbCrop")->geometry(), QRect(0, 0, 345, 260));

  QStringList labels;
  for (const QLabel* label : form->findChildren<QLabel*>()) labels << label->text();
  for (const char* text :
       {"视频预览区", "视频编辑区", "实际影片效果根据不同分辨率而定", "开始时间点：",
        "结束时间点：", "上边距(%)：", "左边距(%)：", "右边距(%)：", "下边距(%)：", "上边距：",
        "左边距：",
        "提示: 您可以在影片的播放进度中点击 [设置开时间点] 和 [结束时间点] 来设定影片时长.",
        "提示: 您可以拖动和缩放 [视频编辑区] 的蓝色框体以此来更改视频图像的大小和边距, "
        "在视频预览区可以看到更改后的效果."})
    EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;

  // These start disabled: nothing has been marked or changed yet and the player has not started.
  for (const char* name : {"btnTrimApply", "btnCropApply", "btnWmApply", "btnStop", "btnMarkStart",
                           "btnMarkEnd", "btnMute", "tbVolume", "tbPosition", "seTop", "seLeft"})
    EXPECT_FALSE(Child<QWidget>(*form, name)->isEnabled()) << name;
  // The watermark box starts ticked: the text and the font button are open, the sample shows.
  EXPECT_TRUE(Child<QCheckBox>(*form, "chkWatermark")->isChecked());
  EXPECT_TRUE(Child<QWidget>(*form, "edtWatermark")->isEnabled());
  EXPECT_TRUE(Child<QWidget>(*form, "btnFont")->isEnabled());
  EXPECT_TRUE(Child<QLabel>(*form, "lblSample")->isVisible());
  EXPECT_EQ(Child<QLabel>(*form, "lblSample")->text(), "示例水印文字");
  EXPECT_EQ(Margins(*form), (std::vector<std::string>{"0", "0", "0", "0"}));
  EXPECT_EQ(PlayerImageOf(Child<QToolButton>(*form, "btnPlayPause")), piPause);
  EXPECT_EQ(Child<QSlider>(*form, "tbVolume")->value(), 64);
  EXPECT_EQ(Child<QSlider>(*form, "tbVolume")->maximum(), 128);
}

// The restored crop keeps 20% at top and bottom: 20% of 260 rows is 52, so the box starts at y 52
// and is 260 - 2 * 52 = 156 high.
TEST_F(EffectFormTest, DraggingTheBottomRightHandleUpPastTheTopEdgeCropsAboveIt) {
  entry_.CropEft = std::make_unique<TCropEft>();
  *entry_.CropEft = {true, 0, 20, 0, 20};
  auto form = Open();
  QWidget* box = Child<QWidget>(*form, "pbCrop");
  ASSERT_EQ(box->geometry(), QRect(0, 52, 345, 156));
  EXPECT_EQ(Child<QWidget>(*form, "pnlMaskTop")->height(), 52);
  EXPECT_TRUE(Child<QWidget>(*form, "btnCropApply")->isEnabled());  // restored values count

  // The press lands near the box's bottom-right corner, 343,154 in a 345x156 box, which grabs that
  // handle.
  QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(343, 154));
  QTest::mouseMove(box, QPoint(343, -42));  // area y 10
  QWidget* band = Child<QWidget>(*form, "shpBand");
  EXPECT_TRUE(band->isVisible());
  // The band lies 2 pixels inside the box. The dragged edge passes the fixed top edge at 52, so
  // the band runs from area y 10 to 54.
  EXPECT_EQ(band->geometry(), QRect(2, 10, 341, 44));
  EXPECT_EQ(box->cursor().shape(), Qt::SizeFDiagCursor);
  QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, QPoint(343, -42));
  EXPECT_FALSE(band->isVisible());
  EXPECT_EQ(box->geometry(), QRect(0, 8, 345, 48));
  EXPECT_EQ(Child<QWidget>(*form, "pnlMaskTop")->height(), 8);
  EXPECT_EQ(Child<QWidget>(*form, "pnlMaskBottom")->geometry(), QRect(0, 56, 345, 204));
  // 8 of the 260 rows is about 3.07%, and the 204 rows below y 56 are about 78.4%.
  EXPECT_EQ(Margins(*form), (std::vector<std::string>{"3.07", "0", "0", "78.4"}));
  // The masks cover the cut parts of the black preview in the window's colour.
  const QImage preview = Child<QWidget>(*form, "pnlPreview")->grab().toImage();
  // Row 4 lies under the 8-pixel top mask, row 30 lies in the kept band from 8 to 56, and row 100
  // lies under the bottom mask.
  EXPECT_NE(preview.pixelColor(100, 4), QColor(Qt::black));
  EXPECT_EQ(preview.pixelColor(100, 30), QColor(Qt::black));
  EXPECT_NE(preview.pixelColor(100, 100), QColor(Qt::black));

  Child<QPushButton>(*form, "btnCropApply")->click();
  EXPECT_DOUBLE_EQ(double(entry_.CropEft->Top), 3.07);
  EXPECT_DOUBLE_EQ(double(entry_.CropEft->Bottom), 78.4);
}

TEST_F(EffectFormTest, DragsStopAtTheAreaBorderAndTheResetShowsPercent) {
  auto form = Open();
  QWidget* box = Child<QWidget>(*form, "pbCrop");
  // The left handle far beyond the left border, then the whole box moved far down.
  DragCrop(*form, QPoint(2, 130), {QPoint(100, 130)});
  ASSERT_EQ(box->geometry(), QRect(98, 0, 247, 260));
  EXPECT_EQ(Margins(*form), (std::vector<std::string>{"0", "28.4", "0", "0"}));
  DragCrop(*form, QPoint(2, 130), {QPoint(-400, 130)});
  // The box cannot go further than 2 pixels past the area's left side. That puts the band's left
  // edge on the border, so the left margin is back to 0.
  EXPECT_EQ(box->geometry().left(), 98 - 98 - 2);
  EXPECT_EQ(Child<QWidget>(*form, "pnlMaskLeft")->width(), 0);
  EXPECT_EQ(Margins(*form), (std::vector<std::string>{"0", "0", "0", "0"}));
  // All margins 0 after a drag: the fields say "0" and "应用" is open.
  EXPECT_TRUE(Child<QWidget>(*form, "btnCropApply")->isEnabled());

  DragCrop(*form, QPoint(172, 2), {QPoint(172, 102)});   // top edge down to area y 102
  DragCrop(*form, QPoint(150, 50), {QPoint(150, 900)});  // moved down: stops at the bottom
  EXPECT_EQ(box->geometry().bottom() + 1, 262);          // the band's bottom on the border
  EXPECT_EQ(Margins(*form)[3], "0");

  QTest::mouseClick(Child<QPushButton>(*form, "btnCropReset"), Qt::LeftButton);
  // After a reset the fields show a percent sign, unlike after a drag, and the apply button closes
  // again. This is how a reset is told apart from a crop dragged back to zero.
  EXPECT_EQ(Margins(*form), (std::vector<std::string>{"0%", "0%", "0%", "0%"}));
  EXPECT_FALSE(Child<QWidget>(*form, "btnCropApply")->isEnabled());
  EXPECT_EQ(box->geometry(), QRect(0, 0, 345, 260));
  // The reset also removes the crop from the entry at once, without any apply.
  EXPECT_FALSE(entry_.CropEft);
}

TEST_F(EffectFormTest, WatermarkTextFromTheKeyboardOpensItsFieldsAndBlanksCloseThem) {
  auto form = Open(2);
  auto* text = Child<QLineEdit>(*form, "edtWatermark");
  auto* top = Child<QSpinBox>(*form, "seTop");
  auto* apply = Child<QPushButton>(*form, "btnWmApply");
  // Text made only of spaces counts as empty, so neither the apply button nor the offset boxes
  // open.
  QTest::keyClicks(text, "   ");
  EXPECT_FALSE(apply->isEnabled());
  EXPECT_FALSE(top->isEnabled());
  QTest::keyClicks(text, "zAzi");
  EXPECT_TRUE(apply->isEnabled());
  EXPECT_TRUE(top->isEnabled());
  // The sample keeps the leading spaces exactly as typed.
  EXPECT_EQ(Child<QLabel>(*form, "lblSample")->text(), "   zAzi");
  text->selectAll();
  QTest::keyClicks(text, " ");
  EXPECT_FALSE(apply->isEnabled());
  EXPECT_FALSE(top->isEnabled());

  // Unticking the box closes the text and the font button and hides the sample.
  QTest::mouseClick(Child<QCheckBox>(*form, "chkWatermark"), Qt::LeftButton);
  EXPECT_FALSE(text->isEnabled());
  EXPECT_FALSE(Child<QWidget>(*form, "btnFont")->isEnabled());
  EXPECT_FALSE(Child<QLabel>(*form, "lblSample")->isVisible());
}

TEST_F(EffectFormTest, SampleLabelSitsWhereAndAsTheConversionDrawsIt) {
  auto form = Open(2);
  DragCrop(*form, QPoint(2, 2), {QPoint(36, 28)});  // top-left handle: box at 34,26
  auto* text = Child<QLineEdit>(*form, "edtWatermark");
  QTest::keyClicks(text, "zAzi");
  auto* top = Child<QSpinBox>(*form, "seTop");
  auto* left = Child<QSpinBox>(*form, "seLeft");
  top->selectAll();
  QTest::keyClicks(top, "10");
  left->selectAll();
  QTest::keyClicks(left, "10");
  auto* label = Child<QLabel>(*form, "lblSample");
  const QRect box = Child<QWidget>(*form, "pbCrop")->geometry();
  ASSERT_EQ(box, QRect(34, 26, 311, 234));
  // The offsets are percents of the kept picture: 10% of 311 is 31.1, giving 31, and 10% of 234 is
  // 23.4, giving 23, both added to the box's corner.
  EXPECT_EQ(label->pos(), QPoint(34 + 31, 26 + 23));

  // A chosen font shows in its own colour, at the size it will have on the picture.
  form->FontChooser = [](QWidget*, const std::optional<TWatermarkFont>& start) {
    EXPECT_FALSE(start);  // the entry has no watermark yet
    // The colour 0x0000FF shows as pure red, so the low byte is read as red.
    return std::optional<TWatermarkFont>({"DejaVu Sans", 36, 0x0000FF, fsItalic});
  };
  QTest::mouseClick(Child<QPushButton>(*form, "btnFont"), Qt::LeftButton);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_EQ(label->font().family(), "DejaVu Sans");
  EXPECT_TRUE(label->font().italic());
  // 48 * 234 / 240 = 46.8, which rounds to 47.
  EXPECT_EQ(label->font().pixelSize(), 47);  // 48 px on 240 lines, shown on 234

  QTest::mouseClick(Child<QPushButton>(*form, "btnWmApply"), Qt::LeftButton);
  ASSERT_TRUE(entry_.WaterMarkEft);
  EXPECT_EQ(entry_.WaterMarkEft->Text, "zAzi");
  EXPECT_EQ(entry_.WaterMarkEft->Top, 10);
  EXPECT_EQ(entry_.WaterMarkEft->Left, 10);
  EXPECT_EQ(entry_.WaterMarkEft->FontColor, 0x0000FFu);
}

TEST_F(EffectFormTest, DoneAppliesOnlyTheOpenPagesAndCloses) {
  auto form = Open(2);
  QTest::keyClicks(Child<QLineEdit>(*form, "edtWatermark"), "mark");
  // The crop is changed and then reset, so only the watermark page still has something to apply
  // when Done is pressed.
  DragCrop(*form, QPoint(100, 100), {QPoint(120, 100)});
  QTest::mouseClick(Child<QPushButton>(*form, "btnCropReset"), Qt::LeftButton);  // crop closed
  QTest::mouseClick(Child<QPushButton>(*form, "btnDone"), Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(entry_.CropEft);
  EXPECT_FALSE(entry_.DurationEft);
  ASSERT_TRUE(entry_.WaterMarkEft);
  EXPECT_TRUE(entry_.WaterMarkEft->Enabled);
  EXPECT_EQ(entry_.WaterMarkEft->Text, "mark");

  // Opened again on the applied watermark: its page is open, and "清除所有特效" drops it.
  auto again = Open(2);
  EXPECT_EQ(Child<QLineEdit>(*again, "edtWatermark")->text(), "mark");
  EXPECT_TRUE(Child<QWidget>(*again, "btnWmApply")->isEnabled());
  QTest::mouseClick(Child<QPushButton>(*again, "btnClearAll"), Qt::LeftButton);
  EXPECT_FALSE(entry_.WaterMarkEft);
  EXPECT_FALSE(Child<QCheckBox>(*again, "chkWatermark")->isChecked());
  EXPECT_EQ(Child<QLineEdit>(*again, "edtWatermark")->text(), "");
}

TEST_F(EffectFormTest, ADragWhilePlayingSeeksAndPlayingGoesOnFromTheRelease) {
  // Must be installed before the form opens, because the form creates its player when it opens.
  // The wait below then lasts until playback has moved the slider.
  InstallQtMainThreadBridge();
  entry_.FilePath = test::FixturePath(test::kLongH264Aac);
  auto form = Open(0);
  auto* slider = Child<QSlider>(*form, "tbPosition");
  ASSERT_TRUE(QTest::qWaitFor([&] { return slider->isEnabled() && slider->value() > 0; }, 20000));
  // 0.4 is where along the slider the drag goes; the clip's length is passed in microseconds.
  test::DragWhilePlaying(*form->Player(), *slider, *Child<QLabel>(*form, "lblTime"), 0.4,
                         test::kLongClipSeconds * 1'000'000);
}

TEST_F(EffectFormTest, TheSampleLabelHasTheSameSizeAtEveryOpening) {
  QSize size;
  int pixels = 0;
  for (int opening = 0; opening < 3; ++opening) {
    SCOPED_TRACE(opening);
    auto form = Open(2);
    if (opening == 0) {
      // A crop whose margins do not fall on whole pixels of the area, applied with the text.
      DragCrop(*form, QPoint(2, 2), {QPoint(37, 29)});
      DragCrop(*form, QPoint(308, 231), {QPoint(273, 203)});
      QTest::keyClicks(Child<QLineEdit>(*form, "edtWatermark"), "zAzi");
      form->FontChooser = [](QWidget*, const std::optional<TWatermarkFont>&) {
        return std::optional<TWatermarkFont>({"DejaVu Sans", 36, 0x0000FF, fsBold});
      };
      QTest::mouseClick(Child<QPushButton>(*form, "btnFont"), Qt::LeftButton);
    }
    auto* label = Child<QLabel>(*form, "lblSample");
    EXPECT_EQ(label->text(), "zAzi");
    EXPECT_EQ(label->font().family(), "DejaVu Sans");
    // The first opening sets the reference size while the values are still live. The later
    // openings rebuild the label only from what Done stored, and must give the same size.
    if (opening == 0) {
      size = label->size();
      pixels = label->font().pixelSize();
    } else {
      EXPECT_EQ(label->font().pixelSize(), pixels);
      EXPECT_EQ(label->size(), size);
    }
    QTest::mouseClick(Child<QPushButton>(*form, "btnDone"), Qt::LeftButton);
  }
}

// Pictures of the three pages with a crop box and a watermark set, for a person to look at
// (screenshots/ in the build folder).
TEST_F(EffectFormTest, ScreenshotsOfThePages) {
  auto form = Open(0);
  DragCrop(*form, QPoint(2, 2), {QPoint(36, 28)});
  DragCrop(*form, QPoint(309, 232), {QPoint(280, 210)});
  QTest::keyClicks(Child<QLineEdit>(*form, "edtWatermark"), "zAzi");
  Child<QLineEdit>(*form, "edtWatermark")->insert(QString::fromUtf8(" 水印"));
  // Setting the values directly, without typing, is enough for a picture.
  Child<QSpinBox>(*form, "seTop")->setValue(10);
  Child<QSpinBox>(*form, "seLeft")->setValue(10);
  auto* pages = Child<QTabWidget>(*form, "pcEffects");
  for (int page = 0; page < 3; ++page) {
    pages->setCurrentIndex(page);
    test::SaveScreenshot(*form, QString("effect_form_page%1").arg(page));
  }
}

}  // namespace
}  // namespace corvell
