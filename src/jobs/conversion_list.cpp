#include "jobs/conversion_list.h"

#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <thread>

#include "jobs/entry_values.h"
#include "jobs/input_paths.h"
#include "jobs/output_file.h"
#include "jobs/output_folder.h"
#include "jobs/pf_tools.h"
#include "jobs/piece_work.h"
#include "jobs/row_probe.h"
#include "media/base/base_component.h"
#include "media/base/concat.h"
#include "media/base/ff_logger.h"
#include "media/base/main_thread.h"
#include "media/base/wide_name.h"
#include "media/engine/transcode_util.h"
#include "profiles/pf_data_adapter.h"

namespace corvell {

TConversionList::TConversionList(TPfDataAdapter& adapter, std::unique_ptr<TTaskEncoder> encoder,
                                 std::shared_ptr<TWatermarkPainter> painter)
    : adapter_(adapter),
      logger_(std::make_unique<TFFLogger>()),
      encoder_(std::move(encoder)),
      alive_(std::make_shared<bool>(true)),
      probes_({[this] { return int(rows_.size()); },
               [this](int index) { return rows_[size_t(index)].get(); },
               [this](const std::string& key) { return FindRow(key); },
               [this] { return CurrentRow(); }},
              [this](const std::string& line) { Log(line); }),
      run_(adapter_, *encoder_, *this, std::move(painter)) {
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
    if (probes_.HoldsLinesOf(threadId)) {
      probes_.Hold(threadId, std::move(line));
    } else {
      Log(line);
    }
  };
  probes_.OnProbed = [this](TListItem& row, const TRowProbe& probe) { Probed(row, probe); };
  probes_.OnResult = [this] {
    if (convertWhenProbed_ && !probes_.Awaiting()) StartWhenProbed();
  };
  probes_.OnProgress = [this](int done, int total) {
    if (OnProbeProgress) OnProbeProgress(done, total);
  };
  run_.OnRowFinished = [this](TListItem& row) {
    Unselect(row);
    row.SetSelectedLook(false);
  };
  run_.OnEnded = [this] {
    ClearSelection();
    ActionEnabled(TListAction::Clear, !rows_.empty());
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
  probes_.Shutdown();
  convertWhenProbed_ = false;
  // A run still going is stopped and waited for.
  run_.Shutdown();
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
  ActionEnabled(TListAction::Clear, !rows_.empty() && !run_.Busy());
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

TListItem* TConversionList::CurrentRow() const {
  const TMediaInfo* current = adapter_.CurrentItem();
  if (!current) return nullptr;
  for (const auto& row : rows_) {
    if (&row->Info() == current) return row.get();
  }
  return nullptr;
}

void TConversionList::ShowSelected(TListItem& row, bool selected) {
  if (looksBatch_ == 0) {
    row.SetSelectedLook(selected);
  } else if (row.View().Selected != selected) {
    row.SetSelectedLook(selected, false);
    looksChanged_ = true;
  }
}

TConversionList::TLooksBatch::TLooksBatch(TConversionList& list, size_t rows)
    : list_(list), active_(rows > kLooksOneByOne) {
  if (active_) ++list_.looksBatch_;
}

TConversionList::TLooksBatch::~TLooksBatch() {
  if (!active_ || --list_.looksBatch_ > 0 || !list_.looksChanged_) return;
  list_.looksChanged_ = false;
  if (list_.OnSelectedLooksChanged) list_.OnSelectedLooksChanged();
}

void TConversionList::Select(TListItem& row) {
  if (!selected_.insert(&row).second) return;
  selection_.emplace_back(row.Key(), &row.Info());
  ShowSelected(row, true);
}

void TConversionList::Unselect(TListItem& row) {
  if (!selected_.erase(&row)) return;
  const TMediaInfo* entry = &row.Info();
  std::erase_if(selection_, [&](const auto& item) { return item.second == entry; });
  ShowSelected(row, false);
}

std::unique_ptr<TListItem> TConversionList::EraseRow(TListItem* row) {
  const int index = IndexOf(row);
  if (index < 0) return nullptr;
  run_.RemoveWorkOf(rows_, {row});
  byKey_.erase(row->Key());
  // A probe still running for the row finds no row when it comes back.
  probes_.RowGone(*row);
  std::unique_ptr<TListItem> erased = std::move(rows_[size_t(index)]);
  rows_.erase(rows_.begin() + index);
  ++removals_;
  return erased;
}

std::vector<std::unique_ptr<TListItem>> TConversionList::EraseRows(
    const std::unordered_set<const TListItem*>& gone) {
  std::vector<std::unique_ptr<TListItem>> erased;
  if (gone.empty()) return erased;
  run_.RemoveWorkOf(rows_, gone);
  std::unordered_set<const TMediaInfo*> entries;
  entries.reserve(gone.size());
  for (const TListItem* row : gone) {
    byKey_.erase(row->Key());
    // A probe still running for the row finds no row when it comes back.
    probes_.RowGone(*row);
    if (selected_.erase(row)) entries.insert(&row->Info());
  }
  if (!entries.empty()) {
    std::erase_if(selection_, [&](const auto& item) { return entries.count(item.second) != 0; });
  }
  erased.reserve(gone.size());
  size_t kept = 0;
  for (auto& row : rows_) {
    if (gone.count(row.get())) {
      erased.push_back(std::move(row));
    } else {
      rows_[kept++] = std::move(row);
    }
  }
  rows_.resize(kept);
  ++removals_;
  return erased;
}

void TConversionList::FreeRows(std::vector<std::unique_ptr<TListItem>> rows) {
  if (rows.size() < kFreeApart) {
    rows.clear();
    ReturnFreeMemory();
    return;
  }
  // Many thousand rows take a good part of a second to free, and the memory is given back to
  // the system after them: neither needs the window's thread. Nothing else refers to them any
  // more.
  std::thread([rows = std::move(rows)]() mutable {
    rows.clear();
    ReturnFreeMemory();
  }).detach();
}

void TConversionList::FreeRow(TListItem* row) {
  std::unique_ptr<TListItem> erased = EraseRow(row);
  if (!erased) return;
  RowsChanged();
  std::vector<std::unique_ptr<TListItem>> rows;
  rows.push_back(std::move(erased));
  RowsGone(std::move(rows));
}

void TConversionList::RowsAdded() {
  if (OnGuideHidden) OnGuideHidden();
  RowsChanged();
  if (probes_.Background()) {
    probes_.Counted();
    probes_.Next();
  }
}

void TConversionList::RowsGone(std::vector<std::unique_ptr<TListItem>> rows) {
  FreeRows(std::move(rows));
  if (probes_.Background()) probes_.Counted();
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
    if (probes_.Background()) {
      AppendRow(name, i);
      probes_.Listed(1);
      ++added;
      continue;
    }
    const std::unique_ptr<TRowProbe> probe = ProbeHere(name);
    if (probe->Outcome == TProbeOutcome::NotMedia) continue;
    ApplyProbe(*AppendRow(name, i), *probe);
    ++added;
  }
  RowsAdded();
  return added;
}

int TConversionList::AddProbed(const std::string& file, const TRowProbe& probe,
                               const std::vector<std::string>& lines) {
  probes_.LogProbeLines(file, &probe, lines);
  if (probe.Outcome == TProbeOutcome::NotMedia) return 0;
  ApplyProbe(*AppendRow(file, 0), probe);
  RowsAdded();
  return 1;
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
  probes_.UseWorkers(threads);
}

std::unique_ptr<TRowProbe> TConversionList::ProbeHere(const std::string& file) {
  std::unique_ptr<TRowProbe> probe = probes_.ProbeHere(file);
  probes_.LogProbeLines(file, probe.get(), CurrentThreadId());
  return probe;
}

void TConversionList::Probed(TListItem& row, const TRowProbe& probe) {
  const bool current = adapter_.CurrentItem() == &row.Info();
  if (probe.Outcome == TProbeOutcome::NotMedia) {
    // Left out, as a file that does not open is when it is added.
    const TMediaInfo* entry = &row.Info();
    Unselect(row);
    EraseRow(&row);
    RowsChanged();
    ClearCurrentIfGone(entry);
    return;
  }
  ApplyProbe(row, probe);
  // The panes that waited for the current row show it now.
  if (current) adapter_.SetCurrentItem(&row.Info());
}

void TConversionList::CancelProbes() {
  const std::vector<std::string>& awaited = probes_.Awaited();
  std::unordered_set<std::string> converting(awaited.begin(), awaited.end());
  std::unordered_set<const TListItem*> gone;
  for (const auto& row : rows_) {
    if (row->ProbePending() && !converting.count(row->Key())) gone.insert(row.get());
  }
  TakeOutRows(gone);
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
    } else if (IsNonRegularFile(file)) {
      // Never probed: a named pipe would hold its probe until something writes into it.
      row->ProbeFailed(ErrorText(file, kNotRegularFileError));
      Log(NotAFileLine(file));
    } else if (probes_.Background()) {
      probes_.Listed(1);
    } else {
      const std::unique_ptr<TRowProbe> probe = ProbeHere(file);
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
  Unselect(*row);
  FreeRow(row);
  ClearCurrentIfGone(entry);
}

void TConversionList::MoveUp(TListItem* row) {
  const int index = IndexOf(row);
  if (index <= 0) return;
  std::swap(rows_[size_t(index)], rows_[size_t(index) - 1]);
  probes_.RowMoved();
  if (OnRowsChanged) OnRowsChanged();
  SavedListChanged();
}

void TConversionList::MoveDown(TListItem* row) {
  const int index = IndexOf(row);
  if (index < 0 || index + 1 >= int(rows_.size())) return;
  std::swap(rows_[size_t(index)], rows_[size_t(index) + 1]);
  probes_.RowMoved();
  if (OnRowsChanged) OnRowsChanged();
  SavedListChanged();
}

bool TConversionList::RowClicked(const std::string& key, unsigned shift, TMediaInfo* entry) {
  TListItem* row = FindRow(key);
  if (!row) return false;
  if (shift & ssCtrl) {
    if (!IsSelected(*row)) {
      Select(*row);
      adapter_.SetCurrentItem(entry);
      return true;
    }
    Unselect(*row);
    adapter_.SetCurrentItem(nullptr);
    return false;
  }
  // Shift with nothing selected has no start for its range: a plain press.
  if ((shift & ssShift) && !selection_.empty()) {
    const int a = IndexOf(FindRow(selection_.back().first));
    const int b = IndexOf(row);
    TLooksBatch looks(*this, selection_.size() + size_t(std::abs(a - b)) + 1);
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
  if (!IsSelected(*row)) return RowClicked(key, 0, &row->Info());
  if (adapter_.CurrentItem() != &row->Info()) adapter_.SetCurrentItem(&row->Info());
  return true;
}

void TConversionList::RemoveSelected() {
  // One pass over the selection and one over the rows, however many are selected: a list of
  // many thousand rows empties at once.
  std::unordered_set<const TListItem*> gone;
  gone.reserve(selected_.size());
  for (const TListItem* row : selected_) {
    if (!row->Info().Converting && !IsRunning(row)) gone.insert(row);
  }
  TakeOutRows(gone);
}

void TConversionList::TakeOutRows(const std::unordered_set<const TListItem*>& gone) {
  // The frames follow once, however many rows went.
  if (gone.empty()) return;
  const TMediaInfo* current = adapter_.CurrentItem();
  const bool currentGone = current && std::any_of(gone.begin(), gone.end(), [&](const auto* row) {
                             return &row->Info() == current;
                           });
  std::vector<std::unique_ptr<TListItem>> erased = EraseRows(gone);
  // The panes must never hold an entry whose row is gone.
  if (selection_.empty() || currentGone) adapter_.SetCurrentItem(nullptr);
  RowsChanged();
  RowsGone(std::move(erased));
}

void TConversionList::ClearAll() {
  // Rows with a task stay: their task still reports to them.
  std::unordered_set<const TListItem*> gone;
  for (const auto& row : rows_) {
    if (!IsRunning(row.get())) gone.insert(row.get());
  }
  std::vector<std::unique_ptr<TListItem>> erased = EraseRows(gone);
  selection_.clear();
  selected_.clear();
  adapter_.SetCurrentItem(nullptr);
  RowsChanged();
  RowsGone(std::move(erased));
}

void TConversionList::SelectAll() {
  // From the last row to the first, so that the first row ends current; the panes hear of the
  // current entry once, not once a row.
  TListItem* first = nullptr;
  TLooksBatch looks(*this, rows_.size());
  selection_.reserve(rows_.size());
  selected_.reserve(rows_.size());
  for (auto it = rows_.rbegin(); it != rows_.rend(); ++it) {
    TListItem& row = **it;
    if (IsSelected(row)) continue;
    Select(row);
    first = &row;
  }
  if (first) adapter_.SetCurrentItem(&first->Info());
}

void TConversionList::UnselectAll() {
  TLooksBatch looks(*this, rows_.size());
  for (auto& row : rows_) ShowSelected(*row, false);
  selection_.clear();
  selected_.clear();
  adapter_.SetCurrentItem(nullptr);
}

void TConversionList::ClearSelection() {
  {
    TLooksBatch looks(*this, selection_.size());
    for (const auto& [key, entry] : selection_) {
      if (TListItem* row = FindRow(key)) ShowSelected(*row, false);
    }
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
  run_.ResetCounts();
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
  if (waits && !probes_.Background()) {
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
  std::vector<std::string> order;
  for (const auto& [key, entry] : selection_) order.push_back(key);
  probes_.SetAwaited(std::move(order));
  convertWhenProbed_ = true;
  run_.Announce();
  ActionEnabled(TListAction::Remove, false);
  ActionEnabled(TListAction::Clear, false);
  probes_.Next();
}

void TConversionList::StartWhenProbed() {
  convertWhenProbed_ = false;
  TSelection order;
  for (const std::string& key : probes_.Awaited()) {
    if (TListItem* row = FindRow(key)) order.emplace_back(key, &row->Info());
  }
  probes_.SetAwaited({});
  const bool paused = run_.Paused();
  if (!StartRun(order)) {
    // Nothing could be added: the run that was announced ends as any run ends.
    run_.EndAnnounced();
    return;
  }
  if (paused) PauseResume(rsPaused);
}

bool TConversionList::StartRun(const TSelection& order) {
  std::vector<TListItem*> rows;
  rows.reserve(order.size());
  for (const auto& [key, entry] : order) {
    if (TListItem* row = FindRow(key)) rows.push_back(row);
  }
  return run_.Start(rows);
}

void TConversionList::PauseResume(int state) {
  run_.PauseResume(state);
}

void TConversionList::StopAll(bool wait) {
  if (convertWhenProbed_) {
    // Still waiting for probes: no task exists; the run ends here.
    convertWhenProbed_ = false;
    probes_.SetAwaited({});
    run_.EndAnnounced();
    adapter_.SetCurrentItem(nullptr);
    return;
  }
  run_.Stop(wait);
  adapter_.SetCurrentItem(nullptr);
}

int TConversionList::DropKeptWork() {
  std::vector<TListItem*> rows;
  for (const auto& [key, entry] : selection_) {
    if (entry->Converting) continue;
    if (TListItem* row = FindRow(key)) rows.push_back(row);
  }
  return run_.DropKeptWork(rows);
}

void TConversionList::SetPieceSeconds(double seconds) {
  run_.SetPieceSeconds(seconds);
}

void TConversionList::SetResume(bool on) {
  run_.SetResume(on);
}

void TConversionList::SetCopyFitting(bool on) {
  copyFitting_ = on;
  run_.SetCopyFitting(on);
  for (auto& row : rows_) row->SetCopyFitting(on);
}

int TConversionList::FileNameColumnWidth(int scrollBoxWidth) {
  return scrollBoxWidth <= 800 ? 150 : 2 + int(scrollBoxWidth * 0.28);
}

}  // namespace corvell
