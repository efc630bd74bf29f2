// The playback's shared parts: its state under one lock, the pictures' clocks, and the playback
// itself with its threads.
#include <exception>

#include "media/base/main_thread.h"
#include "media/player/player_core.h"

namespace corvell {

// --- playback -------------------------------------------------------------------------------

void TPlaybackState::SetOpenState(TOpenState state) {
  {
    std::lock_guard lock(mutex_);
    openState_ = state;
  }
  // Notifying after the lock is released lets woken threads take the mutex at once; WakeWaiters
  // also reaches main-thread waiters that poll through WaitUntil instead of cond_.
  cond_.notify_all();
  WakeWaiters();
}

TOpenState TPlaybackState::OpenState() const {
  std::lock_guard lock(mutex_);
  return openState_;
}

TOpenState TPlaybackState::WaitOpenStateLeaves(TOpenState from) {
  if (IsMainThread()) {
    // The read thread may log while it opens, and a log line can wait for the main thread.
    WaitUntil([&] { return OpenState() != from; });
    // The state is read again under the lock, so it may have moved past the value that ended the
    // wait.
    return OpenState();
  }
  std::unique_lock lock(mutex_);
  cond_.wait(lock, [&] { return openState_ != from; });
  return openState_;
}

void TPlaybackState::Abort() {
  {
    std::lock_guard lock(mutex_);
    abort_ = true;
  }
  cond_.notify_all();
  // Abort signals cond_, wake_ and WakeWaiters, so blocked threads and main-thread waiters all see
  // abort_.
  wake_.Signal();
  WakeWaiters();
}

void TPlaybackState::SetPaused(bool value) {
  {
    std::lock_guard lock(mutex_);
    paused_ = value;
  }
  cond_.notify_all();
  wake_.Signal();
}

void TPlaybackState::SetStepPending() {
  {
    std::lock_guard lock(mutex_);
    stepPending_ = true;
  }
  cond_.notify_all();
}

void TPlaybackState::WaitToDecode(const TPacketQueue& input) {
  std::unique_lock lock(mutex_);
  cond_.wait(lock, [this, &input] {
    // Decoding goes on while paused only when aborting, a start-paused count is running, or a step
    // is pending.
    return !paused_ || abort_ || input.Aborted() || startPausedCount_ != 0 || stepPending_;
  });
}

void TPlaybackState::WaitForAbort() {
  std::unique_lock lock(mutex_);
  cond_.wait(lock, [this] { return abort_.load(); });
}

void TPlaybackState::Rest(std::chrono::milliseconds ms) {
  std::unique_lock lock(mutex_);
  // Sleeps up to ms, returning early once abort_ is set.
  cond_.wait_for(lock, ms, [this] { return abort_.load(); });
}

void TPlaybackState::StartPaused() {
  std::lock_guard lock(mutex_);
  paused_ = true;
  startPausedCount_ = 1;
  stepPending_ = true;  // the first picture is shown all the same
}

bool TPlaybackState::CountStartPicture() {
  std::lock_guard lock(mutex_);
  // Returns true exactly once after StartPaused: count 1 becomes 2 (false), then 2 resets to 0
  // (true); with count 0 it stays false.
  if (startPausedCount_ == 0) return false;
  if (startPausedCount_ < 2) {
    ++startPausedCount_;
    return false;
  }
  startPausedCount_ = 0;
  return true;
}

void TPlayback::StartReader(std::function<void()> run) {
  readThread_ = std::thread(std::move(run));
}

void TPlayback::StartRefreshClock(std::function<void()> run) {
  refreshThread_ = std::thread(std::move(run));
}

void TPlayback::JoinReader() {
  // Joining only when joinable makes a second call, or a call before the thread starts, do
  // nothing.
  if (readThread_.joinable()) readThread_.join();
}

void TPlayback::JoinRefreshClock() {
  if (refreshThread_.joinable()) refreshThread_.join();
}

void TPictureClock::PictureShown(double pts, int serial, double now) {
  shownPts_ = pts;
  shownDrift_ = pts - now;
  shownSerial_ = serial;
}

void TPictureClock::Resume(double now, bool clockStood) {
  // Adds the time spent paused: shown at pts 10, now 100 gives drift -90; resuming at 105 adds 105
  // - 90 - 10 = 5.
  frameTimer_ = frameTimer_ + now + shownDrift_ - shownPts_;
  // Moves the shown pts on by the paused time, so 10 becomes 15 and the drift stays -90.
  if (clockStood) shownPts_ = shownDrift_ + now;
  shownDrift_ = shownPts_ - now;
}

TPlayback::TPlayback(std::string fileName) {
  file_.fileName = std::move(fileName);
}

TOpenedFile& TPlayback::FileOnReader() {
  // Any thread other than the reader ends the process here.
  if (std::this_thread::get_id() != readerId_.load()) std::terminate();
  return file_;
}

}  // namespace corvell
