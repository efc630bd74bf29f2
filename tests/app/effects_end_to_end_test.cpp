// The effects set in the editor through the mouse and the keyboard reach the converted file: a
// trim, a crop and a watermark, converted through the main window with the real engine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <functional>

#include "app/all_params_frm.h"
#include "app/effect_form.h"
#include "app/mark_slider.h"
#include "app/play_control_frame.h"
#include "app/video_panel.h"
#include "fixtures/fixtures.h"
#include "jobs/preview_slider.h"
#include "jobs/task_builder.h"
#include "main_window_support.h"
#include "media/engine/output_probe.h"

namespace corvell::test {
namespace {

// Moves the position slider with the keyboard from 0 to `value` (page steps, then single ones)
// and presses `button`, with no event handled in between: a position report cannot move the
// slider under the mark.
void MarkAt(TEffectForm& form, int value, const char* button) {
  auto* slider = Child<TMarkSlider>(form, "tbPosition");
  QTest::keyClick(slider, Qt::Key_Home);
  for (int i = 0; i < value / slider->pageStep(); ++i) QTest::keyClick(slider, Qt::Key_PageUp);
  for (int i = 0; i < value % slider->pageStep(); ++i) QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(slider->value(), value);
  QTest::mouseClick(Child<QPushButton>(form, button), Qt::LeftButton);
}

void Drag(QWidget* box, QPoint from, QPoint to) {
  QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(box, to);
  QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, to);
}

void ShowPage(TEffectForm& form, int page) {
  QTabBar* tabs = Child<QTabWidget>(form, "pcEffects")->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(page).center());
}

void TypeInto(QSpinBox* box, const char* text) {
  box->selectAll();
  QTest::keyClicks(box, text);
}

// Everything the user does in the editor, with a picture of each page.
void UseEditor(TEffectForm& form) {
  // Nothing below lets the event loop run: the player's reports wait until the editor is done.
  // Trim: the slider is 720 pixels wide over the clip's length.
  auto* slider = Child<TMarkSlider>(form, "tbPosition");
  ASSERT_EQ(slider->maximum(), 720);
  MarkAt(form, 720 / kLongClipSeconds, "btnMarkStart");
  MarkAt(form, 720 * 3 / kLongClipSeconds, "btnMarkEnd");
  EXPECT_EQ(Child<QLineEdit>(form, "edtStart")->text(), "00:00:01");
  EXPECT_EQ(Child<QLineEdit>(form, "edtEnd")->text(), "00:00:03");
  EXPECT_TRUE(Child<QPushButton>(form, "btnTrimApply")->isEnabled());
  SaveScreenshot(form, "effects_editor_trim");

  // Crop: the top-left handle to 10% of the area, then the bottom-right one.
  ShowPage(form, 1);
  QWidget* box = Child<QWidget>(form, "pbCrop");
  Drag(box, QPoint(2, 2), QPoint(36, 28));
  ASSERT_EQ(box->geometry(), QRect(34, 26, 311, 234));
  Drag(box, QPoint(309, 232), QPoint(275, 206));
  EXPECT_EQ(box->geometry(), QRect(34, 26, 277, 208));

  // Watermark at 10%, 10% of the kept picture.
  ShowPage(form, 2);
  QTest::keyClicks(Child<QLineEdit>(form, "edtWatermark"), "zAzi");
  TypeInto(Child<QSpinBox>(form, "seTop"), "10");
  TypeInto(Child<QSpinBox>(form, "seLeft"), "10");
  SaveScreenshot(form, "effects_editor_watermark");
  ShowPage(form, 1);
  SaveScreenshot(form, "effects_editor_crop");

  QTest::mouseClick(Child<QPushButton>(form, "btnDone"), Qt::LeftButton);
}

double MeanDiff(const LumaPlane& a, const LumaPlane& b, const QRect& region, bool inside) {
  double sum = 0;
  int count = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (region.contains(x, y) != inside) continue;
      sum += std::abs(int(a.At(x, y)) - int(b.At(x, y)));
      ++count;
    }
  return count ? sum / count : 0;
}

class EffectsEndToEndTest : public MainWindowTest {
 protected:
  // The clip listed alone, its row pressed and given the MP4 profile: its entry.
  void ListWithProfile(const char* fixture, TMediaInfo*& entry) {
    TMainApp& w = Window();
    AddFixtures({fixture});
    ASSERT_EQ(w.List().Rows().size(), 1u);
    TListItem& row = *w.List().Rows().front();
    w.List().RowClicked(row.Key(), 0, &row.Info());
    PickProfile("video.mp4");
    entry = &row.Info();
  }

