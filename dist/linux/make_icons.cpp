// Draws corvell's program icon at the sizes desktops look for and writes them as
// OUTDIR/hicolor/NxN/apps/NAME.png:   corvell_make_icons OUTDIR NAME
// Drawn rather than scaled from one picture, so that the small sizes stay sharp.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <cstdio>

namespace {

QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Drawn on a 256-unit square.
  p.scale(size / 256.0, size / 256.0);

  QLinearGradient background(0, 16, 0, 240);
  background.setColorAt(0, QColor(0x3A, 0x7B, 0xE0));
  background.setColorAt(1, QColor(0x17, 0x3F, 0x8F));
  p.setPen(Qt::NoPen);
  p.setBrush(background);
  p.drawRoundedRect(QRectF(12, 12, 232, 232), 44, 44);

  // A strip of film with its sprocket holes.
  p.setBrush(QColor(0xF4, 0xF6, 0xFA));
  p.drawRoundedRect(QRectF(40, 60, 150, 112), 12, 12);
  p.setBrush(QColor(0x1E, 0x4A, 0x9E));
  for (int i = 0; i < 5; ++i) {
    p.drawRect(QRectF(52 + i * 27, 68, 16, 12));
    p.drawRect(QRectF(52 + i * 27, 152, 16, 12));
  }
  p.drawRect(QRectF(56, 90, 118, 52));

  // The conversion: an orange disc with an arrow, over the strip's corner.
  p.setBrush(QColor(0xFF, 0x8A, 0x1F));
  p.drawEllipse(QPointF(178, 176), 52, 52);
  p.setBrush(Qt::white);
  const QPolygonF arrow({QPointF(150, 164), QPointF(178, 164), QPointF(178, 146), QPointF(210, 176),
                         QPointF(178, 206), QPointF(178, 188), QPointF(150, 188)});
  p.drawPolygon(arrow);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTDIR NAME\n", argv[0]);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(out).arg(size);
    if (!QDir().mkpath(dir) || !DrawIcon(size).save(dir + "/" + name + ".png", "PNG")) {
      std::fprintf(stderr, "cannot write the %dx%d icon below %s\n", size, size, argv[1]);
      return 1;
    }
  }
  return 0;
}
