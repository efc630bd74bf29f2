#pragma once

// One conversion run of the list's rows: the encoder's tasks and the rows they belong to, the
// rows waiting for their turn, pause, resume and stop, the memory budget that decides how many
// tasks convert at once, the watermarks of the running tasks, how the entries ended and the
// outputs their tasks leave. A row's task and its partial output are made when its turn comes,
// so that a run of any length holds only the tasks that convert. Everything runs on the main
// thread except the video output hook, which the conversion threads call.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "jobs/memory_budget.h"
#include "jobs/piece_work.h"
#include "jobs/run_end_notice.h"
#include "jobs/task_encoder.h"
#include "jobs/watermark.h"

namespace corvell {

class TListItem;
class TPfDataAdapter;
struct TConversionListEvents;
enum class TListAction;

class TListRun {
 public:
  // Binds the encoder's events; `events` are the list owner's, told of every change the run
  // makes. A null painter draws no watermarks.
  TListRun(TPfDataAdapter& adapter, TTaskEncoder& encoder, TConversionListEvents& events,
           std::shared_ptr<TWatermarkPainter> painter);
  ~TListRun();
  TListRun(const TListRun&) = delete;
  TListRun& operator=(const TListRun&) = delete;

  bool Busy() const { return busy_; }
  bool Paused() const { return paused_; }
  // How the entries of the latest run ended; complete when the run has ended.
  const TRunCounts& Counts() const { return counts_; }
  void ResetCounts() { counts_ = {}; }
  // Task index -> row, for the rows that have an encoder task.
  const std::map<int, TListItem*>& Running() const { return running_; }
  // Whether the row belongs to the run (it has a task, or waits for one) until the run ends.
  bool Holds(const TListItem* row) const { return held_.count(row) != 0; }
  // The rows waiting for their turn, in the order their tasks will start.
  const std::deque<TListItem*>& Waiting() const { return waiting_; }
  // The tasks that have started and not ended: the outputs a stop finishes.
  int ConvertingTasks() const;
  TMemoryBudget& Budget() { return budget_; }
  void SetCopyFitting(bool on) { copyFitting_ = on; }
  // Seconds of video per piece for the outputs that can be made in pieces (piece_work.h);
  // 0 converts every output whole.
  void SetPieceSeconds(double seconds) { pieceSeconds_ = seconds; }
  // Whether a new output name goes on from the work an earlier conversion of the same source
  // left in the output folder (otherwise that work is left alone and a new name drawn).
  void SetResume(bool on) { resume_ = on; }
  // Which part of a conversion in pieces each task does (all of it unless told): the parts of
  // a conversion spread over machines. A task for another part than the whole never converts
  // its output whole: one that is not made in pieces fails (a plan writes nothing).
  void SetPieceStep(TPieceStep step, int piece = -1) {
    pieceStep_ = step;
    stepPiece_ = piece;
  }
  // When resuming: removes the work kept for the sources of the rows `gone` that no other of
  // `rows` (the whole list) lists, since no later conversion would go on from it.
  void RemoveWorkOf(const std::vector<std::unique_ptr<TListItem>>& rows,
                    const std::unordered_set<const TListItem*>& gone);
  // When resuming: each of `rows` that is not converting shows how far the work kept for it in
  // the output folder has got (one look at the folder for all of them).
  void ShowKeptWork(const std::vector<TListItem*>& rows);
  // Removes the work kept for the sources of `rows` (none converting), says so in the log and
  // returns the work folders removed.
  int DropKeptWork(const std::vector<TListItem*>& rows);

