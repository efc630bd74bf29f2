/*
 * Holds a list of conversion tasks, builds each from input and output option records, and runs
 * them either one after another on the caller's thread or concurrently on their own threads. Each
 * task's progress, preview, hook and termination callbacks are forwarded to the component's
 * handlers; every handler has its own lock, so ShutDown can clear it once any event in progress
 * has ended. startLock_ guards the start counters and terminateLock_ serialises end-of-task
 * handling. Concurrent runs deliver termination events on notifier threads that are reaped later,
 * and the end-of-all event waits until every task's own event has been delivered.
 */
#include "media/engine/ff_encoder.h"

#include <chrono>
#include <stdexcept>
#include <utility>
#include <vector>

#include "media/base/ff_loader.h"
#include "media/base/ff_logger.h"
#include "media/base/main_thread.h"
#include "media/engine/option_text.h"
#include "media/probe/ff_decoder.h"

namespace corvell {
namespace {

// Takes `lock`; on the main thread it keeps running queued main-thread calls meanwhile, because
// the holder may be a conversion thread waiting for the main thread to run its event.
template <typename Mutex>
std::unique_lock<Mutex> LockServicingMainThread(Mutex& lock) {
  // Deferred, so the lock is taken on only one of the two paths below.
  std::unique_lock<Mutex> guard(lock, std::defer_lock);
  if (!IsMainThread()) {
    guard.lock();
    return guard;
  }
  WaitUntil([&] { return guard.try_lock(); });
  return guard;
}

// The name/value list of an output's codec, preset, frame-size and filter defaults.
using TDefaults = std::vector<std::pair<std::string, std::string>>;

// Linear search that returns the first entry of that name; the pointer is valid only until the
// list changes.
const std::string* FindValue(const TDefaults& list, const std::string& name) {
  for (const auto& [n, v] : list) {
    if (n == name) return &v;
  }
  return nullptr;
}

void SetDefault(TDefaults& list, const std::string& name, const std::string& value) {
  // Empty values are never stored, so any entry found carries a value.
  if (!value.empty()) list.emplace_back(name, value);
}

// Record fields first, so they win over the option text for the first stream of each kind; the
// option text's lines are also kept by their own names for the streams added later.
TDefaults BuildDefaults(const TOutputOptions& o) {
  // With AudioCodec set and two acodec lines in the option text, the list gets def_acodec from the
  // record and then both lines under acodec; without AudioCodec, def_acodec takes the first line's
  // value instead.
  TDefaults list;
  SetDefault(list, "def_acodec", o.AudioCodec);
  SetDefault(list, "def_vcodec", o.VideoCodec);
  SetDefault(list, "def_scodec", o.SubtitleCodec);
  SetDefault(list, "def_apre", o.AudioPreset);
  SetDefault(list, "def_vpre", o.VideoPreset);
  SetDefault(list, "def_spre", o.SubtitlePreset);
  SetDefault(list, "def_s", o.FrameSize);
  SetDefault(list, "def_vf", o.VideoFilters);
  static const char* const kStreamNames[] = {"acodec", "vcodec", "scodec",   "apre", "vpre",
                                             "spre",   "s",      "vfilters", "vf"};
  for (const TOptionLine& line : ParseOptionText(o.ExtOptions)) {
    if (line.Value.empty()) continue;
    bool known = false;
    for (const char* n : kStreamNames) known = known || line.Name == n;
    if (!known) continue;
    // vfilters is folded into vf, so both spellings share one default and one queue of values.
    const std::string name = line.Name == "vfilters" ? "vf" : line.Name;
    // Only the first option-text line of a name becomes its default, and only when the record set
    // none.
    if (!FindValue(list, "def_" + name)) list.emplace_back("def_" + name, line.Value);
    list.emplace_back(name, line.Value);
  }
  return list;
}

std::string DefaultOf(const TDefaults& list, const std::string& name) {
  // Absent gives an empty string, which ApplyStreamValue treats as nothing to apply.
  const std::string* v = FindValue(list, "def_" + name);
  return v ? *v : std::string();
}

// Applies a codec, preset, frame-size or filter value to the task; an empty value leaves the
// task's state as it is.
void ApplyStreamValue(TFFmpeg& task, const std::string& name, const std::string& value) {
  if (value.empty()) return;
  if (name == "apre" || name == "vpre" || name == "spre") {
    task.ApplyPreset(name, value);
  } else {
    task.SetOption(name, value);
  }
}

// The lines of the option text that add streams to the output just added, each preceded by its
// companion options: the first value of that name left in the list (which it uses up), else the
// output's default.
void ApplyNewStreamLines(TFFmpeg& task, const std::string& text, TDefaults& list) {
  for (const TOptionLine& line : ParseOptionText(text)) {
    std::vector<const char*> companions;
    if (line.Name == "newaudio") {
      companions = {"acodec", "apre"};
    } else if (line.Name == "newvideo") {
      companions = {"vcodec", "vpre", "s", "vf"};
    } else if (line.Name == "newsubtitle") {
      companions = {"scodec", "spre"};
    } else {
      continue;
    }
    for (const char* c : companions) {
      std::string value;
      // The def_ entries never match a companion name, so only option-text lines are found and
      // used up here; with two newaudio lines and one acodec line, the first stream gets that line
      // and the second gets def_acodec.
      auto it = list.begin();
      while (it != list.end() && it->first != c) ++it;
      if (it != list.end()) {
        value = it->second;
        list.erase(it);
      } else {
        value = DefaultOf(list, c);
      }
      ApplyStreamValue(task, c, value);
    }
    // The stream-adding option comes after its companions, so they are already set when it is
    // applied.
    task.SetOption(line.Name, line.Value);
  }
}

}  // namespace

TCustomEncoder::TCustomEncoder() {
  version_ = "3.5";
}

TCustomEncoder::~TCustomEncoder() {
  ShutDown();
}

void TCustomEncoder::ShutDown() {
  // exchange lets only the first call run, so the destructor does nothing after an explicit
  // ShutDown.
  if (destroying_.exchange(true)) return;
  {
    std::lock_guard<std::recursive_mutex> lock(startLock_);
    stillToStart_ = 0;
  }
  // An event in progress ends first; none starts afterwards.
  {
    auto g = LockServicingMainThread(audioHookLock_);
    OnAudioHook = nullptr;
  }
  {
    auto g = LockServicingMainThread(previewBitmapLock_);
    OnPreviewBitmap = nullptr;
  }
  {
    auto g = LockServicingMainThread(progressLock_);
    OnProgress = nullptr;
  }
  {
    auto g = LockServicingMainThread(terminateLock_);
    OnTerminate = nullptr;
  }
  {
    auto g = LockServicingMainThread(videoHookLock_);
    OnVideoInputHook = nullptr;
    OnVideoOutputHook = nullptr;
  }
  {
    auto g = LockServicingMainThread(startLock_);
    OnMayStartTask = nullptr;
  }
  // Handlers are already cleared here, so events raised while the tasks stop find none; then every
  // notifier thread is joined before the tasks are freed.
  if (working_) tasks_.StopAll(true);
  ReapNotifiers(true);
  tasks_.Clear();
}

// ---- media libraries ----------------------------------------------------------------------

bool TCustomEncoder::LibrariesLoaded() const {
  return FFLoader().Loaded(EncoderLibraries);
}

bool TCustomEncoder::LoadLibraries(const std::string& folder) {
  std::string error;
  if (LoadLibrariesInto(EncoderLibraries, folder, error)) return true;
  SetLastError(error);
  return false;
}

// ---- building tasks ---------------------------------------------------------------------------

void TCustomEncoder::CheckWorking(const char* operation) const {
  // Building and starting calls throw while a run is on instead of returning an error.
  if (working_) throw std::runtime_error(std::string("Cannot ") + operation + " while working.");
}

int TCustomEncoder::AddTask(const std::string& fileName) {
  return AddTaskImpl(fileName, nullptr);
}

int TCustomEncoder::AddTask(const std::string& fileName, const TInputOptions& options) {
  return AddTaskImpl(fileName, &options);
}

int TCustomEncoder::AddTaskImpl(const std::string& fileName, const TInputOptions* options) {
  CheckWorking("AddTask");
  if (!LibrariesLoaded()) {
    // A task cannot even hold options without the libraries.
    ReportError(TLogLevel::llError, "libav not loaded.");
    return -1;
  }
  auto task = std::make_unique<TFFmpeg>();
  // Owner is null when this object is not a TFFEncoder.
  task->Owner = dynamic_cast<TFFEncoder*>(this);
  try {
    task->Reset();
    task->verbose = verbose_;
    task->SetPreviewFlags((preview_ ? kPreviewWindow : 0) | (previewBitmap_ ? kPreviewBitmap : 0));
    task->OnPreviewBitmap = [this](TCustomFFmpeg* t, TBitmap& bitmap, int64_t pts, int frame) {
      DoPreviewBitmap(t, bitmap, pts, frame);
    };
    if (options) {
      // The caller's record is copied so that the file name can be filled in without changing it.
      TInputOptions record = *options;
      if (record.FileName.empty()) record.FileName = fileName;
      // Stored under inputCount, the index this input gets once OpenInput succeeds.
      task->StoreInputOptions(task->inputCount, record);
      task->ApplyInputOptions(record);
    }
    if (!task->OpenInput(fileName)) {
      ReportError(TLogLevel::llError, task->errorText);
      // Returning drops the unique pointer, which frees the half-built task.
      return -1;
    }
    // The task's probe describes the input it just opened.
    const int input = task->inputCount - 1;
    task->ProbeFor(input)->AttachContext(task->inputFiles[input]);
    // Progress and termination are wired only after the input opened.
    task->OnProgress = [this](TCustomFFmpeg* t, int fileIndex, int64_t total, int64_t current,
                              int64_t size, float bitRate, float quality, int fps, int frame) {
      DoProgress(t, fileIndex, total, current, size, bitRate, quality, fps, frame);
    };
    task->OnTerminate = [this](TCustomFFmpeg* t) { DoTaskTerminate(t); };
    // The list takes ownership and gives back the new task's index.
    return tasks_.Add(std::move(task));
  } catch (const std::exception& e) {
    // Exceptions from the set-up become an error report and -1; the task is freed with its
    // pointer.
    ReportError(TLogLevel::llError, e.what());
    return -1;
  }
}

int TCustomEncoder::SetOutputFile(int taskIndex, const std::string& fileName) {
  return SetOutputFileImpl(taskIndex, fileName, nullptr);
}

int TCustomEncoder::SetOutputFile(int taskIndex, const std::string& fileName,
                                  const TOutputOptions& options) {
  return SetOutputFileImpl(taskIndex, fileName, &options);
}

int TCustomEncoder::SetOutputFileImpl(int taskIndex, const std::string& fileName,
                                      const TOutputOptions* options) {
  CheckWorking("SetOutputFile");
  // Items gives null for an index out of range.
  TFFmpeg* task = tasks_.Items(taskIndex);
  if (!task) {
    ReportError(TLogLevel::llError, "task index " + std::to_string(taskIndex) + " out of range");
    return -1;
  }
  if (task->outputCount >= kMaxFiles) {
    ReportError(TLogLevel::llError, "max output files " + std::to_string(kMaxFiles) + " reached");
    return -1;
  }
  // The new output's index is the output count before it is added.
  const int slot = task->outputCount;
  try {
    TDefaults defaults;
    bool join = false;
    if (options) {
      TOutputOptions record = *options;
      if (record.FileName.empty()) record.FileName = fileName;
      task->StoreOutputOptions(slot, record);
      defaults = BuildDefaults(record);
      // The record is applied as target options, codecs, presets, option text, the record's output
      // fields, then frame size and filters, each applied to the task as it comes.
      task->ApplyTargetOptions(record);
      for (const char* codec : {"acodec", "vcodec", "scodec"}) {
        ApplyStreamValue(*task, codec, DefaultOf(defaults, codec));
      }
      for (const char* preset : {"apre", "vpre", "spre"}) {
        ApplyStreamValue(*task, preset, DefaultOf(defaults, preset));
      }
      task->ApplyOptionText(record.ExtOptions, false);
      task->ApplyOutputOptions(record);
      ApplyStreamValue(*task, "s", DefaultOf(defaults, "s"));
      ApplyStreamValue(*task, "vf", DefaultOf(defaults, "vf"));
      // Hooks are wired only when the record asks for them.
      if (record.AudioHook) {
        task->OnAudioHook = [this](TCustomFFmpeg* t, uint8_t* samples, AVSampleFormat format,
                                   int channels, int sampleRate, int size, int64_t pts) {
          DoAudioHook(t, samples, format, channels, sampleRate, size, pts);
        };
      }
      if (record.VideoInputHook) {
        task->OnVideoInputHook = [this](TCustomFFmpeg* t, TBitmap& bitmap, bool& stopHook,
                                        bool& update, int64_t pts, int frame) {
          DoVideoInputHook(t, bitmap, stopHook, update, pts, frame);
        };
      }
      if (record.VideoOutputHook) {
        task->OnVideoOutputHook = [this](TCustomFFmpeg* t, TBitmap& bitmap, bool& stopHook,
                                         bool& update, int64_t pts, int frame) {
          DoVideoOutputHook(t, bitmap, stopHook, update, pts, frame);
        };
      }
      task->SetHookBitsPixel(record.VideoHookBitsPixel);
      join = record.Join;
    } else {
      // Without a record, any record left stored for this slot is cleared.
      task->ClearOutputOptions(slot);
    }
    // AddOutput gives the number of outputs; the new output is the one at `slot`.
    if (task->AddOutput(fileName, join) < 0) {
      ReportError(TLogLevel::llError, task->errorText);
      // On failure the stored record is cleared again, so the slot is left as it was.
      task->ClearOutputOptions(slot);
      return -1;
    }
    // Uses the defaults list the record built; the stream lines use up its option-text entries.
    if (options) ApplyNewStreamLines(*task, options->ExtOptions, defaults);
    return slot;
  } catch (const std::exception& e) {
    ReportError(TLogLevel::llError, e.what());
    return -1;
  }
}

void TCustomEncoder::RemoveTask(int taskIndex) {
  CheckWorking("RemoveTask");
  tasks_.Delete(taskIndex);
}

void TCustomEncoder::ClearTasks() {
  // Allowed while working_ is still set once every task has ended.
  if (working_ && !allDone_) throw std::runtime_error("Cannot ClearTasks while working.");
  tasks_.Clear();
  // Only notifiers whose threads are done are reaped; none is waited for.
  ReapNotifiers(false);
  SetLastError("");
  std::lock_guard<std::recursive_mutex> lock(startLock_);
  tasksFinished_ = 0;
  nextTask_ = -1;
  stillToStart_ = 0;
  owedStarts_ = 0;
  allDone_ = false;
  concurrent_ = false;
  working_ = false;
  paused_ = false;
}

int TCustomEncoder::TaskIndexOf(const TCustomFFmpeg* task) const {
  // Every task in the list is a TFFmpeg, so the cast is exact.
  return tasks_.IndexOf(static_cast<const TFFmpeg*>(task));
}

// ---- running ------------------------------------------------------------------------------

void TCustomEncoder::StartTask(int maxConcurrent) {
  CheckWorking("StartTask");
  {
    std::lock_guard<std::recursive_mutex> lock(startLock_);
    tasksFinished_ = 0;
    nextTask_ = 0;
    stillToStart_ = tasks_.Count();
    owedStarts_ = 0;
    allDone_ = false;
    // A maxConcurrent of 0 or less selects the sequential run.
    concurrent_ = maxConcurrent > 0;
    paused_ = false;
    working_ = true;
  }
  if (concurrent_) {
    if (tasks_.Count() == 0) {
      // Nothing to run: the run is over at once, and its end is still announced.
      std::lock_guard<std::recursive_mutex> lock(terminateLock_);
      SignalAllDone();
      return;
    }
    // With maxConcurrent 2 and five tasks, two start here and the other three start from
    // DoTaskTerminate as tasks end; with fewer tasks than the limit, StartNextTask returns false
    // when none is left.
    int left = maxConcurrent;
    while (StartNextTask()) {
      if (--left == 0) break;
    }
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(terminateLock_);
    // Recorded so that SignalAllDone, called on this thread during the loop, defers the end-of-all
    // event.
    sequentialThread_ = std::this_thread::get_id();
    // With no tasks, a handler set and this thread recorded, SignalAllDone only sets endPending_,
    // and the event is raised below.
    if (tasks_.Count() == 0) SignalAllDone();
  }
  // Each call runs one whole task before returning.
  while (StartNextTask()) {
  }
  // The end-of-all event of a sequential run is raised here, with no task on the stack, so its
  // handler may clear the tasks.
  std::lock_guard<std::recursive_mutex> lock(terminateLock_);
  sequentialThread_ = std::thread::id();
  if (!endPending_) return;
  endPending_ = false;
  allDone_ = true;
  if (OnTerminate) {
    try {
      // Task index -1, finished, not failed, no message.
      OnTerminate(this, TTerminateInfo{-1, true, false, ""});
    } catch (const std::exception& e) {
      DefaultLogger().Log(this, TLogLevel::llError, e.what());
    }
  }
}

bool TCustomEncoder::StartNextTask() {
  TFFmpeg* task = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(startLock_);
    if (stillToStart_ <= 0 || destroying_) return false;
    --stillToStart_;
    // nextTask_ advances even when no task is found at that index.
    task = tasks_.Items(nextTask_++);
    if (!task) return false;
    // Milliseconds to µs.
    task->progressInterval = int64_t(progressInterval_) * 1000;
    if (concurrent_) {
      // A thread is created held; it is let go unless the run is paused (Resume lets it go then).
      TConvertThread* thread = task->Start(true, threadPriority_);
      if (thread && !paused_) thread->Resume();
      return true;
    }
  }
  // Sequential: the whole run happens here, on the caller's thread.
  task->Start(false, threadPriority_);
  return true;
}

