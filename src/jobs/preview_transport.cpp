#include "jobs/preview_transport.h"

#include <utility>

namespace corvell {

TPreviewTransport::TPreviewTransport(TPreviewSlider& slider, TPreviewCalls calls)
    : slider_(slider), calls_(std::move(calls)) {}

void TPreviewTransport::Halt(TPreviewState to) {
  const bool active = Active();
  // Settled before the player is stopped: the reports it delivers while it stops find nothing
  // playing any more.
  state_ = to;
  dragging_ = resumeAtRelease_ = false;
  // Nothing is loaded any more: no time of the last file stays on the labels.
  slider_.Reset();
  if (active && calls_.Stop) calls_.Stop();
}

void TPreviewTransport::Choose(bool hasFile) {
  Halt(TPreviewState::Idle);
  hasFile_ = hasFile;
  opened_ = false;
}

void TPreviewTransport::Suspend() {
  // As after choosing the file: nothing of it is open until the user starts it again.
  Halt(TPreviewState::Idle);
  opened_ = false;
}

void TPreviewTransport::PlayPause() {
  switch (state_) {
    case TPreviewState::Idle:
    case TPreviewState::Ended:
      if (!hasFile_ || !calls_.Open) return;
      // The player reports the opened file (FileOpened) from inside Open.
      state_ = TPreviewState::Playing;
      if (calls_.Open()) {
        opened_ = true;
      } else {
        state_ = TPreviewState::Idle;
        slider_.Reset();
      }
      return;
    case TPreviewState::Playing:
    case TPreviewState::Paused:
      if (dragging_) {
        // The press paused the picture already; the release decides whether playing goes on.
        resumeAtRelease_ = !resumeAtRelease_;
        state_ = resumeAtRelease_ ? TPreviewState::Playing : TPreviewState::Paused;
        return;
      }
      if (calls_.TogglePause) calls_.TogglePause();
      state_ = state_ == TPreviewState::Playing ? TPreviewState::Paused : TPreviewState::Playing;
      return;
  }
}

void TPreviewTransport::Stop() {
  Halt(TPreviewState::Idle);
}

void TPreviewTransport::FileOpened(int64_t duration, int sliderMax) {
  slider_.FileOpened(duration, sliderMax);
}

void TPreviewTransport::Position(int64_t pts) {
  // A report that was on its way when the player stopped tells nothing any more.
  if (!Active()) return;
  slider_.Position(pts, dragging_);
  // The time label reads the duration: played to the end. While the user holds the handle at
  // the end the picture only shows the end; playing has not got there.
  if (slider_.Ended() && !dragging_) EndOfFile();
}

void TPreviewTransport::EndOfFile() {
  if (Active()) Halt(TPreviewState::Ended);
}

void TPreviewTransport::SliderPressed() {
  if (dragging_ || !Active()) return;
  dragging_ = true;
  if (state_ == TPreviewState::Playing) {
    if (calls_.TogglePause) calls_.TogglePause();
    resumeAtRelease_ = true;
  }
}

void TPreviewTransport::SliderMoved(int position) {
  const std::optional<int64_t> target = slider_.SliderChanged(position);
  if (target && Active() && calls_.Seek) calls_.Seek(*target);
}

void TPreviewTransport::GroovePressed(int position) {
  // Held first: a playing picture stands still before the seek, so that the picture at the
  // press is the one that stays.
  SliderPressed();
  SliderMoved(position);
}

void TPreviewTransport::SliderReleased() {
  if (!dragging_) return;
  dragging_ = false;
  if (resumeAtRelease_) {
    resumeAtRelease_ = false;
    if (calls_.TogglePause) calls_.TogglePause();
  }
}

}  // namespace corvell
