// The player component: opening, the read thread, the play and event threads, seeking, pausing
// and stopping. The output side (pictures, sound, subtitles) is in play_output.cpp.
#include "media/player/ff_play.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "media/base/display_rotation.h"
#include "media/base/ff_loader.h"
#include "media/base/ff_logger.h"
#include "media/base/main_thread.h"
#include "media/base/wide_name.h"
#include "media/player/player_core.h"

namespace corvell {

using namespace std::chrono_literals;

namespace {

// The playback name buffer held 1024 characters with its terminator.
constexpr size_t kMaxNameChars = 1023;
constexpr int64_t kMaxQueueSize = 15 * 1024 * 1024;
constexpr int64_t kMinAudioQueueSize = 20 * 16 * 1024;
constexpr int kMinFrames = 5;
// A seek that lands after the time asked for (a container without an index of its key pictures)
// starts again this much earlier, twice as far back each time, and from the file's start after
// this many tries.
constexpr int64_t kKeyHuntStepUs = 1'000'000;
constexpr int kKeyHuntTries = 6;
// Packets of the other streams kept while the key picture is looked for.
constexpr size_t kKeyHuntHeldPackets = 4096;
// How long a pause waits for a seek that has not been carried out (or has not shown its picture).
constexpr auto kSeekGrace = 250ms;

size_t Utf8Chars(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The container library asks this while it blocks in a read: give up once the playback aborts.
int InterruptCallback(void* opaque) {
  return static_cast<TPlayback*>(opaque)->state.Aborted() ? 1 : 0;
}

// Wakes a decoding thread wherever it waits (its packets, its output queue) and waits for it.
template <class Output>
void EndDecoderThread(TPacketQueue& q, Output& output, std::thread& thread) {
  q.Abort();
  output.Abort();
  if (thread.joinable()) thread.join();
  q.Flush();
}

// SDL serves every player of the process: its sound is brought up per playback and, once no
// playback uses it any more, SDL is shut down entirely so that it keeps nothing allocated.
std::mutex& SdlMutex() {
  static std::mutex m;
  return m;
}
bool SdlAudioUp(std::string& error) {
  std::lock_guard lock(SdlMutex());
  if (sdl::SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_TIMER) == 0) return true;
  error = sdl::SDL_GetError();
  if (sdl::SDL_WasInit(0) == 0) sdl::SDL_Quit();
  return false;
}
void SdlAudioDown() {
  std::lock_guard lock(SdlMutex());
  sdl::SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_TIMER);
  if (sdl::SDL_WasInit(0) == 0) sdl::SDL_Quit();
}

}  // namespace

double NowSeconds() {
  return double(av::av_gettime_relative()) / 1000000.0;
}

// --- wake-up --------------------------------------------------------------------------------

uint64_t TWakeup::Count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

void TWakeup::Signal() {
  {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  cond_.notify_all();
}

void TWakeup::Wait(uint64_t seen) {
  std::unique_lock lock(mutex_);
  cond_.wait(lock, [&] { return count_ != seen; });
}

void TWakeup::WaitFor(uint64_t seen, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  cond_.wait_for(lock, limit, [&] { return count_ != seen; });
}

// --- packet queue ---------------------------------------------------------------------------

void TPacketQueue::Start() {
  {
    std::lock_guard lock(mutex_);
    abort_ = false;
  }
  PutFlush();
}

void TPacketQueue::Put(const AVPacket* pkt, int streamIndex) {
  TQueuedPacket q;
  q.packet = NewPacket();
  if (!q.packet) return;
  if (pkt) {
    if (av::av_packet_ref(q.packet.get(), pkt) < 0) return;
  } else {
    q.packet->stream_index = streamIndex;
  }
  std::lock_guard lock(mutex_);
  size_ += q.packet->size + int64_t(sizeof(TQueuedPacket));
  packets_.push_back(std::move(q));
  cond_.notify_one();
}

void TPacketQueue::PutFlush(int serial, double target) {
  TQueuedPacket q;
  q.flush = true;
  q.serial = serial;
  q.target = target;
  std::lock_guard lock(mutex_);
  size_ += int64_t(sizeof(TQueuedPacket));
  packets_.push_back(std::move(q));
  cond_.notify_one();
}

int TPacketQueue::Get(TQueuedPacket& out, bool block) {
  {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (abort_) return -1;
      if (!packets_.empty()) break;
      if (!block) return 0;
      cond_.wait(lock);
    }
    out = std::move(packets_.front());
    packets_.pop_front();
    size_ -= (out.packet ? out.packet->size : 0) + int64_t(sizeof(TQueuedPacket));
  }
  if (taken_) taken_->Signal();
  return 1;
}

void TPacketQueue::Abort() {
  std::lock_guard lock(mutex_);
  abort_ = true;
  cond_.notify_all();
}

void TPacketQueue::Flush() {
  std::lock_guard lock(mutex_);
  packets_.clear();
  size_ = 0;
}

int TPacketQueue::Count() const {
  std::lock_guard lock(mutex_);
  return int(packets_.size());
}

int64_t TPacketQueue::Size() const {
  std::lock_guard lock(mutex_);
  return size_;
}

bool TPacketQueue::Aborted() const {
  std::lock_guard lock(mutex_);
  return abort_;
}

