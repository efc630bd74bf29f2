// Draws corvell's own pictures into data/Resource: the 43-pixel toolbar pictures (each with a
// greyed disabled copy) and the splash picture. The PNGs are kept in the repository; run this
// again only to change them:
//   g++ -std=c++20 -fPIC scripts/draw_resources.cpp $(pkg-config --cflags --libs Qt6Gui) \
//       -o /tmp/draw_resources && QT_QPA_PLATFORM=offscreen /tmp/draw_resources data/Resource
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdio>
#include <functional>

namespace {

// Edge of every toolbar picture; all shapes below use these 43-unit coordinates, so 21.5 is the
// centre.
constexpr int kSize = 43;

// Filled transparent so pixels outside the drawn shapes stay see-through in the saved PNG.
QImage Canvas(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Sheet with a folded top-right corner: the outline cuts diagonally from (26,4) to (34,12), and
// the two extra lines draw the fold's inner edges.
void Page(QPainter& p) {
  QPainterPath page;
  page.moveTo(9, 4);
  page.lineTo(26, 4);
  page.lineTo(34, 12);
  page.lineTo(34, 39);
  page.lineTo(9, 39);
  page.closeSubpath();
  p.setPen(QPen(QColor(90, 100, 115), 1.5));
  p.setBrush(QColor(250, 251, 253));
  p.drawPath(page);
  p.drawLine(QPointF(26, 4), QPointF(26, 12));
  p.drawLine(QPointF(26, 12), QPointF(34, 12));
}

// Disc of radius 10 at (30,31), over the lower right of a page; the horizontal bar alone makes a
// minus, and `plus` adds the vertical bar.
void Badge(QPainter& p, QColor colour, bool plus) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(QPointF(30, 31), 10, 10);
  p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(25, 31), QPointF(35, 31));
  if (plus) p.drawLine(QPointF(30, 26), QPointF(30, 36));
}

// Sprocket holes step 6.2 units, at x = 8, 14.2, 20.4, 26.6 and 32.8, in rows along the top and
// bottom edges; the splash reuses this strip at a larger scale.
void FilmStrip(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 66, 80));
  p.drawRoundedRect(QRectF(5, 9, 33, 25), 3, 3);
  p.setBrush(QColor(235, 238, 242));
  for (int i = 0; i < 5; ++i) {
    p.drawRect(QRectF(8 + i * 6.2, 11, 3.5, 3));
    p.drawRect(QRectF(8 + i * 6.2, 29, 3.5, 3));
  }
  p.setBrush(QColor(120, 180, 235));
  p.drawRect(QRectF(9, 16, 25, 11));
}

// Gradient runs from y 4 to 39, about the disc's own height (21.5 ± 17), and the outline is the
// bottom colour darkened by a factor of 1.3.
void Round(QPainter& p, QColor top, QColor bottom) {
  QLinearGradient fill(0, 4, 0, 39);
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  p.setPen(QPen(bottom.darker(130), 1.5));
  p.setBrush(fill);
  p.drawEllipse(QPointF(21.5, 21.5), 17, 17);
}

using TDraw = std::function<void(QPainter&)>;

