#include "jobs/conversion_list.h"

#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "jobs/entry_values.h"
#include "jobs/output_file.h"
#include "jobs/output_folder.h"
#include "jobs/pf_tools.h"
#include "jobs/row_probe.h"
#include "media/base/base_component.h"
#include "media/base/concat.h"
#include "media/base/ff_logger.h"
#include "media/base/main_thread.h"
#include "media/engine/transcode_util.h"
#include "profiles/pf_data_adapter.h"

namespace corvell {

namespace {

// How long destruction waits for a stopped run to report its end.
constexpr auto kEndOfRunWait = std::chrono::seconds(10);

// A source may come out a little shorter than its stated length (the last picture's duration,
// a sound track that stops early): only more than this counts as an early end.
constexpr int64_t kEarlyEndMargin = 1'000'000;

// What the entry's task is expected to need: its video codec, the frame size it writes (the
// source's when the entry keeps it) and the source's frame size.
int64_t EntryMemoryEstimate(const TMediaInfo& e) {
  const TFrameSize source = SourceFrameSize(e).value_or(TFrameSize{});
  const TFrameSize out = TFrameSize::Parse(e.VSize).value_or(source);
  // A source without video gives its task nothing to encode, whatever the profile says.
  return TaskMemoryEstimate(e.VideoSize.empty() ? std::string() : e.VCodec, out.Width, out.Height,
                            source.Width, source.Height);
}

// A message about the entry's task that names its file, so that it stands on its own in a
// message box: the entry's file name goes first unless the message names the file already.
std::string AboutEntry(const TMediaInfo& entry, const std::string& message) {
  const std::string named = NameSystemErrors(message);
  if (entry.FileName.empty() || named.find(entry.FileName) != std::string::npos) return named;
  return entry.FileName + ": " + named;
}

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

std::string EarlyEndNote(const TTaskEnd& end) {
  if (!end.Finished || end.ConvertedDuration < 0 || end.SourceDuration <= 0 ||
      end.SourceDuration - end.ConvertedDuration <= kEarlyEndMargin) {
    return {};
  }
  return QCoreApplication::translate("TConversionList",
                                     "只转换了源文件的 %1 (共 %2): 源文件提前结束或末尾无法读取")
      .arg(QString::fromStdString(ClockText(end.ConvertedDuration).substr(0, 8)),
           QString::fromStdString(ClockText(end.SourceDuration).substr(0, 8)))
      .toStdString();
}

TConversionList::TConversionList(TPfDataAdapter& adapter, std::unique_ptr<TTaskEncoder> encoder,
                                 std::shared_ptr<TWatermarkPainter> painter)
    : adapter_(adapter),
      logger_(std::make_unique<TFFLogger>()),
      encoder_(std::move(encoder)),
      painter_(std::move(painter)),
      alive_(std::make_shared<bool>(true)) {
  profileRegistration_ = adapter_.RegisterProfileHandler(
      TProfileSlot::ConversionList, [this](const TProfile* profile) { ApplyProfile(profile); });
  std::shared_ptr<bool> alive = alive_;
  // Library lines from other threads may be posted to the main thread and run after the list
  // is gone.
  logger_->OnLog = [this, alive](const void*, uint32_t threadId, TLogLevel level,
                                 const std::string& msg) {
    if (!*alive) return;
    // The rows show each task's progress; the engine's status reports would bury the lines
    // a person reads.
    if (level == TLogLevel::llVerbose && IsProgressText(msg)) return;
    std::string line =
        Concat({"#", std::to_string(threadId), ".", std::to_string(int(level)), ": ", msg});
    if (HoldsLinesOf(threadId)) {
      heldLines_[threadId].push_back(std::move(line));
    } else {
      Log(line);
    }
  };
  encoder_->OnProgress = [this, alive](const TTaskProgress& progress) {
    if (*alive) HandleProgress(progress);
  };
  // Termination events come from the encoder's notification threads; the list's state belongs
  // to the main thread, and the main-thread queue keeps them behind the progress events that
  // were queued before.
  encoder_->OnTerminate = [this, alive](const TTaskEnd& end) {
    CallInMainThread([this, alive, end] {
      if (*alive) HandleTerminate(end);
    });
  };
  encoder_->OnVideoOutputHook = [this](int taskIndex, TBitmap& bitmap, int frameNumber) {
    HandleVideoOutputHook(taskIndex, bitmap, frameNumber);
  };
  // The memory is read again before each waiting task starts: what the run's start saw may be
  // gone by then, or the ended tasks' memory back.
  encoder_->OnMayStartTask = [this, alive](int taskIndex) {
    bool fits = true;
    {
      std::lock_guard g(estimatesLock_);
      fits = taskIndex < 0 || size_t(taskIndex) >= taskEstimates_.size() ||
             budget_.Fits(taskEstimates_[size_t(taskIndex)]);
    }
    // Held back, the task waits for the next one to end: its row says so instead of showing it
    // converting. Posted, since the encoder asks with its start lock held.
    if (!fits) {
      PostToMainThread([this, alive, taskIndex] {
        if (*alive) HoldForMemory(taskIndex);
      });
    }
    return fits;
  };

  if (!encoder_->LibrariesLoaded() &&
      !encoder_->LoadLibraries(adapter_.AppDir() + adapter_.LibFolder())) {
    Log(encoder_->LastError());
  }
}

TConversionList::~TConversionList() {
  // Nobody listens any more; a run still going is stopped and waited for, so that no task
  // reaches the rows or the watermarks after they are gone.
  static_cast<TConversionListEvents&>(*this) = {};
  for (auto& row : rows_) {
    row->OnChanged = nullptr;
    row->OnMessage = nullptr;
  }
  // The probes still running end first (they never wait for this thread); what they found is
  // dropped.
  probes_.reset();
  probing_.clear();
  if (convertWhenProbed_) {
    // The run never started: nothing is there to stop.
    convertWhenProbed_ = false;
    busy_ = false;
  }
  if (busy_) {
    encoder_->Stop(true);
    WaitUntil([this] { return !busy_; }, kEndOfRunWait);
  }
  *alive_ = false;
  encoder_.reset();
  if (adapter_.CurrentItem()) {
    for (auto& row : rows_) {
      if (&row->Info() == adapter_.CurrentItem()) adapter_.SetCurrentItem(nullptr);
    }
  }
  logger_->OnLog = nullptr;
}

void TConversionList::Log(const std::string& line) {
  adapter_.Log(NameSystemErrors(line));
}

void TConversionList::LogFailure(const std::string& line) {
  Log("");
  Log(line);
  Log("");
}

void TConversionList::ActionEnabled(TListAction action, bool enabled) {
  if (OnActionEnabled) OnActionEnabled(action, enabled);
}

void TConversionList::RowsChanged() {
  if (OnRowsChanged) OnRowsChanged();
  // However the rows came or went (a file, a folder, a drop, the command line), the list can be
  // cleared whenever it has rows and no run holds them.
  ActionEnabled(TListAction::Clear, !rows_.empty() && !busy_);
  SavedListChanged();
}

void TConversionList::SavedListChanged(bool now) {
  if (OnSavedListChanged) OnSavedListChanged(now);
}

void TConversionList::BindRow(TListItem& row) {
  row.SetCopyFitting(copyFitting_);
  row.OnLog = [this](const std::string& line) { Log(line); };
  row.OnMessage = [this](const std::string& text) {
    if (OnWarning) OnWarning(text);
  };
}

TListItem* TConversionList::FindRow(const std::string& key) const {
  auto it = byKey_.find(key);
  return it == byKey_.end() ? nullptr : it->second;
}

int TConversionList::IndexOf(const TListItem* row) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].get() == row) return int(i);
  }
  return -1;
}

