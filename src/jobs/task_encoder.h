#pragma once

// What the conversion list needs of the encoder component: adding tasks, starting, pausing and
// stopping them, and its events. The program plugs in the media engine's encoder
// (MakeEngineEncoder); tests can script one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/base/bitmap.h"
#include "media/engine/ffmpeg_options.h"

namespace corvell {

struct TTaskProgress {
  int TaskIndex = -1;
  int FrameNumber = 0;
  int FPS = 0;
  float BitRate = 0;            // kbit/s
  int64_t CurrentSize = 0;      // bytes written
  int64_t CurrentDuration = 0;  // microseconds of output written
  int64_t TotalDuration = -1;   // microseconds, -1 unknown
};

struct TTaskEnd {
  int TaskIndex = -1;  // -1: every task has ended
  bool Finished = false;
  bool Failed = false;
  std::string ErrorMessage;
  // Microseconds, -1 unknown: how much the task converted, and how much of its source it was to
  // convert.
  int64_t ConvertedDuration = -1;
  int64_t SourceDuration = -1;
  // A step of a conversion spread over machines that makes no output of its own: its work
  // (the plan, a piece, the sound) is kept in the work folder, where the join finds it.
  bool KeptOnly = false;
};

// For a task that finished although its source ended early (cut short while it converted, or an
// end that cannot be read): how much of the source was converted, in the program's language.
// Empty when the task converted its source to the end (give or take a second) or nobody knows.
std::string EarlyEndNote(const TTaskEnd& end);

// Which part of a conversion in pieces a task does. A whole conversion does every part; one
// spread over machines runs each part as a task of its own, each on the host that gets it.
enum class TPieceStep {
  All,    // every missing piece, the rest, then the join
  Plan,   // the work folder and its manifest only (and nothing when the output converts whole)
  Piece,  // one piece (`TPieceSettings::StepPiece`), kept under its name in the work folder
  Rest,   // the sound (and subtitles) alone
  Join,   // the kept pieces and rest joined into the output
};

// How a task is converted in pieces (piece_work.h, piece_task.h).
struct TPieceSettings {
  std::string FinalName;    // the output's final name: its work folder lies beside it
  int64_t PieceLength = 0;  // µs of output per piece, a whole number of frames
  int PieceFrames = 0;      // frames per piece
  int PieceCount = 0;       // the last piece runs to the end of what is converted; 0: the
                            // output converts whole (a step then has nothing to do)
  int64_t Duration = -1;    // µs of output, for the progress; -1 unknown
  bool Rest = true;         // the output has sound (or subtitles) besides the video
  std::string Extra;        // what shapes the output besides the task's options (a watermark)
  TPieceStep Step = TPieceStep::All;
  int StepPiece = -1;  // the piece of TPieceStep::Piece, from 0
  // Lines for the log (the start over, the resume), called on the main thread.
  std::function<void(const std::string&)> Log;
};

// A run's tasks are made while it goes: the list adds a task and runs it when its turn comes,
// so that a run of any length holds only the tasks that convert.
class TTaskEncoder {
 public:
  virtual ~TTaskEncoder() = default;

  virtual bool LibrariesLoaded() = 0;
  virtual bool LoadLibraries(const std::string& folder) = 0;
  // The task index, or -1 with the reason in LastError. Tasks are added before a run and while
  // it is open; raises std::runtime_error once the run is ending (EndRun or Stop) until
  // ClearTasks.
  virtual int AddTask(const std::string& file, const TInputOptions& options) = 0;
  virtual bool SetOutputFile(int index, const std::string& file, const TOutputOptions& options) = 0;
  // Converts the task (added, its output set, not run) in pieces. False when the encoder cannot:
  // the task then converts whole.
  virtual bool SetPieces(int /*index*/, const TPieceSettings& /*settings*/) { return false; }
  // Only a task that has not been run.
  virtual void RemoveTask(int index) = 0;
  // Raises std::runtime_error while working, until the end of all tasks has been reported.
  virtual void ClearTasks() = 0;
  // From BeginRun until ClearTasks.
  virtual bool Working() = 0;
  // Opens a run (raises std::runtime_error while working); RunTask starts an added task on a
  // thread of its own (held while the run is paused). EndRun says that no more tasks come: the
  // end of all tasks is reported after the last started task's own end (at once when none
  // runs). Tasks added and never run end with the run, without an event.
  virtual void BeginRun() = 0;
  virtual void RunTask(int index) = 0;
  virtual void EndRun() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Stops every task and ends the run as EndRun does; with `wait`, returns when they have
  // stopped (running queued main-thread calls meanwhile).
  virtual void Stop(bool wait) = 0;
  virtual std::string LastError() = 0;

  // Progress: on the main thread. Termination: on any thread; the task's own event comes before
  // the end-of-all event. Video output hook: on the task's thread, one hook call at a time.
  std::function<void(const TTaskProgress&)> OnProgress;
  std::function<void(const TTaskEnd&)> OnTerminate;
  std::function<void(int taskIndex, TBitmap& bitmap, int frameNumber)> OnVideoOutputHook;
};

// The media engine's encoder behind this interface. Its conversion threads, and the threads the
// codecs start inside them, run at nice 10 unless `normalPriority`: conversions take every core
// they get, and the window, the preview and the probes must still get theirs when they ask.
std::unique_ptr<TTaskEncoder> MakeEngineEncoder(bool normalPriority = false);

}  // namespace corvell
