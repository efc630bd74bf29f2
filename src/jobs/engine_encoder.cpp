// The media engine's encoder component behind the list's encoder interface. Each task gets an
// encoder component of its own, so that tasks can be added while others convert; the run's
// order, its end and the freeing of ended tasks are kept here.
#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "jobs/piece_task.h"
#include "jobs/task_encoder.h"
#include "media/base/ff_loader.h"
#include "media/base/main_thread.h"
#include "media/engine/ff_encoder.h"

namespace corvell {

namespace {

class TEngineEncoder : public TTaskEncoder {
 public:
  explicit TEngineEncoder(bool normalPriority)
      : priority_(normalPriority ? TThreadPriority::tpNormal : TThreadPriority::tpLowest) {}
  ~TEngineEncoder() override;

  bool LibrariesLoaded() override { return FFLoader().Loaded(EncoderLibraries); }
  bool LoadLibraries(const std::string& folder) override;
  int AddTask(const std::string& file, const TInputOptions& options) override;
  bool SetOutputFile(int index, const std::string& file, const TOutputOptions& options) override;
  bool SetPieces(int index, const TPieceSettings& settings) override;
  void RemoveTask(int index) override;
  void ClearTasks() override;
  bool Working() override { return working_; }
  void BeginRun() override;
  void RunTask(int index) override;
  void EndRun() override;
  void Pause() override;
  void Resume() override;
  void Stop(bool wait) override;
  std::string LastError() override { return lastError_; }

 private:
  // One task's component. `ended` is written by the component's notification thread when the
  // component has reported the end of its one task: from then on its task may be freed.
  struct TSlot {
    std::atomic<bool> ended{false};
    bool started = false;
    // The task's records, for a conversion in pieces (which runs engine tasks of its own).
    TInputOptions input;
    TOutputOptions output;
    std::unique_ptr<TPieceTask> pieces;
    // Declared last, so that it goes first: its notification threads still use `ended`.
    std::unique_ptr<TFFEncoder> encoder;

    // The task is the component's own, or the one in pieces.
    void Pause() { pieces ? pieces->Pause() : encoder->Pause(); }
    void Resume() { pieces ? pieces->Resume() : encoder->Resume(); }
    void Stop(bool wait) { pieces ? pieces->Stop(wait) : encoder->Stop(wait); }
  };
  // A short-lived thread: an end-of-all event raised from the main thread, or the components
  // of an ended run going away (their last notification threads may wait for the main thread).
  struct THelper {
    std::thread thread;
    std::atomic<bool> done{false};
  };

  TSlot* Slot(int index) const;
  void Bind(TSlot& slot, int index);
  void BindPieces(TSlot& slot, int index);
  void TaskEnded();
  // The end of all tasks when the run is closed and every started task has reported its end.
  void EndIfAllEnded();
  void RaiseEnd();
  // Frees the tasks whose components have ended (the component itself stays until the run's
  // end: its last notification thread may still be on its way out).
  void FreeEndedTasks();
  // Destroys the components of an ended run on a helper thread.
  void Retire(std::vector<std::unique_ptr<TSlot>> slots);
  void OnHelper(std::function<void()> work);
  void ReapHelpers(bool all);

  // Main thread: every task of the run by its index, and those started and not freed yet.
  // The priority every task's conversion thread runs at.
  TThreadPriority priority_;
  std::vector<std::unique_ptr<TSlot>> slots_;
  std::vector<TSlot*> live_;
  std::string lastError_;
  std::atomic<bool> working_{false};
  bool paused_ = false;
  std::list<std::unique_ptr<THelper>> helpers_;
  // Stop calls in progress, and the components cleared meanwhile.
  int stopping_ = 0;
  std::vector<std::unique_ptr<TSlot>> cleared_;

  // Guarded by lock_: whether tasks may still be added, the tasks started and ended, and
  // whether the end of all tasks was reported.
  std::mutex lock_;
  bool open_ = false;
  int started_ = 0;
  int ended_ = 0;
  bool endRaised_ = false;

