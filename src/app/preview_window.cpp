#include "app/preview_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <memory>
#include <utility>

#include "jobs/bitmap_image.h"

namespace corvell {

TPreviewWnd::TPreviewWnd(std::function<void()> closed)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      closed_(std::move(closed)) {
  setObjectName("TPreviewWnd");
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewWnd::SetClientSize(int width, int height) {
  // The first picture's size stays: pictures of another size are drawn at the top-left corner.
  setFixedSize(std::max(width, 1), std::max(height, 1));
}

void TPreviewWnd::Show() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  raise();
}

void TPreviewWnd::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

void TPreviewWnd::Draw(const TBitmap& bitmap) {
  // A copy: the converter reuses its bitmap for the next picture once this call returns.
  picture_ = BitmapToImage(bitmap);
  update();
}

void TPreviewWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!picture_.isNull()) painter.drawImage(QPoint(0, 0), picture_);
}

void TPreviewWnd::closeEvent(QCloseEvent* event) {
  // The window is only hidden; the previewer keeps it until it goes itself.
  if (closed_) closed_();
  event->accept();
}

void TPreviewWnd::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Pressing anywhere inside moves the window as its caption would.
  if (windowHandle() && windowHandle()->startSystemMove()) return;
  dragging_ = true;
  grab_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TPreviewWnd::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  move(event->globalPosition().toPoint() - grab_);
}

void TPreviewWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
  QWidget::mouseReleaseEvent(event);
}

void InstallPreviewWindowFactory() {
  TPreviewer::SetWindowFactory([](std::function<void()> closed) -> std::unique_ptr<TPreviewWindow> {
    return std::make_unique<TPreviewWnd>(std::move(closed));
  });
}

}  // namespace corvell