bool TConversionList::IsRunning(const TListItem* row) const {
  for (const auto& [index, running] : running_) {
    if (running == row) return true;
  }
  return false;
}

TListItem* TConversionList::CurrentRow() const {
  const TMediaInfo* current = adapter_.CurrentItem();
  if (!current) return nullptr;
  for (const auto& row : rows_) {
    if (&row->Info() == current) return row.get();
  }
  return nullptr;
}

void TConversionList::Select(TListItem& row) {
  if (IsSelected(row.Key())) return;
  selection_.emplace_back(row.Key(), &row.Info());
  selected_.insert(row.Key());
  row.SetSelectedLook(true);
}

void TConversionList::Unselect(const std::string& key) {
  if (!selected_.erase(key)) return;
  std::erase_if(selection_, [&](const auto& item) { return item.first == key; });
  if (TListItem* row = FindRow(key)) row->SetSelectedLook(false);
}

void TConversionList::EraseRow(TListItem* row) {
  const int index = IndexOf(row);
  if (index < 0) return;
  byKey_.erase(row->Key());
  // A probe still running for the row finds no row when it comes back.
  probing_.erase(row->Key());
  if (row->ProbePending()) --probesPending_;
  rows_.erase(rows_.begin() + index);
}

void TConversionList::EraseRows(const std::unordered_set<const TListItem*>& gone) {
  if (gone.empty()) return;
  for (const TListItem* row : gone) {
    byKey_.erase(row->Key());
    probing_.erase(row->Key());
    if (row->ProbePending()) --probesPending_;
    selected_.erase(row->Key());
  }
  std::erase_if(selection_, [this](const auto& item) { return !selected_.count(item.first); });
  std::erase_if(rows_, [&](const auto& row) { return gone.count(row.get()) != 0; });
}

std::unordered_set<const TListItem*> TConversionList::RunningRows() const {
  std::unordered_set<const TListItem*> rows;
  for (const auto& [index, row] : running_) rows.insert(row);
  return rows;
}

void TConversionList::FreeRow(TListItem* row) {
  if (IndexOf(row) < 0) return;
  EraseRow(row);
  RowsChanged();
  RowsGone();
}

void TConversionList::RowsAdded() {
  if (OnGuideHidden) OnGuideHidden();
  RowsChanged();
  if (probes_) {
    ProbeCounted();
    ProbeNext();
  }
}

void TConversionList::RowsGone() {
  ReturnFreeMemory();
  if (probes_) ProbeCounted();
}