  // Converts the rows that have a profile, in the given order: as many tasks start at once as
  // the memory carries, each of the others when an earlier one has ended. False when not one
  // task could be added (then nothing starts and the run is not on).
  bool Start(const std::vector<TListItem*>& rows);
  // The run is on before its rows can start (they wait for their probes); EndAnnounced ends
  // such a run as any run ends when none of them starts.
  void Announce() { busy_ = announced_ = true; }
  void EndAnnounced();
  // 2 pauses, anything else resumes. A paused run starts no waiting task.
  void PauseResume(int state);
  // Stops every task; the rows still waiting end stopped at once. With `wait` it returns when
  // the tasks have stopped; without, each row shows its end when its task reports it.
  void Stop(bool wait);
  // Before the list goes: a run still going is stopped and waited for, and nothing of the
  // encoder reaches the rows any more.
  void Shutdown();

  // A row's task finished (the list unselects it); the run has ended (the list clears its
  // selection and offers to clear the rows).
  std::function<void(TListItem& row)> OnRowFinished;
  std::function<void()> OnEnded;

 private:
  void Log(const std::string& line);
  void LogFailure(const std::string& line);
  void SavedListChanged(bool now = false);
  void ActionEnabled(TListAction action, bool enabled);
  // Builds the row's task and its output under the partial name; the task index, or -1 when it
  // could not be added (logged, and the row failed).
  int AddTask(TListItem& row);
  // The limit of tasks at once for these rows (said in the log when some have to wait).
  int StartLimit(const std::vector<TListItem*>& rows);
  // Starts the waiting rows that ended tasks made room for, as far as the memory lets them.
  void StartDue();
  void StartAdded(const std::vector<int>& tasks);
  // Tells the encoder that no task is to come once no row waits any more.
  void CloseWhenAllStarted();
  void StopWaiting(TListItem& row);
  // The rows still waiting end stopped, in one pass: they never had a task or a file.
  void StopWaitingRows();
  void TryClearTasks();
  void HandleProgress(const TTaskProgress& progress);
  void HandleTerminate(const TTaskEnd& reported);
  void RunEnded();
  // Puts an ended task's output under its final name, or removes what is not worth keeping.
  // For a finished task, the reason why its output could not be put in place: then the task
  // has failed after all.
  std::optional<std::string> FinishOutput(TListItem& row, const TTaskEnd& end);
  void HandleVideoOutputHook(int taskIndex, TBitmap& bitmap, int frameNumber);
  // Says in the log when the output folder's file system looks too small for the run.
  void CheckSpace(const std::vector<TListItem*>& rows);
  // Hands the task to the encoder to convert in pieces when its output can be made that way.
  void OfferPieces(int index, const TListItem& row, const TInputOptions& input,
                   const TOutputOptions& output);

  TPfDataAdapter& adapter_;
  TTaskEncoder& encoder_;
  TConversionListEvents& events_;
  std::shared_ptr<TWatermarkPainter> painter_;
  TMemoryBudget budget_;
  bool copyFitting_ = false;
  double pieceSeconds_ = double(kPieceSeconds);
  bool resume_ = false;
  TPieceStep pieceStep_ = TPieceStep::All;
  int stepPiece_ = -1;

  // Main thread. The run is on from its start until the encoder reports the end of all tasks.
  bool busy_ = false;
  // On, and waiting for its rows' probes before it starts.
  bool announced_ = false;
  bool paused_ = false;
  bool stopping_ = false;
  // The encoder was told that no more tasks come.
  bool closed_ = false;
  TRunCounts counts_;
  std::map<int, TListItem*> running_;
  std::deque<TListItem*> waiting_;
  std::unordered_set<const TListItem*> held_;
  // Tasks started and not ended, and starts that ended tasks made room for and the memory held
  // back: each task that ends lets one waiting row start.
  int active_ = 0;
  int owed_ = 0;
  // Output names handed out in this run, whose files may not exist yet.
  std::set<std::string> reserved_;

  // The watermarks of the running tasks, read by the conversion threads.
  std::mutex hookLock_;
  std::unordered_map<int, TWatermarkJob> watermarks_;

  // Read on the main thread only: false once the run is shut down, so that a termination event
  // still on its way does nothing.
  std::shared_ptr<bool> alive_;
};

}  // namespace corvell