// --- event ring -----------------------------------------------------------------------------

void TEventRing::Push(const TEventEntry& e) {
  std::lock_guard lock(mutex_);
  const int newest = (head_ + count_ - 1 + kSlots) % kSlots;
  // Only positions merge: a state change is never lost to the one after it.
  if (count_ == 0 || slots_[newest].kind != e.kind || e.kind != TEventKind::position) {
    if (count_ == kSlots) {
      head_ = (head_ + 1) % kSlots;  // drop the oldest
      --count_;
    }
    slots_[(head_ + count_) % kSlots] = e;
    ++count_;
  } else {
    slots_[newest] = e;
  }
  cond_.notify_all();
}

bool TEventRing::Pop(TEventEntry& e) {
  std::lock_guard lock(mutex_);
  if (count_ == 0) return false;
  e = slots_[head_];
  head_ = (head_ + 1) % kSlots;
  --count_;
  return true;
}

bool TEventRing::WaitNotEmpty() {
  std::unique_lock lock(mutex_);
  cond_.wait(lock, [this] { return count_ > 0 || closed_; });
  return count_ > 0;
}

void TEventRing::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  cond_.notify_all();
}

bool TEventRing::Closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void TEventRing::DropPositions() {
  std::lock_guard lock(mutex_);
  TEventEntry kept[kSlots];
  int n = 0;
  for (int i = 0; i < count_; ++i) {
    const TEventEntry& e = slots_[(head_ + i) % kSlots];
    if (e.kind != TEventKind::position) kept[n++] = e;
  }
  for (int i = 0; i < n; ++i) slots_[i] = kept[i];
  head_ = 0;
  count_ = n;
}

void TEventRing::Clear() {
  std::lock_guard lock(mutex_);
  head_ = count_ = 0;
}

// --- seek request ---------------------------------------------------------------------------

void TSeekRequest::Ask(const TSeekAsk& ask, const std::function<void()>& underLock) {
  std::lock_guard lock(mutex_);
  underLock();
  ask_ = ask;
  ++asked_;
  pending_ = true;
}

TSeekAsk TSeekRequest::Take() {
  std::lock_guard lock(mutex_);
  taken_ = asked_;
  return ask_;
}

void TSeekRequest::Finish(const std::function<void()>& underLock) {
  std::lock_guard lock(mutex_);
  if (taken_ != asked_) return;
  pending_ = false;
  underLock();
}

void TSeekRequest::IfNoneAsked(const std::function<void()>& f) {
  std::lock_guard lock(mutex_);
  if (!pending_) f();
}

// --- component ------------------------------------------------------------------------------

TCustomPlayer::TCustomPlayer() : core_(std::make_unique<TPlayerCore>(*this)) {
  version_ = "2.5";
}

TCustomPlayer::~TCustomPlayer() {
  OnFileOpen = nullptr;
  OnPosition = nullptr;
  OnState = nullptr;
  OnVideoHook = nullptr;
  core_->Shutdown();
}

bool TCustomPlayer::LoadLibraries(const std::string& folder) {
  std::string error;
  if (LoadLibrariesInto(PlayerLibraries, folder, error)) return true;
  ReportError(TLogLevel::llError, error);
  return false;
}

bool TCustomPlayer::LibrariesLoaded() const {
  return FFLoader().Loaded(PlayerLibraries);
}

bool TCustomPlayer::Open(const std::string& fileName, TVideoSurface* surface, bool startPaused) {
  return core_->Open(fileName, surface, startPaused);
}
void TCustomPlayer::Stop(bool wait) {
  core_->Stop(wait);
}
void TCustomPlayer::TogglePause() {
  core_->TogglePause();
}
void TCustomPlayer::Seek(int flags, bool wait, int64_t target) {
  core_->Seek(flags, wait, target);
}
const TBitmap& TCustomPlayer::CurrentFrame(int64_t& pts) {
  return core_->CurrentFrame(pts);
}
void TCustomPlayer::Resize(int width, int height) {
  // The play thread takes the new size with the event; the component's own fields are only
  // written here, on the main thread. Without a playback the event is dropped at the next Open,
  // and so the size is not kept either.
  if (core_->Playing()) {
    ScreenWidth = width;
    ScreenHeight = height;
  }
  core_->PostEvent(TPlayEvent::resize, width, height);
}
void TCustomPlayer::Expose() {
  core_->PostEvent(TPlayEvent::expose);
}
bool TCustomPlayer::Playing() const {
  return core_->Playing();
}
bool TCustomPlayer::Paused() const {
  return core_->Paused();
}
TPlayState TCustomPlayer::PlayState() const {
  return core_->State();
}
int64_t TCustomPlayer::Position() const {
  return core_->Position();
}
std::string TCustomPlayer::GetFileInfoText() {
  return core_->FileInfoText();
}
TOffscreenSurface& TCustomPlayer::Surface() {
  return core_->OwnSurface();
}
TPlaybackStats TCustomPlayer::Stats() const {
  return core_->Stats();
}
void TCustomPlayer::SetAspectRatio(float ratio) {
  aspectRatio_ = ratio;
  if (core_->Playing()) core_->PostEvent(TPlayEvent::redisplay);
}
void TCustomPlayer::SetAudioVolume(int volume) {
  audioVolume_ = std::clamp(volume, 0, SDL_MIX_MAXVOLUME);
}

