#pragma once

// The conversion list without its widgets: the rows in list order, the user's selection, the run
// of the selected rows through the encoder and the handling of its events. Every visible change
// is reported through the callbacks below, which the list frame (or the command-line tool) binds.
// All operations run on the main thread.

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "jobs/list_item.h"
#include "jobs/list_run.h"
#include "jobs/memory_budget.h"
#include "jobs/probe_queue.h"
#include "jobs/run_end_notice.h"
#include "jobs/task_encoder.h"
#include "jobs/watermark.h"
#include "profiles/pf_data_adapter.h"

namespace corvell {

class TPfDataAdapter;
class TFFLogger;

enum class TListAction { Convert, Pause, Stop, Remove, Clear };

enum TShiftFlag : unsigned { ssShift = 1, ssCtrl = 2 };

// What the list tells its owner (the main window, corvell-cli). A list that is going tells
// nothing more: it forgets them all at once.
struct TConversionListEvents {
  // Rows were added, removed or reordered.
  std::function<void()> OnRowsChanged;
  // Many rows were selected or unselected at once: their selected look changed without a word
  // from each row (a row's own OnChanged reports every other change).
  std::function<void()> OnSelectedLooksChanged;
  // The pictures shown while the list is empty are hidden for good.
  std::function<void()> OnGuideHidden;
  // The quick-parameter pane's reset (keep content, enabled) and the detailed pane's enable
  // (clear, enabled).
  std::function<void(bool keep, bool enabled)> OnQuickPaneReset;
  std::function<void(bool clear, bool enabled)> OnDetailPaneEnable;
  std::function<void(TListAction action, bool enabled)> OnActionEnabled;
  // A warning message box; a failed task's message box.
  std::function<void(const std::string& text)> OnWarning;
  std::function<void(const std::string& text)> OnTaskFailed;
  // A row got its encoder task (its index and the output's final name; the task writes the
  // row's PartialOutput() until it ends).
  std::function<void(TListItem& row, int taskIndex, const std::string& outputFile)> OnTaskAdded;
  // Each progress and each task's end, after the row has shown it; the end of the run.
  std::function<void(TListItem& row, const TTaskProgress& progress)> OnRowProgress;
  std::function<void(TListItem& row, const TTaskEnd& end)> OnRowEnded;
  // A row's task waits until others have ended (true), or has started after waiting (false).
  std::function<void(TListItem& row, bool waiting)> OnRowWaiting;
  std::function<void()> OnRunEnded;
  // A probe has ended (after its row was filled in or left the list): done of total.
  std::function<void(int done, int total)> OnProbeProgress;
  // A row's file could not be opened for its probe or task: the message names the file.
  std::function<void(TListItem& row, const std::string& message)> OnRowFailed;
  // Entries started or ended converting (the commands that act on the current entry depend on
  // it).
  std::function<void()> OnEntryStatesChanged;
  // Something a saved list holds changed: rows, their order, a profile, a value, an effect, a
  // row's state. With `now` it is to be kept before the list goes on: the tasks of a run are
  // about to write the partial files that the rows name.
  std::function<void(bool now)> OnSavedListChanged;
};

class TConversionList : public TConversionListEvents {
 public:
  // Registers itself in the list's profile slot of the adapter, creates the logger and loads the
  // media libraries through the encoder when they are not loaded yet. A null painter draws no
  // watermarks.
  TConversionList(TPfDataAdapter& adapter, std::unique_ptr<TTaskEncoder> encoder,
                  std::shared_ptr<TWatermarkPainter> painter = nullptr);
  ~TConversionList();
  TConversionList(const TConversionList&) = delete;
  TConversionList& operator=(const TConversionList&) = delete;

  using TSelection = std::vector<std::pair<std::string, TMediaInfo*>>;

  const std::vector<std::unique_ptr<TListItem>>& Rows() const { return rows_; }
  // Counts the times rows were taken out: a row's address taken earlier still names a row of
  // the list while this has not changed (rows added or moved keep their addresses).
  uint64_t Removals() const { return removals_; }
  const TSelection& Selection() const { return selection_; }
  // Task index -> row, for the rows that have an encoder task (a row of the run gets its task
  // when its turn comes).
  const std::map<int, TListItem*>& Running() const { return run_.Running(); }
  // The rows of the run that wait for their turn, in the order they start.
  const std::deque<TListItem*>& Waiting() const { return run_.Waiting(); }
  bool Busy() const { return run_.Busy(); }
  // How the entries of the latest run ended; complete when OnRunEnded is called.
  const TRunCounts& RunCounts() const { return run_.Counts(); }
  TListItem* FindRow(const std::string& key) const;
  TTaskEncoder& Encoder() { return *encoder_; }
  TFFLogger& Logger() { return *logger_; }
  // Where a run's limit of tasks at once comes from; tests hand it their own figures.
  TMemoryBudget& MemoryBudget() { return run_.Budget(); }

