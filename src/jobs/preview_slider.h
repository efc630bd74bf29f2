#pragma once

// The position slider and time labels of a preview (the preview pane and the effects editor):
// the player's position reports move the slider's handle, and the user's moves of the handle
// seek. The window sets the handle from Value() without treating that as the user's move, so
// only the user's own moves reach SliderChanged.

#include <cstdint>
#include <optional>
#include <string>

namespace corvell {

// The first 8 characters (hh:mm:ss) of TPFTools::FormatTime.
std::string PreviewTimeText(int64_t microseconds);

class TPreviewSlider {
 public:
  // A file opened: its duration and the slider's maximum (its own width in pixels). The handle
  // goes to 0.
  void FileOpened(int64_t duration, int sliderMax);
  // Nothing loaded: both labels "00:00:00", the handle at 0.
  void Reset();

  // The player reports a position: the time label follows it. Returns the handle's new place
  // when the handle moves. With `holdHandle` (the user holds it) the handle and the label stay
  // with the hand: a report tells where a picture was, and the hand has gone on since.
  std::optional<int> Position(int64_t pts, bool holdHandle = false);

  // The user moved the handle to `position`. Returns the time to seek to; the time label reads
  // it at once, without waiting for the picture there.
  std::optional<int64_t> SliderChanged(int position);

  int64_t MediaDuration() const { return duration_; }
  int SliderMax() const { return max_; }
  int Value() const { return value_; }  // where the handle is
  // The time under the slider: the last position the player reported, or where the user's hand
  // put the handle since.
  int64_t SliderTime() const { return sliderTime_; }
  const std::string& TimeText() const { return timeText_; }
  const std::string& DurationText() const { return durationText_; }
  // Playing has ended when the time label reads what the duration label reads. A file without a
  // known duration never ends this way (its labels both read "00:00:00" from the start).
  bool Ended() const { return duration_ > 0 && timeText_ == durationText_; }

 private:
  int64_t duration_ = 0;
  int max_ = 0;
  int value_ = 0;
  int64_t sliderTime_ = 0;
  // Set by the user's seek: the report that was already on its way when the user moved the
  // handle tells the time before the seek and must not pull the handle back.
  bool seekInFlight_ = false;
  std::string timeText_ = "00:00:00";
  std::string durationText_ = "00:00:00";
};

}  // namespace corvell