// --- core -----------------------------------------------------------------------------------

TPlayerCore::TPlayerCore(TCustomPlayer& owner) : owner_(owner) {}

void TPlayerCore::SetDecodeSeam(TCustomPlayer& player, std::function<void(double)> seam) {
  player.core_->decodeSeam_ = std::move(seam);
}

TPlayerCore::~TPlayerCore() {
  Shutdown();
}

void TPlayerCore::Shutdown() {
  Stop(true);
  if (playThread_.joinable()) playThread_.join();
  // Deliver what is still queued (the psStop of the last playback), then end the thread. Its
  // deliveries may wait for the main thread, so the join comes once it is done.
  ring_.Close();
  if (!eventThread_.joinable()) return;
  WaitUntil([this] { return eventThreadDone_.load(); });
  eventThread_.join();
}

std::shared_ptr<TPlayback> TPlayerCore::Current() const {
  std::lock_guard lock(currentMutex_);
  return current_;
}

bool TPlayerCore::Playing() const {
  return Current() != nullptr;
}

bool TPlayerCore::Paused() const {
  auto is = Current();
  return is && is->state.Paused();
}

std::string TPlayerCore::FileInfoText() {
  std::lock_guard lock(decoderMutex_);
  return decoder_.Opened() ? decoder_.GetFileInfoText() : std::string();
}

TPlaybackStats TPlayerCore::Stats() const {
  std::lock_guard lock(statsMutex_);
  return stats_;
}

void TPlayerCore::Report(TLogLevel level, const std::string& msg, bool store) {
  if (store) {
    owner_.ReportError(level, msg);
  } else {
    DefaultLogger().Log(&owner_, level, msg);
  }
}

void TPlayerCore::RaiseState(TPlayState state) {
  state_ = state;
  if (owner_.OnState) {
    ring_.Push({TEventKind::state, state, 0});
  } else if (state == TPlayState::psStop) {
    ring_.Push({TEventKind::finish, state, 0});
  }
}

void TPlayerCore::PushPosition(int64_t pts) {
  ring_.Push({TEventKind::position, TPlayState::psPlay, pts});
}

void TPlayerCore::PostEvent(TPlayEvent kind, int w, int h) {
  std::lock_guard lock(eventsMutex_);
  events_.push_back({kind, w, h});
  eventsCond_.notify_one();
}

bool TPlayerCore::Open(const std::string& fileName, TVideoSurface* surface, bool startPaused) {
  openStarted_ = NowSeconds();
  if (!owner_.LibrariesLoaded()) {
    Report(TLogLevel::llError, "libav or libsdl not loaded.", true);
    return false;
  }
  Stop(true);
  // Positions of the last file that have not been delivered yet would be taken for this one's.
  ring_.DropPositions();
  // The previous play thread has ended: what it left in its queue (repeated quits) is stale.
  {
    std::lock_guard lock(eventsMutex_);
    events_.clear();
  }
  if (Utf8Chars(fileName) > kMaxNameChars) {
    Report(TLogLevel::llError,
           Printf("%s: file name too long (at most %zu characters).",
                  fileName.substr(0, 64).c_str(), kMaxNameChars),
           true);
    return false;
  }

  // adDefault leaves the variable as the user set it: that is the user's own choice of output.
  if (owner_.AudioDriver == TAudioDriver::adDirectSound) setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  if (owner_.AudioDriver == TAudioDriver::adWaveOut) setenv("SDL_AUDIODRIVER", "alsa", 1);

  // SDL gives the player its sound only. Without a sound output the picture still plays.
  std::string sdlError;
  sdlAudio_ = SdlAudioUp(sdlError);
  if (!sdlAudio_) {
    Report(TLogLevel::llWarning,
           Printf("Could not initialize SDL with ScreenHandle(%u): %s",
                  unsigned(reinterpret_cast<uintptr_t>(surface)), sdlError.c_str()),
           false);
  }
  if (owner_.DisableDisplay) owner_.DisableVideo = true;
  surface_ = surface ? surface : &ownSurface_;
  {
    std::lock_guard lock(statsMutex_);
    stats_ = {};
  }
  lastReported_ = kNoTime;
  seekInProgress_ = false;  // a seek of the last playback that never showed its picture

  auto is = OpenPlayback(fileName, startPaused);
  if (!is) {
    if (sdlAudio_) SdlAudioDown();
    sdlAudio_ = false;
    return false;
  }
  owner_.fileName_ = fileName;
  {
    std::lock_guard lock(decoderMutex_);
    decoder_.AttachContext(is->File().ic);
  }

  const int64_t duration =
      is->File().imageFile ? 0 : (is->File().duration == kNoTime ? 0 : is->File().duration);
  const int fw = is->File().frameWidth, fh = is->File().frameHeight;
  if (owner_.OnFileOpen) {
    owner_.OnFileOpen(&owner_, duration, fw, fh, owner_.ScreenWidth, owner_.ScreenHeight);
  }
  if (surface && (owner_.ScreenWidth == 0 || owner_.ScreenHeight == 0)) {
    const TSize size = surface->TargetSize();
    owner_.ScreenWidth = size.width;
    owner_.ScreenHeight = size.height;
  }

  // One event thread serves every playback of the component, so that a handler may open the
  // next file from inside an event without waiting for the thread that is calling it.
  if (!eventThread_.joinable()) eventThread_ = std::thread([this] { EventThread(); });

  loopFinished_.Reset();
  // The play thread keeps its own copy of the size; the component's fields stay the main
  // thread's.
  playThread_ = std::thread(
      [this, is, w = owner_.ScreenWidth, h = owner_.ScreenHeight] { PlayThread(is, w, h); });
  return true;
}

