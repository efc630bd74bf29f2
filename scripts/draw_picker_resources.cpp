// Draws the profile picker's pictures into data/Resource: the 16-pixel category pictures
// (category16_NN.png, NN the category's icon number) and the picture beside every profile
// (mp4.jpg). The files are kept in the repository; run this again only to change them:
//   g++ -std=c++20 -fPIC scripts/draw_picker_resources.cpp $(pkg-config --cflags --libs Qt6Gui)
//       -o /tmp/draw_picker_resources
//   QT_QPA_PLATFORM=offscreen /tmp/draw_picker_resources data/Resource
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  QGuiApplication app(argc, argv);
  const QString out = argv[1];
  auto icon = [&](int n, auto draw) {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    img.save(out + QString("/category16_%1.png").arg(n, 2, 10, QChar('0')));
  };
  // 0: a tablet
  icon(0, [](QPainter& p) {
    p.setPen(QPen(QColor(40, 70, 120), 1));
    p.setBrush(QColor(70, 110, 170));
    p.drawRoundedRect(QRectF(2.5, 1.5, 11, 13), 2, 2);
    p.setBrush(QColor(200, 225, 250));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(4, 3, 8, 9));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 13.2), 0.8, 0.8);
  });
  // 1: a film strip
  icon(1, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 70));
    p.drawRect(QRectF(1, 3, 14, 10));
    p.setBrush(QColor(240, 180, 60));
    p.drawRect(QRectF(4, 5, 8, 6));
    p.setBrush(Qt::white);
    for (int x = 2; x < 15; x += 3) {
      p.drawRect(QRectF(x, 3.5, 1.5, 1));
      p.drawRect(QRectF(x, 11.5, 1.5, 1));
    }
  });
  // 2: a note
  icon(2, [](QPainter& p) {
    p.setPen(QPen(QColor(30, 120, 70), 1.6));
    p.drawLine(QPointF(6.5, 12), QPointF(6.5, 3));
    p.drawLine(QPointF(12.5, 10.5), QPointF(12.5, 1.5));
    p.setPen(QPen(QColor(30, 120, 70), 2.2));
    p.drawLine(QPointF(6.5, 3), QPointF(12.5, 1.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 150, 90));
    p.drawEllipse(QPointF(4.8, 12.2), 2.2, 1.7);
    p.drawEllipse(QPointF(10.8, 10.7), 2.2, 1.7);
  });
  // The profile picture: a film frame with "MP4".
  QImage pic(36, 36, QImage::Format_RGB32);
  pic.fill(Qt::white);
  QPainter p(&pic);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, 36);
  g.setColorAt(0, QColor(90, 150, 220));
  g.setColorAt(1, QColor(30, 80, 160));
  p.setBrush(g);
  p.setPen(QPen(QColor(20, 50, 110), 1));
  p.drawRoundedRect(QRectF(1.5, 1.5, 33, 33), 5, 5);
  p.setBrush(Qt::white);
  p.setPen(Qt::NoPen);
  QPainterPath play;
  play.moveTo(13, 7);
  play.lineTo(25, 13.5);
  play.lineTo(13, 20);
  play.closeSubpath();
  p.drawPath(play);
  QFont f("DejaVu Sans", 7);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 21, 36, 12), Qt::AlignCenter, "MP4");
  p.end();
  pic.save(out + "/mp4.jpg", "JPG", 92);
  return 0;
}
