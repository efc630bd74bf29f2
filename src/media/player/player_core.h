// Inside the player: one opened playback with its queues and clocks, the play thread's event
// queue, the event ring, and the core that runs them for TCustomPlayer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media/base/av_ptr.h"
#include "media/base/ffapi.h"
#include "media/base/main_thread.h"
#include "media/player/ff_play.h"
#include "media/player/picture_queue.h"
#include "media/player/sound_decoder.h"
#include "media/probe/ff_decoder.h"

namespace corvell {

// Seconds on the monotonic clock; all player times (frame timer, drift) are on it.
double NowSeconds();

// Seconds on the stream's clock; NaN for none.
inline constexpr double kNoSeekTarget = std::numeric_limits<double>::quiet_NaN();

// A queued packet. The flush marker tells a decoder to drop what it holds (after a start or a
// seek); an empty packet (no data) asks the video decoder to give out its delayed pictures.
struct TQueuedPacket {
  PacketPtr packet;
  bool flush = false;
  // With the flush marker of a seek: the seek's number and the time it asked for. The decoders
  // show nothing before that time: the seek lands on a key picture before it, and the pictures
  // and sound from there up to it are decoded but not played.
  int serial = 0;
  double target = kNoSeekTarget;
};

// Wakes a thread that waits for any of several things to change. Every change counts; a waiter
// takes the count before it looks at what it waits for, and then waits only while nothing has
// counted since, so that a change between its look and its wait is not missed.
class TWakeup {
 public:
  uint64_t Count() const;
  void Signal();
  // Until Signal has been called since `seen` was taken, or at most `limit`.
  void Wait(uint64_t seen);
  void WaitFor(uint64_t seen, std::chrono::milliseconds limit);

 private:
  mutable std::mutex mutex_;
  std::condition_variable cond_;
  uint64_t count_ = 0;
};

class TPacketQueue {
 public:
  // `taken` is signalled whenever a packet leaves the queue (the reader waits for room).
  explicit TPacketQueue(TWakeup* taken = nullptr) : taken_(taken) {}
  // Clears the abort flag and queues the flush marker.
  void Start();
  // Queues a reference to `pkt` (null: an empty packet for `streamIndex`).
  void Put(const AVPacket* pkt, int streamIndex = -1);
  void PutFlush(int serial = 0, double target = kNoSeekTarget);
  // 1 with a packet, 0 when none is waiting (only without `block`), -1 once aborted.
  int Get(TQueuedPacket& out, bool block);
  // Wakes every waiting Get, which then returns -1.
  void Abort();
  void Flush();
  int Count() const;
  int64_t Size() const;
  bool Aborted() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<TQueuedPacket> packets_;
  int64_t size_ = 0;
  bool abort_ = false;
  TWakeup* taken_;
};

// Events for the event thread: positions, state changes, and the end of the thread.
enum class TEventKind : int { position = 1, state = 2, finish = 3 };

struct TEventEntry {
  TEventKind kind = TEventKind::position;
  TPlayState state = TPlayState::psPlay;
  int64_t time = 0;
};

// Ten slots. Consecutive positions collapse into the newest (a run of positions is delivered as
// the latest one); state changes are all kept; a full ring drops its oldest entry.
class TEventRing {
 public:
  static constexpr int kSlots = 10;
  void Push(const TEventEntry& e);
  bool Pop(TEventEntry& e);
  // Waits until an entry comes or the ring is closed; true when the ring is not empty.
  bool WaitNotEmpty();
  // No more entries are waited for: WaitNotEmpty returns at once from now on.
  void Close();
  bool Closed() const;
  // Forgets the positions waiting to be delivered; state changes stay.
  void DropPositions();
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::condition_variable cond_;
  TEventEntry slots_[kSlots];
  int head_ = 0, count_ = 0;
  bool closed_ = false;
};

// The play thread's own event queue.
enum class TPlayEvent { quit, resize, expose, allocate, refresh, redisplay };

// Where a seek goes: µs (or bytes) and the side it may land on, as the container library takes
// them.
struct TSeekAsk {
  int64_t pos = 0, rel = 0;
  int flags = 0;
};

// A seek asked for by the main thread and carried out by the read thread. A request the read
// thread has not taken up yet gets the newer target: the last move of a drag decides where the
// picture ends up. The callers' own state that changes with a request runs under its lock.
class TSeekRequest {
 public:
  // Main thread.
  void Ask(const TSeekAsk& ask, const std::function<void()>& underLock);
  // Any thread: a request waits to be carried out (or is being carried out).
  bool Pending() const { return pending_; }
  // Read thread: takes the newest request up.
  TSeekAsk Take();
  // Read thread, once it is carried out: when no newer request came meanwhile, the request is no
  // longer pending and `underLock` runs.
  void Finish(const std::function<void()>& underLock);
  // Any thread: runs `f` under the lock when no request is pending.
  void IfNoneAsked(const std::function<void()>& f);

