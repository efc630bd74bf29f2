#pragma once

// One list entry converted in pieces (piece_work.h): on a thread of its own, the rest of the
// output (sound, subtitles) is one run of the engine, beside which the missing pieces of the
// video are runs of their own, two at a time; then the pieces and the rest are joined into the
// task's output by stream copy. Each finished piece is kept in the work folder, so that a
// conversion stopped, killed or cut off by a power failure goes on from the pieces missing when
// it starts again with the same output name. A conversion spread over machines runs each of
// these parts as a task of its own (TPieceStep).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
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
  // Holds the running pieces at their next packet, and lets them go on.
  void Pause();
  void Resume();
  // Stops the pieces that run; the finished pieces stay in the work folder. `wait`: until the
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
  // One run of the engine into `output.FileName`: piece `piece`, or the rest for -1; its first
  // picture is the output's frame `framesBefore`.
  TRunResult RunOne(const TInputOptions& input, const TOutputOptions& output, int piece,
                    int framesBefore);
  // The run of piece `k` from its frame `from` on, written under its unfinished name.
  TRunResult RunPiece(int k, int from);
  // µs from a piece's start to its frame `frames`.
  int64_t FrameTime(int frames) const;
  // After a stop: keeps what the run of piece `k` from frame `from` wrote into `file` (under its
  // unfinished name) as a part, when it holds pictures. False when nothing was kept.
  bool KeepPart(TPieceManifest& manifest, int k, int from, const std::string& file);
  // The manifest this task's work must have.
  TPieceManifest Wanted() const;
  // The manifest of the work folder that this task goes on from (cleared when it does not fit).
  TPieceManifest Prepare(const std::string& work);
  // µs of output in piece `k`.
  int64_t LengthOf(int k) const;
  // Progress: the runs' own, summed over the pieces done and those under way.
  void PieceProgress(int piece, const TTaskProgress& run);
  void PieceDone(int piece, int from);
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
  std::condition_variable runEnded_;
  std::vector<TFFEncoder*> current_;
  bool stop_ = false;
  bool paused_ = false;
  bool abandoned_ = false;

  // Guarded by progressLock_: what the pieces done hold, and how far each one under way is.
  struct TSoFar {
    int64_t Duration = 0;
    int Frames = 0;
  };
  std::mutex progressLock_;
  TSoFar doneSoFar_;
  std::map<int, TSoFar> underWay_;
  std::map<int, TSoFar> lastOf_;  // the last progress of each piece, kept when it is done
};

}  // namespace corvell