std::shared_ptr<TPlayback> TPlayerCore::OpenPlayback(const std::string& name, bool startPaused) {
  auto is = std::make_shared<TPlayback>(name);
  if (startPaused) is->state.StartPaused();
  try {
    is->StartReader([this, is] { ReadThread(is); });
  } catch (const std::system_error&) {
    Report(TLogLevel::llError, "SDL_CreateThread() failed.", true);
    return nullptr;
  }
  if (is->state.WaitOpenStateLeaves(TOpenState::opening) == TOpenState::opened) {
    {
      std::lock_guard lock(currentMutex_);
      current_ = is;
    }
    if (is->File().videoStream < 0 && !owner_.DisableDisplay) is->SetShowWaves();
    is->StartRefreshClock([this, p = is.get()] { RefreshThread(p); });
    return is;
  }
  // The read thread may still need the main thread while it lets go of the file.
  is->state.WaitOpenStateLeaves(TOpenState::failing);
  is->JoinReader();
  return nullptr;
}

void TPlayerCore::ReadThread(std::shared_ptr<TPlayback> is) {
  is->ReaderStarted();
  TOpenedFile& file = is->FileOnReader();
  const bool opened = ReadOpen(is.get());
  if (opened) {
    is->state.SetOpenState(TOpenState::opened);
    ReadLoop(is.get());
    // Nothing more comes from this file: no wait for a seek may hang on it.
    is->progress.SetReadEnded();
    seekDone_.Set();
    pictureAfterSeek_.Set();
    // The streams stay open until the playback is closed.
    is->state.WaitForAbort();
  } else {
    is->state.SetOpenState(TOpenState::failing);
  }
  if (file.audioStream >= 0) CloseComponent(is.get(), file.audioStream);
  if (file.videoStream >= 0) CloseComponent(is.get(), file.videoStream);
  if (file.subtitleStream >= 0) CloseComponent(is.get(), file.subtitleStream);
  if (file.ic) {
    if (opened) {
      // The probe lets go of the container before it is closed.
      std::lock_guard lock(decoderMutex_);
      decoder_.AttachContext(nullptr);
    }
    CloseInputFile(&file.ic);
  }
  if (!opened) is->state.SetOpenState(TOpenState::failed);
}

bool TPlayerCore::ReadOpen(TPlayback* is) {
  TOpenedFile& file = is->FileOnReader();
  AVDictionary* options = nullptr;
  if (owner_.FrameWidth > 0 && owner_.FrameHeight > 0) {
    av::av_dict_set(&options, "video_size",
                    Printf("%dx%d", owner_.FrameWidth, owner_.FrameHeight).c_str(), 0);
  }
  av::av_dict_set(&options, "framerate", "25", 0);
  const AVIOInterruptCB interrupt{InterruptCallback, is};
  int err = OpenInputFile(&file.ic, file.fileName, nullptr, &options, &interrupt);
  av::av_dict_free(&options);
  if (err < 0) {
    Report(TLogLevel::llError, ErrorText(file.fileName, err), true);
    return false;
  }
  {
    std::lock_guard lock(CodecLock());
    err = av::avformat_find_stream_info(file.ic, nullptr);
  }
  if (err < 0) {
    Report(TLogLevel::llError, Printf("%s: could not find codec parameters", file.fileName.c_str()),
           true);
    return false;
  }
  if (file.ic->pb) file.ic->pb->eof_reached = 0;
  const char* fmt = file.ic->iformat ? file.ic->iformat->name : "";
  file.imageFile = std::string(fmt).find("image2") != std::string::npos ||
                   std::string(fmt).find("_pipe") != std::string::npos;
  file.captureDevice = std::string(fmt) == "video4linux2,v4l2" || std::string(fmt) == "x11grab";
  file.startTime = file.ic->start_time;
  file.duration = file.ic->duration;
  // A picture without a time of its own before any with one is shown at the file's start.
  if (file.startTime != kNoTime) is->clock.SetNextPictureTime(double(file.startTime) / 1000000.0);

  // The best stream of each kind: the container library weighs the frames it saw while probing
  // (no longer public per stream) together with the streams' dispositions.
  int best[AVMEDIA_TYPE_NB];
  for (int type = 0; type < AVMEDIA_TYPE_NB; ++type) {
    best[type] = av::av_find_best_stream(file.ic, AVMediaType(type), -1, -1, nullptr, 0);
  }
  for (unsigned i = 0; i < file.ic->nb_streams; ++i) file.ic->streams[i]->discard = AVDISCARD_ALL;
  is->sound.WaitForPicture(!owner_.DisableVideo && best[AVMEDIA_TYPE_VIDEO] >= 0);
  if (!owner_.DisableAudio && best[AVMEDIA_TYPE_AUDIO] >= 0)
    OpenComponent(is, best[AVMEDIA_TYPE_AUDIO]);
  if (!owner_.DisableVideo && best[AVMEDIA_TYPE_VIDEO] >= 0)
    OpenComponent(is, best[AVMEDIA_TYPE_VIDEO]);
  if (file.videoStream < 0) is->sound.WaitForPicture(false);
  if (!owner_.DisableVideo && best[AVMEDIA_TYPE_SUBTITLE] >= 0 && file.videoStream >= 0)
    OpenComponent(is, best[AVMEDIA_TYPE_SUBTITLE]);
  if (file.audioStream < 0 && file.videoStream < 0) {
    Report(TLogLevel::llError,
           Printf("%s: could not open codecs, no stream to play.", file.fileName.c_str()), true);
    return false;
  }
  return true;
}