void TCustomEncoder::Pause() {
  std::lock_guard<std::recursive_mutex> lock(startLock_);
  // paused_ also keeps threads started later held, in StartNextTask.
  paused_ = true;
  tasks_.SuspendAll();
}

void TCustomEncoder::Resume() {
  std::lock_guard<std::recursive_mutex> lock(startLock_);
  paused_ = false;
  tasks_.ResumeAll();
}

void TCustomEncoder::Stop(bool wait) {
  {
    std::lock_guard<std::recursive_mutex> lock(startLock_);
    stillToStart_ = 0;
  }
  // No task starts from here on, so the list below is the final set of tasks to stop.
  if (working_) tasks_.StopAll(wait);
}

void TCustomEncoder::SetPreview(bool on) {
  preview_ = on;
  tasks_.SetPreviewAll(on);
}

void TCustomEncoder::SetPreviewBitmap(bool on) {
  previewBitmap_ = on;
  tasks_.SetPreviewBitmapAll(on);
}

void TCustomEncoder::SetProgressInterval(int milliseconds) {
  // Values up to 100 become 100: 50 gives 100, 250 stays 250.
  progressInterval_ = milliseconds <= 100 ? 100 : milliseconds;
}

// ---- events -------------------------------------------------------------------------------

void TCustomEncoder::DoTaskTerminate(TCustomFFmpeg* task) {
  bool startNext = false;
  {
    std::lock_guard<std::recursive_mutex> lock(terminateLock_);
    if (OnTerminate) {
      // TaskIndexOf is taken while the task is still in the list; the remaining fields come from
      // the task's end state.
      TTerminateInfo info{TaskIndexOf(task),  task->finished.load(),   task->error.load(),
                          task->errorMessage, task->convertedDuration, task->sourceDuration};
      // Concurrent runs, and ends reported after working_ was cleared, go to a notifier thread; a
      // sequential run calls the handler directly on its own thread.
      if (concurrent_ || !working_) {
        NotifyOnThread(info, false);
      } else {
        try {
          OnTerminate(this, info);
        } catch (const std::exception& e) {
          DefaultLogger().Log(this, TLogLevel::llError, e.what());
        }
      }
    }
    // Counted even without a handler, since the end of all tasks depends on it.
    ++tasksFinished_;
    // With nothing left to start, the task whose end makes the count reach the list size signals
    // the end of all; otherwise a concurrent run starts a successor.
    if (stillToStart_ <= 0) {
      if (tasksFinished_ >= tasks_.Count()) SignalAllDone();
    } else if (concurrent_) {
      startNext = true;
    }
  }
  // Outside the termination lock: a task that cannot start reports its end at once, from here.
  if (startNext) StartWaitingTasks();
}

