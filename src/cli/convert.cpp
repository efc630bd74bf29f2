// corvell-cli's conversion: the same list, rows, profile and effects the windows use, driven
// from the command line, with progress on the console.
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"
#include "jobs/conversion_list.h"
#include "jobs/pf_tools.h"
#include "jobs/watermark_painter.h"
#include "media/base/ff_logger.h"
#include "media/base/main_thread.h"
#include "profiles/pf_data_adapter.h"

namespace corvell::cli {

namespace {

std::atomic<bool> g_stopRequested{false};

extern "C" void OnStopSignal(int signal) {
  // A second signal while stopping ends the program the ordinary way.
  if (g_stopRequested.exchange(true)) ::signal(signal, SIG_DFL);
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

const TProfile* FindProfile(const TPfDataAdapter& adapter, const std::string& id) {
  for (const auto& category : adapter.Service().General.Categories()) {
    for (const auto& profile : category.Category->Profiles) {
      if (profile->UniqueId == id) return profile.get();
    }
  }
  return nullptr;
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
  if (o.Size) e.VSize = *o.Size;
  if (o.VBitrate) e.VBitrate = *o.VBitrate;
  if (o.ABitrate) e.ABitrate = *o.ABitrate;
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
  row.SetEffectLook(e.DurationEft || e.CropEft || e.WaterMarkEft);
}

struct TEntry {
  std::string source;
  std::string output;
  TEntryProgress progress;
  std::optional<TTaskEnd> end;
};

}  // namespace

int Convert(const TCliOptions& o, const std::string& appDir, int argc, char** argv) {
  const bool interactive = isatty(STDOUT_FILENO) == 1;
  TConsole console(stdout, stderr, interactive, TerminalWidth());
  static const char* const kLevels[] = {"quiet",   "panic", "fatal",   "error",
                                        "warning", "info",  "verbose", "debug"};
  for (int i = 0; i < 8; ++i) {
    if (o.LogLevel == kLevels[i]) console.SetMaxLevel(i);
  }
  TPfDataAdapter adapter(appDir, &console);
  if (!adapter.Loaded()) {
    return Refuse("cannot read the profile catalogue in " + appDir + "Profile/");
  }

  // Everything is checked before anything starts.
  const TProfile* profile = FindProfile(adapter, o.ProfileId);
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

  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::set<std::string> named;
  for (const std::string& input : o.Inputs) {
    std::error_code ec;
    const std::string path = fs::absolute(input, ec).lexically_normal().string();
    if (fs::is_directory(path, ec)) {
      const std::vector<std::string> found = TPFTools::FindFiles(path, kMediaFileFilter);
      if (found.empty()) console.AppendLine("corvell-cli: no media files in " + input);
      files.insert(files.end(), found.begin(), found.end());
    } else if (fs::is_regular_file(path, ec)) {
      files.push_back(path);
      named.insert(path);
    } else {
      return Refuse("no such file or folder: " + input);
    }
  }
  if (files.empty()) return Refuse("nothing to convert");

  std::error_code ec;
  const std::string outDir =
      fs::absolute(o.OutputDir.empty() ? adapter.OutputDir() : o.OutputDir, ec)
          .lexically_normal()
          .string();
  fs::create_directories(outDir, ec);
  if (!fs::is_directory(outDir) || access(outDir.c_str(), W_OK) != 0) {
    return Refuse("cannot create or write the output folder " + outDir +
                  (ec ? ": " + ec.message() : std::string()));
  }
  adapter.SetOutputDir(outDir);

  // Fonts for the watermark come from Qt, which needs an application object; no window opens.
  std::unique_ptr<QGuiApplication> gui;
  std::shared_ptr<TWatermarkPainter> painter;
  if (o.Watermark) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own notes (a missing runtime folder and the like) are no concern of a conversion.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "corvell-cli: %s\n", text.toLocal8Bit().constData());
      }
    });
    gui = std::make_unique<QGuiApplication>(argc, argv);
    painter = std::make_shared<TQtWatermarkPainter>();
  }

  TConversionList list(adapter, MakeEngineEncoder(), painter);
  list.Logger().SetLogLevelText(o.LogLevel);
  if (!list.Encoder().LibrariesLoaded()) {
    std::fprintf(stderr, "corvell-cli: the media libraries could not be loaded\n");
    return 1;
  }
  list.OnWarning = [&](const std::string& text) { console.AppendLine("corvell-cli: " + text); };

  list.AddFiles(files);
  std::set<std::string> opened;
  for (const auto& row : list.Rows()) opened.insert(row->Info().FilePath);
  std::vector<std::string> unopened;
  for (const std::string& file : files) {
    if (opened.count(file)) continue;
    if (named.count(file)) {
      unopened.push_back(file);
    } else {
      console.AppendLine("corvell-cli: skipped " + file + ": not a media file");
    }
  }
  if (!unopened.empty()) {
    for (const std::string& file : unopened) {
      std::fprintf(stderr, "corvell-cli: cannot open %s as a media file\n", file.c_str());
    }
    return 2;
  }
  if (list.Rows().empty()) return Refuse("nothing to convert");

  // Selecting walks the rows from the last up; a batch was added in reverse, so the selection
  // (and the task order) follows the command line.
  list.SelectAll();
  adapter.SetCurrentProfile(profile);
  std::map<const TListItem*, size_t> slotOf;
  std::vector<TEntry> entries;
  std::vector<std::string> names;
  for (const auto& [key, entry] : list.Selection()) {
    TListItem* row = list.FindRow(key);
    ApplyOverrides(o, *row);
    slotOf[row] = entries.size();
    entries.push_back({entry->FilePath, "", {}, std::nullopt});
    names.push_back(entry->FileName);
  }
  list.RefreshEstimates();

  const auto start = std::chrono::steady_clock::now();
  list.OnTaskAdded = [&](TListItem& row, int, const std::string& output) {
    entries[slotOf[&row]].output = output;
  };
  list.OnRowProgress = [&](TListItem& row, const TTaskProgress& p) {
    const size_t slot = slotOf[&row];
    TEntryProgress& progress = entries[slot].progress;
    progress.State = TEntryState::Converting;
    if (p.TotalDuration > 0) {
      progress.Percent =
          int(std::clamp<int64_t>(p.CurrentDuration * 100 / p.TotalDuration, 0, 100));
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double media = double(p.CurrentDuration) / 1e6;
    progress.Speed = wall > 0.2 && media > 0 ? media / wall : 0;
    progress.SecondsLeft = progress.Speed > 0 && p.TotalDuration > 0
                               ? int64_t(std::max(0.0, double(p.TotalDuration - p.CurrentDuration) /
                                                           1e6 / progress.Speed))
                               : -1;
    console.Update(slot, progress);
  };
  list.OnRowEnded = [&](TListItem& row, const TTaskEnd& end) {
    const size_t slot = slotOf[&row];
    entries[slot].end = end;
    TEntryProgress& progress = entries[slot].progress;
    progress.State = end.Finished ? TEntryState::Finished
                     : end.Failed ? TEntryState::Failed
                                  : TEntryState::Stopped;
    if (end.Finished) progress.Percent = 100;
    console.Update(slot, progress);
  };

  console.SetEntries(names);
  InstallStopHandlers();
  list.ConvertSelected();
  bool stopped = false;
  while (list.Busy()) {
    WaitRound(std::chrono::milliseconds(50));
    if (g_stopRequested && !stopped) {
      stopped = true;
      console.AppendLine("corvell-cli: stopping every task");
      list.StopAll();
    }
  }
  console.Close();

  bool allFinished = !stopped && !g_stopRequested;
  for (const TEntry& entry : entries) {
    if (!entry.end) {
      allFinished = false;
      console.Print("not started: " + entry.source);
    } else if (entry.end->Finished) {
      console.Print("finished:    " + entry.source + " -> " + entry.output);
    } else if (entry.end->Failed) {
      allFinished = false;
      console.Print("failed:      " + entry.source + ": " + entry.end->ErrorMessage);
    } else {
      allFinished = false;
      console.Print("stopped:     " + entry.source + " -> " + entry.output);
    }
  }
  return allFinished ? 0 : 1;
}

}  // namespace corvell::cli