std::optional<int64_t> TPlayerCore::HandleSeek(TPlayback* is) {
  const TSeekAsk ask = is->seek.Take();
  const int64_t target = ask.pos, rel = ask.rel;
  const int flags = ask.flags;
  const int64_t minTs = rel > 0 ? target - rel + 2 : INT64_MIN;
  const int64_t maxTs = rel < 0 ? target - rel - 2 : INT64_MAX;
  int ret = av::avformat_seek_file(is->File().ic, -1, minTs, target, maxTs, flags);
  if (ret < 0) ret = av::av_seek_frame(is->File().ic, -1, target, flags);
  if (ret < 0) ret = av::av_seek_frame(is->File().ic, -1, target, flags ^ AVSEEK_FLAG_BACKWARD);
  const bool byTime = !(flags & AVSEEK_FLAG_BYTE);
  if (ret < 0) {
    Report(TLogLevel::llError, Printf("%s: error while seeking", is->File().fileName.c_str()),
           false);
    if (is->File().videoStream >= 0) pictureAfterSeek_.Set();
  } else {
    const int serial = is->progress.NextSeekSerial();
    const double seconds = byTime ? double(target) / 1000000.0 : kNoSeekTarget;
    for (int index : {is->File().audioStream, is->File().subtitleStream, is->File().videoStream}) {
      if (index < 0) continue;
      TPacketQueue& q = index == is->File().audioStream   ? is->audioq
                        : index == is->File().videoStream ? is->videoq
                                                          : is->subtitleq;
      q.Flush();
      q.PutFlush(serial, seconds);
    }
    if (is->File().videoStream >= 0) pictureAfterSeek_.Reset();
  }
  is->progress.SetEndReached(false);
  is->progress.ClearEndReported();
  is->progress.SetJustSeeked(true);
  if (ret >= 0 && is->File().videoStream >= 0 && is->state.Paused()) is->state.SetStepPending();
  // A request made while this one was carried out stays asked, for the next turn of the loop:
  // a drag ends where its last move asked, and whoever waits for that request waits on.
  is->seek.Finish([&] {
    seekDone_.Set();
    // Without a picture to wait for (or after a failed seek, from where playing was) the
    // position reports go on at once.
    if (ret < 0 || is->File().videoStream < 0) seekInProgress_ = false;
  });
  if (ret < 0 || !byTime) return std::nullopt;
  return target;
}

namespace {

// After a seek by time in a file with video, the packets up to a key picture at or before the
// time asked are left out: the decoder could make nothing of the pictures that need earlier ones.
// A container without an index of its key pictures (a transport stream) lands near the time by
// its byte positions, possibly after the key picture it needs; passing the time asked without
// meeting one, reading starts again further back. The other streams' packets read meanwhile are
// kept and queued once the key picture is found (the decoders drop what lies before the time).
struct TKeyHunt {
  bool on = false;
  bool fromStart = false;  // reading from the file's start: the first picture will do
  int64_t target = 0;      // µs on the container's clock
  int64_t step = 0;
  int tries = 0;
  std::vector<PacketPtr> held;

  void Begin(int64_t time) {
    on = true;
    fromStart = false;
    target = time;
    step = kKeyHuntStepUs;
    tries = 0;
    held.clear();
  }
};

int64_t PacketTime(const AVPacket* pkt, const AVStream* st) {
  const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
  return ts == AV_NOPTS_VALUE ? kNoTime : av::av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q);
}

// Starts reading again further back than the last try; false when the container cannot seek.
bool SeekFurtherBack(TPlayback* is, TKeyHunt& hunt) {
  hunt.held.clear();
  const int64_t start = is->File().startTime == kNoTime ? 0 : is->File().startTime;
  int64_t from = hunt.target - hunt.step;
  hunt.step *= 2;
  if (from <= start || ++hunt.tries >= kKeyHuntTries) {
    from = start;
    hunt.fromStart = true;
  }
  // The file's start by its first byte where the container allows it: a search by time can land
  // just after the first key picture, where a stream that has no other cannot be decoded.
  int ret = -1;
  if (hunt.fromStart && !(is->File().ic->iformat->flags & AVFMT_NO_BYTE_SEEK))
    ret = av::av_seek_frame(is->File().ic, -1, 0, AVSEEK_FLAG_BYTE);
  if (ret < 0) ret = av::avformat_seek_file(is->File().ic, -1, INT64_MIN, from, from, 0);
  if (ret < 0) ret = av::av_seek_frame(is->File().ic, -1, from, AVSEEK_FLAG_BACKWARD);
  return ret >= 0;
}

}  // namespace