 private:
  std::mutex mutex_;
  std::atomic<bool> pending_{false};
  TSeekAsk ask_;               // under mutex_
  int asked_ = 0, taken_ = 0;  // requests made, and the one carried out; under mutex_
};

// How far the read thread has come with opening a playback's file. Open waits for it to leave
// `opening`; after a failure it waits for `failed`, when the read thread has let go of what it
// opened and needs the main thread no more, before it joins the thread.
enum class TOpenState { opening, opened, failing, failed };

// The state every thread of a playback waits on, under one lock: how far opening has come, the
// pause (written by the main thread), the step of a seek while paused, the first pictures of a
// playback started paused, and the end.
class TPlaybackState {
 public:
  // `wake`: the read thread's wake-up, signalled when the pause or the end changes.
  explicit TPlaybackState(TWakeup& wake) : wake_(wake) {}

  // --- The open state: written by the read thread, waited for by Open.
  void SetOpenState(TOpenState state);
  TOpenState OpenState() const;
  // Waits (on the main thread running its queue meanwhile) until the state is no longer `from`.
  TOpenState WaitOpenStateLeaves(TOpenState from);

  // --- Main thread. Open makes a playback that starts paused: its first pictures show all the
  // same, and the video thread raises psPause once they have come.
  void StartPaused();
  bool Paused() const { return paused_; }
  // Pausing and resuming: the reader and the video decoder (which rests while paused) look again.
  void SetPaused(bool value);

  // --- A seek while paused (the read thread): the picture it lands on is shown (the play thread
  // says when it is).
  bool StepPending() const { return stepPending_; }
  void SetStepPending();
  void StepDone() { stepPending_ = false; }

  // --- Video thread. While paused, waits until there is something to decode for (or `input`
  // is aborted).
  void WaitToDecode(const TPacketQueue& input);
  // Start-paused playback: counts the first pictures; true when the pause is to be raised.
  bool CountStartPicture();
  int StartPausedCount() const { return startPausedCount_; }

  // --- The end of the playback: set once by whoever closes it, waited for by every thread.
  bool Aborted() const { return abort_; }
  void Abort();
  void WaitForAbort();
  // True for the first caller only: that one closes the playback.
  bool MarkClosed() { return !closed_.exchange(true); }
  bool Closed() const { return closed_; }
  // Rests up to `ms`, less once the playback aborts (the refresh clock).
  void Rest(std::chrono::milliseconds ms);

 private:
  TWakeup& wake_;
  mutable std::mutex mutex_;
  std::condition_variable cond_;
  TOpenState openState_ = TOpenState::opening;
  // Written under mutex_ (the decoder waits on them), atomic for readers.
  std::atomic<bool> paused_{false};
  std::atomic<bool> stepPending_{false};
  std::atomic<bool> abort_{false};
  std::atomic<int> startPausedCount_{0};
  std::atomic<bool> closed_{false};
};

// How far the read thread has come through the file; written by the read thread unless said.
class TReadProgress {
 public:
  // What pausing the container said; TogglePause on the main thread looks at it when resuming.
  int PauseReturn() const { return pauseReturn_; }
  void SetPauseReturn(int value) { pauseReturn_ = value; }
  // Counts the seeks carried out; their flush markers carry the count. A picture decoded before
  // the last seek's marker reached the video thread is from before that seek.
  int SeekSerial() const { return seekSerial_; }
  int NextSeekSerial() { return ++seekSerial_; }
  // A seek has just been carried out: the pictures waiting are from before it (the video thread
  // clears it when the first picture after it comes out).
  bool JustSeeked() const { return justSeeked_; }
  void SetJustSeeked(bool value) { justSeeked_ = value; }
  // Everything read has been played.
  bool EndReached() const { return endReached_; }
  void SetEndReached(bool value) { endReached_ = value; }
  // The end has been reported (the play thread): true for the first report after the end came;
  // a seek or a new picture (the read and video threads) clears it.
  bool MarkEndReported() { return !endReported_.exchange(true); }
  void ClearEndReported() { endReported_ = false; }
  // The read loop is over (the end of a damaged file): no seek is carried out any more.
  bool ReadEnded() const { return readEnded_; }
  void SetReadEnded() { readEnded_ = true; }
  // The video decoder has given out everything it held at the end of the input: cleared by the
  // read thread when it asks for that, set by the video thread when it is done.
  bool Drained() const { return drained_; }
  void SetDrained(bool value) { drained_ = value; }

