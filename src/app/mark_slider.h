#pragma once

// The position slider of a preview: shows the marked part of the file as its selection, can
// hide its thumb (a file without a known duration), and tells when the mouse goes down and up on
// it (the preview pauses while the user drags).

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

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int selStart_ = 0, selEnd_ = 0;
  bool thumb_ = true;
};

}  // namespace corvell