void TPlayerCore::ReadLoop(TPlayback* is) {
  PacketPtr pkt = NewPacket();
  bool errorReported = false;
  bool readerEof = false;  // the container has nothing more to read
  TKeyHunt hunt;
  const auto queue = [is](const AVPacket* p) {
    if (p->stream_index == is->File().audioStream) {
      is->audioq.Put(p);
    } else if (p->stream_index == is->File().videoStream) {
      is->videoq.Put(p);
    } else if (p->stream_index == is->File().subtitleStream) {
      is->subtitleq.Put(p);
    }
  };
  bool drainQueued = false;  // the empty packet that drains the video decoder at the end
  bool lastPaused = false;
  while (!is->state.Aborted()) {
    // Taken before looking: whatever changes after the look wakes the wait below.
    const uint64_t seen = is->readerWake.Count();
    if (is->state.Paused() != lastPaused) {
      lastPaused = is->state.Paused();
      if (lastPaused) {
        is->progress.SetPauseReturn(av::av_read_pause(is->File().ic));
      } else {
        av::av_read_play(is->File().ic);
      }
    }
    if (is->seek.Pending()) {
      const std::optional<int64_t> target = HandleSeek(is);
      hunt.on = false;
      if (target && is->File().videoStream >= 0) hunt.Begin(*target);
      readerEof = false;
      drainQueued = false;
      continue;
    }
    if (hunt.on && (readerEof || is->progress.EndReached())) {
      // The end came before a key picture: the one before the time lies further back.
      hunt.on = !hunt.fromStart && SeekFurtherBack(is, hunt);
      readerEof = false;
      drainQueued = false;
      is->progress.SetEndReached(false);
      continue;
    }
    const bool full =
        is->audioq.Size() + is->videoq.Size() + is->subtitleq.Size() > kMaxQueueSize ||
        ((is->audioq.Size() > kMinAudioQueueSize || is->File().audioStream < 0) &&
         (is->videoq.Count() > kMinFrames || is->File().videoStream < 0) &&
         (is->subtitleq.Count() > kMinFrames || is->File().subtitleStream < 0));
    if (full) {
      is->readerWake.Wait(seen);  // until a decoder takes a packet (or a seek, pause, abort)
      continue;
    }
    if (readerEof || is->progress.EndReached()) {
      if (is->File().videoStream >= 0) {
        if (!drainQueued) {
          is->progress.SetDrained(false);
          is->videoq.Put(nullptr, is->File().videoStream);
        }
        drainQueued = true;
        pictureAfterSeek_.Set();
      }
      // The end is reached once everything read has been played, not when the reading ends.
      // With video, the pictures the decoder still held must have come out and played too.
      bool played = is->audioq.Count() == 0 && is->videoq.Count() == 0 &&
                    is->subtitleq.Count() == 0 &&
                    (is->File().videoStream < 0 || is->progress.Drained());
      if (played && is->File().videoStream >= 0) played = is->pictures.Empty();
      // A seek asked meanwhile goes first: the end is that of what it reads.
      if (played && !is->progress.EndReached() && !is->seek.Pending()) {
        is->progress.SetEndReached(true);
        continue;
      }
      // Until the queues have played out, or after the end until a seek (or the abort).
      is->readerWake.Wait(seen);
      continue;
    }
    const int ret = av::av_read_frame(is->File().ic, pkt.get());
    if (ret == AVERROR(EAGAIN)) {
      // A live source with nothing yet: it tells no one when it has, so it is asked again soon.
      is->readerWake.WaitFor(seen, 10ms);
      continue;
    }
    if (ret < 0) {
      if (is->File().videoStream >= 0 && !hunt.on) pictureAfterSeek_.Set();
      if (!errorReported && !is->File().imageFile) {
        errorReported = true;
        if (ret == AVERROR_EOF) {
          Report(TLogLevel::llInfo, Printf("reach end of file: %s", is->File().fileName.c_str()),
                 false);
        } else {
          Report(TLogLevel::llError,
                 Printf("error #%d while reading file: %s", ret, is->File().fileName.c_str()),
                 false);
        }
      }
      if (ret == AVERROR_EOF || (is->File().ic->pb && av::avio_feof(is->File().ic->pb)))
        readerEof = true;
      if (is->File().ic->pb && is->File().ic->pb->error) break;
      if (!readerEof) is->readerWake.WaitFor(seen, 100ms);  // a read error: again a little later
      continue;
    }
    if (hunt.on) {
      if (pkt->stream_index != is->File().videoStream) {
        if (hunt.held.size() < kKeyHuntHeldPackets) {
          PacketPtr copy = NewPacket();
          if (copy && av::av_packet_ref(copy.get(), pkt.get()) >= 0)
            hunt.held.push_back(std::move(copy));
        }
        av::av_packet_unref(pkt.get());
        continue;
      }
      const int64_t ts = PacketTime(pkt.get(), is->File().videoSt);
      const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
      if (hunt.fromStart || (key && (ts == kNoTime || ts <= hunt.target))) {
        hunt.on = false;
        for (const PacketPtr& held : hunt.held) queue(held.get());
        hunt.held.clear();
      } else {
        if (ts != kNoTime && ts > hunt.target && !SeekFurtherBack(is, hunt)) {
          hunt.on = false;  // no way back: decode from here
          queue(pkt.get());
        }
        av::av_packet_unref(pkt.get());
        continue;
      }
    }
    queue(pkt.get());
    av::av_packet_unref(pkt.get());
  }
}