void TCustomEncoder::StartWaitingTasks() {
  {
    std::lock_guard<std::recursive_mutex> lock(startLock_);
    // owedStarts_ counts successors owed by ended tasks; a refused start stays owed, so a later
    // end can still start it.
    ++owedStarts_;
  }
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> lock(startLock_);
      if (owedStarts_ <= 0 || stillToStart_ <= 0 || destroying_) return;
      // Tasks started minus tasks finished; OnMayStartTask is asked only while one runs, so a run
      // never stalls with nothing running.
      const int running = nextTask_ - tasksFinished_;
      if (running > 0 && OnMayStartTask && !OnMayStartTask(nextTask_)) return;
      --owedStarts_;
    }
    if (!StartNextTask()) return;
  }
}

void TCustomEncoder::SignalAllDone() {
  // Without a handler there is nothing to deliver; the run is just marked done.
  if (!OnTerminate) {
    allDone_ = true;
    return;
  }
  // On the sequential run's own thread the event waits until StartTask's loop ends.
  if (!concurrent_ && working_ && std::this_thread::get_id() == sequentialThread_) {
    endPending_ = true;  // StartTask raises it when its loop is over
    return;
  }
  NotifyOnThread(TTerminateInfo{-1, true, false, ""}, true);
}

void TCustomEncoder::NotifyOnThread(const TTerminateInfo& info, bool afterPending) {
  ReapNotifiers(false);
  // Counted before the thread exists, so the end-of-all notifier cannot see zero while this event
  // is still pending.
  if (!afterPending) ++terminationsInFlight_;
  auto notifier = std::make_unique<TNotifier>();
  TNotifier* n = notifier.get();
  // The thread calls a copy of the handler taken now, not OnTerminate itself.
  TTerminateEvent handler = OnTerminate;
  // Held while the thread is assigned and the notifier added, so ReapNotifiers never reads a
  // half-set entry.
  std::lock_guard<std::mutex> lock(notifierLock_);
  n->thread = std::thread([this, n, handler, info, afterPending] {
    if (afterPending) {
      // Every task's own event is delivered before the end of all tasks.
      WaitUntil([this] { return terminationsInFlight_ == 0; });
      allDone_ = true;
    }
    try {
      handler(this, info);
    } catch (const std::exception& e) {
      DefaultLogger().Log(this, TLogLevel::llError, e.what());
    }
    if (!afterPending) --terminationsInFlight_;
    // done is set last, after the handler and the count, so reaping it only joins a finishing
    // thread.
    n->done = true;
    WakeWaiters();
  });
  notifiers_.push_back(std::move(notifier));
}

