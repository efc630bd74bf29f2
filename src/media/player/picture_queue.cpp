/*
 * Hands decoded pictures and bitmap subtitles from their decoding threads to the play thread.
 * Pictures cycle through three slots: the video thread takes a slot that is neither queued nor on
 * screen, sets its size, and waits for the play thread to allocate its planes when the size
 * changed. It then fills the slot and queues it. The play thread peeks at the front with Due and
 * then drops it or shows it, and a shown slot becomes the one on screen. Subtitles sit in a
 * four-slot ring that the play thread empties as picture time passes. Abort wakes every wait so
 * the threads can end.
 */
#include "media/player/picture_queue.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "media/player/player_core.h"

namespace corvell {

// --- pictures -------------------------------------------------------------------------------

TYUVPicture TPictureEntry::View() const {
  TYUVPicture p;
  p.width = width;
  p.height = height;
  // Halves round down; pictures reach here with even sizes, so 640 x 480 gives 320 x 240 chroma
  // planes, the red one at 307200 and the blue one at 384000.
  const int cw = width / 2, ch = height / 2;
  const uint8_t* y = overlay.data();
  // Memory holds red chroma before blue, while the view puts blue in data[1] and red in data[2].
  const uint8_t* v = y + size_t(width) * height;
  const uint8_t* u = v + size_t(cw) * ch;
  p.data[0] = y;
  p.data[1] = u;
  p.data[2] = v;
  p.linesize[0] = width;
  p.linesize[1] = p.linesize[2] = cw;
  return p;
}

uint8_t* TPictureEntry::Plane(int i) {
  const size_t luma = size_t(width) * height, chroma = size_t(width / 2) * (height / 2);
  uint8_t* y = overlay.data();
  if (i == 0) return y;
  // For 4 x 2: luma 8 bytes, each chroma 2, so Plane(2) starts at 8 and Plane(1) at 10.
  return i == 2 ? y + luma : y + luma + chroma;  // YV12 keeps red chroma first
}

int TPictureQueue::TakeSlot() {
  std::unique_lock lock(mutex_);
  // At most two waiting plus one on screen leaves at most three slots in use, so once fewer than
  // two wait, a free slot exists.
  cond_.wait(lock, [this] { return queued_.size() < kWaiting || aborted_; });
  if (aborted_) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (i != shown_ && std::find(queued_.begin(), queued_.end(), i) == queued_.end()) {
      writing_ = i;
      return i;
    }
  }
  return -1;
}

bool TPictureQueue::NeedsPlanes(int slot, int width, int height) {
  std::lock_guard lock(mutex_);
  TPictureEntry& vp = slots_[slot];
  lastSize_ = {width, height};
  // Planes are kept only for the same size; otherwise the slot is marked unallocated, so
  // WaitForPlanes blocks until AllocateWriting has run on the play thread.
  if (!vp.overlay.empty() && vp.width == width && vp.height == height) return false;
  vp.allocated = false;
  vp.width = width;
  vp.height = height;
  return true;
}

bool TPictureQueue::WaitForPlanes(int slot) {
  std::unique_lock lock(mutex_);
  cond_.wait(lock, [&] { return slots_[slot].allocated || aborted_; });
  // An abort reports failure even when the planes are ready.
  return !aborted_;
}

void TPictureQueue::Queue(int slot) {
  std::lock_guard lock(mutex_);
  queued_.push_back(slot);
  writing_ = -1;
  ++published_;
}

void TPictureQueue::WaitPlayedOut() {
  std::unique_lock lock(mutex_);
  // After a flush the waiting pictures' times mean nothing; they are set to 0 while the play
  // thread plays them out.
  for (int slot : queued_) slots_[slot].pts = 0;
  cond_.wait(lock, [this] { return queued_.empty() || aborted_; });
}

void TPictureQueue::AllocateWriting() {
  std::lock_guard lock(mutex_);
  if (writing_ < 0) return;
  TPictureEntry& vp = slots_[writing_];
  const size_t luma = size_t(vp.width) * vp.height;
  // For 640 x 480: 307200 + 2 x 76800 = 460800 bytes.
  const size_t size = luma + 2 * size_t(vp.width / 2) * (vp.height / 2);
  vp.overlay.assign(size, 0);
  // Black in YUV: chroma at the middle.
  std::fill(vp.overlay.begin() + ptrdiff_t(luma), vp.overlay.end(), 128);
  vp.allocated = true;
  cond_.notify_all();
}

std::optional<TDuePicture> TPictureQueue::Due() const {
  std::lock_guard lock(mutex_);
  if (queued_.empty()) return std::nullopt;
  const TPictureEntry& vp = slots_[queued_.front()];
  TDuePicture due;
  due.slot = queued_.front();
  due.target = vp.target;
  due.pts = vp.pts;
  due.serial = vp.serial;
  due.interim = vp.interim;
  due.waiting = queued_.size();
  due.nextTarget =
      queued_.size() > 1 ? slots_[queued_[1]].target : std::numeric_limits<double>::quiet_NaN();
  return due;
}

