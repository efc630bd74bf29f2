#include "jobs/piece_task.h"

#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <optional>
#include <string_view>

#include "jobs/output_file.h"
#include "jobs/saved_list.h"
#include "media/base/main_thread.h"
#include "media/engine/ff_encoder.h"
#include "media/engine/piece_join.h"

namespace corvell {

namespace {

// How the engine's failure begins when a run finds nothing to write (its start lies after the
// source's end).
constexpr std::string_view kNothingToConvert = "Nothing to convert";

std::string ExtensionOf(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot);
}

TTaskEnd Failure(const std::string& error) {
  TTaskEnd end;
  end.Failed = true;
  end.ErrorMessage = error;
  return end;
}

// A step whose work is kept in the work folder.
TTaskEnd KeptOnly() {
  TTaskEnd end;
  end.Finished = true;
  end.KeptOnly = true;
  return end;
}

template <typename TResult>
TTaskEnd Ended(const TResult& run) {
  TTaskEnd end;
  end.Failed = run.Failed;
  end.ErrorMessage = run.Error;
  return end;
}

// Gives a finished file its name in the work folder: synced under its unfinished name, renamed,
// the rename synced. False with the reason in `error`.
bool KeepAs(const std::string& unfinished, const std::string& name, std::string& error) {
  if (!SyncPath(unfinished, false, error)) {
    error = unfinished + ": " + error;
    return false;
  }
  if (std::rename(unfinished.c_str(), name.c_str()) != 0) {
    error = unfinished + ": " + std::strerror(errno);
    return false;
  }
  const std::string folder = std::filesystem::path(name).parent_path().string();
  if (SyncPath(folder, true, error)) return true;
  error = folder + ": " + error;
  return false;
}

// Pieces encoded at once.
constexpr size_t kPiecesAtOnce = 2;

// Left by a step that found the source ending before piece `k`'s cut, for the join.
std::string EndMarkName(const std::string& work, int k) {
  return PieceFileName(work, k, ".none");
}

}  // namespace

TPieceTask::TPieceTask(TInputOptions input, TOutputOptions output, TPieceSettings settings,
                       TThreadPriority priority)
    : input_(std::move(input)),
      output_(std::move(output)),
      settings_(std::move(settings)),
      priority_(priority) {}

TPieceTask::~TPieceTask() {
  if (!thread_.joinable()) return;
  Stop(true);
  thread_.join();
}

void TPieceTask::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Body(); });
}

void TPieceTask::Pause() {
  std::lock_guard g(lock_);
  paused_ = true;
  for (TFFEncoder* run : current_) run->Pause();
}

void TPieceTask::Resume() {
  std::lock_guard g(lock_);
  paused_ = false;
  for (TFFEncoder* run : current_) run->Resume();
}

void TPieceTask::Stop(bool wait) {
  {
    std::lock_guard g(lock_);
    stop_ = true;
    for (TFFEncoder* run : current_) run->Stop(false);
  }
  if (wait && thread_.joinable()) WaitUntil([this] { return done_.load(); });
}

void TPieceTask::Abandon() {
  std::lock_guard g(lock_);
  abandoned_ = true;
  for (TFFEncoder* run : current_) run->Stop(false);
}

bool TPieceTask::StopRequested() {
  std::lock_guard g(lock_);
  return stop_;
}

void TPieceTask::Log(const std::string& line) const {
  if (settings_.Log) CallInMainThread([this, &line] { settings_.Log(line); });
}

void TPieceTask::Body() {
  TTaskEnd end;
  try {
    end = Convert();
  } catch (const std::exception& e) {
    end = Failure(e.what());
  }
  if (OnTerminate) OnTerminate(end);
  done_ = true;
  WakeWaiters();
}

TPieceManifest TPieceTask::Wanted() const {
  TPieceManifest wanted;
  wanted.Source = IdentityOf(input_.FileName);
  wanted.Output = settings_.FinalName;
  wanted.Settings = TaskSettingsText(input_, output_) + settings_.Extra;
  wanted.PieceLength = settings_.PieceLength;
  wanted.PieceCount = settings_.PieceCount;
  wanted.Marked = true;
  wanted.NoRest = !settings_.Rest;
  return wanted;
}

