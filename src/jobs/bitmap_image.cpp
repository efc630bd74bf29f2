#include "jobs/bitmap_image.h"

namespace corvell {

bool BitmapImageFormat(int bitsPerPixel, QImage::Format& format) {
  switch (bitsPerPixel) {
    case 15:
      format = QImage::Format_RGB555;
      return true;
    case 16:
      format = QImage::Format_RGB16;
      return true;
    case 24:
      format = QImage::Format_BGR888;  // blue, green, red bytes
      return true;
    case 32:
      format = QImage::Format_ARGB32;  // blue, green, red, alpha bytes on little-endian
      return true;
    default:
      return false;
  }
}

QImage BitmapToImage(const TBitmap& bitmap) {
  QImage::Format format;
  if (bitmap.Empty() || !BitmapImageFormat(bitmap.BitsPerPixel(), format)) return {};
  if (format == QImage::Format_ARGB32) format = QImage::Format_RGB32;
  // Wraps the rows, then copies them: the bitmap is reused for the next picture.
  return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.Stride(), format).copy();
}

}  // namespace corvell
