// Inside the player: one opened playback with its queues and clocks, the play thread's event
// queue, the event ring, and the core that runs them for TCustomPlayer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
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
#include "media/player/ff_play.h"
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

class TPacketQueue {
 public:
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
  // Waits up to `timeout` for an entry; true when the ring is not empty.
  bool WaitNotEmpty(std::chrono::milliseconds timeout);
  // Forgets the positions waiting to be delivered; state changes stay.
  void DropPositions();
  void Clear();

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  TEventEntry slots_[kSlots];
  int head_ = 0, count_ = 0;
};

// The play thread's own event queue.
enum class TPlayEvent { quit, resize, expose, allocate, refresh, redisplay };

struct TPictureEntry {
  double pts = 0;     // seconds
  double target = 0;  // display time on the monotonic clock
  int64_t pos = -1;
  // YV12 in memory: luma, then red chroma, then blue chroma.
  std::vector<uint8_t> overlay;
  int width = 0, height = 0;
  AVRational sar{0, 1};
  bool allocated = false;
  TYUVPicture View() const;
  uint8_t* Plane(int i);  // i as in TYUVPicture (0 luma, 1 blue, 2 red)
};

struct TSubtitleEntry {
  double pts = 0;
  AVSubtitle sub{};
  bool used = false;
};

// One opened file.
struct TPlayback {
  AVFormatContext* ic = nullptr;
  std::string fileName;
  bool ownsIO = false;

  int audioStream = -1, videoStream = -1, subtitleStream = -1;
  AVStream* audioSt = nullptr;
  AVStream* videoSt = nullptr;
  AVStream* subtitleSt = nullptr;
  TPacketQueue audioq, videoq, subtitleq;

  // Two pictures wait to be shown; a third slot keeps the picture on screen, so that a repaint
  // or a snapshot while paused gets exactly that one, never a later picture written over it.
  static constexpr int kPictureSlots = 3;
  static constexpr size_t kPictureQueue = 2;
  TPictureEntry pictq[kPictureSlots];
  std::deque<int> pictqQueued;  // slots in display order
  int pictqWriting = -1;        // slot being filled by the video thread
  int pictqShown = -1;          // slot on screen
  std::mutex pictqMutex;
  std::condition_variable pictqCond;

  TSubtitleEntry subpq[4];
  int subpqSize = 0, subpqRindex = 0, subpqWindex = 0;
  std::mutex subpqMutex;
  std::condition_variable subpqCond;

  std::atomic<bool> abort{false};
  std::atomic<bool> paused{false};
  bool lastPaused = false;
  int readPauseReturn = 0;

  std::mutex seekMutex;
  std::atomic<bool> seekReq{false};
  int64_t seekPos = 0, seekRel = 0;
  int seekFlags = 0;
  // Counts the seeks carried out (read thread); their flush markers carry the count. A picture
  // decoded before the last seek's marker reached the video thread is from before that seek.
  std::atomic<int> seekSerial{0};

  // Clocks (seconds).
  std::atomic<double> audioClock{0};
  std::atomic<double> videoClock{0};
  std::atomic<double> frameTimer{0};
  double frameLastPts = 0;
  bool frameLastPtsKnown = false;
  double frameLastDelay = 0;
  std::atomic<double> videoCurrentPts{0};
  std::atomic<double> videoCurrentPtsDrift{0};
  std::atomic<int64_t> videoCurrentPos{-1};

  // Audio state.
  CodecContextPtr audioCodec;
  SwrPtr swr;
  AVSampleFormat swrInFormat = AV_SAMPLE_FMT_NONE;
  int swrInRate = 0;
  AVChannelLayout swrInLayout{};
  int audioChannels = 0, audioRate = 0;
  std::vector<uint8_t> audioBuf;  // decode buffer (288000 bytes)
  unsigned audioBufSize = 0, audioBufIndex = 0;
  int audioHwBufSize = 0;
  SDL_AudioDeviceID audioDevice = 0;
  FramePtr audioFrame;
  std::atomic<int64_t> audioCallbackTime{0};
  // At the end of the last callback: the time of the last sample handed to the device, and how
  // many seconds of sound that callback handed over.
  std::atomic<double> audioClockAtCallback{0};
  std::atomic<double> audioCallbackSeconds{0};
  // Set while the sound waits for the first picture (a file with video); the callback keeps the
  // time it began waiting.
  std::atomic<bool> soundWaitsForPicture{false};
  int64_t soundWaitStarted = 0;
  double audioSkipUntil = kNoSeekTarget;  // the seek's time until its sound is reached

  // Video state.
  CodecContextPtr videoCodec;
  FilterGraphPtr graph;
  AVFilterContext* bufferSrc = nullptr;
  AVFilterContext* bufferSink = nullptr;
  int graphWidth = 0, graphHeight = 0, graphFormat = -1;
  std::atomic<double> skipFactor{1};
  double skipAccum = 0;
  int64_t faultyDts = 0, faultyPts = 0, lastDtsForFault = kNoTime, lastPtsForFault = kNoTime;
  bool videoDrained = false;

