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
  option.subControls = QStyle::SC_SliderGroove;
  if (thumb_) option.subControls |= QStyle::SC_SliderHandle;
  if (tickPosition() != NoTicks) option.subControls |= QStyle::SC_SliderTickmarks;
  style()->drawComplexControl(QStyle::CC_Slider, &option, &p, this);
  if (selEnd_ <= selStart_ || maximum() <= minimum()) return;
  const QRect groove =
      style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
  const auto xOf = [&](int value) {
    return groove.left() +
           int(int64_t(value - minimum()) * groove.width() / (maximum() - minimum()));
  };
  // Under the groove, so the style's own fill up to the thumb does not hide it.
  const int y = groove.bottom() + 2;
  p.fillRect(QRect(QPoint(xOf(selStart_), y), QPoint(xOf(selEnd_), y + 2)), QColor(230, 120, 0));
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
