#pragma once

// What corvell-cli writes while it converts: one progress line per entry on standard output
// (redrawn in place on a terminal, plain lines otherwise) and log lines on standard error.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "profiles/pf_data_adapter.h"

namespace corvell::cli {

enum class TEntryState { Waiting, Converting, Finished, Failed, Stopped };

struct TEntryProgress {
  TEntryState State = TEntryState::Waiting;
  int Percent = 0;
  double Speed = 0;          // seconds of media per second of wall time; 0 unknown
  int64_t SecondsLeft = -1;  // -1 unknown
  int64_t Elapsed = -1;      // seconds since the run started; -1 unknown
  int64_t Bytes = -1;        // output written so far; -1 unknown
};

// "name  [#####-----]  50%  2.5x  1.20MB  00:00:03 elapsed  00:00:04 left" and so on in `width`
// characters (the bar goes first when they are too few); with a width of 0 "name: " and the
// rest, unpadded.
std::string ProgressLine(const std::string& name, const TEntryProgress& progress, int width);

// "hh:mm:ss" (hours as many as it takes).
std::string ClockText(int64_t seconds);

// A line of the list's log as corvell-cli shows it: without the "#thread.level: " prefix, a
// library line's "[mov,mp4,... @ 00007F...]" as "[mov] ", system errors named. False when the
// line's level is above `maxLevel` (an ordinal of TLogLevel) or it is empty.
bool PresentLogLine(const std::string& line, int maxLevel, std::string& shown);

class TConsole : public TLogSink {
 public:
  // `redraw`: standard output is a terminal, progress lines are redrawn in place.
  TConsole(std::FILE* out, std::FILE* err, bool redraw, int width);

  // Logger lines above this level (an ordinal of TLogLevel) are not shown.
  void SetMaxLevel(int level) { maxLevel_ = level; }
  // No progress lines at all.
  void SetQuiet(bool quiet) { quiet_ = quiet; }

  // A line of the list's log, shown on standard error as PresentLogLine makes it.
  void AppendLine(const std::string& text) override;
  void SetText(const std::string&) override {}

  void SetEntries(std::vector<std::string> names);
  void Update(size_t entry, const TEntryProgress& progress);
  // Leaves the progress block as it is; later output goes below it.
  void Close();
  // A line on standard output.
  void Print(const std::string& line);
  // corvell-cli's own message on standard error: "corvell-cli: " and the text.
  void Report(const std::string& text);

 private:
  void Draw();
  void Erase();

  std::FILE* out_;
  std::FILE* err_;
  bool redraw_;
  int width_;
  std::vector<std::string> names_;
  std::vector<TEntryProgress> progress_;
  std::vector<int> printedStep_;  // plain mode: last tenth printed per entry
  int drawnLines_ = 0;
  int maxLevel_ = 7;
  bool closed_ = false;
  bool quiet_ = false;
};

}  // namespace corvell::cli