void TConversionList::ClearCurrentIfGone(const TMediaInfo* entry) {
  // The panes must never hold an entry whose row is gone.
  if (selection_.empty() || adapter_.CurrentItem() == entry) adapter_.SetCurrentItem(nullptr);
}

TListItem* TConversionList::AppendRow(const std::string& file, int position) {
  auto row = std::make_unique<TListItem>();
  row->Info().ItemName = TPFTools::RandomName16() + std::to_string(position);
  BindRow(*row);
  row->ListPending(file);
  TListItem* placed = row.get();
  byKey_[placed->Key()] = placed;
  rows_.push_back(std::move(row));
  return placed;
}

int TConversionList::AddFiles(const std::vector<std::string>& names) {
  int added = 0;
  const int total = int(names.size());
  for (int i = total - 1; i >= 0; --i) {
    const std::string& name = names[size_t(i)];
    if (probes_) {
      AppendRow(name, i);
      ++probesPending_;
      ++added;
      continue;
    }
    const std::unique_ptr<TRowProbe> probe = ProbeHere(name);
    LogProbeLines(name, probe.get(), CurrentThreadId());
    if (probe->Outcome == TProbeOutcome::NotMedia) continue;
    ApplyProbe(*AppendRow(name, i), *probe);
    ++added;
  }
  RowsAdded();
  return added;
}

void TConversionList::ApplyProbe(TListItem& row, const TRowProbe& probe) {
  if (probe.Outcome == TProbeOutcome::Described) {
    row.FillFromProbe(probe);
    return;
  }
  // Out of open files or memory: the file may well be media; the row stays and says why.
  row.ProbeFailed(probe.Error);
  LogFailure(QCoreApplication::translate("TConversionList", "***文件打开失败: %1")
                 .arg(QString::fromStdString(probe.Error))
                 .toStdString());
  if (OnRowFailed) OnRowFailed(row, probe.Error);
}

void TConversionList::UseBackgroundProbes(int threads) {
  if (!probes_) probes_ = std::make_unique<TWorkerPool>(threads);
}

TListItem* TConversionList::NextToProbe() {
  auto wanted = [this](TListItem* row) {
    return row && row->ProbePending() && !probing_.count(row->Key());
  };
  // The row the panes wait for, then the rows a conversion waits for, then the nearest.
  if (TListItem* current = CurrentRow(); wanted(current)) return current;
  if (convertWhenProbed_) {
    for (const std::string& key : convertOrder_) {
      if (TListItem* row = FindRow(key); wanted(row)) return row;
    }
  }
  const int n = int(rows_.size());
  if (n == 0) return nullptr;  // the last row left (a file that was no media)
  const int focus = std::clamp(probeFocus_, 0, n - 1);
  for (int d = 0; focus + d < n || focus - d >= 0; ++d) {
    if (focus + d < n && wanted(rows_[size_t(focus + d)].get()))
      return rows_[size_t(focus + d)].get();
    if (d > 0 && focus - d >= 0 && wanted(rows_[size_t(focus - d)].get())) {
      return rows_[size_t(focus - d)].get();
    }
  }
  return nullptr;
}

void TConversionList::ProbeNext() {
  while (probes_ && probesInFlight_ < probes_->Threads()) {
    TListItem* row = NextToProbe();
    if (!row) return;
    const std::string key = row->Key();
    probing_[key] = row;
    ++probesInFlight_;
    std::shared_ptr<bool> alive = alive_;
    probes_->Run([this, alive, key, file = row->Info().FilePath] {
      // A worker only probes: the lines it logs belong to the file it probes now, and reach the
      // main thread before the result it posts after them.
      const uint32_t thread = CurrentThreadId();
      {
        std::lock_guard g(probeThreadsLock_);
        probeThreads_.insert(thread);
      }
      std::shared_ptr<TRowProbe> probe = ProbeRowFile(file);
      PostToMainThread([this, alive, key, probe, thread] {
        if (*alive) ProbeFinished(key, probe, thread);
      });
    });
  }
}

std::unique_ptr<TRowProbe> TConversionList::ProbeHere(const std::string& file) {
  const uint32_t thread = CurrentThreadId();
  {
    std::lock_guard g(probeThreadsLock_);
    probeThreads_.insert(thread);
  }
  std::unique_ptr<TRowProbe> probe = ProbeRowFile(file);
  std::lock_guard g(probeThreadsLock_);
  probeThreads_.erase(thread);
  return probe;
}

bool TConversionList::HoldsLinesOf(uint32_t thread) {
  std::lock_guard g(probeThreadsLock_);
  return probeThreads_.count(thread) != 0;
}

void TConversionList::LogProbeLines(const std::string& file, const TRowProbe* probe,
                                    uint32_t thread) {
  std::vector<std::string> held;
  if (auto it = heldLines_.find(thread); it != heldLines_.end()) {
    held = std::move(it->second);
    heldLines_.erase(it);
  }
  const bool notMedia = probe && probe->Outcome == TProbeOutcome::NotMedia;
  if (notMedia && !probe->Raised) Log(SkippedFileLine(file));
  for (const std::string& line : held) Log(line);
  if (notMedia && probe->Raised) Log(probe->Error);  // the media libraries are not loaded
}

