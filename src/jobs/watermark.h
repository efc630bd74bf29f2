#pragma once

// The text watermark as the video output hook draws it. The geometry lives here; the drawing
// itself needs a font engine and is supplied by the application (see watermark_painter.h).

#include <cstdint>
#include <string>

#include "jobs/media_info.h"
#include "media/base/bitmap.h"

namespace corvell {

// Everything needed to draw one task's watermark, taken from the entry when the task is built,
// so the conversion thread never reads the entry while the user-interface thread may change it.
struct TWatermarkJob {
  std::string Text;
  long double Left = 0, Top = 0;  // percent of the picture the hook hands over
  std::string FontName;
  int32_t FontSize = 0;
  uint32_t FontColor = 0;  // 0x00BBGGRR
  uint8_t FontStyle = 0;
};

// The effect's text and position with its font, or the default font (white bold Tahoma 18)
// when the effect names no font or no size.
TWatermarkJob WatermarkJobFrom(const TWarterMarkEft& effect);

// Top-left corner of the text on a picture of width x height: the percentages of the picture's
// own sides, truncated toward zero.
void WatermarkOrigin(int width, int height, long double left, long double top, int& x, int& y);

// Draws the text on a hook bitmap. Called on conversion threads, one call at a time.
class TWatermarkPainter {
 public:
  virtual ~TWatermarkPainter() = default;
  virtual void Draw(TBitmap& bitmap, const TWatermarkJob& job, int x, int y) = 0;
};

}  // namespace corvell