  // Appends a row for each file, from the last to the first. Without background probes every
  // file is probed here and only those that open get a row; with them every file gets its row
  // at once (name and extension) and the probes fill the rows in later, the rows of files that
  // turn out not to be media leaving the list again. Returns the number of rows added.
  int AddFiles(const std::vector<std::string>& names);
  // The same for one file probed elsewhere, so that many files can be probed at once (as
  // corvell-cli does): ProbeOnProbingThread probes it on any thread, TakeProbeLines (main
  // thread) takes what the libraries said there meanwhile once its result is in, and AddProbed
  // logs those lines as AddFiles would and lists the file if it is media. Returns the rows added.
  std::unique_ptr<TRowProbe> ProbeOnProbingThread(const std::string& file) {
    return probes_.ProbeOnProbingThread(file);
  }
  std::vector<std::string> TakeProbeLines(uint32_t thread) { return probes_.TakeHeld(thread); }
  int AddProbed(const std::string& file, const TRowProbe& probe,
                const std::vector<std::string>& lines);

  // From now on files are probed on `threads` worker threads (at most one per core), the rows
  // nearest the probe focus first. Results come back through the main-thread queue, so the
  // main thread must run it (an event loop with the main-thread bridge, or WaitRound).
  void UseBackgroundProbes(int threads);
  // Rows listed and not probed yet, and how many of the current probing were probed: the
  // counts restart when nothing is left to probe.
  int ProbesPending() const { return probes_.Pending(); }
  int ProbesDone() const { return probes_.Done(); }
  // Probes go to the rows nearest this list position first (the first row on screen).
  void SetProbeFocus(int row) { probes_.SetFocus(row); }
  // Stops probing: the rows not probed yet leave the list (the rows probed so far stay), except
  // rows that a conversion waits for.
  void CancelProbes();
  // Lists the rows of a saved list after the rows there are, in the given order; `setUp` gives
  // each its saved profile, values, effects and state before it is probed (in the background
  // when the list probes there). A row whose file is gone stays and says so. Returns the rows.
  std::vector<TListItem*> RestoreRows(
      const std::vector<std::string>& files,
      const std::function<void(TListItem& row, size_t index)>& setUp);
  void RemoveRow(TListItem* row);
  void MoveUp(TListItem* row);
  void MoveDown(TListItem* row);
  // Updates the selection for a press on the row; true when the row now shows as selected.
  bool RowClicked(const std::string& key, unsigned shift, TMediaInfo* entry);
  // A row's own button or picture acts on that row: the row becomes the current one first. A
  // row among the selected ones keeps the selection; any other row becomes the only selected
  // one, as a plain press makes it. False when the row is not in the list.
  bool MakeCurrent(const std::string& key);
  void RemoveSelected();
  void ClearAll();
  void SelectAll();
  void UnselectAll();
  void ClearSelection();
  void ApplyProfile(const TProfile* profile);
  void ShowEffectState(bool hasEffects);
  // A pane changed a value of the current entry.
  void EntryEdited();
  void RefreshEstimates();
  void ConvertSelected();
  // 2 pauses, anything else resumes.
  void PauseResume(int state);
  // The run is paused (until it is resumed or ends).
  bool Paused() const { return run_.Paused(); }
  // Stops every task; every row still converting shows "stopping" until its task has ended, and
  // the rows still waiting for their turn end stopped at once. With `wait` it returns when the
  // tasks have stopped (running main-thread calls meanwhile); without, the end of the run is
  // reported as usual (OnRunEnded).
  void StopAll(bool wait = true);
  // The tasks that have started and not ended: the outputs a stop finishes.
  int ConvertingTasks() const { return run_.ConvertingTasks(); }

  // Streams that already fit their entry are copied into the output instead of encoded again
  // (off until turned on); the rows' size estimates follow.
  void SetCopyFitting(bool on);
  bool CopyFitting() const { return copyFitting_; }
  // Conversions in pieces and their resumption (TListRun::SetPieceSeconds, SetResume). A list
  // that resumes also removes the work folder of a row that leaves it (unless another row lists
  // the same source): no later conversion would go on from it.
  void SetPieceSeconds(double seconds);
  void SetResume(bool on);
  void SetPieceStep(TPieceStep step, int piece = -1) { run_.SetPieceStep(step, piece); }
  // In a list that resumes: each of `rows` that is not converting shows how far the work kept
  // for it in the output folder has got (one look at the folder for all of them).
  void ShowKeptWork(const std::vector<TListItem*>& rows) { run_.ShowKeptWork(rows); }
  // The selected rows that are not converting lose the work kept for them: their next
  // conversion starts from the beginning. Returns the work folders removed.
  int DropKeptWork();