void TCustomEncoder::ReapNotifiers(bool all) {
  if (all) {
    // Handlers may be waiting for the main thread, which keeps running its queue meanwhile.
    WaitUntil([this] {
      std::lock_guard<std::mutex> lock(notifierLock_);
      for (const auto& n : notifiers_) {
        // A notifier on the calling thread is not waited for, so a handler that reaps never waits
        // for itself.
        if (!n->done && n->thread.get_id() != std::this_thread::get_id()) return false;
      }
      return true;
    });
  }
  std::list<std::unique_ptr<TNotifier>> ended;
  {
    std::lock_guard<std::mutex> lock(notifierLock_);
    for (auto it = notifiers_.begin(); it != notifiers_.end();) {
      // With all set, every notifier is taken, done or not.
      if (all || (*it)->done) {
        ended.push_back(std::move(*it));
        it = notifiers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& n : ended) {
    if (!n->thread.joinable()) continue;
    if (n->thread.get_id() == std::this_thread::get_id()) {
      // A thread cannot join itself, so one reaped from its own handler is detached.
      n->thread.detach();
    } else {
      n->thread.join();
    }
  }
}

void TCustomEncoder::DoProgress(TCustomFFmpeg* task, int fileIndex, int64_t totalDuration,
                                int64_t currentDuration, int64_t currentSize, float bitRate,
                                float quality, int fps, int frameNumber) {
  // Checked before the lock; the handler is checked again under it, since ShutDown clears it under
  // the same lock.
  if (destroying_) return;
  std::lock_guard<std::mutex> lock(progressLock_);
  if (!OnProgress) return;
  TProgressInfo info;
  info.TaskIndex = TaskIndexOf(task);
  info.FileIndex = fileIndex;
  info.FrameNumber = frameNumber;
  info.FPS = fps;
  info.Quality = quality;
  info.BitRate = bitRate;
  info.CurrentSize = currentSize;
  info.CurrentDuration = currentDuration;
  info.TotalDuration = totalDuration;
  if (triggerEventInMainThread_) {
    // The handler is checked once more on the main thread before it is called.
    CallInMainThread([&] {
      if (OnProgress) OnProgress(this, info);
    });
  } else {
    OnProgress(this, info);
  }
}

void TCustomEncoder::DoPreviewBitmap(TCustomFFmpeg* task, TBitmap& bitmap, int64_t pts,
                                     int frameNumber) {
  if (destroying_) return;
  std::lock_guard<std::mutex> lock(previewBitmapLock_);
  if (!OnPreviewBitmap) return;
  TPreviewInfo info{TaskIndexOf(task), &bitmap, frameNumber, pts};
  if (triggerEventInMainThread_) {
    CallInMainThread([&] {
      if (OnPreviewBitmap) OnPreviewBitmap(this, info);
    });
  } else {
    OnPreviewBitmap(this, info);
  }
}

void TCustomEncoder::DoVideoInputHook(TCustomFFmpeg* task, TBitmap& bitmap, bool& stopHook,
                                      bool& update, int64_t pts, int frameNumber) {
  DoVideoHook(OnVideoInputHook, task, bitmap, stopHook, update, pts, frameNumber);
}

void TCustomEncoder::DoVideoOutputHook(TCustomFFmpeg* task, TBitmap& bitmap, bool& stopHook,
                                       bool& update, int64_t pts, int frameNumber) {
  DoVideoHook(OnVideoOutputHook, task, bitmap, stopHook, update, pts, frameNumber);
}

void TCustomEncoder::DoVideoHook(const TVideoHookEvent& handler, TCustomFFmpeg* task,
                                 TBitmap& bitmap, bool& stopHook, bool& update, int64_t pts,
                                 int frameNumber) {
  if (destroying_) return;
  std::lock_guard<std::mutex> lock(videoHookLock_);
  if (!handler) return;
  // Update starts true and StopHook false, so a handler that sets neither keeps the picture and
  // the hook.
  THookInfo info{TaskIndexOf(task), &bitmap, frameNumber, pts, true, false};
  {
    // The bitmap's canvas lock is held for the whole handler call.
    std::lock_guard<std::mutex> canvas(bitmap.Canvas());
    handler(this, info);
  }
  update = info.Update;
  stopHook = info.StopHook;
}

void TCustomEncoder::DoAudioHook(TCustomFFmpeg* task, uint8_t* samples, AVSampleFormat format,
                                 int channels, int sampleRate, int size, int64_t pts) {
  if (destroying_) return;
  std::lock_guard<std::mutex> lock(audioHookLock_);
  if (!OnAudioHook) return;
  // The handler takes pts first and the format last, unlike the task's callback.
  OnAudioHook(this, TaskIndexOf(task), pts, samples, size, sampleRate, channels, format);
}

}  // namespace corvell
