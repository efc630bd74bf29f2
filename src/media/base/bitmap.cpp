/*
 * Checks the requested size and pixel depth, then replaces the pixels with zero-filled padded
 * rows.
 */
#include "media/base/bitmap.h"

namespace corvell {

bool TBitmap::SetSize(int width, int height, int bitsPerPixel) {
  if (width < 0 || height < 0) return false;
  switch (bitsPerPixel) {
    case 8:
    case 15:
    case 16:
    case 24:
    case 32:
      break;
    default:
      return false;
  }
  width_ = width;
  height_ = height;
  bpp_ = bitsPerPixel;
  // Stride times height: width 3 at 24 bpp gives (72+31)/32*4 = 12 bytes a row.
  bits_.assign(size_t(Stride()) * size_t(height), 0);
  return true;
}

}  // namespace corvell
