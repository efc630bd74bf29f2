#pragma once

// The conversion list's background probes: which rows are probed next (the row the panes show,
// then the rows a conversion waits for, then those nearest the first row on screen), the worker
// threads that probe them, the counts of the current probing, and the lines the libraries log
// on a probing thread, held back until that probe's result so that a file that does not open is
// named in plain words before them. The rows stay the list's: the queue asks the list for them
// and hands each result back to it. All of it runs on the main thread except the probes and
// HoldsLinesOf.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "jobs/row_probe.h"
#include "jobs/worker_pool.h"

namespace corvell {

class TListItem;

class TProbeQueue {
 public:
  // What the queue asks of the list that holds the rows.
  struct TRows {
    std::function<int()> Count;
    std::function<TListItem*(int index)> At;  // in list order
    std::function<TListItem*(const std::string& key)> Find;
    // The row the panes show (nullptr when none): probed before any other.
    std::function<TListItem*()> Current;
  };

  TProbeQueue(TRows rows, std::function<void(const std::string& line)> log);
  // The probes still running end first; what they found is dropped.
  ~TProbeQueue();
  TProbeQueue(const TProbeQueue&) = delete;
  TProbeQueue& operator=(const TProbeQueue&) = delete;

  // From now on rows are probed on `threads` worker threads. Until then there is no background
  // probing: the list probes on its own thread (ProbeHere).
  void UseWorkers(int threads);
  bool Background() const { return workers_ != nullptr; }
  // Ends the workers (waiting for the probes they run) and drops every result still on its way.
  void Shutdown();

  // Probes `file` on the calling thread, holding back the lines the libraries log meanwhile.
  std::unique_ptr<TRowProbe> ProbeHere(const std::string& file);
  // Probes `file` on the calling thread, which becomes a probing thread for good (as the
  // workers are): the lines the libraries log on it are held back from now on, and taken with
  // TakeHeld. Any thread.
  std::unique_ptr<TRowProbe> ProbeOnProbingThread(const std::string& file);
  // Whether lines logged on `thread` are held back (any thread); Hold keeps one (main thread).
  bool HoldsLinesOf(uint32_t thread);
  void Hold(uint32_t thread, std::string line);
  // The lines held back while `thread` probed `file`, after the plain words that say why a file
  // that does not open is left out (`probe` null: only the lines).
  void LogProbeLines(const std::string& file, const TRowProbe* probe, uint32_t thread);
  void LogProbeLines(const std::string& file, const TRowProbe* probe,
                     const std::vector<std::string>& held);
  // The lines held back for `thread` so far (main thread).
  std::vector<std::string> TakeHeld(uint32_t thread);

  // `count` rows were appended to the list for a background probe.
  void Listed(int count);
  // A row changed places with its neighbour.
  void RowMoved() { near_ = std::max(0, near_ - 1); }
  // A row leaves the list: a probe of it still running finds nothing when it comes back.
  void RowGone(const TListItem& row);
  // Rows listed and not probed yet, and how many of the current probing were probed.
  int Pending() const { return pending_; }
  int Done() const { return done_; }
  // Probes go to the rows nearest this list position first.
  void SetFocus(int row);
  // The rows (by key) a conversion waits for: probed before all but the current row.
  void SetAwaited(std::vector<std::string> keys);
  const std::vector<std::string>& Awaited() const { return awaited_; }
  // Whether a row a conversion waits for is still to be probed.
  bool Awaiting() const;

  // Reports the counts; once nothing is pending the next listing counts afresh.
  void Counted();
  // Hands rows to the workers that are free.
  void Next();

  // A probe's result for a row still in the list, after the lines held for it were logged. A
  // row whose file is no media is the list's to take out (it is counted off already).
  std::function<void(TListItem& row, const TRowProbe& probe)> OnProbed;
  // After each result has been handled and counted, before more rows go to the workers.
  std::function<void()> OnResult;
  // Done of total, after each result and whenever rows are listed or leave.
  std::function<void(int done, int total)> OnProgress;

 private:
  TListItem* NextRow();
  bool Wanted(const TListItem* row) const;
  void Finished(const std::string& key, const std::shared_ptr<TRowProbe>& probe, uint32_t thread);
  void AddProbeThread(uint32_t thread);

  TRows rows_;
  std::function<void(const std::string&)> log_;

  // The threads that probe files (any thread adds itself), and the lines the libraries logged
  // on them since their last result (main thread).
  std::mutex threadsLock_;
  std::unordered_set<uint32_t> threads_;
  std::unordered_map<uint32_t, std::vector<std::string>> held_;

  // Main thread: the workers, the rows whose probe a worker has (by key), the jobs handed over
  // and not come back, the counts of the current probing and where the probes go first.
  std::unique_ptr<TWorkerPool> workers_;
  std::unordered_map<std::string, TListItem*> probing_;
  int inFlight_ = 0;
  int pending_ = 0;
  int done_ = 0;
  int focus_ = 0;
  std::vector<std::string> awaited_;
  // Where the looks for the next row start: the awaited rows before awaitedFrom_ and the rows
  // nearer the focus than near_ need no probe any more (a row once probed, or being probed, is
  // never pending again, and new rows are appended), so that probing a long list is not a look
  // over all its rows for each row.
  size_t awaitedFrom_ = 0;
  mutable size_t awaitingFrom_ = 0;
  int near_ = 0;
  int nearFocus_ = 0;  // the focus near_ was found for
  // The row whose result is being handed to the list: counted off already when it leaves.
  const TListItem* delivering_ = nullptr;
  // False once the queue is shut down, so that a result still on its way does nothing.
  std::shared_ptr<bool> alive_;
};

}  // namespace corvell
