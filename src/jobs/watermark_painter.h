#pragma once

// Draws watermark texts with Qt's painter on the hook bitmaps. Needs a QGuiApplication (the
// font database); a program without windows creates one on the off-screen platform.

#include "jobs/watermark.h"

namespace corvell {

class TQtWatermarkPainter : public TWatermarkPainter {
 public:
  // Bitmaps of 15, 16, 24 and 32 bits per pixel are drawn on; 8-bit ones are left alone.
  void Draw(TBitmap& bitmap, const TWatermarkJob& job, int x, int y) override;
};

}  // namespace corvell