  // Opens the editor on the current entry and, from the editor's own event loop (it is modal),
  // hands it to `use` once `ready` holds for it; false when that never happened.
  bool UseEditorOnceReady(const std::function<bool(TEffectForm&)>& ready,
                          const std::function<void(TEffectForm&)>& use) {
    bool used = false;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
      auto* form = qobject_cast<TEffectForm*>(QApplication::activeModalWidget());
      if (!form || !ready(*form)) return;
      driver.stop();
      used = true;
      use(*form);
    });
    driver.start();
    Window().actClip->trigger();
    return used;
  }
};

TEST_F(EffectsEndToEndTest, TrimCropAndWatermarkSetInTheEditorReachTheConvertedFile) {
  TMainApp& w = Window();
  TMediaInfo* listed = nullptr;
  ASSERT_NO_FATAL_FAILURE(ListWithProfile(kLongH264Aac, listed));
  TMediaInfo& entry = *listed;
  ASSERT_EQ(w.Adapter().CurrentItem(), &entry);
  ASSERT_TRUE(w.actClip->isEnabled());

  // The editor is modal: it is driven from its own event loop once its file plays.
  const auto plays = [](TEffectForm& form) {
    return Child<QWidget>(form, "btnMarkStart")->isEnabled();
  };
  const bool used = UseEditorOnceReady(plays, [&](TEffectForm& form) {
    EXPECT_EQ(w.PlayControl()->Player(), nullptr) << "the preview gives up its player meanwhile";
    UseEditor(form);
  });
  ASSERT_TRUE(used);
  EXPECT_NE(w.PlayControl()->Player(), nullptr);

  ASSERT_TRUE(entry.DurationEft && entry.DurationEft->Enabled);
  EXPECT_NEAR(double(entry.DurationEft->StartTime), 1e6, 0.05e6);
  EXPECT_NEAR(double(entry.DurationEft->Duration), 2e6, 0.1e6);
  ASSERT_TRUE(entry.CropEft && entry.CropEft->Enabled);
  EXPECT_DOUBLE_EQ(double(entry.CropEft->Top), 10);
  EXPECT_DOUBLE_EQ(double(entry.CropEft->Left), 9.85);
  EXPECT_DOUBLE_EQ(double(entry.CropEft->Right), 9.85);
  EXPECT_DOUBLE_EQ(double(entry.CropEft->Bottom), 10);
  ASSERT_TRUE(entry.WaterMarkEft && entry.WaterMarkEft->Enabled);
  EXPECT_EQ(entry.WaterMarkEft->Text, "zAzi");
  EXPECT_EQ(entry.WaterMarkEft->Top, 10);
  EXPECT_EQ(entry.WaterMarkEft->Left, 10);

  ASSERT_TRUE(w.actConvert->isEnabled());
  w.actConvert->trigger();
  ASSERT_TRUE(WaitRunEnd());
  const QStringList outputs = OutputFiles();
  ASSERT_EQ(outputs.size(), 1);
  const std::string out = OutputDir() + "/" + outputs.front().toStdString();

  // The trimmed length.
  const FileFacts facts = ProbeFile(out);
  ASSERT_TRUE(facts.opened);
  ASSERT_NE(facts.Video(), nullptr);
  EXPECT_NEAR(facts.Video()->duration, entry.DurationEft->Duration / 1e6, 0.15);
  EXPECT_EQ(facts.Video()->width, kVideoWidth);  // the crop is scaled back to the frame size
  EXPECT_EQ(facts.Video()->height, kVideoHeight);

  // Each picture is the source's kept part scaled up, with the text in its marked corner only.
  const int cl = CropBand(kVideoWidth, entry.CropEft->Left);
  const int cr = CropBand(kVideoWidth, entry.CropEft->Right);
  const int ct = CropBand(kVideoHeight, entry.CropEft->Top);
  const int cb = CropBand(kVideoHeight, entry.CropEft->Bottom);
  QFont font("Tahoma");
  font.setPixelSize(24);
  font.setBold(true);
  const QRect text = QFontMetrics(font).boundingRect("zAzi");
  const QRect mark(kVideoWidth / 10, kVideoHeight / 10, text.width(), QFontMetrics(font).height());
  const QRect nearMark = mark.adjusted(-8, -8, 8, 8);  // the codec's blocks around the text
  const double outputRate = facts.Video()->frameRate;
  ASSERT_GT(outputRate, 0);
  for (int k : {5, 30}) {
    SCOPED_TRACE("output picture " + std::to_string(k));
    const LumaPlane got = DecodeLuma(out, k);
    ASSERT_EQ(got.width, kVideoWidth);
    const int around = int(
        std::lround(entry.DurationEft->StartTime / 1e6 * kFrameRate + k * kFrameRate / outputRate));
    double best = 1e9, uncropped = 0, inside = 0;
    for (int s = around - 2; s <= around + 2; ++s) {
      const LumaPlane src = DecodeLuma(FixturePath(kLongH264Aac), s);
      const LumaPlane kept = CropScale(src, cl, ct, kVideoWidth - cl - cr, kVideoHeight - ct - cb,
                                       kVideoWidth, kVideoHeight);
      const double outside = MeanDiff(got, kept, nearMark, false);
      if (outside < best) {
        best = outside;
        inside = MeanDiff(got, kept, mark, true);
        uncropped = MeanDiff(
            got, CropScale(src, 0, 0, kVideoWidth, kVideoHeight, kVideoWidth, kVideoHeight),
            nearMark, false);
      }
    }
    EXPECT_LT(best, 4.0);                        // the same picture, with the bands cut away...
    EXPECT_GT(uncropped, 3 * best + 5) << best;  // ...and not the whole one
    EXPECT_GT(inside, 3 * best + 8) << best;     // the text changed its own place
  }
}