  // Subtitle state.
  CodecContextPtr subtitleCodec;

  // Display.
  int width = 0, height = 0, xleft = 0, ytop = 0;
  std::atomic<bool> showAudio{false};
  std::vector<int16_t> sampleArray = std::vector<int16_t>(131072);
  int sampleArrayIndex = 0;
  int lastIStart = 0;
  std::vector<uint8_t> waveBuf;  // the wave display's picture

  // Flags.
  std::atomic<int> openedState{0};
  bool imageFile = false, captureDevice = false;
  std::atomic<bool> endReached{false}, endReported{false};
  std::atomic<bool> refreshPending{false};
  std::atomic<bool> justSeeked{false};
  std::atomic<int> startPausedCount{0};
  std::atomic<bool> inRead{false};
  std::atomic<bool> stepPending{false};  // a seek while paused: show the picture it lands on
  std::atomic<bool> readEnded{false};    // the read loop is over (end of a damaged file)
  std::atomic<int64_t> queuedPictures{0};

  // The video codec's frame size, kept at open: the codec itself goes away while a playback
  // closes, and the main thread may still ask for a snapshot then. -1 without video. It is the
  // size as shown: a picture stored on its side (`rotation` 90 or 270 degrees clockwise by the
  // stream's display matrix) is turned upright before it is queued.
  int frameWidth = -1, frameHeight = -1;
  int rotation = 0;
  int64_t startTime = kNoTime, duration = kNoTime;  // µs
  int64_t audioDuration = -1;                       // µs, -1 unknown

  std::thread readThread, refreshThread, videoThread, subtitleThread;
  std::atomic<bool> closed{false};
};

// A manual-reset event.
class TPlayerManualEvent {
 public:
  explicit TPlayerManualEvent(bool set) : set_(set) {}
  void Set();
  void Reset();
  bool IsSet() const;
  bool Wait(std::chrono::milliseconds timeout);

 private:
  mutable std::mutex mutex_;
  std::condition_variable cond_;
  bool set_;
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
  // Runs one main-thread wait round, or sleeps elsewhere.
  void WaitStep(std::chrono::milliseconds ms);

  // Opening and closing.
  std::shared_ptr<TPlayback> OpenPlayback(const std::string& name, bool startPaused);
  void ClosePlayback(const std::shared_ptr<TPlayback>& is);
  void ReadThread(std::shared_ptr<TPlayback> is);
  bool ReadOpen(TPlayback* is);
  void ReadLoop(TPlayback* is);
  bool OpenComponent(TPlayback* is, int index);
  void CloseComponent(TPlayback* is, int index);
  void RefreshThread(TPlayback* is);
  void PlayThread(std::shared_ptr<TPlayback> is);
  void EventThread();
  // Carries out the pending seek request. Returns the time asked for (µs on the container's
  // clock) when a seek by time succeeded.
  std::optional<int64_t> HandleSeek(TPlayback* is);

  // Output (play_output.cpp).
  void VideoThread(TPlayback* is);
  bool ConfigureGraph(TPlayback* is, const AVFrame* frame);
  bool QueuePicture(TPlayback* is, const AVFrame* frame, double pts);
  void FlushVideo(TPlayback* is);
  void ApplyHook(TPlayback* is, TPictureEntry& vp, const AVFrame* frame, double pts);
  double ComputeTargetTime(TPlayback* is, double framePts);
  void AllocatePicture(TPlayback* is);
  void OpenVideoOutput(TPlayback* is, bool force);
  void Refresh(TPlayback* is, bool advance);
  void Display(TPlayback* is);
  void DrawPicture(TPlayback* is);
  void DrawWaves(TPlayback* is);
  void UpdatePosition(TPlayback* is);
  void SubtitleThread(TPlayback* is);
  bool OpenAudio(TPlayback* is, AVCodecContext* codec);
  static void AudioCallback(void* opaque, Uint8* stream, int len);
  int AudioDecodeFrame(TPlayback* is);
  double AudioClock(TPlayback* is) const;
  double VideoClock(TPlayback* is) const;
  double MasterClock(TPlayback* is) const;

  TCustomPlayer& owner_;
  std::mutex decoderMutex_;
  TFFDecoder decoder_;
  TOffscreenSurface ownSurface_;
  TVideoSurface* surface_ = nullptr;

  mutable std::mutex currentMutex_;
  std::shared_ptr<TPlayback> current_;

  // Held by the play thread while it handles an event; Stop takes it to decide on a direct close.
  std::timed_mutex lock_;
  TPlayerManualEvent seekDone_{true}, pictureAfterSeek_{true}, loopFinished_{true};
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
  std::atomic<bool> eventThreadStop_{false};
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
