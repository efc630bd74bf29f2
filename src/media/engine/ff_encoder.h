// The encoder component: a list of engine tasks, each built from one input and its outputs, run
// one after another on the caller's thread or side by side on conversion threads, with the
// tasks' callbacks turned into component events.
//
// Typical use: AddTask per input, SetOutputFile for its output(s), StartTask with the number of
// tasks that may run at once; each task then reports OnProgress and OnTerminate, and after the
// last task an OnTerminate with TaskIndex -1 says that the run is over; ClearTasks makes the
// component idle again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "media/base/base_component.h"
#include "media/engine/encoder_events.h"
#include "media/engine/ffmpeg.h"
#include "media/engine/ffmpeg_options.h"
#include "media/engine/task_thread.h"

namespace corvell {

class TCustomEncoder : public TFFBaseComponent {
 public:
  TCustomEncoder();
  // Stops every running task and waits for it (running queued main-thread calls meanwhile, so
  // events raised on the main thread cannot deadlock), and waits for pending termination events.
  ~TCustomEncoder() override;
  TCustomEncoder(const TCustomEncoder&) = delete;
  TCustomEncoder& operator=(const TCustomEncoder&) = delete;

  // ---- media libraries --------------------------------------------------------------------
  bool LibrariesLoaded() const;
  // Loads the encoder's library set from `folder` (then the system's search order). On failure
  // LastError holds the loader's reason.
  bool LoadLibraries(const std::string& folder);

  // ---- building tasks (refused while working with "Cannot %s while working.") -------------
  // Creates a task and opens `fileName` as its input. Returns the task index, or -1 with the
  // reason in LastError.
  int AddTask(const std::string& fileName);
  int AddTask(const std::string& fileName, const TInputOptions& options);
  // Adds an output to task `taskIndex`. Returns the output index within the task, or -1 with the
  // reason in LastError ("max output files 20 reached" for the 21st).
  int SetOutputFile(int taskIndex, const std::string& fileName);
  int SetOutputFile(int taskIndex, const std::string& fileName, const TOutputOptions& options);
  void RemoveTask(int taskIndex);
  // Refused while working unless all tasks are done. Frees every task, clears LastError and
  // makes the component idle.
  void ClearTasks();
  int TaskCount() const { return tasks_.Count(); }
  // The engine task at `index` (nullptr when out of range), for inspection.
  TFFmpeg* Task(int index) const { return tasks_.Items(index); }

  // ---- running ----------------------------------------------------------------------------
  // `maxConcurrent` > 0: at most that many tasks run at once on conversion threads and the call
  // returns at once; the others start one by one as running tasks end. <= 0: every task runs on
  // the calling thread in turn and the call returns after the end-of-all event.
  void StartTask(int maxConcurrent);
  // Holds every running conversion thread at its next packet; Resume lets them go on.
  void Pause();
  void Resume();
  // Starts no more tasks and stops the running ones (`wait`: until they have ended). Tasks never
  // started report their termination too, so the end-of-all event follows.
  void Stop(bool wait);

  bool Working() const { return working_; }
  bool AllDone() const { return allDone_; }
  bool Paused() const { return paused_; }

  // ---- properties -------------------------------------------------------------------------
  bool Preview() const { return preview_; }
  void SetPreview(bool on);
  bool PreviewBitmap() const { return previewBitmap_; }
  void SetPreviewBitmap(bool on);
  // Milliseconds between progress events of a task; values <= 100 are stored as 100.
  int ProgressInterval() const { return progressInterval_; }
  void SetProgressInterval(int milliseconds);
  TThreadPriority ThreadPriority() const { return threadPriority_; }
  void SetThreadPriority(TThreadPriority priority) { threadPriority_ = priority; }
  // Progress and preview-bitmap events on the main thread (the conversion thread waits for it).
  bool TriggerEventInMainThread() const { return triggerEventInMainThread_; }
  void SetTriggerEventInMainThread(bool on) { triggerEventInMainThread_ = on; }

  // ---- events (set them before StartTask) ---------------------------------------------------
  // OnTerminate runs on a termination-notification thread in concurrent mode; OnProgress and
  // OnPreviewBitmap on the main thread when TriggerEventInMainThread, else on the conversion
  // thread; the hooks always on the conversion thread.
  TAudioHookEvent OnAudioHook;
  TPreviewBitmapEvent OnPreviewBitmap;
  TProgressEvent OnProgress;
  TTerminateEvent OnTerminate;
  TVideoHookEvent OnVideoInputHook;
  TVideoHookEvent OnVideoOutputHook;
  // Asked on the ended task's thread before a waiting task (its index) starts in place of one
  // that ended: false holds it back until another task ends. With no task running it starts
  // regardless, so that every run comes to its end. Set it before StartTask.
  std::function<bool(int taskIndex)> OnMayStartTask;

