// The windows on a dark desktop: the skin paints light backgrounds, so the texts drawn on them
// must stay dark although the desktop's palette asks for light texts.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <cmath>

#include "app/ctrl_panel_frame.h"
#include "app/video_list_frame.h"
#include "fixtures/fixtures.h"
#include "main_window_support.h"

namespace corvell::test {
namespace {

// What a dark desktop theme hands to every program: light texts on dark grounds.
QPalette DarkDesktop() {
  QPalette p;
  const QColor ink(0xEE, 0xEE, 0xEE);
  p.setColor(QPalette::Window, QColor(0x2D, 0x2D, 0x2D));
  p.setColor(QPalette::WindowText, ink);
  p.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
  p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
  p.setColor(QPalette::Text, ink);
  p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  p.setColor(QPalette::ButtonText, ink);
  p.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9E));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::ToolTipBase, QColor(0x2D, 0x2D, 0x2D));
  p.setColor(QPalette::ToolTipText, ink);
  return p;
}

double Luminance(QRgb c) {
  const auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The text of an area against its ground: the pixel that stands out most from the most frequent
// colour of its own row (a gradient's rows differ), as a contrast ratio of 1 (none) to 21.
struct TInk {
  double Ratio = 1;
  bool Darker = false;  // the text is darker than its ground
};

TInk InkOf(const QImage& image, const QRect& area) {
  TInk ink;
  const QRect inside = area & image.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    QMap<QRgb, int> counts;
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = 0;
    for (auto it = counts.begin(); it != counts.end(); ++it) {
      if (it.value() > most) most = it.value(), ground = it.key();
    }
    const double g = Luminance(ground);
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const double l = Luminance(image.pixel(x, y));
      const double ratio = (std::max(l, g) + 0.05) / (std::min(l, g) + 0.05);
      if (ratio > ink.Ratio) ink = {ratio, l < g};
    }
  }
  return ink;
}

QRect InWindow(const QWidget* widget, const QWidget& window) {
  return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
}

using DarkDesktopTest = MainWindowTest;

TEST_F(DarkDesktopTest, TextsStayDarkOnTheSkinsLightGrounds) {
  // The desktop's palette comes back for the tests after this one, also when this one fails.
  struct TRestore {
    QPalette Saved = QApplication::palette();
    ~TRestore() { QApplication::setPalette(Saved); }
  } restore;
  QApplication::setPalette(DarkDesktop());
  TMainApp& w = Window();
  AddFixtures({kH264Aac});
  ASSERT_EQ(w.List().Rows().size(), 1u);

  // The row's name: a label of its own, or the list view's first item.
  QRect row;
  if (auto* name = w.VideoListFrame()->findChild<QLabel*>("lblSourceName")) {
    row = InWindow(name, w);
  } else {
    for (auto* view : w.VideoListFrame()->findChildren<QAbstractItemView*>()) {
      if (!view->model() || view->model()->rowCount() == 0) continue;
      row = view->visualRect(view->model()->index(0, 0))
                .translated(view->viewport()->mapTo(&w, QPoint(0, 0)));
    }
  }
  ASSERT_FALSE(row.isEmpty());

  const QImage shot = w.grab().toImage();
  SaveScreenshot(w, "dark_desktop_main_window");
  const QRect menuBar = InWindow(w.menuBar(), w);
  const struct {
    const char* What;
    QRect Area;
  } areas[] = {
      {"menu bar", menuBar},
      {"control panel's profile title", InWindow(w.CtrlPanel()->lblProfileTitle, w)},
      {"control panel's output title", InWindow(w.CtrlPanel()->lblOutputTitle, w)},
      {"a list row's name", row},
  };
  for (const auto& area : areas) {
    const TInk ink = InkOf(shot, area.Area);
    EXPECT_GE(ink.Ratio, 4.5) << area.What;
    EXPECT_TRUE(ink.Darker) << area.What << ": light text on the skin's light ground";
  }

  // An open menu, drawn in its own window.
  QMenu* file = w.menuBar()->actions().front()->menu();
  ASSERT_NE(file, nullptr);
  file->popup(w.mapToGlobal(menuBar.bottomLeft()));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
  const QImage menu = file->grab().toImage();
  file->grab().save(ScreenshotDir() + QStringLiteral("/dark_desktop_file_menu.png"));
  file->hide();
  // Its first entry's text, right of the icon column (a highlighted entry is the skin's own
  // white on blue).
  QRect first = file->actionGeometry(file->actions().front());
  first.setLeft(first.left() + first.height() + 8);
  const TInk ink = InkOf(menu, first);
  EXPECT_GE(ink.Ratio, 4.5) << "menu entry";
  EXPECT_TRUE(ink.Darker) << "menu entry";
}

}  // namespace
}  // namespace corvell::test