TPieceManifest TPieceTask::Prepare(const std::string& work) {
  const TPieceManifest wanted = Wanted();
  std::error_code ec;
  if (!std::filesystem::exists(work, ec)) return wanted;
  TPieceManifest found;
  const std::string why =
      ReadManifest(work, found)
          ? ManifestMismatch(found, wanted)
          : QCoreApplication::translate("TPieceTask", "没有可读的清单").toStdString();
  if (why.empty()) {
    int kept = 0;
    for (int k = 0; k < found.PieceCount; ++k) kept += PieceKept(found, work, k, "") ? 1 : 0;
    Log(QCoreApplication::translate("TPieceTask", "%1: 之前已完成 %2/%3 段, 从第一个缺少的段继续")
            .arg(QString::fromStdString(settings_.FinalName))
            .arg(kept)
            .arg(found.PieceCount)
            .toStdString());
    return found;
  }
  Log(QCoreApplication::translate("TPieceTask", "%1: 不使用 %2 中的段 (%3), 重新开始转换")
          .arg(QString::fromStdString(settings_.FinalName), QString::fromStdString(work),
               QString::fromStdString(why))
          .toStdString());
  std::filesystem::remove_all(work, ec);
  return wanted;
}

int64_t TPieceTask::LengthOf(int k) const {
  const int64_t from = k * settings_.PieceLength;
  int64_t length = settings_.PieceLength;
  if (settings_.Duration > 0) length = std::clamp<int64_t>(settings_.Duration - from, 0, length);
  return length;
}

