#pragma once

// The command line of corvell-cli, parsed and checked before anything is started.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jobs/entry_values.h"
#include "jobs/task_encoder.h"

namespace corvell::cli {

enum class TCommand { Help, Version, ListProfiles, Info, Convert };

struct TCrop {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TWatermark {
  std::string Text;
  double Left = 0, Top = 0;
};

struct TCliOptions {
  TCommand Command = TCommand::Help;
  std::string ProfileId;
  std::string OutputDir;        // empty: the default output folder
  std::string OutputFile;       // -o: the name of the one output; empty: a generated name
  bool Quiet = false;           // only failures and the summary
  bool CopyFitting = false;     // streams that already fit are copied, not encoded again
  bool NormalPriority = false;  // conversions at the normal priority instead of nice 10
  bool Resume = false;          // go on from the pieces an earlier run left for the same output
  double PieceSeconds = 10;     // video per piece, for outputs made in pieces; 0: whole
  // --split-step: one part of a conversion spread over machines (see the help).
  TPieceStep SplitStep = TPieceStep::All;
  int SplitPiece = -1;  // the piece of TPieceStep::Piece, from 0
  std::optional<std::string> Ext, Rate;
  std::optional<TFrameSize> Size;
  std::optional<int> VBitrate, ABitrate;  // kbit/s
  std::optional<int> Volume;
  std::optional<std::pair<int64_t, int64_t>> Trim;  // start and end, microseconds
  std::optional<TCrop> Crop;
  std::optional<TWatermark> Watermark;
  std::string LogLevel = "warning";
  std::vector<std::string> Inputs;  // files and folders, or the one file of --info
};

// Parses argv[1..]. On a mistake returns false with a message for the user in `error`.
bool ParseCommandLine(const std::vector<std::string>& args, TCliOptions& options,
                      std::string& error);

// "90", "12.5", "1:30", "00:01:02.500" -> microseconds. False for anything else.
bool ParseTime(const std::string& text, int64_t& microseconds);

// The help text; `defaultOutputDir` is where outputs go without --out.
std::string Usage(const std::string& defaultOutputDir);

}  // namespace corvell::cli