bool TPlayerCore::OpenComponent(TPlayback* is, int index) {
  TOpenedFile& file = is->FileOnReader();
  AVStream* st = file.ic->streams[index];
  const AVCodec* codec = av::avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return false;
  CodecContextPtr ctx(av::avcodec_alloc_context3(codec));
  if (!ctx || av::avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return false;
  ctx->pkt_timebase = st->time_base;
  ctx->workaround_bugs = 1;
  ctx->err_recognition = 1;
  ctx->error_concealment = 3;
  ctx->thread_count = 1;
  if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
    // Pictures of a phone's 4K recording take longer to decode on one core than they last: the
    // video decoder uses the library's frame and slice threads, one for each core.
    ctx->thread_count = int(std::max(1u, std::thread::hardware_concurrency()));
    ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  }
  {
    std::lock_guard lock(CodecLock());
    if (av::avcodec_open2(ctx.get(), codec, nullptr) < 0) return false;
  }
  switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
      if (!sdlAudio_ || !OpenAudio(is, ctx.get())) {
        std::lock_guard lock(CodecLock());
        ctx.reset();
        return false;
      }
      file.audioStream = index;
      file.audioSt = st;
      file.audioCodec = std::move(ctx);
      if (st->duration != AV_NOPTS_VALUE)
        file.audioDuration = av::av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q);
      is->audioq.Start();
      st->discard = AVDISCARD_DEFAULT;
      sdl::SDL_PauseAudioDevice(file.audioDevice, 0);
      break;
    case AVMEDIA_TYPE_VIDEO:
      file.videoStream = index;
      file.videoSt = st;
      file.rotation = DisplayRotation(st);
      file.frameWidth = ctx->width;
      file.frameHeight = ctx->height;
      if (file.rotation == 90 || file.rotation == 270) std::swap(file.frameWidth, file.frameHeight);
      {
        AVRational rate = st->avg_frame_rate;
        if (rate.num <= 0 || rate.den <= 0) rate = st->r_frame_rate;
        if (rate.num > 0 && rate.den > 0) file.frameSeconds = av_q2d(av_inv_q(rate));
      }
      file.videoCodec = std::move(ctx);
      is->videoq.Start();
      st->discard = AVDISCARD_DEFAULT;
      file.videoThread = std::thread([this, is] { VideoThread(is); });
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      file.subtitleStream = index;
      file.subtitleSt = st;
      file.subtitleCodec = std::move(ctx);
      is->subtitleq.Start();
      st->discard = AVDISCARD_DEFAULT;
      file.subtitleThread = std::thread([this, is] { SubtitleThread(is); });
      break;
    default: {
      std::lock_guard lock(CodecLock());
      ctx.reset();
      return false;
    }
  }
  return true;
}

void TPlayerCore::CloseComponent(TPlayback* is, int index) {
  TOpenedFile& file = is->FileOnReader();
  AVStream* st = file.ic->streams[index];
  CodecContextPtr codec;
  if (index == file.audioStream) {
    is->audioq.Abort();
    if (file.audioDevice) sdl::SDL_CloseAudioDevice(file.audioDevice);
    file.audioDevice = 0;
    is->audioq.Flush();
    codec = std::move(file.audioCodec);
    is->sound.Release();
    file.audioStream = -1;
    file.audioSt = nullptr;
  } else if (index == file.videoStream) {
    EndDecoderThread(is->videoq, is->pictures, file.videoThread);
    codec = std::move(file.videoCodec);
    file.videoStream = -1;
    file.videoSt = nullptr;
  } else if (index == file.subtitleStream) {
    EndDecoderThread(is->subtitleq, is->subtitles, file.subtitleThread);
    codec = std::move(file.subtitleCodec);
    is->subtitles.Clear();
    file.subtitleStream = -1;
    file.subtitleSt = nullptr;
  }
  {
    std::lock_guard lock(CodecLock());
    codec.reset();
  }
  st->discard = AVDISCARD_ALL;
}

void TPlayerCore::RefreshThread(TPlayback* is) {
  while (!is->state.Aborted()) {
    if (is->AskRefresh()) PostEvent(TPlayEvent::refresh);
    is->state.Rest(is->ShowWaves() ? 20ms : 5ms);
  }
}

void TPlayerCore::ClosePlayback(const std::shared_ptr<TPlayback>& is) {
  if (!is || !is->state.MarkClosed()) return;
  is->state.Abort();
  is->audioq.Abort();
  is->videoq.Abort();
  is->subtitleq.Abort();
  is->pictures.Abort();
  is->subtitles.Abort();
  is->JoinReader();
  is->JoinRefreshClock();
  is->pictures.Release();
  {
    std::lock_guard lock(currentMutex_);
    if (current_ == is) current_.reset();
  }
  if (sdlAudio_) SdlAudioDown();
  sdlAudio_ = false;
}

