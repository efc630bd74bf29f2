/*
 * Draws a horizontal slider that marks a selected range under its groove and can hide its handle,
 * and turns groove presses into jumps. Painting draws the groove, the handle when shown and the
 * ticks through the style, then an orange bar from selStart_ to selEnd_ scaled to the groove. A
 * left press beside the handle sets the value there without signals, reports it through
 * OnGroovePress, then hands the base slider a press at the handle's new centre so it drags from
 * there. Other presses go to the base slider and then OnPress; each release calls OnRelease after
 * the base handling.
 */
#include "app/mark_slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionSlider>

namespace corvell {

TMarkSlider::TMarkSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setTickPosition(QSlider::TicksAbove);
}

void TMarkSlider::SetSelection(int start, int end) {
  // An unchanged selection skips the repaint.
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
  // An empty or reversed selection draws no bar, and neither does a range of zero width, which
  // would divide by zero in xOf.
  if (selEnd_ <= selStart_ || maximum() <= minimum()) return;
  const QRect groove =
      style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
  const auto xOf = [&](int value) {
    // The 64-bit product keeps value times width from overflowing; with range 0..1000 on a
    // 200-pixel groove starting at x 10, value 500 maps to 10 + 500*200/1000 = 110.
    return groove.left() +
           int(int64_t(value - minimum()) * groove.width() / (maximum() - minimum()));
  };
  // Under the groove, so the style's own fill up to the thumb does not hide it.
  const int y = groove.bottom() + 2;
  p.fillRect(QRect(QPoint(xOf(selStart_), y), QPoint(xOf(selEnd_), y + 2)), QColor(230, 120, 0));
}

int TMarkSlider::ValueAt(int x) const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect groove =
      style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
  const QRect handle =
      style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  // The handle's centre travels the groove less its own width, as the style places it.
  return QStyle::sliderValueFromPosition(minimum(), maximum(),
                                         x - groove.left() - handle.width() / 2,
                                         groove.width() - handle.width(), option.upsideDown);
}

void TMarkSlider::mousePressEvent(QMouseEvent* event) {
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QPoint at = event->position().toPoint();
  const bool onHandle = style()->hitTestComplexControl(QStyle::CC_Slider, &option, at, this) ==
                        QStyle::SC_SliderHandle;
  // Presses with other buttons, on the handle, with the thumb hidden or while disabled keep the
  // base slider's behaviour.
  if (event->button() != Qt::LeftButton || onHandle || !thumb_ || !isEnabled()) {
    QSlider::mousePressEvent(event);
    if (OnPress) OnPress();
    return;
  }
  const int value = ValueAt(at.x());
  {
    // The hand's own move is told once, through OnGroovePress.
    const QSignalBlocker quiet(this);
    setValue(value);
  }
  if (OnGroovePress) OnGroovePress(value);
  // The handle is under the hand now: pressed there, the slider drags it from here on.
  initStyleOption(&option);
  const QPoint centre =
      style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).center();
  QMouseEvent onIt(event->type(), QPointF(centre), event->globalPosition(), event->button(),
                   event->buttons(), event->modifiers());
  QSlider::mousePressEvent(&onIt);
  event->setAccepted(onIt.isAccepted());
}

void TMarkSlider::mouseReleaseEvent(QMouseEvent* event) {
  QSlider::mouseReleaseEvent(event);
  if (OnRelease) OnRelease();
}

}  // namespace corvell