void TConversionList::ProbeFinished(const std::string& key, const std::shared_ptr<TRowProbe>& probe,
                                    uint32_t thread) {
  --probesInFlight_;
  auto it = probing_.find(key);
  TListItem* row = it == probing_.end() ? nullptr : it->second;
  // A row removed while it was probed says nothing more than the libraries said.
  LogProbeLines(row ? row->Info().FilePath : std::string(), row ? probe.get() : nullptr, thread);
  if (row) {
    probing_.erase(it);
    ++probesDone_;
    const bool current = adapter_.CurrentItem() == &row->Info();
    if (probe->Outcome == TProbeOutcome::NotMedia) {
      // Left out, as a file that does not open is when it is added (which counts it off).
      const TMediaInfo* entry = &row->Info();
      Unselect(key);
      EraseRow(row);
      RowsChanged();
      ClearCurrentIfGone(entry);
    } else {
      --probesPending_;
      ApplyProbe(*row, *probe);
      // The panes that waited for the current row show it now.
      if (current) adapter_.SetCurrentItem(&row->Info());
    }
  }
  ProbeCounted();
  if (convertWhenProbed_ && !WaitsForProbes()) StartWhenProbed();
  ProbeNext();
}

void TConversionList::ProbeCounted() {
  const int total = probesDone_ + probesPending_;
  if (OnProbeProgress) OnProbeProgress(probesDone_, total);
  if (probesPending_ > 0) return;
  // Everything listed is probed: the next add counts afresh, and what the probes and the rows
  // that left used goes back to the system.
  if (probesDone_ > 0) ReturnFreeMemory();
  probesDone_ = 0;
}

void TConversionList::CancelProbes() {
  std::unordered_set<std::string> converting(convertOrder_.begin(), convertOrder_.end());
  std::unordered_set<const TListItem*> gone;
  for (const auto& row : rows_) {
    if (row->ProbePending() && !converting.count(row->Key())) gone.insert(row.get());
  }
  if (gone.empty()) return;
  const TMediaInfo* current = adapter_.CurrentItem();
  const bool currentGone = current && std::any_of(gone.begin(), gone.end(), [&](const auto* row) {
                             return &row->Info() == current;
                           });
  EraseRows(gone);
  if (selection_.empty() || currentGone) adapter_.SetCurrentItem(nullptr);
  RowsChanged();
  RowsGone();
}

bool TConversionList::WaitsForProbes() const {
  if (!convertWhenProbed_) return false;
  for (const std::string& key : convertOrder_) {
    const TListItem* row = FindRow(key);
    if (row && row->ProbePending()) return true;
  }
  return false;
}

std::vector<TListItem*> TConversionList::RestoreRows(
    const std::vector<std::string>& files,
    const std::function<void(TListItem& row, size_t index)>& setUp) {
  std::vector<TListItem*> rows;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    TListItem* row = AppendRow(file, int(i));
    if (setUp) setUp(*row, i);
    rows.push_back(row);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
      row->SourceMissing();
    } else if (probes_) {
      ++probesPending_;
    } else {
      const std::unique_ptr<TRowProbe> probe = ProbeHere(file);
      LogProbeLines(file, probe.get(), CurrentThreadId());
      // A restored row never leaves the list by itself: the user set it up.
      if (probe->Outcome == TProbeOutcome::NotMedia) {
        row->ProbeFailed(probe->Error);
      } else {
        ApplyProbe(*row, *probe);
      }
    }
  }
  if (rows.empty()) return rows;
  RowsAdded();
  return rows;
}

void TConversionList::RemoveRow(TListItem* row) {
  if (IndexOf(row) < 0 || IsRunning(row)) return;
  const TMediaInfo* entry = &row->Info();
  Unselect(row->Key());
  FreeRow(row);
  ClearCurrentIfGone(entry);
}

void TConversionList::MoveUp(TListItem* row) {
  const int index = IndexOf(row);
  if (index <= 0) return;
  std::swap(rows_[size_t(index)], rows_[size_t(index) - 1]);
  if (OnRowsChanged) OnRowsChanged();
  SavedListChanged();
}

void TConversionList::MoveDown(TListItem* row) {
  const int index = IndexOf(row);
  if (index < 0 || index + 1 >= int(rows_.size())) return;
  std::swap(rows_[size_t(index)], rows_[size_t(index) + 1]);
  if (OnRowsChanged) OnRowsChanged();
  SavedListChanged();
}

bool TConversionList::RowClicked(const std::string& key, unsigned shift, TMediaInfo* entry) {
  TListItem* row = FindRow(key);
  if (!row) return false;
  if (shift & ssCtrl) {
    if (!IsSelected(key)) {
      Select(*row);
      adapter_.SetCurrentItem(entry);
      return true;
    }
    Unselect(key);
    adapter_.SetCurrentItem(nullptr);
    return false;
  }
  // Shift with nothing selected has no start for its range: a plain press.
  if ((shift & ssShift) && !selection_.empty()) {
    const int a = IndexOf(FindRow(selection_.back().first));
    const int b = IndexOf(row);
    ClearSelection();
    const int from = std::min(a < 0 ? b : a, b), to = std::max(a < 0 ? b : a, b);
    for (int i = from; i <= to; ++i) Select(*rows_[size_t(i)]);
    adapter_.SetCurrentItem(entry);
    return true;
  }
  if (selection_.size() == 1 && selection_.front().first == key) return true;
  ClearSelection();
  Select(*row);
  adapter_.SetCurrentItem(entry);
  return true;
}

