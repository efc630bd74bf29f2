#pragma once

// The media layer's bitmaps as Qt images, for the windows and the watermark drawing.

#include <QImage>

#include "media/base/bitmap.h"

namespace corvell {

// The Qt format that reads a bitmap's rows as they are (32-bit rows with their alpha byte);
// false for 8-bit bitmaps, which have no palette here.
bool BitmapImageFormat(int bitsPerPixel, QImage::Format& format);

// A copy of the picture to show: the alpha byte of 32-bit rows is not looked at, because the
// decoders leave it unset. A null image for empty and 8-bit bitmaps.
QImage BitmapToImage(const TBitmap& bitmap);

}  // namespace corvell
