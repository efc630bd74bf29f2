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
  value_ = 0;
  seekInFlight_ = false;
}

void TPreviewSlider::Reset() {
  FileOpened(0, max_);
}

std::optional<int> TPreviewSlider::Position(int64_t pts, bool holdHandle) {
  if (holdHandle) return std::nullopt;
  timeText_ = PreviewTimeText(pts);
  if (pts < 0) return std::nullopt;
  if (seekInFlight_) {
    seekInFlight_ = false;
    return std::nullopt;
  }
  // The time under the slider is the picture's while it plays: a mark set now takes the time
  // the user sees, not where the handle was last dragged.
  sliderTime_ = pts;
  if (duration_ <= 0) return std::nullopt;
  // 64-bit integers: a long file times a wide slider does not overflow.
  const int position = int(pts * int64_t(max_) / duration_);
  if (position == value_) return std::nullopt;
  value_ = position;
  return position;
}

std::optional<int64_t> TPreviewSlider::SliderChanged(int position) {
  value_ = position;
  sliderTime_ = max_ > 0 ? int64_t(std::llround(double(position) / max_ * double(duration_))) : 0;
  // Nothing opened yet, or a file without a known duration: no time to go to.
  if (max_ <= 0 || duration_ <= 0) return std::nullopt;
  seekInFlight_ = true;
  const int64_t target = duration_ * int64_t(position) / max_;
  timeText_ = PreviewTimeText(target);
  return target;
}

}  // namespace corvell