TEST_F(EffectsEndToEndTest, MarksSetWhileTheFilePlaysTakeInTheEntryThePaneAndTheSavedList) {
  UseSession();
  TMainApp& w = Window();
  TMediaInfo* listed = nullptr;
  ASSERT_NO_FATAL_FAILURE(ListWithProfile(kLongH264Aac, listed));
  TMediaInfo& entry = *listed;

  // The user watches the clip play and presses the buttons as it goes, never touching the slider.
  QString shownStart, shownEnd;
  const auto plays = [](TEffectForm& form) {
    return Child<QWidget>(form, "btnMarkStart")->isEnabled();
  };
  const bool used = UseEditorOnceReady(plays, [&](TEffectForm& form) {
    auto* slider = Child<TMarkSlider>(form, "tbPosition");
    const int second = slider->maximum() / kLongClipSeconds;
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->value() >= second; }, 30000));
    QTest::mouseClick(Child<QPushButton>(form, "btnMarkStart"), Qt::LeftButton);
    const int startValue = slider->value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->value() >= startValue + 2 * second; }, 30000));
    QTest::mouseClick(Child<QPushButton>(form, "btnMarkEnd"), Qt::LeftButton);
    shownStart = Child<QLineEdit>(form, "edtStart")->text();
    shownEnd = Child<QLineEdit>(form, "edtEnd")->text();
    EXPECT_NE(shownStart, QStringLiteral("00:00:00"));
    EXPECT_NE(shownEnd, shownStart);
    EXPECT_TRUE(Child<QPushButton>(form, "btnTrimApply")->isEnabled());
    QTest::mouseClick(Child<QPushButton>(form, "btnDone"), Qt::LeftButton);
  });
  ASSERT_TRUE(used);

  ASSERT_TRUE(entry.DurationEft && entry.DurationEft->Enabled);
  EXPECT_GE(entry.DurationEft->StartTime, 900'000);
  EXPECT_GE(entry.DurationEft->Duration, 1'800'000);
  const TDurationEft trim = *entry.DurationEft;
  EXPECT_EQ(QString::fromStdString(PreviewTimeText(trim.StartTime)), shownStart);
  EXPECT_EQ(QString::fromStdString(PreviewTimeText(trim.StartTime + trim.Duration)), shownEnd);
  // The main window's time fields show the trim.
  EXPECT_EQ(w.AllParams()->CommenFrm->edtStartTime->text(), shownStart);
  EXPECT_EQ(w.AllParams()->CommenFrm->edtEndTime->text(), shownEnd);

  // The saved list brings it back at the next start.
  EndProgram();
  UseSession();
  TMainApp& again = Window();
  ASSERT_TRUE(WaitProbed());
  ASSERT_EQ(again.List().Rows().size(), 1u);
  const TMediaInfo& restored = again.List().Rows().front()->Info();
  ASSERT_TRUE(restored.DurationEft);
  EXPECT_EQ(*restored.DurationEft, trim);
}