void TPlayerCore::PlayThread(std::shared_ptr<TPlayback> is, int screenWidth, int screenHeight) {
  TScreenWork sc;
  sc.screenWidth = screenWidth;
  sc.screenHeight = screenHeight;
  RaiseState(TPlayState::psPlay);
  try {
    for (;;) {
      QueuedEvent ev;
      {
        std::unique_lock lock(eventsMutex_);
        eventsCond_.wait(lock, [this] { return !events_.empty(); });
        ev = events_.front();
        events_.pop_front();
      }
      if (is->state.Closed()) break;
      if (ev.kind == TPlayEvent::quit) {
        ClosePlayback(is);
        break;
      }
      switch (ev.kind) {
        case TPlayEvent::resize:
          if (surface_ == &ownSurface_) ownSurface_.Resize(ev.w, ev.h);
          sc.screenWidth = ev.w;
          sc.screenHeight = ev.h;
          sc.width = ev.w;
          sc.height = ev.h;
          surface_->Clear();
          if (is->state.Paused()) Refresh(is.get(), sc, false);
          break;
        case TPlayEvent::expose:
          if (is->state.Paused()) {
            Refresh(is.get(), sc, false);
          } else {
            Display(is.get(), sc);
          }
          break;
        case TPlayEvent::allocate:
          AllocatePicture(is.get(), sc);
          break;
        case TPlayEvent::refresh:
          Refresh(is.get(), sc, true);
          is->RefreshDone();
          break;
        case TPlayEvent::redisplay:
          OpenVideoOutput(is.get(), sc, true);
          Display(is.get(), sc);
          break;
        case TPlayEvent::quit:
          break;
      }
    }
  } catch (const std::exception& e) {
    Report(TLogLevel::llFatal, std::string("PlayThread Exception: ") + e.what(), false);
    ClosePlayback(is);
  }
  is.reset();
  loopFinished_.Set();
  RaiseState(TPlayState::psStop);
}

void TPlayerCore::EventThread() {
  const auto deliver = [this](const std::function<void()>& call) {
    try {
      if (owner_.TriggerEventInMainThread) {
        CallInMainThread(call);
      } else {
        call();
      }
    } catch (const std::exception& e) {
      Report(TLogLevel::llError, std::string("event handler failed: ") + e.what(), false);
    }
  };
  for (;;) {
    TEventEntry e;
    if (!ring_.Pop(e)) {
      if (ring_.Closed()) break;
      ring_.WaitNotEmpty();
      continue;
    }
    switch (e.kind) {
      case TEventKind::position:
        if (owner_.OnPosition)
          deliver([this, t = e.time] {
            if (owner_.OnPosition) owner_.OnPosition(&owner_, t);
          });
        break;
      case TEventKind::state:
        if (owner_.OnState)
          deliver([this, s = e.state] {
            if (owner_.OnState) owner_.OnState(&owner_, s);
          });
        break;
      case TEventKind::finish:
        break;
    }
  }
  eventThreadDone_ = true;
  WakeWaiters();
}

void TPlayerCore::Stop(bool wait) {
  auto is = Current();
  if (is) {
    if (is->state.Paused()) is->state.SetPaused(false);
    PostEvent(TPlayEvent::quit);
  }
  if (!wait) return;
  // The play thread closes the playback at the quit; on the main thread the wait runs the queue,
  // which the closing threads' log lines and events may wait for.
  loopFinished_.Wait();
  // psStop is raised right after the loop has finished; let it reach the ring first.
  if (playThread_.joinable()) playThread_.join();
}

void TPlayerCore::TogglePause() {
  auto is = Current();
  if (!is) return;
  // A seek not yet carried out is given a quarter of a second; the pause does not wait longer.
  seekDone_.Wait(kSeekGrace);
  seekDone_.Set();
  if (is->state.Paused()) {
    is->clock.Resume(NowSeconds(), is->progress.PauseReturn() != AVERROR(ENOSYS));
    is->state.SetPaused(false);
    RaiseState(TPlayState::psResume);
  } else {
    if (is->File().videoStream >= 0) {
      pictureAfterSeek_.Wait(kSeekGrace);
      pictureAfterSeek_.Set();
    }
    is->state.SetPaused(true);
    RaiseState(TPlayState::psPause);
  }
}

void TPlayerCore::Seek(int flags, bool wait, int64_t target) {
  auto is = Current();
  if (!is || is->progress.ReadEnded()) return;
  int64_t rel = 0;
  if (!(flags & AVSEEK_FLAG_BYTE)) {
    const int64_t requested = target;
    if (is->File().duration != kNoTime && is->File().duration > 0)
      target = std::min(target, is->File().duration);
    if (is->File().startTime != kNoTime) target += is->File().startTime;
    rel = requested <= 0 ? 1 : 0;
  }
  // A request that the read thread has not taken up yet gets the newer target: the last move
  // of a drag decides where the picture ends up.
  is->seek.Ask({target, rel, flags & 0xF}, [this] {
    seekInProgress_ = true;
    seekDone_.Reset();
  });
  is->readerWake.Signal();
  if (!wait) return;
  WaitUntil([&] { return seekDone_.IsSet() || is->state.Aborted(); });
  if (is->File().videoStream >= 0)
    WaitUntil([&] { return pictureAfterSeek_.IsSet() || is->state.Aborted(); });
}

}  // namespace corvell
