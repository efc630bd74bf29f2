#pragma once

// The position slider and time labels of a preview (the preview pane and the effects editor):
// the player's position reports move the slider, and the user's moves of the slider seek. One
// one-shot guard keeps the slider's own change handler from seeking when a position report
// moved it.

#include <cstdint>
#include <optional>
#include <string>

namespace corvell {

// The first 8 characters (hh:mm:ss) of TPFTools::FormatTime.
std::string PreviewTimeText(int64_t microseconds);

class TPreviewSlider {
 public:
  // A file opened: its duration and the slider's maximum (its own width in pixels). The caller
  // sets the slider to 0; that change is swallowed by the guard set here.
  void FileOpened(int64_t duration, int sliderMax);

  // The player reports a position. Returns the slider position to show, when the slider moves.
  std::optional<int> Position(int64_t pts);

  // The slider moved to `position`. Returns the time to seek to, when the move was the user's.
  std::optional<int64_t> SliderChanged(int position);

  int64_t MediaDuration() const { return duration_; }
  int SliderMax() const { return max_; }
  int64_t SliderTime() const { return sliderTime_; }  // time under the slider
  const std::string& TimeText() const { return timeText_; }
  const std::string& DurationText() const { return durationText_; }
  bool SyncGuard() const { return guard_; }
  // Playing has ended when the time label reads what the duration label reads. A file without a
  // known duration never ends this way (its labels both read "00:00:00" from the start).
  bool Ended() const { return duration_ > 0 && timeText_ == durationText_; }

 private:
  int64_t duration_ = 0;
  int max_ = 0;
  int64_t sliderTime_ = 0;
  bool guard_ = false;
  std::string timeText_ = "00:00:00";
  std::string durationText_ = "00:00:00";
};

}  // namespace corvell