TTaskEnd TPieceTask::Convert() {
  const TPieceStep step = settings_.Step;
  if (settings_.PieceCount <= 0) {
    // The output converts whole: a plan has nothing to write, and the other steps nothing to do.
    if (step == TPieceStep::Plan) return KeptOnly();
    return Failure(QCoreApplication::translate("TPieceTask", "%1 不分段转换: 只能整体转换")
                       .arg(QString::fromStdString(settings_.FinalName))
                       .toStdString());
  }
  const std::string work = WorkFolderName(settings_.FinalName);
  const bool whole = step == TPieceStep::All;
  TPieceManifest manifest;
  std::string error;
  std::error_code ec;
  if (whole || step == TPieceStep::Plan) {
    manifest = Prepare(work);
    std::filesystem::create_directories(work, ec);
    if (ec) return Failure(work + ": " + ec.message());
    if (!WriteManifest(work, manifest, error)) return Failure(error);
    if (step == TPieceStep::Plan) return KeptOnly();
  } else {
    // The other steps go on only from the plan made for them: starting over here would throw
    // away what the other hosts keep.
    const std::string why =
        !ReadManifest(work, manifest)
            ? QCoreApplication::translate("TPieceTask", "没有可读的清单").toStdString()
            : ManifestMismatch(manifest, Wanted());
    if (!why.empty()) {
      return Failure(QCoreApplication::translate("TPieceTask", "%1 中没有这个转换的分段计划 (%2)")
                         .arg(QString::fromStdString(work), QString::fromStdString(why))
                         .toStdString());
    }
  }

  const std::string ext = ExtensionOf(output_.FileName);
  const std::string rest = settings_.Rest ? RestFileName(work, ext) : std::string();
  const int count = settings_.PieceCount;
  std::vector<int> todo;
  if (whole) {
    for (int k = 0; k < count; ++k) {
      if (PieceKept(manifest, work, k, ext)) continue;
      // Parts that a stop left may already hold the whole piece.
      if (k + 1 < count && manifest.Covered(k) >= settings_.PieceFrames) {
        manifest.Done.push_back(k);
        continue;
      }
      todo.push_back(k);
    }
  } else if (step == TPieceStep::Piece) {
    if (settings_.StepPiece < 0 || settings_.StepPiece >= count) {
      return Failure(QCoreApplication::translate("TPieceTask", "没有第 %1 段: 共 %2 段")
                         .arg(settings_.StepPiece + 1)
                         .arg(count)
                         .toStdString());
    }
    if (!PieceKept(manifest, work, settings_.StepPiece, ext)) todo.push_back(settings_.StepPiece);
  }
  const bool restToDo =
      !rest.empty() && (whole || step == TPieceStep::Rest) && !PieceKept(manifest, work, -1, ext);
  {
    std::lock_guard g(progressLock_);
    doneSoFar_ = {};
    for (int k = 0; k < count; ++k) {
      const bool kept = PieceKept(manifest, work, k, ext);
      const int frames = kept ? settings_.PieceFrames : manifest.Covered(k);
      doneSoFar_.Duration += kept ? LengthOf(k) : FrameTime(frames);
      doneSoFar_.Frames += frames;
    }
  }

  // Keeps a finished run's file under its own name: synced, renamed, the rename synced.
  const auto keep = [&](const std::string& file) {
    return KeepAs(UnfinishedName(file), file, error) ? TTaskEnd{} : Failure(error);
  };

  // The rest runs beside the first pieces: it takes one core for a short while (no pictures),
  // which the pieces' encoders leave partly idle as they start and drain. It is kept before
  // any piece, so that a conversion stopped late has only its last pictures left to do.
  std::thread restRun;
  TRunResult restResult;
  if (restToDo) {
    if (StopRequested()) return {};
    const std::string unfinished = UnfinishedName(rest);
    ::unlink(unfinished.c_str());
    TOutputOptions out = output_;
    out.FileName = unfinished;
    out.DisableVideo = true;
    restRun = std::thread([this, out, &restResult] { restResult = RunOne(input_, out, -1, 0); });
  }
  // On every way out the rest's run has ended; one still going when the task ends early is
  // stopped.
  struct TRestGuard {
    TPieceTask& task;
    std::thread& run;
    ~TRestGuard() {
      if (!run.joinable()) return;
      task.Abandon();
      run.join();
    }
  } restGuard{*this, restRun};
  // Waits for the rest and keeps it; false with `end` when it did not finish.
  const auto keepRest = [&](TTaskEnd& end) {
    if (!restRun.joinable()) return true;
    restRun.join();
    if (!restResult.Finished) {
      ::unlink(UnfinishedName(rest).c_str());
      end = Ended(restResult);
      return false;
    }
    if (end = keep(rest); end.Failed) return false;
    manifest.RestDone = true;
    if (whole && !WriteManifest(work, manifest, error)) {
      end = Failure(error);
      return false;
    }
    return true;
  };

  // The pieces, two at a time: while one's encoder starts or drains, the other's keeps the cores
  // busy. They are kept in the order they finish.
  struct TRun {
    int piece = 0;
    int from = 0;  // the piece's first frame this run makes: parts kept hold those before
    std::thread thread;
    TRunResult result;
    bool ended = false;
  };
  std::list<TRun> running;
  // On a way out by an exception the runs under way are stopped and waited for.
  struct TRunsGuard {
    TPieceTask& task;
    std::list<TRun>& runs;
    ~TRunsGuard() {
      if (runs.empty()) return;
      task.Abandon();
      for (TRun& run : runs) run.thread.join();
    }
  } runsGuard{*this, running};
  size_t next = 0;
  int ends = count;  // the first piece that found the source ended before its cut
  std::optional<TTaskEnd> failure;
  while (true) {
    while (!failure && running.size() < kPiecesAtOnce && next < todo.size() && todo[next] < ends &&
           !StopRequested()) {
      TRun& run = running.emplace_back();
      run.piece = todo[next++];
      run.from = whole ? manifest.Covered(run.piece) : 0;
      run.thread = std::thread([this, &run] {
        TRunResult result = RunPiece(run.piece, run.from);
        std::lock_guard g(lock_);
        run.result = std::move(result);
        run.ended = true;
        runEnded_.notify_all();
      });
    }
    if (running.empty()) break;
    std::unique_lock g(lock_);
    runEnded_.wait(g, [&] {
      return std::any_of(running.begin(), running.end(), [](const TRun& r) { return r.ended; });
    });
    const auto it =
        std::find_if(running.begin(), running.end(), [](const TRun& r) { return r.ended; });
    g.unlock();
    it->thread.join();
    const int k = it->piece;
    const int from = it->from;
    const TRunResult result = std::move(it->result);
    running.erase(it);
    const std::string file =
        from > 0 ? PartFileName(work, k, from) : PieceFileName(work, k, ".mp4");
    // A source shorter than its header said ends before this cut: what the pieces before hold
    // is all there is, as a whole run would have found.
    const bool nothing =
        !result.Finished && result.Failed && result.Error.starts_with(kNothingToConvert);
    // The parts a stop kept reach the source's end already: they are the whole (last) piece.
    if (nothing && from > 0 && whole) {
      ::unlink(UnfinishedName(file).c_str());
      PieceDone(k, from);
      manifest.Done.push_back(k);
      if (!WriteManifest(work, manifest, error) && !failure) failure = Failure(error);
      continue;
    }
    if (k > 0 && nothing) {
      ::unlink(UnfinishedName(file).c_str());
      ends = std::min(ends, k);
      if (!whole) WriteFileAtomically(EndMarkName(work, k), "", error);
      continue;
    }
    if (!result.Finished) {
      // What a stop left of a piece is kept as its first part, so that no picture made is made
      // again: a stop late in a long film costs only the pictures after it.
      const bool kept = whole && !result.Failed && KeepPart(manifest, k, from, file);
      if (!kept) ::unlink(UnfinishedName(file).c_str());
      if (!failure) {
        failure = Ended(result);
        // A failed piece ends the task; a stop has stopped the other runs already.
        if (result.Failed) Abandon();
      }
      continue;
    }
    // A piece that finished is kept even when another has failed meanwhile.
    TTaskEnd end;
    if (whole && !keepRest(end)) {
      ::unlink(UnfinishedName(file).c_str());
      if (!failure) {
        failure = end;
        Abandon();
      }
      continue;
    }
    if (end = keep(file); end.Failed) {
      if (!failure) failure = end;
      continue;
    }
    PieceDone(k, from);
    if (!whole) continue;
    if (from > 0) manifest.Parts.push_back({k, from, 0});
    manifest.Done.push_back(k);
    if (!WriteManifest(work, manifest, error) && !failure) failure = Failure(error);
  }
  if (failure) return *failure;
  if (StopRequested()) return {};
  if (TTaskEnd end; !keepRest(end)) return end;
  if (ends < count) {
    Log(QCoreApplication::translate("TPieceTask", "%1: 源文件在第 %2 段之前结束")
            .arg(QString::fromStdString(settings_.FinalName))
            .arg(ends + 1)
            .toStdString());
  }
  if (!whole && step != TPieceStep::Join) return KeptOnly();

  // The join: every piece up to the source's end, and the rest.
  std::vector<TVideoPiece> pieces;
  std::vector<std::string> missing;
  for (int k = 0; k < ends; ++k) {
    if (k > 0 && RegularFileSize(EndMarkName(work, k)) >= 0) break;
    if (manifest.HasPiece(k) && manifest.Covered(k) > 0) {
      for (const TPiecePart& part : manifest.Parts) {
        if (part.Piece != k) continue;
        pieces.push_back(
            {PartFileName(work, k, part.From), k * settings_.PieceLength + FrameTime(part.From)});
      }
    } else if (PieceKept(manifest, work, k, ext)) {
      pieces.push_back({PieceFileName(work, k, ".mp4"), k * settings_.PieceLength});
    } else {
      missing.push_back(std::to_string(k + 1));
    }
  }
  if (!rest.empty() && !PieceKept(manifest, work, -1, ext)) {
    missing.push_back(QCoreApplication::translate("TPieceTask", "声音").toStdString());
  }
  if (!missing.empty()) {
    std::string list;
    for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
    return Failure(QCoreApplication::translate("TPieceTask", "%1 中缺少这些段, 不能合并: %2")
                       .arg(QString::fromStdString(work), QString::fromStdString(list))
                       .toStdString());
  }
  if (!JoinPieces(pieces, rest, output_.FileName, error)) {
    ::unlink(output_.FileName.c_str());
    return Failure(error);
  }
  // The joined output holds everything: the pieces are no longer needed.
  std::filesystem::remove_all(work, ec);
  TTaskEnd end;
  end.Finished = true;
  return end;
}

