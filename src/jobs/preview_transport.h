#pragma once

// Play, pause and stop of a preview (the preview pane and the effects editor), without widgets:
// what the play/pause and stop buttons, the end of the file and the position slider do to the
// player, and what the window then shows. The window renders this state and forwards the user's
// clicks and the player's reports; the player is reached through TPreviewCalls, so every rule
// here can be driven without a display or a player.

#include <cstdint>
#include <functional>

#include "jobs/preview_slider.h"

namespace corvell {

enum class TPreviewState {
  Idle,     // nothing plays: no file chosen, not opened yet, or stopped
  Playing,  // also while the user holds the slider's handle during playing
  Paused,
  Ended,  // played to the end; the player has been stopped
};

// What the transport asks of the window's player.
struct TPreviewCalls {
  std::function<bool()> Open;  // plays the chosen file from its start; false when it cannot
  std::function<void()> TogglePause;
  std::function<void(int64_t)> Seek;  // µs from the file start
  std::function<void()> Stop;         // returns once the player has stopped
};

class TPreviewTransport {
 public:
  // `slider` keeps the handle's place and the time labels (the effects editor's marks read it).
  TPreviewTransport(TPreviewSlider& slider, TPreviewCalls calls);

  TPreviewState State() const { return state_; }
  // A file is open in the player (playing or paused).
  bool Active() const {
    return state_ == TPreviewState::Playing || state_ == TPreviewState::Paused;
  }
  bool HasFile() const { return hasFile_; }
  // The file has been opened since it was chosen (then play/pause stays usable after a stop).
  bool OpenedSinceChosen() const { return opened_; }
  // The play/pause button shows the pause picture: playing goes on (also while the user holds
  // the handle, since playing resumes when it is let go).
  bool ShowsPause() const { return state_ == TPreviewState::Playing; }
  // The big start-playing button over the picture.
  bool ShowsStartButton() const { return hasFile_ && !Active(); }
  bool Dragging() const { return dragging_; }
  const TPreviewSlider& Slider() const { return slider_; }

  // A file was chosen (true) or there is none any more (false): what plays stops, nothing is
  // opened until the user asks.
  void Choose(bool hasFile);
  // The window's player goes away (the main window suspends the preview): what plays stops, and
  // the file waits to be started again as when it was chosen.
  void Suspend();

  // The user's buttons.
  void PlayPause();
  void Stop();

  // The player's reports: the file opened (its duration, the slider's width in pixels), a
  // position, the end of the file.
  void FileOpened(int64_t duration, int sliderMax);
  void Position(int64_t pts);
  void EndOfFile();

  // The user's hand on the slider. While it holds the handle the picture stands still and each
  // move seeks to where the handle is; playing goes on from there once it lets go.
  void SliderPressed();
  void SliderMoved(int position);
  void SliderReleased();
  // A press on the groove beside the handle: the handle goes to `position` there and the hand
  // drags it on from there, as if it had taken the handle (the picture there shows, paused or
  // not).
  void GroovePressed(int position);

 private:
  void Halt(TPreviewState to);

  TPreviewSlider& slider_;
  TPreviewCalls calls_;
  TPreviewState state_ = TPreviewState::Idle;
  bool hasFile_ = false;
  bool opened_ = false;
  bool dragging_ = false;
  bool resumeAtRelease_ = false;  // the press paused a playing file
};

}  // namespace corvell
