#include "jobs/list_run.h"

#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>

#include "jobs/conversion_list.h"
#include "jobs/entry_values.h"
#include "jobs/list_item.h"
#include "jobs/output_file.h"
#include "jobs/output_folder.h"
#include "jobs/pf_tools.h"
#include "jobs/piece_work.h"
#include "jobs/space_check.h"
#include "media/base/base_component.h"
#include "media/base/main_thread.h"
#include "profiles/pf_data_adapter.h"

namespace corvell {

namespace {

// How long the end waits for a stopped run to report its end.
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

TListRun::TListRun(TPfDataAdapter& adapter, TTaskEncoder& encoder, TConversionListEvents& events,
                   std::shared_ptr<TWatermarkPainter> painter)
    : adapter_(adapter),
      encoder_(encoder),
      events_(events),
      painter_(std::move(painter)),
      alive_(std::make_shared<bool>(true)) {
  std::shared_ptr<bool> alive = alive_;
  encoder_.OnProgress = [this, alive](const TTaskProgress& progress) {
    if (*alive) HandleProgress(progress);
  };
  // Termination events come from the encoder's notification threads; the run belongs to the
  // main thread, and the main-thread queue keeps them behind the progress events that were
  // queued before.
  encoder_.OnTerminate = [this, alive](const TTaskEnd& end) {
    CallInMainThread([this, alive, end] {
      if (*alive) HandleTerminate(end);
    });
  };
  encoder_.OnVideoOutputHook = [this](int taskIndex, TBitmap& bitmap, int frameNumber) {
    HandleVideoOutputHook(taskIndex, bitmap, frameNumber);
  };
}

TListRun::~TListRun() {
  Shutdown();
}

void TListRun::Shutdown() {
  if (!*alive_) return;
  // The rows still waiting never start: nobody listens any more.
  waiting_.clear();
  // A run that has no task (announced while its rows were probed) has nothing to stop.
  if (busy_ && !encoder_.Working()) busy_ = false;
  if (busy_) {
    encoder_.Stop(true);
    WaitUntil([this] { return !busy_; }, kEndOfRunWait);
  }
  *alive_ = false;
  encoder_.OnProgress = nullptr;
  encoder_.OnTerminate = nullptr;
  encoder_.OnVideoOutputHook = nullptr;
}

void TListRun::Log(const std::string& line) {
  adapter_.Log(NameSystemErrors(line));
}

void TListRun::LogFailure(const std::string& line) {
  Log("");
  Log(line);
  Log("");
}

void TListRun::SavedListChanged(bool now) {
  if (events_.OnSavedListChanged) events_.OnSavedListChanged(now);
}

void TListRun::ActionEnabled(TListAction action, bool enabled) {
  if (events_.OnActionEnabled) events_.OnActionEnabled(action, enabled);
}

int TListRun::ConvertingTasks() const {
  int count = 0;
  for (const auto& [index, row] : running_) {
    if (row->Info().Converting) ++count;
  }
  return count;
}

int TListRun::AddTask(TListItem& row) {
  TMediaInfo* entry = &row.Info();
  TTaskBuildContext context;
  context.OutputDir = adapter_.OutputDir();
  context.Log = [this](const std::string& line) { Log(line); };
  context.Reserved = &reserved_;
  context.CopyFitting = copyFitting_;
  context.Resume = resume_;
  const TOutputOptions output = row.BuildOutputOptions(context);
  const TInputOptions input = row.BuildInputOptions(context);

  int index = -1;
  std::string error;
  try {
    index = encoder_.AddTask(input.FileName, input);
    if (index < 0) error = encoder_.LastError();
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (index < 0) {
    LogFailure(QCoreApplication::translate("TConversionList", "***文件打开失败: %1")
                   .arg(QString::fromStdString(AboutEntry(*entry, error)))
                   .toStdString());
    if (events_.OnRowFailed) events_.OnRowFailed(row, error);
    row.SetRunResult(TRunResult::Failed);
    ++counts_.Failed;
    return -1;
  }
  // The task writes under the partial name; the output gets its final name when it ends.
  const std::string partial = PartialOutputName(output.FileName);
  TOutputOptions written = output;
  written.FileName = partial;
  bool set = false;
  try {
    set = encoder_.SetOutputFile(index, partial, written);
    if (!set) error = encoder_.LastError();
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!set) {
    try {
      encoder_.RemoveTask(index);
    } catch (const std::exception&) {
    }
    LogFailure(QCoreApplication::translate("TConversionList", "***不能进行转换, 错误: %1")
                   .arg(QString::fromStdString(AboutEntry(*entry, error)))
                   .toStdString());
    row.SetRunResult(TRunResult::Failed);
    ++counts_.Failed;
    return -1;
  }
  OfferPieces(index, row, input, output);
  running_[index] = &row;
  held_.insert(&row);
  // The entry belongs to the run from here on (no profile change, no removal, no effects),
  // also before its task reports its first progress.
  entry->Converting = true;
  row.SetOutput(output.FileName, partial);
  if (events_.OnTaskAdded) events_.OnTaskAdded(row, index, output.FileName);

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
  return index;
}

bool TListRun::Start(const std::vector<TListItem*>& rows) {
  std::vector<TListItem*> order;
  for (TListItem* row : rows) {
    if (row->Info().Profile) order.push_back(row);
  }
  // A run announced while its rows were probed starts now; any other run still going takes no
  // new rows.
  const bool going = busy_ && !announced_;
  announced_ = false;
  if (encoder_.Working() || going) {
    // The last run is still ending: the encoder refuses each task, and it is said once. While
    // this run still takes tasks of its own, the new rows are not handed to the encoder at all.
    if (closed_ || !going) {
      for (TListItem* row : order) AddTask(*row);
    }
    if (events_.OnWarning) {
      events_.OnWarning(
          QCoreApplication::translate("TConversionList", "转换中的任务尚未结束,请稍后再试")
              .toStdString());
    }
  } else {
    reserved_.clear();
    CheckSpace(order);
    const int limit = StartLimit(order);
    waiting_.assign(order.begin(), order.end());
    std::vector<int> started;
    while (int(started.size()) < limit && !waiting_.empty()) {
      TListItem* row = waiting_.front();
      waiting_.pop_front();
      if (const int index = AddTask(*row); index >= 0) started.push_back(index);
    }
    if (started.empty()) {
      // Nothing could be added: starting would leave a run that never ends.
      TryClearTasks();
      return false;
    }
    paused_ = stopping_ = closed_ = false;
    active_ = owed_ = 0;
    // The rows beyond the limit wait; they are held like converting entries (no profile
    // change, no removal) and get their tasks when their turn comes.
    for (TListItem* row : waiting_) {
      row->Info().Converting = true;
      held_.insert(row);
      row->SetState(rsWaiting, 0);
      if (events_.OnRowWaiting) events_.OnRowWaiting(*row, true);
    }
    encoder_.BeginRun();
    StartAdded(started);
    CloseWhenAllStarted();
    if (events_.OnQuickPaneReset) events_.OnQuickPaneReset(true, false);
    if (events_.OnDetailPaneEnable) events_.OnDetailPaneEnable(false, false);
  }
  busy_ = true;
  ActionEnabled(TListAction::Remove, false);
  ActionEnabled(TListAction::Clear, false);
  if (events_.OnEntryStatesChanged) events_.OnEntryStatesChanged();
  return true;
}

void TListRun::StartAdded(const std::vector<int>& tasks) {
  if (tasks.empty()) return;
  // The saved list names the partial files before the tasks write into them, so that a crash
  // from here on leaves nothing that the next start does not find.
  SavedListChanged(true);
  for (const int index : tasks) {
    ++active_;
    encoder_.RunTask(index);
  }
}

void TListRun::CloseWhenAllStarted() {
  if (closed_ || !waiting_.empty()) return;
  closed_ = true;
  encoder_.EndRun();
}

int TListRun::StartLimit(const std::vector<TListItem*>& rows) {
  std::vector<int64_t> estimates;
  estimates.reserve(rows.size());
  for (const TListItem* row : rows) estimates.push_back(EntryMemoryEstimate(row->Info()));
  const TTaskLimit limit = budget_.LimitFor(estimates);
  if (limit.Bounded) {
    Log(QCoreApplication::translate("TConversionList",
                                    "可用内存 %1, 每个任务约需 %2: 同时转换 %3 个任务, 其余 %4 "
                                    "个任务等待前面的任务结束后开始")
            .arg(QString::fromStdString(TPFTools::FormatSize(limit.Free)),
                 QString::fromStdString(TPFTools::FormatSize(limit.PerTask)),
                 QString::number(limit.Tasks), QString::number(int(rows.size()) - limit.Tasks))
            .toStdString());
  }
  return limit.Tasks;
}

void TListRun::StartDue() {
  if (paused_ || stopping_ || !busy_) return;
  std::vector<int> started;
  while (owed_ > 0 && !waiting_.empty()) {
    TListItem* row = waiting_.front();
    // The memory is read again before each waiting row starts: what the run's start saw may be
    // gone by then, or the ended tasks' memory back. With no task converting it starts
    // regardless, so that every run comes to its end.
    const bool converting = active_ + int(started.size()) > 0;
    if (converting && !budget_.Fits(EntryMemoryEstimate(row->Info()))) break;
    waiting_.pop_front();
    const int index = AddTask(*row);
    if (index < 0) {
      // The row ends as a task that failed, without one; its slot is still free.
      held_.erase(row);
      row->SetState(rsStopped, 0);
      continue;
    }
    --owed_;
    started.push_back(index);
    StopWaiting(*row);
  }
  StartAdded(started);
  CloseWhenAllStarted();
}

void TListRun::StopWaiting(TListItem& row) {
  row.SetState(rsConverting, 0);
  if (events_.OnRowWaiting) events_.OnRowWaiting(row, false);
}

void TListRun::StopWaitingRows() {
  if (waiting_.empty()) return;
  const std::deque<TListItem*> rows = std::move(waiting_);
  waiting_.clear();
  // Ended as a task that never started ends: stopped, without an output.
  TTaskEnd end;
  for (TListItem* row : rows) {
    ++counts_.Stopped;
    row->SetRunResult(TRunResult::Stopped);
    row->SetState(rsStopped, 0);
    if (events_.OnRowEnded) events_.OnRowEnded(*row, end);
  }
  ShowKeptWork({rows.begin(), rows.end()});
  if (events_.OnEntryStatesChanged) events_.OnEntryStatesChanged();
  SavedListChanged();
}

void TListRun::PauseResume(int state) {
  paused_ = state == rsPaused;
  if (paused_) {
    encoder_.Pause();
  } else {
    encoder_.Resume();
  }
  for (const auto& [index, row] : running_) row->SetState(paused_ ? rsPaused : rsResumed, 0);
  for (TListItem* row : waiting_) row->SetState(paused_ ? rsPaused : rsWaiting, 0);
  // The tasks that ended during the pause made room for waiting rows.
  StartDue();
}

void TListRun::Stop(bool wait) {
  stopping_ = true;
  StopWaitingRows();
  // Every row whose task has not ended shows the stop at once, not only those that report
  // progress while their task finishes its output.
  for (const auto& [index, row] : running_) {
    if (!row->Info().Converting) continue;
    row->Info().Stopping = true;
    row->SetState(rsStopping, 0);
  }
  encoder_.Stop(wait);
  // Without waiting, each row shows its end when its task reports it.
  if (wait) {
    std::vector<TListItem*> stopped;
    for (const auto& [index, row] : running_) {
      row->SetState(rsStopped, 0);
      stopped.push_back(row);
    }
    ShowKeptWork(stopped);
    if (events_.OnEntryStatesChanged) events_.OnEntryStatesChanged();
  }
  // Refused while the encoder has not reported the end of all tasks yet; that report clears
  // them as well.
  TryClearTasks();
}

void TListRun::EndAnnounced() {
  announced_ = false;
  HandleTerminate(TTaskEnd{});
}

void TListRun::TryClearTasks() {
  try {
    encoder_.ClearTasks();
  } catch (const std::exception&) {
  }
}

void TListRun::HandleProgress(const TTaskProgress& progress) {
  auto it = running_.find(progress.TaskIndex);
  if (it == running_.end()) return;
  TListItem& row = *it->second;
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
  if (events_.OnRowProgress) events_.OnRowProgress(row, progress);
}

void TListRun::RunEnded() {
  // Rows that still wait have no task that could end them.
  StopWaitingRows();
  busy_ = false;
  announced_ = false;
  ActionEnabled(TListAction::Convert, false);
  ActionEnabled(TListAction::Pause, false);
  ActionEnabled(TListAction::Stop, false);
  running_.clear();
  held_.clear();
  reserved_.clear();
  paused_ = stopping_ = false;
  active_ = owed_ = 0;
  {
    std::lock_guard g(hookLock_);
    watermarks_.clear();
  }
  if (OnEnded) OnEnded();
  TryClearTasks();
  if (events_.OnEntryStatesChanged) events_.OnEntryStatesChanged();
  SavedListChanged();
  if (events_.OnRunEnded) events_.OnRunEnded();
}

void TListRun::HandleTerminate(const TTaskEnd& reported) {
  TTaskEnd end = reported;
  if (end.TaskIndex < 0) {
    RunEnded();
    return;
  }
  active_ = std::max(0, active_ - 1);
  auto it = running_.find(end.TaskIndex);
  TListItem* row = it == running_.end() ? nullptr : it->second;
  if (row) {
    // A task has finished only once its output is under its final name on the disk.
    if (std::optional<std::string> lost = FinishOutput(*row, end); lost && end.Finished) {
      end.Finished = false;
      end.Failed = true;
      end.ErrorMessage = *lost;
    }
    ++(end.Finished ? counts_.Finished : end.Failed ? counts_.Failed : counts_.Stopped);
    row->SetRunResult(end.Finished ? TRunResult::Finished
                      : end.Failed ? TRunResult::Failed
                                   : TRunResult::Stopped);
    if (end.Finished) {
      if (const std::string note = EarlyEndNote(end); !note.empty()) {
        Log(QCoreApplication::translate("TConversionList", "%1: 转换完成, %2")
                .arg(QString::fromStdString(row->Info().FileName), QString::fromStdString(note))
                .toStdString());
      }
      row->SetState(rsFinished, 100);
      running_.erase(it);
      held_.erase(row);
      if (OnRowFinished) OnRowFinished(*row);
    } else {
      row->SetState(rsStopped, 0);
      // Only a task in pieces keeps work: a look at the whole output folder for each failed
      // task of a long run would cost far more than this one name.
      std::error_code ec;
      if (std::filesystem::is_directory(WorkFolderName(row->OutputFile()), ec)) ShowKeptWork({row});
    }
  }
  {
    std::lock_guard g(hookLock_);
    watermarks_.erase(end.TaskIndex);
  }
  // The libraries' error numbers get the system's words wherever the reason shows; the
  // message box names the file as well, since it stands apart from the row.
  TTaskEnd shown = end;
  shown.ErrorMessage = FailureInPlainWords(end.ErrorMessage, row ? row->OutputFile() : "");
  if (end.Failed && events_.OnTaskFailed) {
    events_.OnTaskFailed(row ? AboutEntry(row->Info(), shown.ErrorMessage) : shown.ErrorMessage);
  }
  if (row && events_.OnRowEnded) events_.OnRowEnded(*row, shown);
  // The ended task's pictures and buffers go back to the system, not to a later task only.
  ReturnFreeMemory();
  if (!stopping_) {
    // Each task that ends lets the next waiting row start, in the run's order.
    ++owed_;
    StartDue();
  }
  if (row && events_.OnEntryStatesChanged) events_.OnEntryStatesChanged();
  if (row) SavedListChanged();
}

std::optional<std::string> TListRun::FinishOutput(TListItem& row, const TTaskEnd& end) {
  const std::string partial = row.PartialOutput();
  std::string output = row.OutputFile();
  if (partial.empty()) return std::nullopt;
  row.SetOutput(output, std::string());
  // A part of a conversion spread over machines keeps its work in the work folder.
  if (end.KeptOnly) {
    ::unlink(partial.c_str());
    return std::nullopt;
  }
  const long long size = RegularFileSize(partial);
  if (size < 0) {
    // The engine removes what is not worth keeping; a finished task's output that is not there
    // went with its folder (removed, or its file system unmounted) while the task wrote into
    // a file that no name reaches any more.
    if (!end.Finished) return std::nullopt;
    const std::string folder = std::filesystem::path(partial).parent_path().string();
    std::error_code ec;
    return (std::filesystem::is_directory(folder, ec)
                ? QCoreApplication::translate("TConversionList", "输出文件 %1 在转换中被删除")
                      .arg(QString::fromStdString(output))
                : QCoreApplication::translate("TConversionList",
                                              "输出文件夹 %1 在转换中被删除或卸载, 输出文件已丢失")
                      .arg(QString::fromStdString(folder)))
        .toStdString();
  }
  // A failed output cannot be played; a task that never started wrote nothing (the engine
  // removes that file when it lets go of it, which may be later).
  if (end.Failed || size == 0) {
    ::unlink(partial.c_str());
    return std::nullopt;
  }
  // A move that fails with the file gone from its partial name renamed it but could not sync
  // its folder: the name may not survive a power cut.
  std::string error;
  bool moved = MoveIntoPlace(partial, output, error);
  if (!moved && RegularFileSize(partial) >= 0) {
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
    std::string otherError;
    moved = MoveIntoPlace(partial, other, otherError);
    if (!moved && RegularFileSize(partial) >= 0) {
      const std::string line =
          QCoreApplication::translate("TConversionList", "***输出文件 %1 不能改名为 %2: %3")
              .arg(QString::fromStdString(partial), QString::fromStdString(output),
                   QString::fromStdString(error))
              .toStdString();
      Log(line);
      row.SetOutput(partial, std::string());
      return line.substr(3);
    }
    output = other;
    error = otherError;
  }
  row.SetOutput(output, std::string());
  if (moved) return std::nullopt;
  return QCoreApplication::translate("TConversionList", "输出文件 %1 不能写入磁盘: %2")
      .arg(QString::fromStdString(output), QString::fromStdString(error))
      .toStdString();
}

void TListRun::RemoveWorkOf(const std::vector<std::unique_ptr<TListItem>>& rows,
                            const std::unordered_set<const TListItem*>& gone) {
  if (!resume_ || gone.empty()) return;
  // One look at the output folder, however many rows go.
  const std::vector<std::pair<std::string, std::string>> work = WorkFolders(adapter_.OutputDir());
  if (work.empty()) return;
  std::unordered_set<std::string> leaving, staying;
  for (const auto& row : rows) {
    (gone.count(row.get()) ? leaving : staying).insert(row->Info().FilePath);
  }
  std::error_code ec;
  for (const auto& [source, folder] : work) {
    if (leaving.count(source) && !staying.count(source)) std::filesystem::remove_all(folder, ec);
  }
}

void TListRun::ShowKeptWork(const std::vector<TListItem*>& rows) {
  if (!resume_ || rows.empty()) return;
  const std::map<std::string, int> kept = KeptWork(adapter_.OutputDir());
  for (TListItem* row : rows) {
    const auto it = kept.find(row->Info().FilePath);
    row->ShowKeptWork(it == kept.end() ? 0 : it->second);
  }
}

int TListRun::DropKeptWork(const std::vector<TListItem*>& rows) {
  std::unordered_set<std::string> sources;
  for (const TListItem* row : rows) sources.insert(row->Info().FilePath);
  if (sources.empty()) return 0;
  int dropped = 0;
  for (const auto& [source, folder] : WorkFolders(adapter_.OutputDir())) {
    if (!sources.count(source)) continue;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (ec) {
      Log(QCoreApplication::translate("TConversionList", "***无法删除 %1: %2")
              .arg(QString::fromStdString(folder), QString::fromStdString(ec.message()))
              .toStdString());
      continue;
    }
    Log(QCoreApplication::translate("TConversionList", "%1: 已删除以前转换留下的段 %2, 将从头转换")
            .arg(QString::fromStdString(std::filesystem::path(source).filename().string()),
                 QString::fromStdString(folder))
            .toStdString());
    ++dropped;
  }
  for (TListItem* row : rows) row->ShowKeptWork(0);
  return dropped;
}

void TListRun::CheckSpace(const std::vector<TListItem*>& rows) {
  const std::string folder = adapter_.OutputDir();
  const int64_t free = rows.empty() ? -1 : FreeBytes(folder);
  if (free < 0) return;
  // Only a run that resumes goes on from the work kept.
  const std::map<std::string, int64_t> kept =
      resume_ ? KeptBytes(folder) : std::map<std::string, int64_t>();
  TSpaceNeed need;
  for (const TListItem* row : rows) {
    const int64_t bytes = std::max<int64_t>(0, row->EstimatedBytes());
    need.Outputs += bytes;
    if (const auto it = kept.find(row->Info().FilePath); it != kept.end()) {
      need.Kept += std::min(bytes, it->second);
      need.Join = std::max(need.Join, bytes);
    }
  }
  if (const std::string line = SpaceShortage(folder, need, free); !line.empty()) Log(line);
}

void TListRun::OfferPieces(int index, const TListItem& row, const TInputOptions& input,
                           const TOutputOptions& output) {
  const TMediaInfo& entry = row.Info();
  TPieceSettings settings;
  settings.FinalName = output.FileName;
  settings.Step = pieceStep_;
  settings.StepPiece = stepPiece_;
  settings.Log = [this](const std::string& line) { Log(line); };
  // A part of a conversion spread over machines is a task in pieces even when the output is not
  // made in pieces (no pieces then): it must not convert the output whole.
  const auto declined = [&] {
    if (settings.Step != TPieceStep::All) encoder_.SetPieces(index, settings);
  };
  const int64_t source = row.SourceDuration();
  if (source <= 0 || pieceSeconds_ <= 0) return declined();
  const int64_t start = input.StartTime == kNoTime ? 0 : input.StartTime;
  int64_t duration = source - start;
  if (output.RecordingTime != kNoTime) duration = std::min(duration, output.RecordingTime);
  const TPieceSize size = PieceSizeFor(entry, output, pieceSeconds_);
  if (size.Length <= 0) return declined();
  const int64_t count = (duration + size.Length - 1) / size.Length;
  // One piece would only add a join to a whole run.
  if (count < 2) return declined();
  settings.Rest = entry.Source.Audio.Present() && !output.DisableAudio;
  // The subtitles go with the sound's run: an output that keeps subtitles but has no sound
  // converts whole, or its subtitles would be lost.
  if (!settings.Rest && !output.DisableSubtitle) return declined();
  settings.PieceLength = size.Length;
  settings.PieceFrames = size.Frames;
  settings.PieceCount = int(count);
  settings.Duration = duration;
  if (const TWarterMarkEft* mark = entry.WaterMarkEft.get(); mark && mark->Enabled) {
    settings.Extra = "watermark=" + mark->Text + "@" + std::to_string(double(mark->Left)) + "," +
                     std::to_string(double(mark->Top)) + "," + mark->FontName + "," +
                     std::to_string(mark->FontSize) + "," + std::to_string(mark->FontColor) + "," +
                     std::to_string(mark->FontStyle) + "\n";
  }
  encoder_.SetPieces(index, settings);
}

void TListRun::HandleVideoOutputHook(int taskIndex, TBitmap& bitmap, int frameNumber) {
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

}  // namespace corvell