 private:
  std::atomic<int> pauseReturn_{0};
  std::atomic<int> seekSerial_{0};
  std::atomic<bool> justSeeked_{false};
  std::atomic<bool> endReached_{false};
  std::atomic<bool> endReported_{false};
  std::atomic<bool> readEnded_{false};
  std::atomic<bool> drained_{false};
};

// The pictures' clocks: the time of the next picture and the frame timer the video thread times
// them by, and the clock of the picture on screen, which the play thread sets as it shows one.
class TPictureClock {
 public:
  // --- Video thread: the time of the next picture (seconds; its start is set by the read thread
  // at open) and the frame timer (seconds on the monotonic clock).
  double NextPictureTime() const { return nextPictureTime_; }
  void SetNextPictureTime(double t) { nextPictureTime_ = t; }
  double FrameTimer() const { return frameTimer_; }
  void SetFrameTimer(double t) { frameTimer_ = t; }
  // --- Play thread.
  void PictureShown(double pts, int serial, double now);
  double ShownPts() const { return shownPts_; }
  double ShownDrift() const { return shownDrift_; }
  // The seek of the last picture shown (the video thread's clock waits for it).
  int ShownSerial() const { return shownSerial_; }
  // --- Main thread, when a pause ends: the frame timer and the clock move on by the pause's
  // length (the clock also to the time it stood at, when the container kept on meanwhile).
  void Resume(double now, bool clockStood);

 private:
  std::atomic<double> nextPictureTime_{0};
  std::atomic<double> frameTimer_{0};
  std::atomic<double> shownPts_{0};
  std::atomic<double> shownDrift_{0};
  std::atomic<int> shownSerial_{-1};
};

// The opened file, its streams and their decoders.
struct TOpenedFile {
  AVFormatContext* ic = nullptr;
  std::string fileName;
  int audioStream = -1, videoStream = -1, subtitleStream = -1;
  AVStream* audioSt = nullptr;
  AVStream* videoSt = nullptr;
  AVStream* subtitleSt = nullptr;
  bool imageFile = false, captureDevice = false;
  // The video codec's frame size, kept at open: the codec itself goes away while a playback
  // closes, and the main thread may still ask for a snapshot then. -1 without video. It is the
  // size as shown: a picture stored on its side (`rotation` 90 or 270 degrees clockwise by the
  // stream's display matrix) is turned upright before it is queued.
  int frameWidth = -1, frameHeight = -1;
  int rotation = 0;
  double frameSeconds = 0.04;                       // how long one picture lasts
  int64_t startTime = kNoTime, duration = kNoTime;  // µs
  int64_t audioDuration = -1;                       // µs, -1 unknown
  int audioHwBufSize = 0;
  SDL_AudioDeviceID audioDevice = 0;
  // The decoders' contexts: opened by the read thread, then used by their own threads only.
  CodecContextPtr audioCodec, videoCodec, subtitleCodec;
  // The decoding threads, started and joined by the read thread.
  std::thread videoThread, subtitleThread;
};

// One opened file and what its threads share. Each part is written by the thread its comment
// names; another thread reaches it through the part's functions, which take its lock or read
// atomics.
class TPlayback {
 public:
  explicit TPlayback(std::string fileName);

  // --- The opened file: written by the read thread alone, while it opens the file (before it
  // announces `opened`) and while it closes the streams (after the abort); in between every
  // thread reads it.
  const TOpenedFile& File() const { return file_; }
  // The read thread's own access; any other thread asking for it is a fault of the program, and
  // ends it.
  TOpenedFile& FileOnReader();
  // Called first thing on the read thread.
  void ReaderStarted() { readerId_ = std::this_thread::get_id(); }

  // --- What the read thread waits for when it has nothing to do: room in the queues, a seek,
  // a pause or its end, the pictures played out at the end of the file, the abort.
  TWakeup readerWake;
  // Open state, pause, step and end.
  TPlaybackState state{readerWake};
  // The seek asked by the main thread, taken up by the read thread.
  TSeekRequest seek;
  TReadProgress progress;

