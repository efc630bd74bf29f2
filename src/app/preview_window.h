#pragma once

// The floating window in which a converting task shows its pictures: a top-most tool window
// centred on the screen, sized by its first picture, with the picture's time as its caption,
// dragged by its body. The previewer makes one through the factory installed below.

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>

#include "media/previewer/previewer.h"

namespace corvell {

class TPreviewWnd : public QWidget, public TPreviewWindow {
  Q_OBJECT
 public:
  // `closed` runs when the user closes the window.
  explicit TPreviewWnd(std::function<void()> closed);

  void SetClientSize(int width, int height) override;
  void Show() override;
  void SetCaption(const std::string& caption) override;
  void Draw(const TBitmap& bitmap) override;

  // The picture shown last.
  const QImage& Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> closed_;
  QImage picture_;
  // Set while the window follows the mouse itself (where the window system cannot move it).
  bool dragging_ = false;
  QPoint grab_;  // the cursor's offset from the window's top-left corner
};

// Makes every previewer of the process show its pictures in a TPreviewWnd.
void InstallPreviewWindowFactory();

}  // namespace corvell