TPieceTask::TRunResult TPieceTask::RunPiece(int k, int from) {
  const std::string work = WorkFolderName(settings_.FinalName);
  // The pieces are MP4 files whatever the output's container: its demuxer gives every picture
  // both its time stamps, which the join carries over (Matroska keeps only one).
  const std::string unfinished =
      UnfinishedName(from > 0 ? PartFileName(work, k, from) : PieceFileName(work, k, ".mp4"));
  ::unlink(unfinished.c_str());
  const int64_t cut = k * settings_.PieceLength + FrameTime(from);
  TInputOptions in = input_;
  in.StartTime = (input_.StartTime == kNoTime ? 0 : input_.StartTime) + cut;
  TOutputOptions out = output_;
  out.FileName = unfinished;
  out.FileFormat = "mp4";
  out.DisableAudio = true;
  out.DisableSubtitle = true;
  // A piece starts with the picture at its cut and ends after the number of frames the whole
  // run writes between two cuts, so that its frames fill the whole run's frame grid (a picture
  // the whole run repeats to fill a gap before the next cut is repeated here too); the last one
  // goes on to the end of what is converted.
  if (k + 1 < settings_.PieceCount) {
    out.ExtOptions += "vframes=" + std::to_string(settings_.PieceFrames - from) + "<CRLF>";
  }
  if (output_.RecordingTime != kNoTime) out.RecordingTime = output_.RecordingTime - cut;
  return RunOne(in, out, k, k * settings_.PieceFrames + from);
}