bool TConversionList::MakeCurrent(const std::string& key) {
  TListItem* row = FindRow(key);
  if (!row) return false;
  if (!IsSelected(key)) return RowClicked(key, 0, &row->Info());
  if (adapter_.CurrentItem() != &row->Info()) adapter_.SetCurrentItem(&row->Info());
  return true;
}

void TConversionList::RemoveSelected() {
  // One pass over the selection and one over the rows, however many are selected: a list of
  // many thousand rows empties at once.
  std::unordered_set<const TListItem*> gone;
  const std::unordered_set<const TListItem*> running = RunningRows();
  for (const auto& [key, entry] : selection_) {
    TListItem* row = FindRow(key);
    if (!row || entry->Converting || running.count(row)) continue;
    gone.insert(row);
  }
  // The frames follow once, however many rows went.
  if (gone.empty()) return;
  const TMediaInfo* current = adapter_.CurrentItem();
  const bool currentGone = current && std::any_of(gone.begin(), gone.end(), [&](const auto* row) {
                             return &row->Info() == current;
                           });
  EraseRows(gone);
  // The panes must never hold an entry whose row is gone.
  if (selection_.empty() || currentGone) adapter_.SetCurrentItem(nullptr);
  RowsChanged();
  RowsGone();
}

void TConversionList::ClearAll() {
  // Rows with a task stay: their task still reports to them.
  std::unordered_set<const TListItem*> gone;
  const std::unordered_set<const TListItem*> running = RunningRows();
  for (const auto& row : rows_) {
    if (!running.count(row.get())) gone.insert(row.get());
  }
  EraseRows(gone);
  selection_.clear();
  selected_.clear();
  adapter_.SetCurrentItem(nullptr);
  RowsChanged();
  RowsGone();
}

void TConversionList::SelectAll() {
  // From the last row to the first, so that the first row ends current; the panes hear of the
  // current entry once, not once a row.
  TListItem* first = nullptr;
  for (auto it = rows_.rbegin(); it != rows_.rend(); ++it) {
    TListItem& row = **it;
    if (IsSelected(row.Key())) continue;
    Select(row);
    first = &row;
  }
  if (first) adapter_.SetCurrentItem(&first->Info());
}

void TConversionList::UnselectAll() {
  for (auto& row : rows_) row->SetSelectedLook(false);
  selection_.clear();
  selected_.clear();
  adapter_.SetCurrentItem(nullptr);
}

void TConversionList::ClearSelection() {
  for (const auto& [key, entry] : selection_) {
    if (TListItem* row = FindRow(key)) row->SetSelectedLook(false);
  }
  selection_.clear();
  selected_.clear();
  if (OnQuickPaneReset) OnQuickPaneReset(false, false);
}

void TConversionList::ApplyProfile(const TProfile* profile) {
  if (PickerForEntry && PickerForEntry()) {
    TListItem* row = CurrentRow();
    if (row && !row->Info().Converting) row->ApplyProfile(profile);
    SavedListChanged();
    return;
  }
  for (const auto& [key, entry] : selection_) {
    if (entry->Converting) break;
    if (TListItem* row = FindRow(key)) row->ApplyProfile(profile);
  }
  SavedListChanged();
}

void TConversionList::ShowEffectState(bool hasEffects) {
  TListItem* row = CurrentRow();
  if (row && !row->Info().Converting) row->SetEffectLook(hasEffects);
  // Shown after the effects editor closes: the entry's effects may have changed.
  SavedListChanged();
}

void TConversionList::EntryEdited() {
  SavedListChanged();
}

void TConversionList::RefreshEstimates() {
  if (PickerForEntry && PickerForEntry()) {
    if (TListItem* row = CurrentRow()) row->EstimateSize();
    return;
  }
  for (const auto& [key, entry] : selection_) {
    if (TListItem* row = FindRow(key)) row->EstimateSize();
  }
}

void TConversionList::ConvertSelected() {
  runCounts_ = {};
  // A folder that cannot take the outputs fails the whole run with one message that says why,
  // before any task opens a file.
  const bool anyTask = std::any_of(selection_.begin(), selection_.end(), [](const auto& item) {
    return item.second->Profile != nullptr;
  });
  if (std::string reason; anyTask && !PrepareOutputFolder(adapter_.OutputDir(), reason)) {
    const std::string message = OutputFolderMessage(adapter_.OutputDir(), reason);
    LogFailure("***" + message);
    if (OnWarning) OnWarning(message);
    return;
  }
  bool waits = false;
  for (const auto& [key, entry] : selection_)
    waits = waits || (entry->Profile && entry->ProbePending);
  if (waits && !probes_) {
    // Without background probes a row not probed yet is probed here.
    for (const auto& [key, entry] : selection_) {
      TListItem* row = FindRow(key);
      if (!row || !entry->ProbePending) continue;
      const std::unique_ptr<TRowProbe> probe = ProbeRowFile(entry->FilePath);
      if (probe->Outcome == TProbeOutcome::NotMedia) {
        row->ProbeFailed(probe->Error);
      } else {
        ApplyProbe(*row, *probe);
      }
    }
    waits = false;
  }
  if (!waits) {
    StartRun(selection_);
    return;
  }
  // Rows whose probe has not run yet are converted once it has: the run is on from now (its
  // actions as while converting), their probes go first, and the tasks start when the last one
  // is in.
  convertOrder_.clear();
  for (const auto& [key, entry] : selection_) convertOrder_.push_back(key);
  convertWhenProbed_ = true;
  busy_ = true;
  ActionEnabled(TListAction::Remove, false);
  ActionEnabled(TListAction::Clear, false);
  ProbeNext();
}

