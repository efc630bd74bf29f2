#pragma once

// The video panel of the preview pane and the effects editor: the widget on which the player
// shows its pictures. The player hands pictures over on its own thread; the panel converts them
// there and repaints on the main thread.

#include <QImage>
#include <QWidget>
#include <atomic>
#include <mutex>

#include "media/base/bitmap.h"
#include "media/player/video_surface.h"

namespace corvell {

class TVideoPanel : public QWidget, public TVideoSurface {
 public:
  explicit TVideoPanel(QWidget* parent);
  ~TVideoPanel() override;

  // The text shown in the middle while there is no picture.
  void SetCaption(const QString& caption);
  QString Caption() const { return caption_; }
  // Forgets the last picture: the panel shows black and its caption again (main thread).
  void Reset();
  // True while a picture of the file is on the panel (not the black of Clear, nor nothing).
  bool HasPicture() const;
  // What the panel shows now (main thread).
  QImage Grab();
  // Where the picture is drawn, in the panel's coordinates; empty while there is none.
  QRect PictureRect() const;

  TSize TargetSize() const override;
  void ShowPicture(const TYUVPicture& picture, const TPictureRect& rect) override;
  void Clear() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Repaint();

  QString caption_;
  mutable std::mutex mutex_;  // the picture and its rectangle
  QImage image_;
  QRect rect_;
  std::atomic<int> width_{0}, height_{0};
  // Used on the player's thread only.
  TPictureConverter converter_;
  TBitmap bitmap_{0, 0, 24};
};

}  // namespace corvell