// An entry's position is its file number: main numbers the entries in order, so inserting one
// renumbers every later file.
const TDraw kToolbar[] = {
    // 0 stop
    [](QPainter& p) {
      Round(p, QColor(240, 110, 100), QColor(190, 40, 35));
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawRoundedRect(QRectF(14, 14, 15, 15), 2, 2);
    },
    // 1 add files
    [](QPainter& p) {
      Page(p);
      Badge(p, QColor(40, 160, 70), true);
    },
    // 2 add a conversion scheme
    [](QPainter& p) {
      p.setPen(QPen(QColor(90, 100, 115), 1.5));
      p.setBrush(QColor(225, 232, 245));
      p.drawRoundedRect(QRectF(5, 6, 24, 28), 2, 2);
      p.setBrush(QColor(250, 251, 253));
      p.drawRoundedRect(QRectF(11, 10, 24, 28), 2, 2);
      Badge(p, QColor(50, 110, 200), true);
    },
    // 3 settings
    [](QPainter& p) {
      p.setPen(QPen(QColor(80, 90, 105), 5, Qt::SolidLine, Qt::RoundCap));
      // Eight teeth 45 degrees apart, each a line from radius 12 to 16; save and restore keep each
      // rotation from adding to the next.
      for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(21.5, 21.5);
        p.rotate(i * 45);
        p.drawLine(QPointF(0, 12), QPointF(0, 16));
        p.restore();
      }
      p.setPen(QPen(QColor(80, 90, 105), 4));
      p.setBrush(QColor(200, 205, 215));
      p.drawEllipse(QPointF(21.5, 21.5), 10, 10);
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(21.5, 21.5), 3.5, 3.5);
    },
    // 4 film effects
    [](QPainter& p) {
      FilmStrip(p);
      p.setPen(QPen(QColor(255, 200, 40), 2));
      p.setBrush(QColor(255, 215, 80));
      QPainterPath star;
      // Eight points alternating between long and short arms around (33,31).
      star.moveTo(33, 22);
      star.lineTo(35, 29);
      star.lineTo(41, 31);
      star.lineTo(35, 33);
      star.lineTo(33, 40);
      star.lineTo(31, 33);
      star.lineTo(25, 31);
      star.lineTo(31, 29);
      star.closeSubpath();
      p.drawPath(star);
    },
    // 5 chain
    [](QPainter& p) {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(QColor(95, 105, 120), 4.5));
      p.save();
      p.translate(21.5, 21.5);
      // Two links tilted together; their rounded rectangles overlap between x -3 and 3, which
      // makes them look joined.
      p.rotate(-40);
      p.drawRoundedRect(QRectF(-17, -6, 20, 12), 6, 6);
      p.setPen(QPen(QColor(70, 130, 200), 4.5));
      p.drawRoundedRect(QRectF(-3, -6, 20, 12), 6, 6);
      p.restore();
    },
    // 6 pause
    [](QPainter& p) {
      Round(p, QColor(110, 170, 240), QColor(35, 95, 185));
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawRoundedRect(QRectF(14, 13, 5.5, 17), 1.5, 1.5);
      p.drawRoundedRect(QRectF(23.5, 13, 5.5, 17), 1.5, 1.5);
    },
    // 7 remove
    [](QPainter& p) {
      Page(p);
      Badge(p, QColor(205, 55, 45), false);
    },
    // 8 convert
    [](QPainter& p) {
      Round(p, QColor(120, 215, 120), QColor(30, 140, 50));
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      QPainterPath arrow;
      arrow.moveTo(16, 12);
      arrow.lineTo(31, 21.5);
      arrow.lineTo(16, 31);
      arrow.closeSubpath();
      p.drawPath(arrow);
    },
    // 9 profile picker
    [](QPainter& p) {
      p.setPen(QPen(QColor(90, 100, 115), 1.5));
      p.setBrush(QColor(250, 251, 253));
      p.drawRoundedRect(QRectF(6, 6, 31, 31), 3, 3);
      const QColor colours[] = {QColor(230, 120, 40), QColor(50, 150, 210), QColor(90, 170, 70)};
      // Three rows 8 units apart, each a coloured square beside a grey text bar.
      for (int i = 0; i < 3; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(colours[i]);
        p.drawRect(QRectF(10, 11 + i * 8, 6, 5));
        p.setBrush(QColor(120, 128, 140));
        p.drawRect(QRectF(19, 12 + i * 8, 14, 3));
      }
    },
    // 10 resume
    [](QPainter& p) {
      Round(p, QColor(250, 200, 90), QColor(215, 130, 20));
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      QPainterPath arrow;
      arrow.moveTo(17, 12);
      arrow.lineTo(31, 21.5);
      arrow.lineTo(17, 31);
      arrow.closeSubpath();
      p.drawPath(arrow);
      // The bar left of the triangle is what tells resume apart from convert.
      p.drawRect(QRectF(12, 12, 3, 19));
    },
};

QImage Greyed(const QImage& image) {
  // Non-premultiplied pixels let qGray read the real colour, and qRgba writes straight values
  // back.
  QImage grey = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < grey.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
    for (int x = 0; x < grey.width(); ++x) {
      // Grey level stays between 150 and 235: black gives 150, white 235; alpha becomes 3/5, so
      // 255 turns into 153.
      const int g = 150 + qGray(line[x]) / 3;
      line[x] = qRgba(g, g, g, qAlpha(line[x]) * 3 / 5);
    }
  }
  return grey;
}

QImage Splash() {
  QImage image(400, 260, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 260);
  sky.setColorAt(0, QColor(52, 84, 132));
  sky.setColorAt(1, QColor(18, 30, 56));
  // The gradient covers the whole image, so the unfilled canvas never shows.
  p.fillRect(image.rect(), sky);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 6; ++i) {
    p.setBrush(QColor(255, 255, 255, 10 + i * 4));
    // Six faint discs: each is 16 units smaller in radius, 18 left and 6 lower, with alpha rising
    // from 10 to 30.
    p.drawEllipse(QPointF(330 - i * 18, 70 + i * 6), 120 - i * 16, 120 - i * 16);
  }
  p.save();
  p.translate(36, 60);
  // At 2.2 times, the strip spans x from about 47 to 120 after the shift to (36,60).
  p.scale(2.2, 2.2);
  FilmStrip(p);
  p.restore();
  QFont title(QStringLiteral("WenQuanYi Micro Hei"));
  title.setPixelSize(30);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRectF(140, 70, 250, 40), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("TolvexzAzi"));
  // The product line below the brand and the starting note are drawn by the splash window in
  // the desktop's language.
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  // Created before the argument check because text painting and image writing need the application
  // object.
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: draw_resources OUTPUT_FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
  int index = 0;
  for (const TDraw& draw : kToolbar) {
    QImage image = Canvas(kSize, kSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    // Two-digit padding: index 0 gives toolbar43_00 and index 10 gives toolbar43_10.
    const QString name = QStringLiteral("toolbar43_%1").arg(index++, 2, 10, QLatin1Char('0'));
    // Each picture also gets a disabled copy with a _d suffix; the first failed save ends the run
    // with 1, and files already written stay.
    if (!image.save(folder + name + QStringLiteral(".png")) ||
        !Greyed(image).save(folder + name + QStringLiteral("_d.png"))) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(folder + name));
      return 1;
    }
  }
  return Splash().save(folder + QStringLiteral("splash.png")) ? 0 : 1;
}
