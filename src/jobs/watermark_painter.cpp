#include "jobs/watermark_painter.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cmath>

#include "jobs/bitmap_image.h"

namespace corvell {

void TQtWatermarkPainter::Draw(TBitmap& bitmap, const TWatermarkJob& job, int x, int y) {
  QImage::Format format;
  if (bitmap.Empty() || job.Text.empty() || !BitmapImageFormat(bitmap.BitsPerPixel(), format))
    return;
  // Wraps the bitmap's rows; nothing is copied.
  QImage image(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.Stride(), format);
  QPainter painter(&image);
  QFont font(QString::fromStdString(job.FontName));
  // Points at the 96 dots per inch a screen canvas has, so a size looks the same on every
  // picture.
  font.setPixelSize(std::max(1, int(std::lround(job.FontSize * 96.0 / 72.0))));
  font.setBold(job.FontStyle & fsBold);
  font.setItalic(job.FontStyle & fsItalic);
  font.setUnderline(job.FontStyle & fsUnderline);
  font.setStrikeOut(job.FontStyle & fsStrikeOut);
  painter.setFont(font);
  painter.setPen(QColor(int(job.FontColor & 0xFF), int((job.FontColor >> 8) & 0xFF),
                        int((job.FontColor >> 16) & 0xFF)));
  // (x, y) is the top-left corner of the text, not its baseline.
  painter.drawText(QRect(x, y, bitmap.Width() - x, bitmap.Height() - y),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                   QString::fromStdString(job.Text));
}

}  // namespace corvell
