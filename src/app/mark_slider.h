#pragma once

// The position slider of a preview: shows the marked part of the file as its selection, can
// hide its thumb (a file without a known duration), and tells when the mouse goes down and up on
// it (the preview pauses while the user drags). A press on the groove beside the handle takes
// the handle there and drags it on from there, instead of paging towards the press.

#include <QSlider>
#include <functional>

namespace corvell {

class TMarkSlider : public QSlider {
 public:
  explicit TMarkSlider(QWidget* parent);
  void SetSelection(int start, int end);
  int SelStart() const { return selStart_; }
  int SelEnd() const { return selEnd_; }
  void SetThumbVisible(bool visible);
  bool ThumbVisible() const { return thumb_; }
  std::function<void()> OnPress, OnRelease;
  // A press on the groove, with the value under it (the handle is already there).
  std::function<void(int value)> OnGroovePress;
  // The value whose handle is centred at `x` (pixels in the slider).
  int ValueAt(int x) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int selStart_ = 0, selEnd_ = 0;
  bool thumb_ = true;
};

}  // namespace corvell
