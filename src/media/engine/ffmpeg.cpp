/*
 * Implements an engine task's lifecycle, run control and preview flags, the per-file option slots
 * of TFFmpeg and the task list TFFmpegList. Start either runs RunConversion on the caller's thread
 * or creates a conversion thread whose body, ThreadBody, brackets the run with convertThreadDone.
 * Stop on a running task sets stopRequested, resumes a suspended thread and may wait on that
 * event; a task that never ran instead gets its DoTerminate from terminateThread_. Both
 * destructors call JoinRun first, so no thread still reads a member that is being freed. The
 * preview flags of every task share one process-wide mutex.
 */
#include "media/engine/ffmpeg.h"

#include <algorithm>

#include "media/base/ff_logger.h"
#include "media/base/main_thread.h"
#include "media/engine/vhook.h"
#include "media/probe/ff_decoder.h"

namespace corvell {
namespace {

// The preview flags of all tasks are written by the owner and read by the runs under this lock.
std::mutex& PreviewLock() {
  // A function-local static: built on first use and shared by every task in the process.
  static std::mutex lock;
  return lock;
}

}  // namespace

TCustomFFmpeg::TCustomFFmpeg() {
  InitDefaults();
}

TCustomFFmpeg::~TCustomFFmpeg() {
  // The run is stopped and joined before CloseAll frees what it reads; CloseAll's exceptions are
  // only logged, because a destructor must not throw.
  JoinRun();
  try {
    CloseAll();
  } catch (const std::exception& e) {
    Log(TLogLevel::llError, e.what());
  }
}

void TCustomFFmpeg::JoinRun() {
  // A run still going is stopped and awaited before anything it reads goes away.
  stopRequested = true;
  if (thread_) {
    // Resumed before Join: a thread held suspended could not reach its end, and Join would wait
    // for ever.
    thread_->Resume();
    thread_->Join();
  }
  if (terminateThread_.joinable()) {
    // When the notification thread itself destroys the task (for example from OnTerminate),
    // joining would be a self-join, which std::thread rejects, so it is detached instead.
    if (terminateThread_.get_id() == std::this_thread::get_id()) {
      terminateThread_.detach();
    } else {
      terminateThread_.join();
    }
  }
}

void TCustomFFmpeg::Log(TLogLevel level, const std::string& msg) const {
  DefaultLogger().Log(this, level, msg);
}

void TCustomFFmpeg::InitDefaults() {
  // Every input row of the per-stream scale table goes to 0, which means no scaling.
  for (auto& row : inputTsScale) std::fill(std::begin(row), std::end(row), 0.0);
  std::fill(std::begin(inputTsOffset), std::end(inputTsOffset), 0);
  std::fill(std::begin(inputStartShift), std::end(inputStartShift), 0);
  std::fill(std::begin(inputStartRequest), std::end(inputStartRequest), 0);
  streamMaps.clear();
  metaDataMaps.clear();
  std::fill(std::begin(streamIds), std::end(streamIds), 0);
  videoBitstreamFilters.clear();
  audioBitstreamFilters.clear();
  subtitleBitstreamFilters.clear();

  verbose = 1;
  fileFormat.clear();
  forceInputPgmYuv = false;
  // INT64_MAX here and INT32_MAX in maxFrames act as "no limit".
  recordingTime = INT64_MAX;
  limitFileSize = 0;
  startTime = 0;
  inputTsOffsetOption = 0;
  recTimestamp = 0;
  metadata.clear();
  std::fill(std::begin(maxFrames), std::end(maxFrames), INT32_MAX);
  doPktDump = doHexDump = rateEmu = loopInput = false;
  loopOutput = -1;
  videoSyncMethod = -1;
  audioSyncMethod = 0;
  audioDriftThreshold = 0.1f;
  videoGlobalHeader = 0;
  copyTs = optShortest = false;
  dtsDeltaThreshold = 10.0f;
  optProgramId = 0;
  exitOnError = false;
  copyInitialNonKeyframes = 0;
  muxMaxDelay = 0.7f;
  muxPreload = 0.5f;
  inputSync = false;

  frameWidth = frameHeight = 0;
  frameRate = {0, 0};
  frameAspectRatio = 0.0f;
  frameAspectFromInput = false;
  framePixFmt = AV_PIX_FMT_NONE;
  frameTopBand = frameBottomBand = frameLeftBand = frameRightBand = 0;
  framePadTop = framePadBottom = framePadLeft = framePadRight = 0;
  intraOnly = videoDisable = false;
  videoDiscard = 0;
  videoQScale = 0.0f;
  videoRcOverride.clear();
  videoCodecName.clear();
  videoStreamCopy = false;
  meThreshold = 0;
  sameQuality = false;
  doPass = 0;
  passLogFileName.clear();
  doDeinterlace = doPsnr = false;
  vstatsFileName.clear();
  videoFilters.clear();
  intraMatrix.clear();
  interMatrix.clear();
  topFieldFirst = -1;
  intraDcPrecision = 8;
  videoCodecTag = 0;
  videoLanguage.clear();
  qpHist = forceFps = false;
  videoChannel = 0;
  videoStandard.clear();

  audioQScale = -99999.0f;
  audioSampleRate = 44100;
  audioChannels = 2;
  audioChannelLayout = 0;
  audioDisable = false;
  audioCodecName.clear();
  audioStreamCopy = false;
  audioCodecTag = 0;
  audioVolume = 256;
  audioLanguage.clear();
  audioSampleFmt = AV_SAMPLE_FMT_NONE;

  subtitleDisable = false;
  subtitleCodecName.clear();
  subtitleStreamCopy = false;
  subtitleLanguage.clear();
  subtitleCodecTag = 0;

  swsFlags = 4;
  bitBufferSize = 262144;

  dupFrames = dropFrames = 0;
  videoSize = audioSize = extraSize = 0;
  if (frameHooks) frameHooks->Clear();
  frameHooks.reset();
}

void TCustomFFmpeg::CloseAll() {
  // The probes let go of the input contexts before CloseFiles closes them.
  ReleaseInputViews();
  CloseFiles();
  inputCount = 0;
  outputCount = 0;
  vstatsFileName.clear();
  videoFilters.clear();
  videoRcOverride.clear();
  options.FreeOptions();
  genericSettings.clear();
  for (auto& list : privateOptions) list.clear();
  frameHooks.reset();
}

void TCustomFFmpeg::Reset() {
  // The flags are cleared before the option store is allocated, so a failed allocation throws with
  // the task already reset to idle.
  CloseAll();
  InitDefaults();
  finished = false;
  stopRequested = false;
  running = false;
  terminated = false;
  error = false;
  join = false;
  errorText.clear();
  errorMessage.clear();
  totalDuration = -1;
  convertedDuration = sourceDuration = -1;
  if (!options.AllocOptions(swsFlags)) {
    throw FFmpegException("Cannot allocate the option contexts");
  }
}

// ---- run ----------------------------------------------------------------------------------

void TCustomFFmpeg::HandleFailure(const std::string& message) {
  // The failure reaches the application with the task's end, which says it in its own words;
  // the log line is for finding the fault.
  Log(TLogLevel::llVerbose, message);
  error = true;
  // Kept so that the termination report can carry the run's failure text.
  errorMessage = message;
}

void TCustomFFmpeg::DoTerminate() {
  // The flags change before OnTerminate, so the handler already sees the task not running, and
  // Thread() returns nullptr from then on.
  running = false;
  terminated = true;
  threadActive_ = false;
  if (OnTerminate) OnTerminate(this);
}

void TCustomFFmpeg::CheckSuspended() {
  // Blocks only on the task's own conversion thread; calls from other threads, or during a run on
  // the caller's thread, return at once.
  if (thread_ && thread_->IsCurrent()) thread_->WaitWhileSuspended();
}

void TCustomFFmpeg::ThreadBody() {
  // Reset at the start and Set after every outcome, including non-standard exceptions, so a
  // Stop(true) waiting on the event is always released.
  convertThreadDone.Reset();
  try {
    RunConversion();
  } catch (const std::exception& e) {
    HandleFailure(e.what());
  } catch (...) {
    HandleFailure("Unknown failure of the conversion");
  }
  convertThreadDone.Set();
}

TConvertThread* TCustomFFmpeg::Start(bool runInThread, TThreadPriority priority) {
  // A terminated task is refused until Reset clears its flags.
  if (running || terminated) return nullptr;
  const char* missing = nullptr;
  if (outputCount <= 0) {
    missing = "At least one output file must be specified";
  } else if (inputCount <= 0) {
    missing = "At least one input file must be specified";
  }
  // The output check comes first, so with neither an input nor an output the message names the
  // output; the termination is raised here, on the caller's thread.
  if (missing) {
    try {
      CloseAll();
    } catch (const std::exception& e) {
      Log(TLogLevel::llError, e.what());
    }
    HandleFailure(missing);
    DoTerminate();
    return nullptr;
  }
  running = true;
  stopRequested = false;
  finished = false;
  terminated = false;
  // The synchronous run: RunConversion raises the termination itself, and only std::exception is
  // turned into the error flag here.
  if (!runInThread) {
    try {
      RunConversion();
    } catch (const std::exception& e) {
      HandleFailure(e.what());
    }
    return nullptr;
  }
  // A previous run's thread has ended (the task was terminated and reset since).
  if (thread_) thread_->Join();
  // Reset before the new thread exists, so a Stop(true) issued right after Start waits for this
  // run rather than seeing the previous run's set event.
  convertThreadDone.Reset();
  thread_ = std::make_unique<TConvertThread>([this] { ThreadBody(); }, priority);
  threadActive_ = true;
  return thread_.get();
}

void TCustomFFmpeg::Stop(bool wait) {
  if (running) {
    stopRequested = true;
    // threadActive_ is false once DoTerminate has run, so a finished task's old thread is never
    // resumed.
    TConvertThread* t = threadActive_ ? thread_.get() : nullptr;
    if (t && t->Suspended()) t->Resume();
    // A stop from inside an event handler that a conversion thread waits for on the main thread
    // cannot wait for the threads: the runs end as soon as the handler has returned.
    if (wait && !(t && t->IsCurrent()) && !IsRunningWaitedCall()) {
      convertThreadDone.Wait();
    }
    return;
  }
  if (terminated) return;
  // Never started: its owner still expects the termination notification.
  if (terminateThread_.joinable()) {
    // Called from the notification thread itself: it cannot join itself, and its notification is
    // already under way.
    if (terminateThread_.get_id() == std::this_thread::get_id()) return;
    terminateThread_.join();
    // The earlier notifier may already have delivered the termination; a second one is not sent.
    if (terminated) return;
  }
  // Reset before the thread starts, so `wait` blocks until this notification has been delivered.
  terminateNotifyDone.Reset();
  terminateThread_ = std::thread([this] {
    try {
      DoTerminate();
    } catch (const std::exception& e) {
      Log(TLogLevel::llError, e.what());
    }
    terminateNotifyDone.Set();
  });
  if (wait) {
    terminateNotifyDone.Wait();
  }
}

// ---- preview flags ------------------------------------------------------------------------

int TCustomFFmpeg::PreviewFlags() const {
  std::lock_guard<std::mutex> lock(PreviewLock());
  return previewFlags_;
}

void TCustomFFmpeg::SetPreviewFlags(int flags) {
  std::lock_guard<std::mutex> lock(PreviewLock());
  // The change mark is set only when the value differs: setting 3 over 3 marks nothing.
  if (previewFlags_ != flags) previewFlagsChanged_ = true;
  previewFlags_ = flags;
}

void TCustomFFmpeg::SetPreviewFlag(int bit, bool on) {
  std::lock_guard<std::mutex> lock(PreviewLock());
  // Example: flags 3 with bit 2 turned off gives 1, a change; turning it off again gives 1 again,
  // no change.
  int flags = on ? (previewFlags_ | bit) : (previewFlags_ & ~bit);
  if (previewFlags_ != flags) previewFlagsChanged_ = true;
  previewFlags_ = flags;
}

void TCustomFFmpeg::DropPreviewFlags(int bits) {
  std::lock_guard<std::mutex> lock(PreviewLock());
  previewFlags_ &= ~bits;
  // Also drops a pending change mark, so the next TakePreviewFlagsChanged reports false.
  previewFlagsChanged_ = false;
}

bool TCustomFFmpeg::TakePreviewFlagsChanged() {
  std::lock_guard<std::mutex> lock(PreviewLock());
  bool changed = previewFlagsChanged_;
  // Read and cleared under the same lock, so a change made in between is kept for the next call
  // rather than lost.
  previewFlagsChanged_ = false;
  return changed;
}

// ---- TFFmpeg --------------------------------------------------------------------------------

namespace {
void CheckSlot(int index) {
  // Valid slots are 0 to kMaxFiles-1; with 20 files, index 20 throws.
  if (index < 0 || index >= kMaxFiles) {
    throw FFmpegException("file index " + std::to_string(index) + " out of range");
  }
}
}  // namespace

TFFmpeg::TFFmpeg() = default;

TFFmpeg::~TFFmpeg() {
  // The run's thread calls the callbacks: it ends first, then nobody is told any more.
  JoinRun();
  // Cleared only after JoinRun, when no run thread can be inside a callback.
  OnProgress = nullptr;
  OnTerminate = nullptr;
  OnPreviewBitmap = nullptr;
  OnAudioHook = nullptr;
  OnVideoInputHook = nullptr;
  OnVideoOutputHook = nullptr;
}

void TFFmpeg::StoreInputOptions(int index, const TInputOptions& options) {
  CheckSlot(index);
  // Allocated on first store; later stores overwrite the record by assignment.
  if (!inputOptions_[index]) inputOptions_[index] = std::make_unique<TInputOptions>();
  *inputOptions_[index] = options;
}

void TFFmpeg::StoreOutputOptions(int index, const TOutputOptions& options) {
  CheckSlot(index);
  if (!outputOptions_[index]) outputOptions_[index] = std::make_unique<TOutputOptions>();
  *outputOptions_[index] = options;
}

void TFFmpeg::ClearOutputOptions(int index) {
  CheckSlot(index);
  // An unallocated slot stays null, so OutputOptions still returns nullptr for it.
  if (outputOptions_[index]) *outputOptions_[index] = TOutputOptions{};
}

TFFDecoder* TFFmpeg::ProbeFor(int index) {
  CheckSlot(index);
  if (!probes_[index]) probes_[index] = std::make_unique<TFFDecoder>();
  return probes_[index].get();
}

void TFFmpeg::ReleaseInputViews() {
  for (auto& probe : probes_) {
    if (probe) probe->AttachContext(nullptr);
  }
}

const TInputOptions* TFFmpeg::InputOptions(int index) const {
  return index >= 0 && index < kMaxFiles ? inputOptions_[index].get() : nullptr;
}

const TOutputOptions* TFFmpeg::OutputOptions(int index) const {
  return index >= 0 && index < kMaxFiles ? outputOptions_[index].get() : nullptr;
}

// ---- TFFmpegList ----------------------------------------------------------------------------

int TFFmpegList::Add(std::unique_ptr<TFFmpeg> task) {
  items_.push_back(std::move(task));
  // The index is the position in the list; Delete shifts every later task down by one, so indexes
  // handed out earlier can change.
  return int(items_.size()) - 1;
}

void TFFmpegList::Clear() {
  // Tasks are destroyed front to back, each waiting for its own run in its destructor before the
  // next one.
  for (auto& t : items_) t.reset();
  items_.clear();
}

void TFFmpegList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

TFFmpeg* TFFmpegList::Items(int index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

int TFFmpegList::IndexOf(const TFFmpeg* task) const {
  for (int i = 0; i < Count(); ++i) {
    if (items_[size_t(i)].get() == task) return i;
  }
  return -1;
}

void TFFmpegList::SuspendAll() {
  for (auto& t : items_) {
    // Thread() is nullptr for tasks without an active conversion thread; those are skipped.
    if (TConvertThread* th = t->Thread(); th && !th->Suspended()) th->Suspend();
  }
}

void TFFmpegList::ResumeAll() {
  for (auto& t : items_) {
    if (TConvertThread* th = t->Thread(); th && th->Suspended()) th->Resume();
  }
}

void TFFmpegList::StopAll(bool wait) {
  // Every task is asked before any is waited for: they finish their outputs side by side, and
  // none goes on converting while the ones before it are being stopped.
  for (auto& t : items_) t->Stop(false);
  if (!wait) return;
  // A wait on the main thread runs its queued calls, and the end of the run may clear the list
  // meanwhile: the list is looked at afresh for each task.
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]) items_[i]->Stop(true);
  }
}

void TFFmpegList::SetPreviewAll(bool on) {
  // Each call takes the shared preview lock separately, so the tasks change one at a time.
  for (auto& t : items_) t->SetPreviewFlag(kPreviewWindow, on);
}

void TFFmpegList::SetPreviewBitmapAll(bool on) {
  for (auto& t : items_) t->SetPreviewFlag(kPreviewBitmap, on);
}

}  // namespace corvell
