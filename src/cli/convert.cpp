// corvell-cli's conversion: the same list, rows, profile and effects the windows use, driven
// from the command line, with progress on the console.
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"
#include "jobs/conversion_list.h"
#include "jobs/input_paths.h"
#include "jobs/output_file.h"
#include "jobs/output_folder.h"
#include "jobs/pf_tools.h"
#include "jobs/piece_work.h"
#include "jobs/translation.h"
#include "jobs/watermark_painter.h"
#include "jobs/worker_pool.h"
#include "media/base/concat.h"
#include "media/base/ff_logger.h"
#include "media/base/main_thread.h"
#include "profiles/pf_data_adapter.h"

namespace corvell::cli {

namespace {

// The first stop signal; the exit status tells which one it was.
std::atomic<int> g_stopSignal{0};

extern "C" void OnStopSignal(int signal) {
  int none = 0;
  if (g_stopSignal.compare_exchange_strong(none, signal)) return;
  // A second signal while stopping ends the program the ordinary way.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A closed terminal stops the run as cleanly as Ctrl-C; a closed pipe must not end the program
  // before its outputs are finalised.
  sigaction(SIGHUP, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

int TerminalWidth() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 100;
}

int Refuse(const std::string& message) {
  std::fprintf(stderr, "corvell-cli: %s\n", message.c_str());
  return 2;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// Values the parameter panes would store, and effects as the effects editor applies them.
void ApplyOverrides(const TCliOptions& o, TListItem& row) {
  TMediaInfo& e = row.Info();
  if (o.Ext) e.Ext = *o.Ext;
  if (o.Size) e.VSize = o.Size->Text();
  if (o.VBitrate) e.VBitrate = KbitText(*o.VBitrate);
  if (o.ABitrate) e.ABitrate = KbitText(*o.ABitrate);
  if (o.Rate) e.FrameRate = *o.Rate;
  if (o.Volume) e.Volume = *o.Volume;
  if (o.Trim) {
    e.DurationEft = std::make_unique<TDurationEft>();
    e.DurationEft->Enabled = true;
    e.DurationEft->StartTime = o.Trim->first;
    e.DurationEft->Duration = o.Trim->second - o.Trim->first;
  }
  if (o.Crop) {
    e.CropEft = std::make_unique<TCropEft>();
    e.CropEft->Enabled = true;
    e.CropEft->Left = o.Crop->Left;
    e.CropEft->Top = o.Crop->Top;
    e.CropEft->Right = o.Crop->Right;
    e.CropEft->Bottom = o.Crop->Bottom;
  }
  if (o.Watermark) {
    e.WaterMarkEft = std::make_unique<TWarterMarkEft>();
    e.WaterMarkEft->Enabled = true;
    e.WaterMarkEft->Text = o.Watermark->Text;
    e.WaterMarkEft->Left = o.Watermark->Left;
    e.WaterMarkEft->Top = o.Watermark->Top;
  }
  row.SetEffectLook(HasEffects(e));
}

struct TEntry {
  std::string source;
  std::string output;
  TEntryProgress progress;
  std::optional<TTaskEnd> end;
};

int64_t SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
      .count();
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// What a path is that is left out for being no regular file, in the console's words.
std::string NotFileWords(const std::string& path) {
  switch (NotFileKindOf(path)) {
    case TNotFileKind::NamedPipe:
      return "a named pipe";
    case TNotFileKind::Socket:
      return "a socket";
    case TNotFileKind::Device:
      return "a device";
    case TNotFileKind::Folder:
      return "a folder";
    case TNotFileKind::DeadLink:
      return "a link to nothing";
    case TNotFileKind::Unknown:
      break;
  }
  return "of an unknown kind";
}

// The files of the command line in order: named files as they are, folders searched. A name
// that does not exist refuses the whole call (the message is left in `error`). What is there but
// is no regular file (a named pipe, a socket, a device), named or below a folder, is never
// opened: it is reported, counted in `notFiles`, and the rest is converted.
bool GatherFiles(const std::vector<std::string>& inputs, TConsole& console,
                 std::vector<std::string>& files, int& notFiles, std::string& error) {
  const auto leaveOut = [&](const std::string& path) {
    ++notFiles;
    console.Report("skipped " + path + ": not a regular file (" + NotFileWords(path) + ")");
  };
  for (const TInputPath& input : ExpandInputPaths(inputs)) {
    switch (input.Kind) {
      case TInputKind::Folder:
        if (input.Files.empty() && input.NotFiles.empty()) {
          console.Report("no media files in " + input.Given);
        }
        break;
      case TInputKind::File:
        break;
      case TInputKind::Other:
        leaveOut(input.Given);
        break;
      case TInputKind::Missing:
        error = "no such file or folder: " + input.Given;
        return false;
    }
    for (const std::string& path : input.NotFiles) leaveOut(path);
    files.insert(files.end(), input.Files.begin(), input.Files.end());
  }
  return true;
}

// Probes the files on a worker thread for each core and adds them to the list in the command
// line's order, so that each one that does not open as media is reported in one line with the
// probe's reason, right after the libraries' lines about it. Returns how many were skipped.
int AddOrSkip(TConversionList& list, const std::vector<std::string>& files, TConsole& console) {
  TFFLogger& logger = list.Logger();
  // The probe's own report of a failure becomes the reason on the skip line instead of a line
  // of its own; library lines (the cause) are shown as usual. The lines of the probing threads
  // reach this thread through its queue, each thread's before the result it posts after them.
  struct TCapture {
    TLogEvent shown;
    std::unordered_map<uint32_t, std::string> reasons;  // by probing thread, since its last result
  };
  auto capture = std::make_shared<TCapture>(TCapture{logger.OnLog, {}});
  const void* self = &logger;
  logger.OnLog = [capture, self](const void* sender, uint32_t threadId, TLogLevel level,
                                 const std::string& msg) {
    if (sender != self && level <= TLogLevel::llError) {
      capture->reasons[threadId] = msg;
    } else if (capture->shown) {
      capture->shown(sender, threadId, level, msg);
    }
  };
  struct TProbed {
    std::shared_ptr<TRowProbe> probe;  // null until its result is in
    std::vector<std::string> lines;    // what the list held back of the libraries' lines
    std::string reason;
  };
  std::vector<TProbed> probed(files.size());
  // Results still on their way when this returns (none, unless it throws) find nothing.
  auto alive = std::make_shared<bool>(true);
  int skipped = 0;
  {
    TWorkerPool workers(TWorkerPool::ThreadsFor(std::numeric_limits<int>::max()));
    // A few files ahead of the one added next keep the workers busy without holding the
    // results of a whole long list.
    const size_t ahead = size_t(workers.Threads()) * 8;
    size_t handed = 0;
    for (size_t next = 0; next < files.size(); ++next) {
      for (; handed < files.size() && handed <= next + ahead; ++handed) {
        workers.Run([&list, &probed, capture, alive, i = handed, file = files[handed]] {
          std::shared_ptr<TRowProbe> probe = list.ProbeOnProbingThread(file);
          const uint32_t thread = CurrentThreadId();
          PostToMainThread([&list, &probed, capture, alive, i, thread, probe] {
            if (!*alive) return;
            TProbed& result = probed[i];
            result.lines = list.TakeProbeLines(thread);
            if (auto it = capture->reasons.find(thread); it != capture->reasons.end()) {
              result.reason = std::move(it->second);
              capture->reasons.erase(it);
            }
            result.probe = probe;
          });
        });
      }
      WaitUntil([&] { return probed[next].probe != nullptr; });
      const TProbed result = std::move(probed[next]);
      const std::string& file = files[next];
      if (list.AddProbed(file, *result.probe, result.lines) > 0) continue;
      ++skipped;
      std::string reason = result.reason;
      if (reason.rfind(file + ": ", 0) == 0) reason.erase(0, file.size() + 2);
      console.Report("skipped " + file + ": " + (reason.empty() ? "not a media file" : reason));
    }
  }
  *alive = false;
  logger.OnLog = capture->shown;
  return skipped;
}

// What the checks settle before anything starts.
struct TConvertPlan {
  const TProfile* Profile = nullptr;
  std::vector<std::string> Files;  // the media files to convert, in command-line order
  int NotFiles = 0;                // named pipes, sockets, devices left out
  std::string OutputFile;          // the name --output asks for, absolute; empty: generated names
  std::string OutputDir;           // absolute, and there to be written into
};

// The run's entries in selection order, and what the list's events need to find them.
struct TRun {
  std::vector<TEntry> Entries;
  std::map<const TListItem*, size_t> SlotOf;
  std::vector<std::string> Names;  // the source files' names, for the console
  std::chrono::steady_clock::time_point Start;
};

// Everything is checked before anything starts: the profile and the options it must carry, the
// files, the --output name and the output folder (which is created). Fills `plan`, or returns
// the exit status of a refusal; `o.Ext` and `o.OutputDir` follow an --output name.
std::optional<int> CheckCommandLine(TCliOptions& o, const TPfDataAdapter& adapter,
                                    TConsole& console, TConvertPlan& plan) {
  const TProfile* profile = adapter.FindProfile(o.ProfileId);
  if (!profile) return Refuse("unknown profile \"" + o.ProfileId + "\" (see --list-profiles)");
  if (o.Ext && std::find(profile->ExtNames.begin(), profile->ExtNames.end(), *o.Ext) ==
                   profile->ExtNames.end()) {
    return Refuse("profile " + o.ProfileId + " writes " + Joined(profile->ExtNames) + ", not \"" +
                  *o.Ext + "\"");
  }
  if ((o.Size || o.VBitrate || o.Rate || o.Crop || o.Watermark) && profile->VideoCodecs.empty()) {
    return Refuse("profile " + o.ProfileId + " writes no video");
  }
  if ((o.ABitrate || o.Volume) && profile->AudioCodecs.empty()) {
    return Refuse("profile " + o.ProfileId + " writes no audio");
  }
  plan.Profile = profile;

  namespace fs = std::filesystem;
  std::string error;
  if (!GatherFiles(o.Inputs, console, plan.Files, plan.NotFiles, error)) return Refuse(error);
  if (plan.Files.empty()) return Refuse("nothing to convert");

  if (o.SplitStep != TPieceStep::All && plan.Files.size() != 1) {
    return Refuse("--split-step is a part of the conversion of one file; " + o.Inputs[0] +
                  " holds " + std::to_string(plan.Files.size()) + " media files");
  }
  std::error_code ec;
  if (!o.OutputFile.empty()) {
    if (plan.Files.size() != 1) {
      return Refuse("--output names the output of one input; " + o.Inputs[0] + " holds " +
                    std::to_string(plan.Files.size()) + " media files");
    }
    plan.OutputFile = fs::absolute(o.OutputFile, ec).lexically_normal().string();
    if (fs::exists(fs::symlink_status(plan.OutputFile, ec))) {
      return Refuse(o.OutputFile + " exists: corvell never overwrites a file");
    }
    // The profile decides the container; the name must say the same.
    const std::string ext = Lower(fs::path(plan.OutputFile).extension().string());
    const auto match =
        std::find_if(profile->ExtNames.begin(), profile->ExtNames.end(), [&](const std::string& e) {
          return ext == Concat({".", Lower(e)});
        });
    if (match == profile->ExtNames.end()) {
      return Refuse("--output: profile " + o.ProfileId + " writes " + Joined(profile->ExtNames) +
                    "; end the name with one of them");
    }
    if (o.Ext && *o.Ext != *match) return Refuse("--ext and --output name different extensions");
    o.Ext = *match;
    o.OutputDir = fs::path(plan.OutputFile).parent_path().string();
  }

  plan.OutputDir = fs::absolute(o.OutputDir.empty() ? DefaultOutputFolder() : o.OutputDir, ec)
                       .lexically_normal()
                       .string();
  if (std::string reason; !PrepareOutputFolder(plan.OutputDir, reason)) {
    return Refuse("cannot create or write the output folder " + plan.OutputDir + ": " + reason);
  }
  return std::nullopt;
}

// Fonts for the watermark come from Qt, which needs an application object; no window opens.
// Without a watermark a core application is enough: it carries the list's translation.
std::unique_ptr<QCoreApplication> MakeQtApplication(bool watermark, int& argc, char** argv) {
  if (!watermark) return std::make_unique<QCoreApplication>(argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt's own notes (a missing runtime folder and the like) are no concern of a conversion.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
      std::fprintf(stderr, "corvell-cli: %s\n", text.toLocal8Bit().constData());
    }
  });
  return std::make_unique<QGuiApplication>(argc, argv);
}

// Every row selected as a user would with Ctrl held, so that the tasks follow the command line.
void SelectAllRows(TConversionList& list) {
  for (const auto& row : list.Rows()) list.RowClicked(row->Key(), ssCtrl, &row->Info());
}

// The selected rows (which have taken the profile) get the command line's values and effects;
// one entry of the run per row.
void TakeSelection(TConversionList& list, const TCliOptions& o, TRun& run) {
  for (const auto& [key, entry] : list.Selection()) {
    TListItem* row = list.FindRow(key);
    ApplyOverrides(o, *row);
    run.SlotOf[row] = run.Entries.size();
    run.Entries.push_back({entry->FilePath, "", {}, std::nullopt});
    run.Names.push_back(entry->FileName);
  }
  list.RefreshEstimates();
}

// The list's events fill the run's entries and show them on the console.
void BindEvents(TConversionList& list, TRun& run, TConsole& console) {
  list.OnTaskAdded = [&run](TListItem& row, int, const std::string& output) {
    run.Entries[run.SlotOf[&row]].output = output;
  };
  list.OnRowProgress = [&run, &console](TListItem& row, const TTaskProgress& p) {
    const size_t slot = run.SlotOf[&row];
    TEntryProgress& progress = run.Entries[slot].progress;
    progress.State = TEntryState::Converting;
    if (p.TotalDuration > 0) {
      progress.Percent =
          int(std::clamp<int64_t>(p.CurrentDuration * 100 / p.TotalDuration, 0, 100));
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - run.Start).count();
    const double media = double(p.CurrentDuration) / 1e6;
    progress.Speed = wall > 0.2 && media > 0 ? media / wall : 0;
    progress.SecondsLeft = progress.Speed > 0 && p.TotalDuration > 0
                               ? int64_t(std::max(0.0, double(p.TotalDuration - p.CurrentDuration) /
                                                           1e6 / progress.Speed))
                               : -1;
    progress.Elapsed = SecondsSince(run.Start);
    progress.Bytes = p.CurrentSize;
    console.Update(slot, progress);
  };
  list.OnRowEnded = [&run, &console](TListItem& row, const TTaskEnd& end) {
    const size_t slot = run.SlotOf[&row];
    TEntry& entry = run.Entries[slot];
    entry.end = end;
    // The name the output ended up with (another one when its own was taken meanwhile).
    entry.output = row.OutputFile();
    TEntryProgress& progress = entry.progress;
    progress.State = end.Finished ? TEntryState::Finished
                     : end.Failed ? TEntryState::Failed
                                  : TEntryState::Stopped;
    if (end.Finished) progress.Percent = 100;
    progress.Elapsed = SecondsSince(run.Start);
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(entry.output, sizeError);
    if (!sizeError) progress.Bytes = int64_t(size);
    console.Update(slot, progress);
  };

  // Entries beyond what the memory carries wait until others have ended.
  list.OnRowWaiting = [&run, &console](TListItem& row, bool waiting) {
    TEntryProgress& progress = run.Entries[run.SlotOf[&row]].progress;
    progress.State = waiting ? TEntryState::Waiting : TEntryState::Converting;
    console.Update(run.SlotOf[&row], progress);
  };
}

// Converts the selected rows until the list has ended them all; the first stop signal stops
// every task.
void RunList(TConversionList& list, const TRun& run, TConsole& console) {
  console.SetEntries(run.Names);
  InstallStopHandlers();
  if (!run.Entries.empty()) list.ConvertSelected();
  bool stopping = false;
  while (list.Busy()) {
    WaitRound(std::chrono::milliseconds(50));
    if (g_stopSignal != 0 && !stopping) {
      stopping = true;
      console.Report("stopping every task");
      list.StopAll();
    }
  }
  console.Close();
}

// What a part of a conversion spread over machines kept. A plan's two lines are for the script
// that runs the parts: the number of pieces (0 when the output converts whole) and the parts
// still to do.
void PrintKept(const TEntry& entry, const TCliOptions& o, TConsole& console) {
  const std::string work = WorkFolderName(entry.output);
  if (o.SplitStep != TPieceStep::Plan) {
    if (!o.Quiet) {
      std::string part = "the sound";
      if (o.SplitStep != TPieceStep::Rest) part = "piece " + std::to_string(o.SplitPiece + 1);
      console.Print("kept:        " + entry.source + ": " + part + " in " + work);
    }
    return;
  }
  TPieceManifest manifest;
  if (!ReadManifest(work, manifest)) {
    console.Print("pieces: 0");
    return;
  }
  // Appended piece by piece: GCC 12 at -O3 takes `" " + std::to_string(…)` for an overlapping
  // copy (-Wrestrict), which our release build treats as an error.
  std::string missing;
  for (int k = 0; k < manifest.PieceCount; ++k) {
    if (PieceKept(manifest, work, k, "")) continue;
    missing += ' ';
    missing += std::to_string(k + 1);
  }
  const std::string ext = std::filesystem::path(entry.output).extension().string();
  if (!PieceKept(manifest, work, -1, ext)) missing += " rest";
  console.Print("pieces: " + std::to_string(manifest.PieceCount));
  console.Print("missing:" + missing);
}

// Names the output --output asks for, prints one line per entry and the summary, and returns
// the exit status.
int Summarise(TRun& run, const TConvertPlan& plan, const TCliOptions& o, int skipped,
              std::chrono::steady_clock::time_point begun, TConsole& console) {
  const bool quiet = o.Quiet;
  int finished = 0, failed = 0, stopped = 0;
  bool unnamed = false;
  std::string error;
  for (TEntry& entry : run.Entries) {
    // An entry made in pieces that was stopped has no output yet: only its pieces.
    const bool piecesOnly = entry.end && !entry.end->Finished && !entry.output.empty() &&
                            RegularFileSize(entry.output) < 0 &&
                            std::filesystem::is_directory(WorkFolderName(entry.output));
    if (entry.end && entry.end->KeptOnly) {
      ++finished;
      PrintKept(entry, o, console);
      continue;
    }
    if (entry.end && !entry.end->Failed && !plan.OutputFile.empty() && !piecesOnly) {
      // Unless something has appeared under that name since the start: corvell never
      // overwrites a file.
      if (MoveIntoPlace(entry.output, plan.OutputFile, error)) {
        entry.output = plan.OutputFile;
      } else {
        unnamed = true;
        console.Report("cannot name the output " + plan.OutputFile + ": " + error + "; it stays " +
                       entry.output);
      }
    }
    if (!entry.end) {
      ++failed;
      console.Print("not started: " + entry.source);
    } else if (entry.end->Finished) {
      ++finished;
      // A source that ended early is worth a word even in quiet mode.
      const std::string note = EarlyEndNote(*entry.end);
      if (!quiet || !note.empty()) {
        console.Print("finished:    " + entry.source + " -> " + entry.output +
                      (note.empty() ? std::string() : " (" + note + ")"));
      }
    } else if (entry.end->Failed) {
      ++failed;
      console.Print("failed:      " + entry.source + ": " + entry.end->ErrorMessage);
    } else {
      ++stopped;
      // An entry stopped while it waited for its turn never had an output.
      console.Print("stopped:     " + entry.source +
                    (piecesOnly ? " (its pieces are kept in " + WorkFolderName(entry.output) +
                                      "; --resume goes on from them)"
                     : entry.output.empty() ? std::string()
                                            : " -> " + entry.output));
    }
  }
  console.Print("summary:     " + std::to_string(finished) + " finished, " +
                std::to_string(failed) + " failed, " + std::to_string(stopped) + " stopped, " +
                std::to_string(skipped) + " not media; total time " +
                ClockText(SecondsSince(begun)));
  // The shell's convention for a program ended by a signal, once the outputs are finalised.
  if (g_stopSignal != 0) return 128 + g_stopSignal;
  if (finished != int(run.Entries.size()) || unnamed) return 1;
  // Every conversion finished: a file that is no media has a status of its own, so that a
  // script can tell it from a conversion that failed.
  return skipped > 0 ? kExitNotMedia : 0;
}

}  // namespace

int Convert(const TCliOptions& given, const std::string& appDir, int argc, char** argv) {
  const auto begun = std::chrono::steady_clock::now();
  TCliOptions o = given;
  const bool interactive = isatty(STDOUT_FILENO) == 1;
  TConsole console(stdout, stderr, interactive, TerminalWidth());
  const int level = int(LogLevelFromName(o.LogLevel).value_or(TLogLevel::llWarning));
  // Quiet shows failures only: errors and worse.
  console.SetMaxLevel(o.Quiet ? std::min(level, int(TLogLevel::llError)) : level);
  console.SetQuiet(o.Quiet);
  TPfDataAdapter adapter(appDir, &console);
  if (!adapter.Loaded()) {
    return Refuse("cannot read the profile catalogue in " + appDir + "Profile/");
  }

  TConvertPlan plan;
  if (const std::optional<int> refused = CheckCommandLine(o, adapter, console, plan)) {
    return *refused;
  }
  adapter.SetOutputDir(plan.OutputDir);

  const std::unique_ptr<QCoreApplication> qt =
      MakeQtApplication(o.Watermark.has_value(), argc, argv);
  std::shared_ptr<TWatermarkPainter> painter;
  if (o.Watermark) painter = std::make_shared<TQtWatermarkPainter>();
  // corvell-cli speaks English: the list's log lines and messages too, where the English
  // translation is installed (without it they stay in the program's Chinese).
  InstallTranslation(QLocale(QLocale::English), QString::fromStdString(appDir));

  TConversionList list(adapter, MakeEngineEncoder(o.NormalPriority), painter);
  // The logger always passes errors, so that a file that does not open is reported with its
  // reason; the console hides what the chosen level does not show.
  list.Logger().SetLogLevel(TLogLevel(std::max(level, int(TLogLevel::llError))));
  if (!list.Encoder().LibrariesLoaded()) {
    std::fprintf(stderr, "corvell-cli: the media libraries could not be loaded\n");
    return 1;
  }
  list.OnWarning = [&](const std::string& text) { console.Report(text); };
  list.SetCopyFitting(o.CopyFitting);
  list.SetPieceSeconds(o.PieceSeconds);
  list.SetResume(o.Resume);
  list.SetPieceStep(o.SplitStep, o.SplitPiece);

  // What is no regular file counts as a file that is no media: it was asked for and not made.
  const int skipped = AddOrSkip(list, plan.Files, console) + plan.NotFiles;

  SelectAllRows(list);
  adapter.SetCurrentProfile(plan.Profile);
  TRun run;
  TakeSelection(list, o, run);
  run.Start = std::chrono::steady_clock::now();
  BindEvents(list, run, console);
  RunList(list, run, console);
  return Summarise(run, plan, o, skipped, begun, console);
}

}  // namespace corvell::cli
