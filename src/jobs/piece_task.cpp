#include "jobs/piece_task.h"

#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <string_view>

#include "jobs/output_file.h"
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

TPieceManifest TPieceTask::Prepare(const std::string& work) {
  TPieceManifest wanted;
  wanted.Source = IdentityOf(input_.FileName);
  wanted.Output = settings_.FinalName;
  wanted.Settings = TaskSettingsText(input_, output_) + settings_.Extra;
  wanted.PieceLength = settings_.PieceLength;
  wanted.PieceCount = settings_.PieceCount;
  std::error_code ec;
  if (!std::filesystem::exists(work, ec)) return wanted;
  TPieceManifest found;
  const std::string why =
      ReadManifest(work, found)
          ? ManifestMismatch(found, wanted)
          : QCoreApplication::translate("TPieceTask", "没有可读的清单").toStdString();
  if (why.empty()) {
    Log(QCoreApplication::translate("TPieceTask", "%1: 之前已完成 %2/%3 段, 从第一个缺少的段继续")
            .arg(QString::fromStdString(settings_.FinalName))
            .arg(found.Done.size())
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

TTaskEnd TPieceTask::Convert() {
  const std::string work = WorkFolderName(settings_.FinalName);
  TPieceManifest manifest = Prepare(work);
  std::error_code ec;
  std::filesystem::create_directories(work, ec);
  std::string error;
  if (ec) return Failure(work + ": " + ec.message());
  if (!WriteManifest(work, manifest, error)) return Failure(error);

  const std::string ext = ExtensionOf(output_.FileName);
  const int64_t length = settings_.PieceLength;
  const int64_t trimStart = input_.StartTime == kNoTime ? 0 : input_.StartTime;
  const int64_t trimmed = output_.RecordingTime == kNoTime ? -1 : output_.RecordingTime;
  const auto ended = [](const TRunResult& r) {
    TTaskEnd end;
    end.Failed = r.Failed;
    end.ErrorMessage = r.Error;
    return end;
  };

  // The rest runs beside the first piece: it takes one core for a short while (no pictures),
  // which the piece's encoder leaves partly idle as it starts and drains. It is kept before
  // any piece, so that a conversion stopped late has only its last pictures left to do.
  const std::string rest = settings_.Rest ? RestFileName(work, ext) : std::string();
  std::thread restRun;
  TRunResult restResult;
  restResult.Finished = true;
  if (!rest.empty() && !manifest.RestDone) {
    if (StopRequested()) return {};
    ::unlink(rest.c_str());
    TOutputOptions out = output_;
    out.FileName = rest;
    out.DisableVideo = true;
    restResult.Finished = false;
    restRun = std::thread([this, out, &restResult] { restResult = RunOne(input_, out, -1); });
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
      end = ended(restResult);
      return false;
    }
    if (!SyncPath(rest, false, error)) {
      end = Failure(rest + ": " + error);
      return false;
    }
    manifest.RestDone = true;
    if (!WriteManifest(work, manifest, error)) {
      end = Failure(error);
      return false;
    }
    return true;
  };
  std::vector<TVideoPiece> pieces;
  for (int k = 0; k < settings_.PieceCount; ++k) {
    // The pieces are MP4 files whatever the output's container: its demuxer gives every
    // picture both its time stamps, which the join carries over (Matroska keeps only one).
    const std::string file = PieceFileName(work, k, ".mp4");
    pieces.push_back({file, k * length});
    if (manifest.HasPiece(k)) continue;
    if (StopRequested()) return {};
    ::unlink(file.c_str());
    TInputOptions in = input_;
    in.StartTime = trimStart + k * length;
    TOutputOptions out = output_;
    out.FileName = file;
    out.FileFormat = "mp4";
    out.DisableAudio = true;
    out.DisableSubtitle = true;
    // A piece starts with the picture at its cut and ends after the number of frames the whole
    // run writes between two cuts, so that its frames fill the whole run's frame grid (a
    // picture the whole run repeats to fill a gap before the next cut is repeated here too);
    // the last one goes on to the end of what is converted.
    if (k + 1 < settings_.PieceCount) {
      out.ExtOptions += "vframes=" + std::to_string(settings_.PieceFrames) + "<CRLF>";
    }
    if (trimmed >= 0) out.RecordingTime = trimmed - k * length;
    framesBefore_ = k * settings_.PieceFrames;
    const TRunResult result = RunOne(in, out, k * length);
    // A source shorter than its header said ends before this cut: what the pieces before hold
    // is all there is, as a whole run would have found.
    if (k > 0 && !result.Finished && result.Failed && result.Error.starts_with(kNothingToConvert)) {
      pieces.pop_back();
      Log(QCoreApplication::translate("TPieceTask", "%1: 源文件在第 %2 段之前结束")
              .arg(QString::fromStdString(settings_.FinalName))
              .arg(k + 1)
              .toStdString());
      break;
    }
    if (!result.Finished) return ended(result);
    if (!SyncPath(file, false, error)) return Failure(file + ": " + error);
    if (TTaskEnd end; !keepRest(end)) return end;
    manifest.Done.push_back(k);
    if (!WriteManifest(work, manifest, error)) return Failure(error);
  }

  if (TTaskEnd end; !keepRest(end)) return end;
  if (StopRequested()) return {};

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

TPieceTask::TRunResult TPieceTask::RunOne(const TInputOptions& input, const TOutputOptions& output,
                                          int64_t base) {
  TRunResult result;
  TManualEvent allEnded(false);
  auto encoder = std::make_unique<TFFEncoder>();
  encoder->SetThreadPriority(priority_);
  encoder->OnProgress = [this, base](TCustomEncoder*, const TProgressInfo& info) {
    // The rest's run comes after the pictures: the progress stays where they left it.
    if (!OnProgress || base < 0) return;
    TTaskProgress p;
    p.FrameNumber = framesBefore_ + info.FrameNumber;
    p.FPS = info.FPS;
    p.BitRate = info.BitRate;
    p.CurrentSize = info.CurrentSize;
    p.CurrentDuration = base + info.CurrentDuration;
    p.TotalDuration = settings_.Duration;
    OnProgress(p);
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
  encoder->OnVideoOutputHook = [this](TCustomEncoder*, THookInfo& info) {
    if (OnVideoOutputHook && info.Bitmap) {
      OnVideoOutputHook(*info.Bitmap, framesBefore_ + info.FrameNumber);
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
