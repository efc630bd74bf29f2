#include "jobs/probe_queue.h"

#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>

#include "jobs/list_item.h"
#include "jobs/memory_budget.h"
#include "media/base/ff_logger.h"
#include "media/base/main_thread.h"

namespace corvell {

namespace {

// Why a file did not open as media, in words a user understands: a file that can be read is no
// media file the libraries know, or a damaged one; anything else is a file that cannot be read.
std::string SkippedFileLine(const std::string& file) {
  std::error_code ec;
  const bool readable =
      std::filesystem::is_regular_file(file, ec) && ::access(file.c_str(), R_OK) == 0;
  const QString name = QString::fromStdString(file);
  return (readable ? QCoreApplication::translate(
                         "TConversionList", "***%1: 不是 corvell 能读取的媒体文件, 或者文件已损坏")
                   : QCoreApplication::translate("TConversionList", "***%1: 无法读取此文件"))
      .arg(name)
      .toStdString();
}

}  // namespace

TProbeQueue::TProbeQueue(TRows rows, std::function<void(const std::string& line)> log)
    : rows_(std::move(rows)), log_(std::move(log)), alive_(std::make_shared<bool>(true)) {}

TProbeQueue::~TProbeQueue() {
  Shutdown();
}

void TProbeQueue::Shutdown() {
  // The workers never wait for this thread, so joining them cannot hang.
  workers_.reset();
  probing_.clear();
  *alive_ = false;
}

void TProbeQueue::UseWorkers(int threads) {
  if (!workers_) workers_ = std::make_unique<TWorkerPool>(threads);
}

void TProbeQueue::AddProbeThread(uint32_t thread) {
  std::lock_guard g(threadsLock_);
  threads_.insert(thread);
}

std::unique_ptr<TRowProbe> TProbeQueue::ProbeHere(const std::string& file) {
  const uint32_t thread = CurrentThreadId();
  AddProbeThread(thread);
  std::unique_ptr<TRowProbe> probe = ProbeRowFile(file);
  std::lock_guard g(threadsLock_);
  threads_.erase(thread);
  return probe;
}

std::unique_ptr<TRowProbe> TProbeQueue::ProbeOnProbingThread(const std::string& file) {
  AddProbeThread(CurrentThreadId());
  return ProbeRowFile(file);
}

bool TProbeQueue::HoldsLinesOf(uint32_t thread) {
  std::lock_guard g(threadsLock_);
  return threads_.count(thread) != 0;
}

void TProbeQueue::Hold(uint32_t thread, std::string line) {
  held_[thread].push_back(std::move(line));
}

std::vector<std::string> TProbeQueue::TakeHeld(uint32_t thread) {
  std::vector<std::string> held;
  if (auto it = held_.find(thread); it != held_.end()) {
    held = std::move(it->second);
    held_.erase(it);
  }
  return held;
}

void TProbeQueue::LogProbeLines(const std::string& file, const TRowProbe* probe, uint32_t thread) {
  LogProbeLines(file, probe, TakeHeld(thread));
}

void TProbeQueue::LogProbeLines(const std::string& file, const TRowProbe* probe,
                                const std::vector<std::string>& held) {
  const bool notMedia = probe && probe->Outcome == TProbeOutcome::NotMedia;
  if (notMedia && !probe->Raised) log_(SkippedFileLine(file));
  for (const std::string& line : held) log_(line);
  if (notMedia && probe->Raised) log_(probe->Error);  // the media libraries are not loaded
}

void TProbeQueue::Listed(int count) {
  pending_ += count;
  // The new rows come after the others: the rows nearer the focus than near_ are the same as
  // long as the new ones lie beyond them.
  near_ = std::clamp(rows_.Count() - count - focus_, 0, near_);
}

void TProbeQueue::RowGone(const TListItem& row) {
  // The rows after it move up by one.
  near_ = std::max(0, near_ - 1);
  if (!probing_.empty()) probing_.erase(row.Key());
  if (row.ProbePending() && &row != delivering_) --pending_;
}

void TProbeQueue::SetFocus(int row) {
  focus_ = std::max(0, row);
}

void TProbeQueue::SetAwaited(std::vector<std::string> keys) {
  awaited_ = std::move(keys);
  awaitedFrom_ = awaitingFrom_ = 0;
}

bool TProbeQueue::Awaiting() const {
  for (; awaitingFrom_ < awaited_.size(); ++awaitingFrom_) {
    const TListItem* row = rows_.Find(awaited_[awaitingFrom_]);
    if (row && row->ProbePending()) return true;
  }
  return false;
}

bool TProbeQueue::Wanted(const TListItem* row) const {
  return row && row->ProbePending() && !probing_.count(row->Key());
}

TListItem* TProbeQueue::NextRow() {
  // The row the panes wait for, then the rows a conversion waits for, then the nearest.
  if (TListItem* current = rows_.Current(); Wanted(current)) return current;
  for (; awaitedFrom_ < awaited_.size(); ++awaitedFrom_) {
    if (TListItem* row = rows_.Find(awaited_[awaitedFrom_]); Wanted(row)) return row;
  }
  const int n = rows_.Count();
  if (n == 0) return nullptr;  // the last row left (a file that was no media)
  const int focus = std::clamp(focus_, 0, n - 1);
  if (focus != nearFocus_) near_ = 0;
  nearFocus_ = focus;
  for (int& d = near_; focus + d < n || focus - d >= 0; ++d) {
    if (focus + d < n && Wanted(rows_.At(focus + d))) return rows_.At(focus + d);
    if (d > 0 && focus - d >= 0 && Wanted(rows_.At(focus - d))) return rows_.At(focus - d);
  }
  return nullptr;
}

void TProbeQueue::Next() {
  while (workers_ && inFlight_ < workers_->Threads()) {
    TListItem* row = NextRow();
    if (!row) return;
    const std::string key = row->Key();
    probing_[key] = row;
    ++inFlight_;
    std::shared_ptr<bool> alive = alive_;
    workers_->Run([this, alive, key, file = row->Info().FilePath] {
      // A worker only probes: the lines it logs belong to the file it probes now, and reach the
      // main thread before the result it posts after them.
      const uint32_t thread = CurrentThreadId();
      AddProbeThread(thread);
      std::shared_ptr<TRowProbe> probe = ProbeRowFile(file);
      PostToMainThread([this, alive, key, probe, thread] {
        if (*alive) Finished(key, probe, thread);
      });
    });
  }
}

void TProbeQueue::Finished(const std::string& key, const std::shared_ptr<TRowProbe>& probe,
                           uint32_t thread) {
  --inFlight_;
  auto it = probing_.find(key);
  TListItem* row = it == probing_.end() ? nullptr : it->second;
  // A row removed while it was probed says nothing more than the libraries said.
  LogProbeLines(row ? row->Info().FilePath : std::string(), row ? probe.get() : nullptr, thread);
  if (row) {
    probing_.erase(it);
    ++done_;
    --pending_;
    delivering_ = row;
    if (OnProbed) OnProbed(*row, *probe);
    delivering_ = nullptr;
  }
  Counted();
  if (OnResult) OnResult();
  Next();
}

void TProbeQueue::Counted() {
  if (OnProgress) OnProgress(done_, done_ + pending_);
  if (pending_ > 0) return;
  // Everything listed is probed: the next add counts afresh, and what the probes and the rows
  // that left used goes back to the system.
  if (done_ > 0) ReturnFreeMemory();
  done_ = 0;
}

}  // namespace corvell