void TConversionList::StartWhenProbed() {
  convertWhenProbed_ = false;
  TSelection order;
  for (const std::string& key : convertOrder_) {
    if (TListItem* row = FindRow(key)) order.emplace_back(key, &row->Info());
  }
  convertOrder_.clear();
  const bool paused = paused_;
  busy_ = false;
  if (!StartRun(order)) {
    // Nothing could be added: the run that was announced ends as any run ends.
    busy_ = true;
    HandleTerminate(TTaskEnd{});
    return;
  }
  if (paused) PauseResume(rsPaused);
}

bool TConversionList::StartRun(const TSelection& order) {
  std::set<std::string> reserved;  // output names handed out in this run
  for (const auto& [key, entry] : order) {
    if (!entry->Profile) continue;
    TListItem* row = FindRow(key);
    if (!row) continue;
    TTaskBuildContext context;
    context.OutputDir = adapter_.OutputDir();
    context.Log = [this](const std::string& line) { Log(line); };
    context.Reserved = &reserved;
    context.CopyFitting = copyFitting_;
    const TOutputOptions output = row->BuildOutputOptions(context);
    const TInputOptions input = row->BuildInputOptions(context);

    int index = -1;
    std::string error;
    try {
      index = encoder_->AddTask(input.FileName, input);
      if (index < 0) error = encoder_->LastError();
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (index < 0) {
      LogFailure(QCoreApplication::translate("TConversionList", "***文件打开失败: %1")
                     .arg(QString::fromStdString(AboutEntry(*entry, error)))
                     .toStdString());
      if (OnRowFailed) OnRowFailed(*row, error);
      row->SetRunResult(TRunResult::Failed);
      ++runCounts_.Failed;
      continue;
    }
    // The task writes under the partial name; the output gets its final name when it ends.
    const std::string partial = PartialOutputName(output.FileName);
    TOutputOptions written = output;
    written.FileName = partial;
    bool set = false;
    try {
      set = encoder_->SetOutputFile(index, partial, written);
      if (!set) error = encoder_->LastError();
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (!set) {
      try {
        encoder_->RemoveTask(index);
      } catch (const std::exception&) {
      }
      LogFailure(QCoreApplication::translate("TConversionList", "***不能进行转换, 错误: %1")
                     .arg(QString::fromStdString(AboutEntry(*entry, error)))
                     .toStdString());
      row->SetRunResult(TRunResult::Failed);
      ++runCounts_.Failed;
      continue;
    }
    running_[index] = row;
    // The entry belongs to the run from here on (no profile change, no removal, no effects),
    // also before its task reports its first progress.
    entry->Converting = true;
    row->SetOutput(output.FileName, partial);
    if (OnTaskAdded) OnTaskAdded(*row, index, output.FileName);

    if (entry->WaterMarkEft && entry->WaterMarkEft->Enabled) {
      if (!SourceFrameSize(*entry)) {
        Log(QCoreApplication::translate("TConversionList",
                                        "***%1: 画面大小 \"%2\" 不是 宽x高, 水印效果未使用")
                .arg(QString::fromStdString(entry->FileName),
                     QString::fromStdString(entry->VideoSize))
                .toStdString());
      } else {
        std::lock_guard g(hookLock_);
        watermarks_[index] = WatermarkJobFrom(*entry->WaterMarkEft);
      }
    }
  }

  if (encoder_->Working()) {
    if (OnWarning)
      OnWarning(QCoreApplication::translate("TConversionList", "转换中的任务尚未结束,请稍后再试")
                    .toStdString());
  } else if (running_.empty()) {
    // Nothing could be added: starting would leave a run that never ends.
    TryClearTasks();
    return false;
  } else {
    runLimit_ = StartLimit();
    tasksEnded_ = 0;
    paused_ = stopping_ = false;
    waiting_.clear();
    // The encoder starts its tasks in task order; those beyond the limit wait.
    for (const auto& [index, row] : running_) {
      if (index < runLimit_) continue;
      waiting_.insert(index);
      row->SetState(rsWaiting, 0);
      if (OnRowWaiting) OnRowWaiting(*row, true);
    }
    // The saved list names the partial files before the tasks write into them, so that a crash
    // from here on leaves nothing that the next start does not find.
    SavedListChanged(true);
    encoder_->StartTask(runLimit_);
    if (OnQuickPaneReset) OnQuickPaneReset(true, false);
    if (OnDetailPaneEnable) OnDetailPaneEnable(false, false);
  }
  busy_ = true;
  ActionEnabled(TListAction::Remove, false);
  ActionEnabled(TListAction::Clear, false);
  if (OnEntryStatesChanged) OnEntryStatesChanged();
  return true;
}

int TConversionList::StartLimit() {
  std::vector<int64_t> estimates;
  for (const auto& [index, row] : running_) estimates.push_back(EntryMemoryEstimate(row->Info()));
  {
    std::lock_guard g(estimatesLock_);
    taskEstimates_.assign(running_.empty() ? 0 : size_t(running_.rbegin()->first) + 1, 0);
    for (const auto& [index, row] : running_) {
      taskEstimates_[size_t(index)] = EntryMemoryEstimate(row->Info());
    }
  }
  const TTaskLimit limit = budget_.LimitFor(estimates);
  if (limit.Bounded) {
    Log(QCoreApplication::translate("TConversionList",
                                    "可用内存 %1, 每个任务约需 %2: 同时转换 %3 个任务, 其余 %4 "
                                    "个任务等待前面的任务结束后开始")
            .arg(QString::fromStdString(TPFTools::FormatSize(limit.Free)),
                 QString::fromStdString(TPFTools::FormatSize(limit.PerTask)),
                 QString::number(limit.Tasks), QString::number(int(running_.size()) - limit.Tasks))
            .toStdString());
  }
  return limit.Tasks;
}

void TConversionList::HoldForMemory(int taskIndex) {
  auto it = running_.find(taskIndex);
  if (it == running_.end() || stopping_ || waiting_.count(taskIndex)) return;
  // A task that has reported progress meanwhile has started after all.
  if (it->second->View().GaugePercent > 0) return;
  waiting_.insert(taskIndex);
  it->second->SetState(paused_ ? rsPaused : rsWaiting, 0);
  if (OnRowWaiting) OnRowWaiting(*it->second, true);
}

void TConversionList::StopWaiting(int taskIndex) {
  waiting_.erase(taskIndex);
  auto it = running_.find(taskIndex);
  if (it == running_.end()) return;
  TListItem& row = *it->second;
  row.SetState(rsConverting, 0);
  // Started during a pause: the encoder holds it until the run resumes.
  if (paused_) row.SetState(rsPaused, 0);
  if (OnRowWaiting) OnRowWaiting(row, false);
}

void TConversionList::PauseResume(int state) {
  paused_ = state == rsPaused;
  if (paused_) {
    encoder_->Pause();
  } else {
    encoder_->Resume();
  }
  for (const auto& [index, row] : running_) {
    row->SetState(paused_ ? rsPaused : waiting_.count(index) ? rsWaiting : rsResumed, 0);
  }
}

void TConversionList::StopAll(bool wait) {
  if (convertWhenProbed_) {
    // Still waiting for probes: no task exists; the run ends here.
    convertWhenProbed_ = false;
    convertOrder_.clear();
    HandleTerminate(TTaskEnd{});
    adapter_.SetCurrentItem(nullptr);
    return;
  }
  // The encoder starts no waiting task after a stop: their rows show the stop like the others.
  stopping_ = true;
  waiting_.clear();
  // Every row whose task has not ended shows the stop at once, not only those that report
  // progress while their task finishes its output.
  for (const auto& [index, row] : running_) {
    if (!row->Info().Converting) continue;
    row->Info().Stopping = true;
    row->SetState(rsStopping, 0);
  }
  encoder_->Stop(wait);
  // Without waiting, each row shows its end when its task reports it.
  if (wait) {
    for (const auto& [index, row] : running_) row->SetState(rsStopped, 0);
    if (OnEntryStatesChanged) OnEntryStatesChanged();
  }
  // Refused while the encoder has not reported the end of all tasks yet; that report clears
  // them as well.
  TryClearTasks();
  adapter_.SetCurrentItem(nullptr);
}

int TConversionList::ConvertingTasks() const {
  int count = 0;
  for (const auto& [index, row] : running_) {
    if (row->Info().Converting && !waiting_.count(index)) ++count;
  }
  return count;
}

void TConversionList::TryClearTasks() {
  try {
    encoder_->ClearTasks();
  } catch (const std::exception&) {
  }
}

void TConversionList::HandleProgress(const TTaskProgress& progress) {
  auto it = running_.find(progress.TaskIndex);
  if (it == running_.end()) return;
  TListItem& row = *it->second;
  if (waiting_.count(progress.TaskIndex)) StopWaiting(progress.TaskIndex);
  if (progress.TotalDuration > 0) {
    if (row.Info().Stopping) {
      row.SetState(rsStopping, 0);
    } else {
      const int64_t percent = progress.CurrentDuration * 100 / progress.TotalDuration;
      row.SetState(rsConverting, int(std::clamp<int64_t>(percent, 0, 100)));
      // A report that was on its way when the run paused shows its percent, not "converting".
      if (paused_) row.SetState(rsPaused, 0);
    }
  }
  if (OnRowProgress) OnRowProgress(row, progress);
}

void TConversionList::HandleTerminate(const TTaskEnd& end) {
  if (end.TaskIndex < 0) {
    busy_ = false;
    ActionEnabled(TListAction::Convert, false);
    ActionEnabled(TListAction::Pause, false);
    ActionEnabled(TListAction::Stop, false);
    running_.clear();
    waiting_.clear();
    paused_ = stopping_ = false;
    {
      std::lock_guard g(hookLock_);
      watermarks_.clear();
    }
    ClearSelection();
    ActionEnabled(TListAction::Clear, !rows_.empty());
    TryClearTasks();
    if (OnEntryStatesChanged) OnEntryStatesChanged();
    SavedListChanged();
    if (OnRunEnded) OnRunEnded();
    return;
  }
  auto it = running_.find(end.TaskIndex);
  TListItem* row = it == running_.end() ? nullptr : it->second;
  if (row) {
    ++(end.Finished ? runCounts_.Finished : end.Failed ? runCounts_.Failed : runCounts_.Stopped);
    row->SetRunResult(end.Finished ? TRunResult::Finished
                      : end.Failed ? TRunResult::Failed
                                   : TRunResult::Stopped);
    FinishOutput(*row, end);
    if (end.Finished) {
      if (const std::string note = EarlyEndNote(end); !note.empty()) {
        Log(QCoreApplication::translate("TConversionList", "%1: 转换完成, %2")
                .arg(QString::fromStdString(row->Info().FileName), QString::fromStdString(note))
                .toStdString());
      }
      row->SetState(rsFinished, 100);
      running_.erase(it);
      Unselect(row->Key());
      row->SetSelectedLook(false);
    } else {
      row->SetState(rsStopped, 0);
    }
  }
  waiting_.erase(end.TaskIndex);
  if (!stopping_) {
    // Each task that ends lets the encoder start the next waiting one.
    ++tasksEnded_;
    while (!waiting_.empty() && *waiting_.begin() < runLimit_ + tasksEnded_) {
      StopWaiting(*waiting_.begin());
    }
  }
  // The libraries' error numbers get the system's words wherever the reason shows; the
  // message box names the file as well, since it stands apart from the row.
  TTaskEnd shown = end;
  shown.ErrorMessage = NameSystemErrors(end.ErrorMessage);
  if (end.Failed && OnTaskFailed) {
    OnTaskFailed(row ? AboutEntry(row->Info(), end.ErrorMessage) : shown.ErrorMessage);
  }
  if (row && OnRowEnded) OnRowEnded(*row, shown);
  // The ended task's pictures and buffers go back to the system, not to a later task only.
  ReturnFreeMemory();
  if (row && OnEntryStatesChanged) OnEntryStatesChanged();
  if (row) SavedListChanged();
}

void TConversionList::FinishOutput(TListItem& row, const TTaskEnd& end) {
  const std::string partial = row.PartialOutput();
  std::string output = row.OutputFile();
  if (partial.empty()) return;
  row.SetOutput(output, std::string());
  const long long size = RegularFileSize(partial);
  if (size < 0) return;  // the engine removed what was not worth keeping
  // A failed output cannot be played; a task that never started wrote nothing (the engine
  // removes that file when it lets go of it, which may be later).
  if (end.Failed || size == 0) {
    ::unlink(partial.c_str());
    return;
  }
  std::string error;
  if (!RenameNoReplace(partial, output, error)) {
    // Another program took the name meanwhile: the output gets the next free one.
    const size_t slash = output.find_last_of('/');
    const size_t dot = output.rfind('.');
    TTaskBuildContext context;
    context.SourceFile = row.Info().FilePath;
    context.OutputDir = output.substr(0, slash == std::string::npos ? 0 : slash);
    const std::string ext = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                ? output.substr(dot)
                                : std::string();
    const std::string other = DrawOutputName(context, ext);
    if (!RenameNoReplace(partial, other, error)) {
      Log(QCoreApplication::translate("TConversionList", "***输出文件 %1 不能改名为 %2: %3")
              .arg(QString::fromStdString(partial), QString::fromStdString(output),
                   QString::fromStdString(error))
              .toStdString());
      row.SetOutput(partial, std::string());
      return;
    }
    output = other;
  }
  row.SetOutput(output, std::string());
}

void TConversionList::HandleVideoOutputHook(int taskIndex, TBitmap& bitmap, int frameNumber) {
  std::lock_guard g(hookLock_);
  auto it = watermarks_.find(taskIndex);
  if (it == watermarks_.end() || !painter_) return;
  // The first frame only chooses the font; drawing starts with the second.
  if (frameNumber <= 1 || bitmap.Empty()) return;
  int x = 0, y = 0;
  // The position is a share of the picture the hook hands over: the output picture.
  WatermarkOrigin(bitmap.Width(), bitmap.Height(), it->second.Left, it->second.Top, x, y);
  painter_->Draw(bitmap, it->second, x, y);
}

void TConversionList::SetCopyFitting(bool on) {
  copyFitting_ = on;
  for (auto& row : rows_) row->SetCopyFitting(on);
}

int TConversionList::FileNameColumnWidth(int scrollBoxWidth) {
  return scrollBoxWidth <= 800 ? 150 : 2 + int(scrollBoxWidth * 0.28);
}

}  // namespace corvell