void TPieceTask::PieceProgress(int piece, const TTaskProgress& run) {
  TTaskProgress p = run;
  {
    std::lock_guard g(progressLock_);
    // A report that comes after its piece was kept is counted in what is done.
    if (lastOf_.count(piece)) return;
    underWay_[piece] = {run.CurrentDuration, run.FrameNumber};
    p.CurrentDuration = doneSoFar_.Duration;
    p.FrameNumber = doneSoFar_.Frames;
    for (const auto& [k, soFar] : underWay_) {
      p.CurrentDuration += soFar.Duration;
      p.FrameNumber += soFar.Frames;
    }
  }
  p.TotalDuration = settings_.Duration;
  OnProgress(p);
}

int64_t TPieceTask::FrameTime(int frames) const {
  if (settings_.PieceFrames <= 0) return 0;
  return int64_t(
      std::llround(double(frames) * double(settings_.PieceLength) / double(settings_.PieceFrames)));
}

bool TPieceTask::KeepPart(TPieceManifest& manifest, int k, int from, const std::string& file) {
  if (!StopRequested()) return false;
  const int frames = CountVideoFrames(UnfinishedName(file));
  if (frames <= 0) return false;
  const std::string work = WorkFolderName(settings_.FinalName);
  std::string error;
  if (!KeepAs(UnfinishedName(file), PartFileName(work, k, from), error)) return false;
  manifest.Parts.push_back({k, from, frames});
  return WriteManifest(work, manifest, error);
}

void TPieceTask::PieceDone(int piece, int from) {
  std::lock_guard g(progressLock_);
  const auto it = underWay_.find(piece);
  doneSoFar_.Duration += LengthOf(piece) - FrameTime(from);
  doneSoFar_.Frames += it == underWay_.end() ? settings_.PieceFrames - from : it->second.Frames;
  if (it != underWay_.end()) underWay_.erase(it);
  lastOf_[piece] = {};
}

TPieceTask::TRunResult TPieceTask::RunOne(const TInputOptions& input, const TOutputOptions& output,
                                          int piece, int framesBefore) {
  TRunResult result;
  TManualEvent allEnded(false);
  auto encoder = std::make_unique<TFFEncoder>();
  encoder->SetThreadPriority(priority_);
  encoder->OnProgress = [this, piece](TCustomEncoder*, const TProgressInfo& info) {
    // The rest's run has no pictures: the progress is the pieces'.
    if (!OnProgress || piece < 0) return;
    TTaskProgress p;
    p.FrameNumber = info.FrameNumber;
    p.FPS = info.FPS;
    p.BitRate = info.BitRate;
    p.CurrentSize = info.CurrentSize;
    p.CurrentDuration = info.CurrentDuration;
    PieceProgress(piece, p);
  };
  encoder->OnTerminate = [&result, &allEnded](TCustomEncoder*, const TTerminateInfo& info) {
    if (info.TaskIndex < 0) {
      allEnded.Set();
      return;
    }
    result.Finished = info.Finished;
    result.Failed = info.Failed;
    result.Error = info.ErrorMessage;
  };
  encoder->OnVideoOutputHook = [this, framesBefore](TCustomEncoder*, THookInfo& info) {
    if (OnVideoOutputHook && info.Bitmap) {
      OnVideoOutputHook(*info.Bitmap, framesBefore + info.FrameNumber);
    }
  };
  if (encoder->AddTask(input.FileName, input) < 0 ||
      encoder->SetOutputFile(0, output.FileName, output) < 0) {
    result.Failed = true;
    result.Error = encoder->LastError();
    return result;
  }
  {
    std::lock_guard g(lock_);
    if (stop_ || abandoned_) return result;
    current_.push_back(encoder.get());
    encoder->StartTask(1);
    if (paused_) encoder->Pause();
  }
  allEnded.Wait();
  {
    std::lock_guard g(lock_);
    std::erase(current_, encoder.get());
  }
  // A run stopped by the owner is no failure of the task.
  if (StopRequested() && !result.Finished) result.Failed = false;
  return result;
}

}  // namespace corvell
