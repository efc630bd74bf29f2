/*
 * Makes the preview controls' icons: stop, pause, play, mute and sound come from the application
 * style's standard media icons, while the snapshot camera and the large start-playing button are
 * painted at run time into transparent pixmaps. SetPlayerImage gives a button its icon and stores
 * the image's number in the button's "imageIndex" property. PlayerImageOf reads that number back,
 * so a button's shown state can be checked without comparing icons.
 */
#include "app/player_images.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

namespace corvell {

namespace {

// A camera: the snapshot button's image, which the style does not offer.
QIcon CameraIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 60, 60), 1));
  p.setBrush(QColor(90, 90, 90));
  p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1.5, 1.5);
  p.drawRect(QRectF(5.5, 2.5, 5, 2));
  p.setBrush(QColor(200, 220, 255));
  p.drawEllipse(QPointF(8, 9), 2.8, 2.8);
  return QIcon(pixmap);
}

}  // namespace

QIcon PlayerIcon(TPlayerImage image) {
  QStyle* style = QApplication::style();
  switch (image) {
    case piStop:
      return style->standardIcon(QStyle::SP_MediaStop);
    case piPause:
      return style->standardIcon(QStyle::SP_MediaPause);
    case piPlay:
      return style->standardIcon(QStyle::SP_MediaPlay);
    case piSnapshot:
      return CameraIcon();
    case piMuted:
      return style->standardIcon(QStyle::SP_MediaVolumeMuted);
    case piSoundOn:
      return style->standardIcon(QStyle::SP_MediaVolume);
  }
  // A value outside the enum's six images gets an empty icon.
  return {};
}

QIcon StartPlayIcon() {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 220), 3));
  p.setBrush(QColor(40, 40, 40, 170));
  // The 58-pixel circle sits 3 pixels in from each edge, so its 3-pixel outline stays inside the
  // 64 x 64 pixmap.
  p.drawEllipse(QRectF(3, 3, 58, 58));
  QPainterPath triangle;
  // The triangle points right with its tip at (47, 32), on the pixmap's middle row.
  triangle.moveTo(25, 18);
  triangle.lineTo(47, 32);
  triangle.lineTo(25, 46);
  triangle.closeSubpath();
  p.fillPath(triangle, QColor(255, 255, 255, 230));
  return QIcon(pixmap);
}

void SetPlayerImage(QAbstractButton* button, TPlayerImage image) {
  button->setIcon(PlayerIcon(image));
  button->setProperty("imageIndex", int(image));
}

// A button never passed to SetPlayerImage has no such property and reads as 0, the same number as
// piStop.
int PlayerImageOf(const QAbstractButton* button) {
  return button->property("imageIndex").toInt();
}

}  // namespace corvell
