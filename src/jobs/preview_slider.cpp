#include "jobs/preview_slider.h"

#include <cmath>

#include "jobs/pf_tools.h"

namespace corvell {

std::string PreviewTimeText(int64_t microseconds) {
  return TPFTools::FormatTime(microseconds).substr(0, 8);
}

void TPreviewSlider::FileOpened(int64_t duration, int sliderMax) {
  duration_ = duration;
  max_ = sliderMax;
  durationText_ = PreviewTimeText(duration);
  timeText_ = "00:00:00";
  sliderTime_ = 0;
  // The caller puts the slider to 0 before this; the next change is a position report's.
  guard_ = true;
}

std::optional<int> TPreviewSlider::Position(int64_t pts) {
  timeText_ = PreviewTimeText(pts);
  if (pts < 0 || duration_ <= 0) return std::nullopt;
  if (guard_) {
    guard_ = false;
    return std::nullopt;
  }
  guard_ = true;
  // 64-bit integers: a long file times a wide slider does not overflow.
  return int(pts * int64_t(max_) / duration_);
}

std::optional<int64_t> TPreviewSlider::SliderChanged(int position) {
  sliderTime_ = max_ > 0 ? int64_t(std::llround(double(position) / max_ * double(duration_))) : 0;
  if (guard_) {
    guard_ = false;
    return std::nullopt;
  }
  guard_ = true;
  if (max_ <= 0) return std::nullopt;  // nothing opened yet: no time to go to
  return duration_ * int64_t(position) / max_;
}

}  // namespace corvell
