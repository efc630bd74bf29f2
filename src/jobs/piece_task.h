#pragma once

// One list entry converted in pieces (piece_work.h): on a thread of its own, the rest of the
// output (sound, subtitles) is one run of the engine, beside which each missing piece of the
// video is a run of its own; then the pieces and the rest are joined into the task's output by
// stream copy. Each
// finished piece is kept in the work folder, so that a conversion stopped, killed or cut off by a
// power failure goes on from the first missing piece when it starts again with the same output
// name.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jobs/piece_work.h"
#include "jobs/task_encoder.h"
#include "media/engine/ffmpeg_options.h"
#include "media/engine/task_thread.h"

namespace corvell {

class TFFEncoder;

class TPieceTask {
 public:
  // `output.FileName` is where the joined output is written (the partial name); the work folder
  // lies beside `settings.FinalName`.
  TPieceTask(TInputOptions input, TOutputOptions output, TPieceSettings settings,
             TThreadPriority priority);
  // Stops the task and waits for its thread.
  ~TPieceTask();
  TPieceTask(const TPieceTask&) = delete;
  TPieceTask& operator=(const TPieceTask&) = delete;

  void Start();
  // Holds the running piece at its next packet, and lets it go on.
  void Pause();
  void Resume();
  // Stops the piece that runs; the finished pieces stay in the work folder. `wait`: until the
  // task's thread has reported its end (running the main thread's queue meanwhile).
  void Stop(bool wait);

  // Progress over the whole output, on the main thread. The end, once, on the task's thread.
  std::function<void(const TTaskProgress&)> OnProgress;
  std::function<void(const TTaskEnd&)> OnTerminate;
  // On the task's thread; frame numbers count from the output's first frame.
  std::function<void(TBitmap& bitmap, int frameNumber)> OnVideoOutputHook;

 private:
  struct TRunResult {
    bool Finished = false;
    bool Failed = false;
    std::string Error;
  };
  void Body();
  TTaskEnd Convert();
  // One run of the engine into `output.FileName`; `base` is where its time lies in the output.
  TRunResult RunOne(const TInputOptions& input, const TOutputOptions& output, int64_t base);
  // The manifest of the work folder that this task goes on from (cleared when it does not fit).
  TPieceManifest Prepare(const std::string& work);
  void Log(const std::string& line) const;
  bool StopRequested();
  // Stops the runs in progress and starts no more, for a task that ends early.
  void Abandon();

  TInputOptions input_;
  TOutputOptions output_;
  TPieceSettings settings_;
  TThreadPriority priority_;
  std::thread thread_;
  std::atomic<bool> done_{false};

  // Guarded by lock_: the engine runs in progress (the rest's and a piece's), and the requests
  // the owner made.
  std::mutex lock_;
  std::vector<TFFEncoder*> current_;
  bool stop_ = false;
  bool paused_ = false;
  bool abandoned_ = false;

  // The task's thread only: frames written before the piece that runs.
  int framesBefore_ = 0;
};

}  // namespace corvell
