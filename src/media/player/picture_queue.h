// The decoded pictures and subtitles on their way from their decoding threads to the play thread.
// Each queue keeps its slots and its lock to itself: the writer and the reader reach them only
// through the functions below, which take the lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "media/base/ffapi.h"
#include "media/player/video_surface.h"

namespace corvell {

struct TPictureEntry {
  double pts = 0;     // seconds
  double target = 0;  // display time on the monotonic clock
  // YV12 in memory: luma, then red chroma, then blue chroma.
  std::vector<uint8_t> overlay;
  int width = 0, height = 0;
  AVRational sar{0, 1};
  bool allocated = false;
  int serial = 0;        // of the seek it was decoded after
  bool interim = false;  // shown on the way to a seek's time while paused
  TYUVPicture View() const;
  uint8_t* Plane(int i);  // i as in TYUVPicture (0 luma, 1 blue, 2 red)
};

// The first picture waiting to be shown, as the play thread decides what to do with it.
struct TDuePicture {
  int slot = -1;
  double target = 0, pts = 0;
  int serial = 0;
  bool interim = false;
  double nextTarget = 0;  // of the picture after it; NaN when none waits behind it
  size_t waiting = 0;     // pictures waiting, this one included
};

// Filled by the video thread, shown by the play thread. Two pictures wait to be shown; a third
// slot keeps the picture on screen, so that a repaint or a snapshot while paused gets exactly that
// one, never a later picture written over it. A slot being written or on screen belongs to its
// thread alone; a waiting one is only read.
class TPictureQueue {
 public:
  static constexpr int kSlots = 3;
  static constexpr size_t kWaiting = 2;

  // --- Video thread.
  // Waits for room and gives the slot to write into; -1 once aborted.
  int TakeSlot();
  // The slot taken, until it is queued: its size is set here, its planes by the play thread
  // (AllocateWriting) when they must change. False once aborted.
  TPictureEntry& Writing(int slot) { return slots_[slot]; }
  bool NeedsPlanes(int slot, int width, int height);
  bool WaitForPlanes(int slot);
  // The picture written into `slot` waits to be shown from now on.
  void Queue(int slot);
  // Until every waiting picture has gone (after a flush); their times are void.
  void WaitPlayedOut();

  // --- Play thread.
  // Gives the picture slot being written its planes, black (the allocate event).
  void AllocateWriting();
  std::optional<TDuePicture> Due() const;
  // The first waiting picture is dropped, or shown (it then stays on screen). True when none
  // waits any longer.
  bool DropFront();
  bool ShowFront();
  // The picture on screen (null before the first); only the play thread touches its planes.
  TPictureEntry* OnScreen();

  // --- Any thread.
  bool Empty() const;
  // The size of the last picture written (0 x 0 before the first).
  TSize PictureSize() const;
  // Pictures queued since the playback began (the sound waits for the first).
  int64_t Published() const;
  // The next picture to be shown, or (paused, or none waiting) the one on screen, under the lock;
  // `holdsPicture` is false for a slot that was never queued (or is still being written).
  void Snapshot(bool paused,
                const std::function<void(const TPictureEntry&, bool holdsPicture)>& use) const;
  // Wakes every waiting call; from now on none waits.
  void Abort();
  // Lets go of the pictures' memory (the playback is closed).
  void Release();

 private:
  mutable std::mutex mutex_;
  std::condition_variable cond_;
  TPictureEntry slots_[kSlots];
  std::deque<int> queued_;  // slots in display order
  int writing_ = -1;        // slot being filled by the video thread
  int shown_ = -1;          // slot on screen
  int64_t published_ = 0;
  TSize lastSize_{0, 0};
  bool aborted_ = false;
};

struct TSubtitleEntry {
  double pts = 0;
  AVSubtitle sub{};
  bool used = false;
};

// Filled by the subtitle thread, shown and emptied by the play thread.
class TSubtitleQueue {
 public:
  static constexpr int kSlots = 4;
  // --- Subtitle thread: waits for room; false once aborted.
  bool WaitForRoom();
  // Queues a decoded subtitle (the queue owns it from now on).
  void Push(const AVSubtitle& sub, double pts);
  // --- Play thread.
  // Blends the subtitle that has begun by `pts` into a YUV 4:2:0 picture.
  void BlendInto(double pts, uint8_t* planes[3], const int linesize[3], int width, int height);
  // Lets go of the subtitles that are over once the picture at `pts` shows.
  void Expire(double pts);
  // --- Any thread.
  void Abort();
  // Frees every subtitle held (after the subtitle thread has ended).
  void Clear();

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  TSubtitleEntry slots_[kSlots];
  int size_ = 0, read_ = 0, write_ = 0;
  bool aborted_ = false;
};

}  // namespace corvell