  // The list's hook handler runs one call at a time, whichever task calls it.
  std::mutex hookLock_;
};

TEngineEncoder::~TEngineEncoder() {
  // The components stop and wait for their tasks first; their events must not outlive this
  // object.
  live_.clear();
  slots_.clear();
  cleared_.clear();
  ReapHelpers(true);
}

bool TEngineEncoder::LoadLibraries(const std::string& folder) {
  TFFEncoder encoder;
  if (encoder.LoadLibraries(folder)) return true;
  lastError_ = encoder.LastError();
  return false;
}

TEngineEncoder::TSlot* TEngineEncoder::Slot(int index) const {
  if (index < 0 || size_t(index) >= slots_.size()) return nullptr;
  return slots_[size_t(index)].get();
}

void TEngineEncoder::Bind(TSlot& slot, int index) {
  TFFEncoder& encoder = *slot.encoder;
  // Each component knows its task as task 0: the events carry the run's index instead.
  encoder.OnProgress = [this, index](TCustomEncoder*, const TProgressInfo& info) {
    if (!OnProgress) return;
    TTaskProgress p;
    p.TaskIndex = index;
    p.FrameNumber = info.FrameNumber;
    p.FPS = info.FPS;
    p.BitRate = info.BitRate;
    p.CurrentSize = info.CurrentSize;
    p.CurrentDuration = info.CurrentDuration;
    p.TotalDuration = info.TotalDuration;
    OnProgress(p);
  };
  TSlot* s = &slot;
  encoder.OnTerminate = [this, index, s](TCustomEncoder*, const TTerminateInfo& info) {
    if (info.TaskIndex < 0) {
      s->ended = true;
      return;
    }
    if (OnTerminate) {
      OnTerminate({index, info.Finished, info.Failed, info.ErrorMessage, info.ConvertedDuration,
                   info.SourceDuration});
    }
    // Counted once its event has been delivered, so that the end of all comes after it.
    TaskEnded();
  };
  encoder.OnVideoOutputHook = [this, index](TCustomEncoder*, THookInfo& info) {
    if (!OnVideoOutputHook || !info.Bitmap) return;
    std::lock_guard g(hookLock_);
    OnVideoOutputHook(index, *info.Bitmap, info.FrameNumber);
  };
}

int TEngineEncoder::AddTask(const std::string& file, const TInputOptions& options) {
  {
    std::lock_guard g(lock_);
    if (working_ && !open_) throw std::runtime_error("Cannot AddTask while working.");
  }
  FreeEndedTasks();
  auto slot = std::make_unique<TSlot>();
  slot->encoder = std::make_unique<TFFEncoder>();
  slot->encoder->SetThreadPriority(priority_);
  const int index = int(slots_.size());
  Bind(*slot, index);
  slot->input = options;
  slot->input.FileName = file;
  if (slot->encoder->AddTask(file, options) < 0) {
    lastError_ = slot->encoder->LastError();
    return -1;
  }
  slots_.push_back(std::move(slot));
  return index;
}

bool TEngineEncoder::SetOutputFile(int index, const std::string& file,
                                   const TOutputOptions& options) {
  TSlot* slot = Slot(index);
  if (!slot || slot->started) {
    lastError_ = "task index " + std::to_string(index) + " out of range";
    return false;
  }
  slot->output = options;
  slot->output.FileName = file;
  if (slot->encoder->SetOutputFile(0, file, options) >= 0) return true;
  lastError_ = slot->encoder->LastError();
  return false;
}

bool TEngineEncoder::SetPieces(int index, const TPieceSettings& settings) {
  TSlot* slot = Slot(index);
  if (!slot || slot->started || slot->output.FileName.empty()) return false;
  // The component's own task never runs: it lets go of the input and of the output it made,
  // which the join writes at the end.
  slot->encoder->ClearTasks();
  slot->pieces = std::make_unique<TPieceTask>(slot->input, slot->output, settings, priority_);
  BindPieces(*slot, index);
  return true;
}

void TEngineEncoder::BindPieces(TSlot& slot, int index) {
  TPieceTask& task = *slot.pieces;
  task.OnProgress = [this, index](const TTaskProgress& info) {
    if (!OnProgress) return;
    TTaskProgress p = info;
    p.TaskIndex = index;
    OnProgress(p);
  };
  TSlot* s = &slot;
  task.OnTerminate = [this, index, s](const TTaskEnd& info) {
    if (OnTerminate) {
      TTaskEnd end = info;
      end.TaskIndex = index;
      OnTerminate(end);
    }
    TaskEnded();
    s->ended = true;
  };
  task.OnVideoOutputHook = [this, index](TBitmap& bitmap, int frameNumber) {
    if (!OnVideoOutputHook) return;
    std::lock_guard g(hookLock_);
    OnVideoOutputHook(index, bitmap, frameNumber);
  };
}

void TEngineEncoder::RemoveTask(int index) {
  // Indices stay those of the run: only the task added last goes, before it runs.
  TSlot* slot = Slot(index);
  if (!slot || slot->started || size_t(index) + 1 != slots_.size()) {
    throw std::runtime_error("Cannot RemoveTask while working.");
  }
  slots_.pop_back();
}

void TEngineEncoder::ClearTasks() {
  {
    std::lock_guard g(lock_);
    if (working_ && !endRaised_) throw std::runtime_error("Cannot ClearTasks while working.");
    open_ = false;
    started_ = ended_ = 0;
    endRaised_ = false;
  }
  if (stopping_ > 0) {
    // Inside a stop that still uses them.
    for (auto& slot : slots_) cleared_.push_back(std::move(slot));
  } else {
    Retire(std::move(slots_));
  }
  slots_.clear();
  live_.clear();
  lastError_.clear();
  working_ = false;
  paused_ = false;
}

void TEngineEncoder::BeginRun() {
  std::lock_guard g(lock_);
  if (working_) throw std::runtime_error("Cannot StartTask while working.");
  working_ = true;
  open_ = true;
  started_ = ended_ = 0;
  endRaised_ = false;
  paused_ = false;
}

void TEngineEncoder::RunTask(int index) {
  TSlot* slot = Slot(index);
  if (!slot || slot->started || !working_) return;
  slot->started = true;
  live_.push_back(slot);
  {
    std::lock_guard g(lock_);
    ++started_;
  }
  if (slot->pieces) {
    slot->pieces->Start();
    if (paused_) slot->pieces->Pause();
    return;
  }
  slot->encoder->StartTask(1);
  if (paused_) slot->encoder->Pause();
}

void TEngineEncoder::EndRun() {
  {
    std::lock_guard g(lock_);
    open_ = false;
  }
  EndIfAllEnded();
}

void TEngineEncoder::Pause() {
  paused_ = true;
  for (TSlot* slot : live_) {
    if (!slot->ended) slot->Pause();
  }
}

void TEngineEncoder::Resume() {
  paused_ = false;
  for (TSlot* slot : live_) {
    if (!slot->ended) slot->Resume();
  }
}

void TEngineEncoder::Stop(bool wait) {
  {
    std::lock_guard g(lock_);
    open_ = false;
  }
  // Only started tasks can be converting; the others never will. All are told at once, then
  // waited for. Waiting runs the main thread's queue, where the end of the run may arrive and
  // clear the tasks: the components stay until this is done with them.
  ++stopping_;
  const std::vector<TSlot*> live = live_;
  for (TSlot* slot : live) {
    if (!slot->ended) slot->Stop(false);
  }
  if (wait) {
    for (TSlot* slot : live) {
      if (!slot->ended) slot->Stop(true);
    }
  }
  if (--stopping_ == 0 && !cleared_.empty()) {
    Retire(std::move(cleared_));
    cleared_.clear();
  }
  EndIfAllEnded();
}

void TEngineEncoder::TaskEnded() {
  {
    std::lock_guard g(lock_);
    ++ended_;
  }
  EndIfAllEnded();
}

void TEngineEncoder::EndIfAllEnded() {
  {
    std::lock_guard g(lock_);
    if (!working_ || open_ || endRaised_ || ended_ < started_) return;
    endRaised_ = true;
  }
  RaiseEnd();
}

void TEngineEncoder::RaiseEnd() {
  const TTaskEnd end{-1, true, false, "", -1, -1};
  if (!OnTerminate) return;
  if (!IsMainThread()) {
    OnTerminate(end);
    return;
  }
  // Raised where the list itself ends or stops the run: the event comes afterwards, from
  // another thread, as every termination event does.
  OnHelper([this, end] { OnTerminate(end); });
}

void TEngineEncoder::FreeEndedTasks() {
  std::erase_if(live_, [](TSlot* slot) {
    if (!slot->ended) return false;
    // A task in pieces stays until the run's end, with its thread.
    if (slot->pieces) return true;
    // The component has reported the end of all its tasks: it frees them without waiting.
    try {
      slot->encoder->ClearTasks();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  });
}

void TEngineEncoder::Retire(std::vector<std::unique_ptr<TSlot>> slots) {
  if (slots.empty()) return;
  // This may run inside the end-of-all event, whose thread waits for it: the components go on a
  // thread of their own.
  OnHelper([slots = std::make_shared<std::vector<std::unique_ptr<TSlot>>>(std::move(slots))] {
    slots->clear();
  });
}

void TEngineEncoder::OnHelper(std::function<void()> work) {
  ReapHelpers(false);
  auto helper = std::make_unique<THelper>();
  THelper* h = helper.get();
  helper->thread = std::thread([h, work = std::move(work)] {
    work();
    h->done = true;
    WakeWaiters();
  });
  helpers_.push_back(std::move(helper));
}

void TEngineEncoder::ReapHelpers(bool all) {
  // A helper may wait for the main thread (an event it raises), which keeps running its queue
  // meanwhile.
  if (all) {
    WaitUntil([this] {
      for (const auto& h : helpers_) {
        if (!h->done) return false;
      }
      return true;
    });
  }
  for (auto it = helpers_.begin(); it != helpers_.end();) {
    if (!(*it)->done) {
      ++it;
      continue;
    }
    (*it)->thread.join();
    it = helpers_.erase(it);
  }
}

}  // namespace

std::unique_ptr<TTaskEncoder> MakeEngineEncoder(bool normalPriority) {
  return std::make_unique<TEngineEncoder>(normalPriority);
}

}  // namespace corvell
