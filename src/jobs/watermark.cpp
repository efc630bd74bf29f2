/*
 * Builds a task's watermark job from its effect and places the text's corner on each picture by
 * percentage.
 */
#include "jobs/watermark.h"

namespace corvell {

TWatermarkJob WatermarkJobFrom(const TWarterMarkEft& effect) {
  TWatermarkJob job;
  job.Text = effect.Text;
  job.Left = effect.Left;
  job.Top = effect.Top;
  // Only a named font with a nonzero size keeps the effect's colour and style; otherwise all four
  // font fields are defaults.
  if (!effect.FontName.empty() && effect.FontSize != 0) {
    job.FontName = effect.FontName;
    job.FontSize = effect.FontSize;
    job.FontColor = effect.FontColor;
    job.FontStyle = effect.FontStyle;
  } else {
    job.FontName = kDefaultWatermarkFont;
    job.FontSize = kDefaultWatermarkFontSize;
    job.FontColor = kDefaultWatermarkColor;
    job.FontStyle = kDefaultWatermarkStyle;
  }
  return job;
}

void WatermarkOrigin(int width, int height, long double left, long double top, int& x, int& y) {
  // 1920 wide at 25 percent gives x 480; 10.5 percent of 101 gives 10.605, truncated to 10.
  x = int(width * left / 100);
  y = int(height * top / 100);
}

}  // namespace corvell