bool TPictureQueue::DropFront() {
  std::lock_guard lock(mutex_);
  if (!queued_.empty()) queued_.pop_front();
  cond_.notify_all();
  // The caller uses the empty result to wake the reader.
  return queued_.empty();
}

bool TPictureQueue::ShowFront() {
  std::lock_guard lock(mutex_);
  if (!queued_.empty()) {
    // Leaving the queue but staying in shown_ keeps this slot out of TakeSlot's reach until the
    // next picture is shown.
    shown_ = queued_.front();
    queued_.pop_front();
  }
  cond_.notify_all();
  return queued_.empty();
}

TPictureEntry* TPictureQueue::OnScreen() {
  std::lock_guard lock(mutex_);
  return shown_ < 0 ? nullptr : &slots_[shown_];
}

bool TPictureQueue::Empty() const {
  std::lock_guard lock(mutex_);
  return queued_.empty();
}

TSize TPictureQueue::PictureSize() const {
  std::lock_guard lock(mutex_);
  return lastSize_;
}

int64_t TPictureQueue::Published() const {
  std::lock_guard lock(mutex_);
  return published_;
}

void TPictureQueue::Snapshot(
    bool paused, const std::function<void(const TPictureEntry&, bool holdsPicture)>& use) const {
  std::lock_guard lock(mutex_);
  int slot = shown_;
  if (!paused && !queued_.empty()) slot = queued_.front();
  // With nothing shown or queued, slot 0 is read, and holdsPicture then reports it empty.
  if (slot < 0) slot = 0;
  const TPictureEntry& vp = slots_[slot];
  // An entry that was never queued holds no picture yet (or one still being written).
  use(vp, published_ > 0 && vp.allocated && !vp.overlay.empty());
}

void TPictureQueue::Abort() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so a waiter cannot check the predicate and then miss the wake.
    aborted_ = true;
  }
  cond_.notify_all();
}

void TPictureQueue::Release() {
  std::lock_guard lock(mutex_);
  for (auto& vp : slots_) {
    vp.overlay.clear();
    vp.overlay.shrink_to_fit();
  }
}

// --- subtitles ------------------------------------------------------------------------------

bool TSubtitleQueue::WaitForRoom() {
  std::unique_lock lock(mutex_);
  cond_.wait(lock, [this] { return size_ < kSlots || aborted_; });
  return !aborted_;
}

void TSubtitleQueue::Push(const AVSubtitle& sub, double pts) {
  std::lock_guard lock(mutex_);
  TSubtitleEntry& sp = slots_[write_];
  sp.pts = pts;
  // The entry takes over the subtitle's rectangles; Expire or Clear frees them.
  sp.sub = sub;
  sp.used = true;
  write_ = (write_ + 1) % kSlots;
  ++size_;
}

void TSubtitleQueue::BlendInto(double pts, uint8_t* planes[3], const int linesize[3], int width,
                               int height) {
  std::lock_guard lock(mutex_);
  if (size_ == 0) return;
  const TSubtitleEntry& sp = slots_[read_];
  // Display times are milliseconds after pts in seconds: pts 10.0 with a start of 500 blends from
  // 10.5 s.
  if (pts < sp.pts + double(sp.sub.start_display_time) / 1000.0) return;
  for (unsigned i = 0; i < sp.sub.num_rects; ++i) {
    BlendSubtitle(planes, linesize, width, height, *sp.sub.rects[i]);
  }
}

void TSubtitleQueue::Expire(double pts) {
  std::lock_guard lock(mutex_);
  // The subtitle shown goes once the picture is past its end or the next one has begun.
  while (size_ > 0) {
    TSubtitleEntry& sp = slots_[read_];
    const bool ended = pts > sp.pts + double(sp.sub.end_display_time) / 1000.0;
    bool nextStarted = false;
    if (size_ > 1) {
      const TSubtitleEntry& next = slots_[(read_ + 1) % kSlots];
      nextStarted = pts > next.pts + double(next.sub.start_display_time) / 1000.0;
    }
    if (!ended && !nextStarted) break;
    av::avsubtitle_free(&sp.sub);
    sp.used = false;
    read_ = (read_ + 1) % kSlots;
    --size_;
    // Frees room for the subtitle thread waiting in WaitForRoom.
    cond_.notify_all();
  }
}

void TSubtitleQueue::Abort() {
  {
    std::lock_guard lock(mutex_);
    aborted_ = true;
  }
  cond_.notify_all();
}

void TSubtitleQueue::Clear() {
  std::lock_guard lock(mutex_);
  for (auto& sp : slots_) {
    if (sp.used) av::avsubtitle_free(&sp.sub);
    sp.used = false;
  }
  size_ = read_ = write_ = 0;
}

}  // namespace corvell
