#include "app/video_panel.h"

#include <QMetaObject>
#include <QPainter>
#include <QResizeEvent>

namespace corvell {

TVideoPanel::TVideoPanel(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  width_ = width();
  height_ = height();
}

TVideoPanel::~TVideoPanel() = default;

void TVideoPanel::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void TVideoPanel::Reset() {
  {
    std::lock_guard lock(mutex_);
    image_ = QImage();
  }
  update();
}

bool TVideoPanel::HasPicture() const {
  std::lock_guard lock(mutex_);
  // The black stand-in that Clear leaves has no place on the panel: it is no picture of the file.
  return !image_.isNull() && rect_.isValid();
}

QRect TVideoPanel::PictureRect() const {
  std::lock_guard lock(mutex_);
  return image_.isNull() ? QRect() : rect_;
}

QImage TVideoPanel::Grab() {
  return grab().toImage();
}

TSize TVideoPanel::TargetSize() const {
  return {width_.load(), height_.load()};
}

void TVideoPanel::ShowPicture(const TYUVPicture& picture, const TPictureRect& rect) {
  if (rect.width <= 0 || rect.height <= 0) return;
  if (!converter_.Convert(picture, rect.width, rect.height, bitmap_)) return;
  // A deep copy: the bitmap is overwritten by the next picture while this one may be painted.
  QImage image(bitmap_.Bits(), bitmap_.Width(), bitmap_.Height(), bitmap_.Stride(),
               bitmap_.BitsPerPixel() == 32 ? QImage::Format_ARGB32 : QImage::Format_BGR888);
  {
    std::lock_guard lock(mutex_);
    image_ = image.copy();
    rect_ = QRect(rect.x, rect.y, rect.width, rect.height);
  }
  Repaint();
}

void TVideoPanel::Clear() {
  {
    std::lock_guard lock(mutex_);
    // Bars: keep no picture but remember one was shown, so the caption stays away.
    image_ = QImage(1, 1, QImage::Format_RGB32);
    image_.fill(Qt::black);
    rect_ = QRect();
  }
  Repaint();
}

void TVideoPanel::Repaint() {
  // Called on the player's thread; never waits for the main thread. The call is dropped if the
  // panel is gone by then.
  QMetaObject::invokeMethod(
      this, [this] { update(); }, Qt::QueuedConnection);
}

void TVideoPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  QImage image;
  QRect target;
  {
    std::lock_guard lock(mutex_);
    image = image_;
    target = rect_;
  }
  if (!image.isNull() && target.isValid()) p.drawImage(target, image);
  if (image.isNull() && !caption_.isEmpty()) {
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, caption_);
  }
}

void TVideoPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  width_ = event->size().width();
  height_ = event->size().height();
}

}  // namespace corvell
