#include "app/mark_slider.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace corvell {

TMarkSlider::TMarkSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setTickPosition(QSlider::TicksAbove);
}

void TMarkSlider::SetSelection(int start, int end) {
  if (start == selStart_ && end == selEnd_) return;
  selStart_ = start;
  selEnd_ = end;
  update();
}

void TMarkSlider::SetThumbVisible(bool visible) {
  thumb_ = visible;
  update();
}

void TMarkSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionSlider option;
  initStyleOption(&option);
  if (!thumb_) option.subControls &= ~QStyle::SC_SliderHandle;
  style()->drawComplexControl(QStyle::CC_Slider, &option, &p, this);
  if (selEnd_ <= selStart_ || maximum() <= minimum()) return;
  const QRect groove =
      style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
  const auto xOf = [&](int value) {
    return groove.left() +
           int(int64_t(value - minimum()) * groove.width() / (maximum() - minimum()));
  };
  const int y = groove.center().y();
  p.fillRect(QRect(QPoint(xOf(selStart_), y - 2), QPoint(xOf(selEnd_), y + 2)),
             QColor(0, 120, 215));
}

void TMarkSlider::mousePressEvent(QMouseEvent* event) {
  QSlider::mousePressEvent(event);
  if (OnPress) OnPress();
}

void TMarkSlider::mouseReleaseEvent(QMouseEvent* event) {
  QSlider::mouseReleaseEvent(event);
  if (OnRelease) OnRelease();
}

}  // namespace corvell