  // --- The read thread and the refresh clock: started by the main thread, joined by whichever
  // thread closes the playback.
  void StartReader(std::function<void()> run);
  void StartRefreshClock(std::function<void()> run);
  void JoinReader();
  void JoinRefreshClock();

  // --- Shared between the read thread and the decoders: the packet queues (their own locks).
  TPacketQueue audioq{&readerWake}, videoq{&readerWake}, subtitleq{&readerWake};

  // --- The pictures, from the video thread to the play thread, and the subtitles, from the
  // subtitle thread to the play thread (each under its own lock), and their clocks.
  TPictureQueue pictures;
  TSubtitleQueue subtitles;
  TPictureClock clock;

  // --- The sound, decoded on the device's thread (SDL's callback), which alone writes it.
  TSoundDecoder sound;

  // --- The refresh clock asks for a refresh unless one is pending; the play thread has done it.
  bool AskRefresh() { return !refreshPending_.exchange(true); }
  void RefreshDone() { refreshPending_ = false; }

  // --- Set by Open: the wave display instead of pictures (a file without video).
  bool ShowWaves() const { return showWaves_; }
  void SetShowWaves() { showWaves_ = true; }

 private:
  TOpenedFile file_;
  std::atomic<std::thread::id> readerId_{};
  std::thread readThread_, refreshThread_;
  std::atomic<bool> refreshPending_{false};
  std::atomic<bool> showWaves_{false};
};

// The video thread's own state: decoding, the filter graph and the pictures' timing. It lives on
// the thread's stack; no other thread reaches it.
struct TVideoWork {
  FilterGraphPtr graph;
  AVFilterContext* bufferSrc = nullptr;
  AVFilterContext* bufferSink = nullptr;
  int graphWidth = 0, graphHeight = 0, graphFormat = -1;
  int64_t faultyDts = 0, faultyPts = 0, lastDtsForFault = kNoTime, lastPtsForFault = kNoTime;
  bool videoDrained = false;
  double frameLastPts = 0;
  bool frameLastPtsKnown = false;
  double frameLastDelay = 0;
};

// The play thread's own state: the output size, the place of the picture on the surface, the
// wave display and the last picture shown. It lives on the thread's stack.
struct TScreenWork {
  // The output size asked for (0: the surface's); taken from the component at Open, changed by
  // the resize event.
  int screenWidth = 0, screenHeight = 0;
  int width = 0, height = 0, xleft = 0, ytop = 0;
  int lastIStart = 0;
  std::vector<uint8_t> waveBuf;  // the wave display's picture
  // The last picture shown: its time (pictures between two shown ones of the same seek were
  // never seen and count as dropped), and when it was shown.
  double lastShownPts = kNoSeekTarget;
  double lastShownAt = 0;
};

class TPlayerCore {
 public:
  explicit TPlayerCore(TCustomPlayer& owner);
  ~TPlayerCore();

  bool Open(const std::string& fileName, TVideoSurface* surface, bool startPaused);
  void Stop(bool wait);
  void TogglePause();
  void Seek(int flags, bool wait, int64_t target);
  const TBitmap& CurrentFrame(int64_t& pts);
  void PostEvent(TPlayEvent kind, int w = 0, int h = 0);
  void Shutdown();

  // For tests: called on the video thread for each picture the decoder gives out, with its time
  // in seconds (NaN unknown). A seam that takes its time stands in for a processor too slow for
  // the video: what the decoder skips costs nothing. Set it before Open.
  static void SetDecodeSeam(TCustomPlayer& player, std::function<void(double)> seam);

  bool Playing() const;
  bool Paused() const;
  TPlayState State() const { return state_.load(); }
  int64_t Position() const { return lastReported_.load(); }
  std::string FileInfoText();
  TOffscreenSurface& OwnSurface() { return ownSurface_; }
  TPlaybackStats Stats() const;

 private:
  friend struct TOutput;
  std::shared_ptr<TPlayback> Current() const;
  void Report(TLogLevel level, const std::string& msg, bool store);
  void RaiseState(TPlayState state);
  void PushPosition(int64_t pts);