 protected:
  // Dispatchers called by the tasks (bound in AddTask and SetOutputFile).
  virtual void DoVideoInputHook(TCustomFFmpeg* task, TBitmap& bitmap, bool& stopHook, bool& update,
                                int64_t pts, int frameNumber);
  virtual void DoVideoOutputHook(TCustomFFmpeg* task, TBitmap& bitmap, bool& stopHook, bool& update,
                                 int64_t pts, int frameNumber);
  virtual void DoPreviewBitmap(TCustomFFmpeg* task, TBitmap& bitmap, int64_t pts, int frameNumber);
  virtual void DoProgress(TCustomFFmpeg* task, int fileIndex, int64_t totalDuration,
                          int64_t currentDuration, int64_t currentSize, float bitRate,
                          float quality, int fps, int frameNumber);
  virtual void DoTaskTerminate(TCustomFFmpeg* task);
  void DoAudioHook(TCustomFFmpeg* task, uint8_t* samples, AVSampleFormat format, int channels,
                   int sampleRate, int size, int64_t pts);
  // Stops the tasks and waits for them and for pending termination events. The most derived
  // destructor calls it first, while the tasks may still call the virtual dispatchers.
  void ShutDown();

 private:
  void CheckWorking(const char* operation) const;
  int AddTaskImpl(const std::string& fileName, const TInputOptions* options);
  int SetOutputFileImpl(int taskIndex, const std::string& fileName, const TOutputOptions* options);
  int TaskIndexOf(const TCustomFFmpeg* task) const;
  // Starts the next task when one remains; false when none was started.
  bool StartNextTask();
  // A task ended in concurrent mode: starts the one owed in its place and those held back
  // before, as far as OnMayStartTask lets them.
  void StartWaitingTasks();
  void SignalAllDone();
  void DoVideoHook(const TVideoHookEvent& handler, TCustomFFmpeg* task, TBitmap& bitmap,
                   bool& stopHook, bool& update, int64_t pts, int frameNumber);
  // Runs OnTerminate on a short-lived thread; with `afterPending` it first waits until every
  // earlier termination event has been delivered.
  void NotifyOnThread(const TTerminateInfo& info, bool afterPending);
  void ReapNotifiers(bool all);

  // Guards for the event kinds, each held while its handler runs.
  std::mutex audioHookLock_;
  std::mutex previewBitmapLock_;
  std::mutex progressLock_;
  std::recursive_mutex terminateLock_;
  std::mutex videoHookLock_;
  // Makes "decide to start the next task" and "start no more tasks" exclusive.
  std::recursive_mutex startLock_;

  TFFmpegList tasks_;
  int verbose_ = 1;

  // Run counters and flags.
  std::atomic<int> tasksFinished_{0};
  std::atomic<int> nextTask_{-1};
  std::atomic<int> stillToStart_{0};
  // Starts owed to ended tasks and held back by OnMayStartTask (guarded by startLock_).
  int owedStarts_ = 0;
  std::atomic<bool> allDone_{false};
  std::atomic<bool> concurrent_{false};
  std::atomic<bool> working_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> destroying_{false};
  // Sequential mode: the thread inside StartTask's loop, which raises the end-of-all event itself
  // once the loop is over (no task is on its stack any more then).
  std::thread::id sequentialThread_;
  bool endPending_ = false;

  // Termination events handed to notification threads and not delivered yet; the end-of-all
  // event waits for this to reach zero, so it always comes after every task's own event.
  std::atomic<int> terminationsInFlight_{0};
  struct TNotifier {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  std::mutex notifierLock_;
  std::list<std::unique_ptr<TNotifier>> notifiers_;

  bool preview_ = false;
  bool previewBitmap_ = false;
  int progressInterval_ = 500;
  TThreadPriority threadPriority_ = TThreadPriority::tpNormal;
  std::atomic<bool> triggerEventInMainThread_{true};
};

class TFFEncoder : public TCustomEncoder {
 public:
  TFFEncoder() = default;
  ~TFFEncoder() override { ShutDown(); }
};

}  // namespace corvell