TEST_F(EffectsEndToEndTest, TheCropBoxOverAPhoneClipGivesTheOutputItShows) {
  // Stored 1280 x 720 and turned upright by its display matrix: 720 x 1280 with a white block in
  // the top-right corner. The box is made to keep the top-right quarter of the upright picture.
  TMainApp& w = Window();
  TMediaInfo* listed = nullptr;
  ASSERT_NO_FATAL_FAILURE(ListWithProfile(kRotated90Mp4, listed));
  TMediaInfo& entry = *listed;

  const auto showsPicture = [](TEffectForm& form) {
    return Child<TVideoPanel>(form, "pnlPreview")->HasPicture();
  };
  const bool used = UseEditorOnceReady(showsPicture, [&](TEffectForm& form) {
    auto* preview = Child<TVideoPanel>(form, "pnlPreview");
    // Paused on the picture, so that the clip's end does not take it away.
    QTest::mouseClick(Child<QToolButton>(form, "btnPlayPause"), Qt::LeftButton);
    ShowPage(form, 1);
    QWidget* box = Child<QWidget>(form, "pbCrop");
    // The picture in its shape, upright and narrow, in both areas; the box spans the picture.
    const QSize picture = box->size();
    EXPECT_EQ(picture, preview->size());
    EXPECT_EQ(picture.height(), TEffectEditor::kAreaHeight);
    EXPECT_NEAR(picture.width(), TEffectEditor::kAreaHeight * kRotatedHeight / kRotatedWidth, 1);
    // The bottom-left handle to the middle.
    Drag(box, QPoint(2, picture.height() - 2), QPoint(picture.width() / 2, picture.height() / 2));
    // What the box keeps shows in the preview area, the picture upright under it: the white
    // block at the kept part's top-right, black elsewhere.
    const QImage shown = preview->Grab();
    const QRect kept = box->geometry();
    ASSERT_GT(kept.left(), picture.width() / 2 - 4);
    ASSERT_LT(kept.bottom(), picture.height() / 2 + 4);
    EXPECT_GT(qGray(shown.pixel(kept.right() - 20, 15)), 160);
    EXPECT_LT(qGray(shown.pixel(kept.left() + 20, 15)), 60);
    EXPECT_LT(qGray(shown.pixel(kept.right() - 20, kept.bottom() - 20)), 60);
    SaveScreenshot(form, "effects_editor_phone_clip_crop");
    QTest::mouseClick(Child<QPushButton>(form, "btnDone"), Qt::LeftButton);
  });
  ASSERT_TRUE(used);
  ASSERT_TRUE(entry.CropEft && entry.CropEft->Enabled);
  // A pixel of the narrow picture is 0.7% of its width.
  EXPECT_NEAR(double(entry.CropEft->Left), 50, 2);
  EXPECT_NEAR(double(entry.CropEft->Bottom), 50, 2);

  ASSERT_TRUE(w.actConvert->isEnabled());
  w.actConvert->trigger();
  ASSERT_TRUE(WaitRunEnd());
  const QStringList outputs = OutputFiles();
  ASSERT_EQ(outputs.size(), 1);
  const LumaPlane got = DecodeLuma(OutputDir() + "/" + outputs.front().toStdString(), 3);
  ASSERT_GT(got.width, 0);
  // The kept part of the upright picture, in its pixels, and the block inside it.
  const double left = kRotatedHeight * double(entry.CropEft->Left) / 100;
  const double top = kRotatedWidth * double(entry.CropEft->Top) / 100;
  const double keptW = kRotatedHeight - left - kRotatedHeight * double(entry.CropEft->Right) / 100;
  const double keptH = kRotatedWidth - top - kRotatedWidth * double(entry.CropEft->Bottom) / 100;
  const auto at = [&](double x, double y) {
    return int(got.At(int((x - left) / keptW * got.width), int((y - top) / keptH * got.height)));
  };
  const double block = kRotatedHeight - kCornerSide / 2.0;  // the block's middle, upright
  EXPECT_GT(at(block, kCornerSide / 2.0), 160);
  EXPECT_LT(at(left + 20, kCornerSide / 2.0), 60);
  EXPECT_LT(at(block, top + keptH - 20), 60);
}

}  // namespace
}  // namespace corvell::test