  // Width of the file-name column for a scroll box of that width.
  static int FileNameColumnWidth(int scrollBoxWidth);

  // True while the profile picker was opened from a row (a picked profile goes to the current
  // row only).
  std::function<bool()> PickerForEntry;

 private:
  void Log(const std::string& line);
  void LogFailure(const std::string& line);
  void BindRow(TListItem& row);
  int IndexOf(const TListItem* row) const;
  // Rows that take part in the selection: selecting all of a long list is one pass, however
  // many rows it has.
  bool IsSelected(const TListItem& row) const { return selected_.count(&row) != 0; }
  void Select(TListItem& row);
  void Unselect(TListItem& row);
  // The row's selected look, told by the row itself or, inside a TLooksBatch of more than
  // kLooksOneByOne rows, once for all when the batch ends.
  void ShowSelected(TListItem& row, bool selected);
  static constexpr size_t kLooksOneByOne = 64;
  class TLooksBatch {
   public:
    TLooksBatch(TConversionList& list, size_t rows);
    ~TLooksBatch();
    TLooksBatch(const TLooksBatch&) = delete;
    TLooksBatch& operator=(const TLooksBatch&) = delete;

   private:
    TConversionList& list_;
    bool active_;
  };
  bool IsRunning(const TListItem* row) const { return run_.Holds(row); }
  void FreeRow(TListItem* row);
  // Takes the row out of the list without telling the frames; null when it is not in the list.
  std::unique_ptr<TListItem> EraseRow(TListItem* row);
  // Takes the rows out of the list and the selection in one pass, without telling the frames.
  std::vector<std::unique_ptr<TListItem>> EraseRows(
      const std::unordered_set<const TListItem*>& gone);
  // Rows taken out; from this many on they are freed away from the main thread.
  static constexpr size_t kFreeApart = 1000;
  void FreeRows(std::vector<std::unique_ptr<TListItem>> rows);
  // Takes the rows out at once and tells the frames and the probes once.
  void TakeOutRows(const std::unordered_set<const TListItem*>& gone);
  void ClearCurrentIfGone(const TMediaInfo* entry);
  TListItem* CurrentRow() const;
  void ActionEnabled(TListAction action, bool enabled);
  void RowsChanged();
  void SavedListChanged(bool now = false);
  // Starts the run of the rows of `order`; false when no task could be added.
  bool StartRun(const TSelection& order);
  TListItem* AppendRow(const std::string& file, int position);
  void ApplyProbe(TListItem& row, const TRowProbe& probe);
  // A background probe's result for a row still in the list.
  void Probed(TListItem& row, const TRowProbe& probe);
  // Probes on this thread and logs what the libraries said meanwhile.
  std::unique_ptr<TRowProbe> ProbeHere(const std::string& file);
  // After rows were added: the guide goes, and the background probes count and take them up.
  void RowsAdded();
  void RowsGone(std::vector<std::unique_ptr<TListItem>> rows);
  void StartWhenProbed();

  TPfDataAdapter& adapter_;
  TAdapterRegistration profileRegistration_;
  std::unique_ptr<TFFLogger> logger_;
  std::unique_ptr<TTaskEncoder> encoder_;
  std::vector<std::unique_ptr<TListItem>> rows_;
  uint64_t removals_ = 0;
  std::unordered_map<std::string, TListItem*> byKey_;
  TSelection selection_;
  std::unordered_set<const TListItem*> selected_;
  int looksBatch_ = 0;
  bool looksChanged_ = false;
  bool copyFitting_ = false;
  // Read on the main thread only: false once the list is being destroyed, so a termination
  // event that is still on its way does nothing.
  std::shared_ptr<bool> alive_;

  // The probes of rows listed before their files were probed, and the lines the libraries log
  // while a file is probed (held back until the probe's result).
  TProbeQueue probes_;
  // A conversion asked for while rows of the selection were not probed yet: the selection as it
  // was (the probe queue's awaited rows), started once they are.
  bool convertWhenProbed_ = false;

  // The conversion run of the selected rows.
  TListRun run_;
};

}  // namespace corvell
