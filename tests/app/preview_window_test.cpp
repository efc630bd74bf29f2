/*
 * Checks the preview window that a TPreviewer creates when its first picture is shown, using
 * 24-bit bitmaps filled with one colour. The fixture installs the window factory on creation and
 * clears it on destruction. ShowFirst shows a picture, then finds the window among the top-level
 * widgets. Tests cover the window's size, flags, caption and placement, what a closed window
 * reports back to another thread, and dragging the window with the mouse.
 */
#include "app/preview_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <atomic>
#include <thread>

#include "app/main_window_support.h"
#include "media/base/base_component.h"
#include "media/base/main_thread.h"

namespace corvell {
namespace {

// Paints a 24-bit picture in one colour (blue, green, red bytes).
void Paint(TBitmap& bitmap, uint8_t b, uint8_t g, uint8_t r) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.Row(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      // Pixel x starts at byte 3*x of its row, so pixel 10 covers bytes 30 to 32.
      row[3 * x] = b;
      row[3 * x + 1] = g;
      row[3 * x + 2] = r;
    }
  }
}

class PreviewWindowTest : public ::testing::Test {
 protected:
  PreviewWindowTest() { InstallPreviewWindowFactory(); }
  // Cleared so that a later test does not inherit the factory.
  ~PreviewWindowTest() override { TPreviewer::SetWindowFactory(nullptr); }

  // Shows the first picture, which makes the window; null when none appeared.
  TPreviewWnd* ShowFirst(const TBitmap& bitmap, int64_t time) {
    EXPECT_TRUE(previewer_.ShowPicture(bitmap, 1, time));
    // ShowPicture returns only success, so the window is found as the first TPreviewWnd among the
    // top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* preview = qobject_cast<TPreviewWnd*>(w)) return preview;
    }
    ADD_FAILURE() << "no preview window";
    return nullptr;
  }

  TPreviewer previewer_;
};

TEST_F(PreviewWindowTest, FirstPictureSizesTheCentredTopMostWindowAndTheCaptionIsItsTime) {
  TBitmap red(160, 120, 24);
  Paint(red, 0, 0, 255);
  TPreviewWnd* window = ShowFirst(red, 1500000);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(window->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_EQ(window->size(), QSize(160, 120));
  // 1,500,000 shows as 00:00:01.500, so times are in microseconds.
  EXPECT_EQ(window->windowTitle(), "00:00:01.500");
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The frame's centre must be within 2 pixels, by Manhattan distance, of the centre of the
  // screen's available area.
  EXPECT_LE((window->frameGeometry().center() - screen.center()).manhattanLength(), 2);
  EXPECT_EQ(window->grab().toImage().pixelColor(80, 60), QColor(255, 0, 0));

  // A picture of another size is drawn at the top-left corner; the window keeps its size.
  TBitmap green(100, 50, 24);
  Paint(green, 0, 255, 0);
  ASSERT_TRUE(previewer_.ShowPicture(green, 2, kNoTime));
  EXPECT_EQ(window->size(), QSize(160, 120));
  EXPECT_EQ(window->windowTitle(), "N/A");
  const QImage shot = window->grab().toImage();
  EXPECT_EQ(shot.pixelColor(10, 10), QColor(0, 255, 0));
  // Outside the smaller picture, the window stays black.
  EXPECT_EQ(shot.pixelColor(150, 100), QColor(Qt::black));
  QCoreApplication::processEvents();
  test::SaveScreenshot(*window, "preview_window");
}

TEST_F(PreviewWindowTest, ClosingStopsThePicturesAndTheConversionThreadLearnsIt) {
  TBitmap blue(64, 48, 24);
  Paint(blue, 255, 0, 0);
  TPreviewWnd* window = ShowFirst(blue, 40000);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(window->isVisible());

  // The engine calls from its conversion thread; the window work runs here.
  std::atomic<int> result{-1};
  std::thread converter([&] { result = previewer_.ShowPicture(blue, 2, 80000) ? 1 : 0; });
  while (result < 0) CheckSynchronize(std::chrono::milliseconds(10));
  converter.join();
  EXPECT_EQ(result, 0);
  // Still the first picture's 40,000 µs: a closed window takes no new caption.
  EXPECT_EQ(window->windowTitle(), "00:00:00.040");
  EXPECT_FALSE(window->isVisible());
}

TEST_F(PreviewWindowTest, PressingInsideDragsTheWindow) {
  TBitmap bitmap(120, 90, 24);
  Paint(bitmap, 10, 20, 30);
  TPreviewWnd* window = ShowFirst(bitmap, 0);
  ASSERT_NE(window, nullptr);
  const QPoint start = window->pos();
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
  QTest::mouseMove(window, QPoint(70, 55));
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(70, 55));
  // The window moves by the mouse's travel, (70,55) minus (30,30), which is (40,25).
  EXPECT_EQ(window->pos(), start + QPoint(40, 25));
  // Without the button held the window stays.
  const QPoint moved = window->pos();
  QTest::mouseMove(window, QPoint(10, 10));
  EXPECT_EQ(window->pos(), moved);
}

}  // namespace
}  // namespace corvell