  // Opening and closing.
  std::shared_ptr<TPlayback> OpenPlayback(const std::string& name, bool startPaused);
  void ClosePlayback(const std::shared_ptr<TPlayback>& is);
  void ReadThread(std::shared_ptr<TPlayback> is);
  bool ReadOpen(TPlayback* is);
  void ReadLoop(TPlayback* is);
  bool OpenComponent(TPlayback* is, int index);
  void CloseComponent(TPlayback* is, int index);
  void RefreshThread(TPlayback* is);
  void PlayThread(std::shared_ptr<TPlayback> is, int screenWidth, int screenHeight);
  void EventThread();
  // Carries out the pending seek request. Returns the time asked for (µs on the container's
  // clock) when a seek by time succeeded.
  std::optional<int64_t> HandleSeek(TPlayback* is);

  // Output (play_output.cpp).
  void VideoThread(TPlayback* is);
  bool ConfigureGraph(TPlayback* is, TVideoWork& vw, const AVFrame* frame);
  bool QueuePicture(TPlayback* is, TVideoWork& vw, const AVFrame* frame, double pts, int serial,
                    bool interim);
  void FlushVideo(TPlayback* is, TVideoWork& vw);
  void ApplyHook(TPlayback* is, TPictureEntry& vp, const AVFrame* frame, double pts);
  double ComputeTargetTime(TPlayback* is, TVideoWork& vw, double framePts);
  void AllocatePicture(TPlayback* is, TScreenWork& sc);
  void OpenVideoOutput(TPlayback* is, TScreenWork& sc, bool force);
  void Refresh(TPlayback* is, TScreenWork& sc, bool advance);
  void Display(TPlayback* is, TScreenWork& sc);
  void DrawPicture(TPlayback* is, TScreenWork& sc);
  void DrawWaves(TPlayback* is, TScreenWork& sc);
  void UpdatePosition(TPlayback* is);
  // The clock the pictures of seek `serial` play to (seconds); NaN while it does not tell that
  // seek's time yet (the sound of a seek has not come), or while the playback stands still.
  double SyncClock(TPlayback* is, int serial) const;
  void SubtitleThread(TPlayback* is);
  bool OpenAudio(TPlayback* is, AVCodecContext* codec);
  static void AudioCallback(void* opaque, Uint8* stream, int len);
  double AudioClock(TPlayback* is) const;
  double VideoClock(TPlayback* is) const;
  double MasterClock(TPlayback* is) const;

  TCustomPlayer& owner_;
  std::function<void(double)> decodeSeam_;
  std::mutex decoderMutex_;
  TFFDecoder decoder_;
  TOffscreenSurface ownSurface_;
  TVideoSurface* surface_ = nullptr;

  mutable std::mutex currentMutex_;
  std::shared_ptr<TPlayback> current_;

  TManualEvent seekDone_{true}, pictureAfterSeek_{true}, loopFinished_{true};
  std::atomic<bool> seekInProgress_{false};

  // The play thread's event queue.
  struct QueuedEvent {
    TPlayEvent kind;
    int w, h;
  };
  std::mutex eventsMutex_;
  std::condition_variable eventsCond_;
  std::deque<QueuedEvent> events_;
  std::thread playThread_;

  TEventRing ring_;
  std::thread eventThread_;
  std::atomic<bool> eventThreadDone_{false};

  std::atomic<TPlayState> state_{TPlayState::psStop};
  std::mutex positionMutex_;
  std::atomic<int64_t> lastReported_{kNoTime};
  int64_t position_ = 0;
  bool sdlAudio_ = false;

  // Converters: the snapshot and the video hook (with its way back into the picture).
  TPictureConverter snapshotConverter_;
  TBitmap snapshot_{0, 0, 24};
  TPictureConverter hookConverter_;
  TBitmap hookBitmap_{0, 0, 24};
  SwsPtr hookBack_;

  // Figures.
  mutable std::mutex statsMutex_;
  TPlaybackStats stats_;
  double openStarted_ = 0;
};

// RGBA palette entry (0xAARRGGBB) to YUVA (0xAAYYUUVV), BT.601 limited range.
uint32_t PaletteToYUVA(uint32_t argb);
// Blends a bitmap subtitle rectangle (palette already YUVA) into a YUV 4:2:0 picture.
void BlendSubtitle(uint8_t* planes[3], const int linesize[3], int width, int height,
                   const AVSubtitleRect& rect);
// The picture rectangle for `aspect` inside a target of w x h: as large as fits, even sizes,
// centred.
TPictureRect FitPicture(int w, int h, double aspect);

}  // namespace corvell
