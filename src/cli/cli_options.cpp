/*
 * Parses and checks the command line of corvell-cli into TCliOptions, and builds its help text.
 * ParseCommandLine resets the options and walks the arguments once. It splits "--name=value" forms
 * and hands each option's value to the small scanners here, or to the entry checks it calls
 * (CheckKbit, CheckFrameSize, IsFrameRate, IsVolume and others). After the loop it chooses the
 * command, Convert when none was named, and checks which options and inputs fit with it. The first
 * problem stops the parse with a message for the user.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "media/base/log_level.h"

namespace corvell::cli {

// Only the default output folder varies; it is spliced into the text of --out.
std::string Usage(const std::string& defaultOutputDir) {
  return "Usage:\n"
         "  corvell-cli --profile ID [options] [--] FILE|FOLDER...\n"
         "  corvell-cli --profile ID [options] -o OUTPUT [--] FILE\n"
         "  corvell-cli --list-profiles\n"
         "  corvell-cli --info FILE\n"
         "  corvell-cli --version | --help\n"
         "\n"
         "Converts every FILE, and every media file below each FOLDER, with the profile ID; all\n"
         "entries convert at the same time, as many as the free memory carries (the others\n"
         "wait). A file that is not media is reported and skipped.\n"
         "Outputs are named NAME.EXT_(new)_XXXX.OUT in the output folder: the source's name with\n"
         "its extension, \"_(new)_\", four random letters and the profile's extension, e.g.\n"
         "clip.avi_(new)_KQZD.mp4. An existing file is never overwritten.\n"
         "\n"
         "Commands:\n"
         "  --list-profiles     print the catalogue: category, profile id, full name (in\n"
         "                      English where the catalogue has it), extensions\n"
         "  --info FILE         print what the probe finds in FILE (exit status 1 when it cannot)\n"
         "  --version           show corvell's version and the media libraries it found\n"
         "  --help              show this help\n"
         "\n"
         "Conversion options (each overrides the profile's value for every entry):\n"
         "  --profile ID        the profile to use (see --list-profiles)\n"
         "  --out DIR           output folder, created with its parents when missing\n"
         "                      (default: " +
         defaultOutputDir +
         ")\n"
         "  -o, --output FILE   the output's own name, for a single input; its extension is one\n"
         "                      of the profile's; refused when FILE exists\n"
         "  --ext E             output extension, one of the profile's extensions\n"
         "  --size WxH          output frame size, e.g. 640x360\n"
         "  --vbitrate NK       video bitrate in kbit/s, e.g. 768K\n"
         "  --abitrate NK       audio bitrate in kbit/s, e.g. 128K\n"
         "  --rate R            frame rate, e.g. 25 or 30000/1001 (without it the profile's; "
         "H.264\n"
         "                      outputs whose profile leaves it open use 30)\n"
         "  --volume P          audio volume in percent (100 leaves it unchanged)\n"
         "  --trim START,END    convert only from START to END; times in seconds (12.5) or\n"
         "                      hh:mm:ss[.mmm]\n"
         "  --crop L,T,R,B      cut these margins away, in percent of the source picture\n"
         "  --watermark TEXT[@LEFT,TOP]\n"
         "                      draw TEXT on every picture; its top-left corner at LEFT and TOP\n"
         "                      percent of the output picture (default 0,0)\n"
         "  --copy-fitting      copy a video or sound stream that already is what the profile\n"
         "                      asks for (codec, size, frame rate, bit rate, profile and level;\n"
         "                      no trim, crop, watermark or volume change) into the output as it\n"
         "                      is instead of encoding it again; one line per stream says\n"
         "                      whether it is copied or why it is encoded\n"
         "  --normal-priority   convert at the desktop's normal priority; by default conversions\n"
         "                      run at nice 10, so that everything else on the machine stays\n"
         "                      responsive while they take the cores that are free\n"
         "  --resume            go on from the pieces that an earlier, interrupted conversion of\n"
         "                      the same file left in the output folder (see Pieces below)\n"
         "  --piece-seconds S   seconds of video per piece (default 10); 0 converts every output\n"
         "                      whole\n"
         "  --split-step STEP   one part of a conversion spread over machines, for one input\n"
         "                      (see Pieces below): plan, a piece number (from 1), rest or join\n"
         "  -q, --quiet         print only failures and the final summary\n"
         "  --log-level L       quiet, panic, fatal, error, warning (default), info, verbose,\n"
         "                      debug; quiet also silences the media libraries' error lines\n"
         "  --                  ends the options: what follows are files, even \"-x.mp4\"\n"
         "\n"
         "Pieces: an output in MP4, M4V, MOV or MKV whose video is encoded with H.264, HEVC or\n"
         "MPEG-4 (at a known frame rate) is made in pieces of about 10 s of video, kept in a\n"
         "hidden work folder .NAME.work beside the output, with the sound made in one run of its\n"
         "own; the pieces are then joined by stream copy and the work folder removed.\n"
         "Other outputs convert whole. A conversion stopped or killed keeps its finished pieces;\n"
         "run the same command again with --resume and it goes on from the first missing piece\n"
         "under the earlier output name, provided the source file (its size and time) and the\n"
         "settings are the same; otherwise it starts over and says so. Without --resume such a\n"
         "work folder is left as it is (a line says so) and the conversion starts afresh under a\n"
         "new name.\n"
         "One file can be spread over machines that share the output folder: --split-step plan\n"
         "makes the work folder and prints \"pieces: N\" (0: the output converts whole) and\n"
         "\"missing: \" with the parts still to do; each host then runs --split-step K for a\n"
         "piece K and --split-step rest for the sound, in any order and at once; --split-step\n"
         "join joins them into the output. The options must be the same for every part.\n"
         "\n"
         "Progress goes to standard output (redrawn in place on a terminal), log lines to "
         "standard\n"
         "error. Ctrl-C stops every task cleanly; the outputs written so far stay playable, and\n"
         "an output made in pieces keeps its finished pieces for --resume.\n"
         "Exit status: 0 every entry finished; 1 an entry failed; 2 bad arguments, nothing\n"
         "started; 3 every entry finished but a file was not media (skipped); 130 stopped by\n"
         "Ctrl-C (SIGINT), 143 by SIGTERM.\n";
}

namespace {

// ASCII digits only, whatever the locale.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Skips a run of digits at `p`; returns how many there were.
size_t Digits(const std::string& text, size_t& p) {
  // Leaves `p` where it was and returns 0 when no digit is there.
  const size_t start = p;
  while (p < text.size() && IsDigit(text[p])) ++p;
  return p - start;
}

// Skips spaces and tabs only; other white space stays and makes the callers fail.
void Blanks(const std::string& text, size_t& p) {
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
}

// Digits, optionally a point and more digits (at least one of them when `fractionDigits`).
bool Decimal(const std::string& text, size_t& p, bool fractionDigits) {
  // A number must begin with a digit: ".5", "+1" and "-1" are refused.
  if (Digits(text, p) == 0) return false;
  // "12." passes when `fractionDigits` is false and fails when it is true.
  if (p < text.size() && text[p] == '.') {
    ++p;
    if (Digits(text, p) == 0 && fractionDigits) return false;
  }
  return true;
}

// A non-negative decimal number with blanks around it.
bool ParseNumber(const std::string& text, double& value) {
  // For example, " 12.5 " gives 12.5, while "", "1e3" and "12.5x" give false.
  size_t p = 0;
  Blanks(text, p);
  const size_t start = p;
  if (!Decimal(text, p, false)) return false;
  const size_t end = p;
  Blanks(text, p);
  if (p != text.size()) return false;
  // Only the scanned digits, without the blanks, go to strtod.
  value = std::strtod(text.substr(start, end - start).c_str(), nullptr);
  // A digit string too long for a double converts to infinity and is refused here.
  return std::isfinite(value);
}

// kbit/s as "768", "768k" or "768K", checked as the entry's "768K".
std::optional<int> ParseKbit(const std::string& text) {
  // OR-ing 0x20 turns 'K' into 'k', so one trailing K of either case is dropped. "768", "768k" and
  // "768K" all reach CheckKbit as "768K", which judges the rest.
  std::string digits = text;
  if (!digits.empty() && (digits.back() | 0x20) == 'k') digits.pop_back();
  return CheckKbit(digits + "K");
}

// Keeps empty parts: "a,,b" gives "a", "", "b", "" gives one empty part, and a trailing comma
// gives an empty last part.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    // When no comma is found, substr with npos takes the rest of the text.
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

// Both ends are allowed: "0" and "100" pass, and "100.5" fails.
bool ParsePercent(const std::string& text, double& value) {
  return ParseNumber(text, value) && value >= 0 && value <= 100;
}

}  // namespace

// For example, "1:30" gives the parts 1 and 30, so 1*60+30 = 90 s, which is 90,000,000 µs.
// "00:01:02.500" gives (0*60+1)*60+2.5 = 62.5 s. The first part has no upper bound, so "90:00" is
// 5400 s.
bool ParseTime(const std::string& text, int64_t& microseconds) {
  // Up to three parts separated by ':' (hours, minutes, seconds); only the last may have a
  // fraction, minutes and seconds of a clock form stay below 60.
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  // "1:2:3:4" is refused.
  if (parts.size() > 3) return false;
  double total = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    size_t p = 0;
    // Blanks are allowed only before the first part and after the last, so "1: 30" fails.
    if (i == 0) Blanks(parts[i], p);
    const size_t begin = p;
    // Only the last part may carry a fraction, and it needs digits after the point. "1.5:30" and
    // "12." are both refused.
    if (last ? !Decimal(parts[i], p, true) : Digits(parts[i], p) == 0) return false;
    const size_t end = p;
    if (last) Blanks(parts[i], p);
    if (p != parts[i].size()) return false;
    const double value = std::strtod(parts[i].substr(begin, end - begin).c_str(), nullptr);
    // Minutes and seconds after a colon must stay below 60, so "1:60" is refused.
    if (i > 0 && value >= 60) return false;
    total = total * 60 + value;
  }
  // The limit of 1e9 s keeps total*1e6 (at most 1e15) well inside int64_t.
  if (!std::isfinite(total) || total > 1e9) return false;
  // Rounded to the nearest microsecond.
  microseconds = std::llround(total * 1e6);
  return true;
}

// Each option's value is checked as soon as it is read. The combination of options is checked only
// after the last argument.
bool ParseCommandLine(const std::vector<std::string>& args, TCliOptions& o, std::string& error) {
  // Reset first, so nothing from an earlier call survives; on failure `o` keeps what was parsed so
  // far.
  o = TCliOptions{};
  if (args.empty()) {
    error = "nothing to do";
    return false;
  }
  // Set by every conversion option and every input. After the loop it tells whether such arguments
  // came with --help, --version, --list-profiles or --info.
  bool convertOptions = false;
  std::optional<TCommand> command;
  // Naming the same command twice ("--help --help") is accepted; naming two different ones is an
  // error.
  auto setCommand = [&](TCommand c) {
    if (command && *command != c) {
      error = "give only one of --list-profiles, --info, --version, --help and a conversion";
      return false;
    }
    command = c;
    return true;
  };

  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // After "--" every argument is an input, even "-x.mp4".
    if (optionsEnded) {
      o.Inputs.push_back(arg);
      convertOptions = true;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string value;
    bool hasValue = false;
    // Only long options take "=value"; "-o=x" is not split and ends as an unknown option.
    if (arg.rfind("--", 0) == 0) {
      // Split at the first '=', so the value may hold more: "--watermark=a=b" gives "a=b".
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasValue = true;
      }
    }
    // An inline value is used even when empty ("--profile="). Otherwise the next argument is taken
    // whatever it looks like, even one beginning with "-".
    auto take = [&](std::string& out) {
      if (hasValue) {
        out = value;
        return true;
      }
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };

    if (arg == "--help" || arg == "-h") {
      if (!setCommand(TCommand::Help)) return false;
    } else if (arg == "--version") {
      if (!setCommand(TCommand::Version)) return false;
    } else if (arg == "--list-profiles") {
      if (!setCommand(TCommand::ListProfiles)) return false;
    } else if (arg == "--info") {
      // The file goes into Inputs without setting convertOptions, so only the one-file check below
      // judges it. "--info a --info b" fails there.
      if (!setCommand(TCommand::Info)) return false;
      std::string file;
      if (!take(file)) return false;
      o.Inputs.push_back(file);
    } else if (arg == "--profile") {
      // An empty id from "--profile=" is caught by the missing-profile check below.
      if (!take(o.ProfileId)) return false;
      convertOptions = true;
    } else if (arg == "--out") {
      if (!take(o.OutputDir)) return false;
      if (o.OutputDir.empty()) {
        error = "--out needs a folder";
        return false;
      }
      convertOptions = true;
    } else if (arg == "--output" || arg == "-o") {
      if (!take(o.OutputFile)) return false;
      if (o.OutputFile.empty()) {
        error = arg + " needs a file name";
        return false;
      }
      convertOptions = true;
    } else if (arg == "--quiet" || arg == "-q") {
      o.Quiet = true;
    } else if (arg == "--normal-priority") {
      o.NormalPriority = true;
      convertOptions = true;
    } else if (arg == "--resume") {
      o.Resume = true;
      convertOptions = true;
    } else if (arg == "--piece-seconds") {
      std::string text;
      if (!take(text)) return false;
      double seconds = 0;
      // Seconds from 0 to 3600; 0 converts every output whole.
      if (!ParseNumber(text, seconds) || seconds > 3600) {
        error = "--piece-seconds wants seconds from 0 to 3600, not \"" + text + "\"";
        return false;
      }
      o.PieceSeconds = seconds;
      convertOptions = true;
    } else if (arg == "--split-step") {
      std::string text;
      if (!take(text)) return false;
      const std::optional<long long> piece = WholeNumber(text);
      if (text == "plan") {
        o.SplitStep = TPieceStep::Plan;
      } else if (text == "rest") {
        o.SplitStep = TPieceStep::Rest;
      } else if (text == "join") {
        o.SplitStep = TPieceStep::Join;
      } else if (piece && *piece >= 1 && *piece <= 1000000) {
        o.SplitStep = TPieceStep::Piece;
        o.SplitPiece = int(*piece - 1);
      } else {
        error =
            "--split-step wants plan, a piece number from 1, rest or join, not \"" + text + "\"";
        return false;
      }
      // Every part goes on from the one plan: the work folder the plan made.
      o.Resume = true;
      convertOptions = true;
    } else if (arg == "--copy-fitting") {
      o.CopyFitting = true;
      convertOptions = true;
    } else if (arg == "--ext") {
      std::string ext;
      if (!take(ext)) return false;
      // One leading dot is dropped, so ".mp4" and "mp4" are the same.
      if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
      o.Ext = ext;
      convertOptions = true;
    } else if (arg == "--size") {
      std::string size;
      if (!take(size)) return false;
      // The form and limits of WxH are left to CheckFrameSize.
      const std::optional<TFrameSize> parsed = CheckFrameSize(size);
      if (!parsed) {
        error = "--size wants WIDTHxHEIGHT, e.g. 640x360, not \"" + size + "\"";
        return false;
      }
      o.Size = *parsed;
      convertOptions = true;
    } else if (arg == "--vbitrate" || arg == "--abitrate") {
      std::string rate;
      if (!take(rate)) return false;
      const std::optional<int> kbit = ParseKbit(rate);
      if (!kbit) {
        error = arg + " wants kbit/s followed by K, e.g. 768K, not \"" + rate + "\"";
        return false;
      }
      (arg == "--vbitrate" ? o.VBitrate : o.ABitrate) = *kbit;
      convertOptions = true;
    } else if (arg == "--rate") {
      std::string rate;
      if (!take(rate)) return false;
      // Checked here but stored as the text given, e.g. "30000/1001".
      if (!IsFrameRate(rate)) {
        error = "--rate wants frames per second, e.g. 25 or 30000/1001, not \"" + rate + "\"";
        return false;
      }
      o.Rate = rate;
      convertOptions = true;
    } else if (arg == "--volume") {
      std::string text;
      if (!take(text)) return false;
      size_t p = 0;
      // Only plain digits, at most four, are accepted, so std::stoi sees no sign or blank and
      // cannot overflow. IsVolume then judges the range.
      const size_t digits = Digits(text, p);
      if (digits == 0 || digits > 4 || p != text.size() || !IsVolume(std::stoi(text))) {
        error = "--volume wants a whole percentage from 0 to 1000, not \"" + text + "\"";
        return false;
      }
      o.Volume = std::stoi(text);
      convertOptions = true;
    } else if (arg == "--trim") {
      std::string text;
      if (!take(text)) return false;
      const std::vector<std::string> parts = SplitCommas(text);
      int64_t start = 0, end = 0;
      // Exactly two times: "12.5,1:00" gives a start of 12,500,000 µs and an end of 60,000,000 µs.
      // "1,2,3" is refused.
      if (parts.size() != 2 || !ParseTime(parts[0], start) || !ParseTime(parts[1], end)) {
        error = "--trim wants START,END in seconds or hh:mm:ss[.mmm], not \"" + text + "\"";
        return false;
      }
      // Passed as a start and a length, so an end before the start gives a negative length.
      if (!TrimConvertsSomething(start, end - start)) {
        error = "--trim: the end must come after the start";
        return false;
      }
      o.Trim = std::make_pair(start, end);
      convertOptions = true;
    } else if (arg == "--crop") {
      std::string text;
      if (!take(text)) return false;
      const std::vector<std::string> parts = SplitCommas(text);
      TCrop c;
      // Four margins, each 0 to 100; whether together they leave a picture is judged next by
      // CropLeavesPicture.
      if (parts.size() != 4 || !ParsePercent(parts[0], c.Left) || !ParsePercent(parts[1], c.Top) ||
          !ParsePercent(parts[2], c.Right) || !ParsePercent(parts[3], c.Bottom)) {
        error = "--crop wants four percentages LEFT,TOP,RIGHT,BOTTOM, not \"" + text + "\"";
        return false;
      }
      if (!CropLeavesPicture(c.Left, c.Top, c.Right, c.Bottom)) {
        error = "--crop would leave no picture";
        return false;
      }
      o.Crop = c;
      convertOptions = true;
    } else if (arg == "--watermark") {
      std::string text;
      if (!take(text)) return false;
      TWatermark w;
      w.Text = text;
      // TEXT@LEFT,TOP: the position follows the last '@' and holds one comma.
      const size_t at = text.rfind('@');
      if (at != std::string::npos && std::count(text.begin() + long(at), text.end(), ',') == 1) {
        const std::string position = text.substr(at + 1);
        // Always found: the count above saw exactly one comma.
        const size_t comma = position.find(',');
        if (!ParsePercent(position.substr(0, comma), w.Left) ||
            !ParsePercent(position.substr(comma + 1), w.Top)) {
          error = "--watermark position wants LEFT,TOP in percent, not \"" + position + "\"";
          return false;
        }
        // A valid position is cut off the text; "me@x,y" fails above instead of being kept as
        // text.
        w.Text = text.substr(0, at);
      }
      // Text that is empty or only blanks is refused, e.g. "@5,5".
      if (w.Text.find_first_not_of(" \t") == std::string::npos) {
        error = "--watermark needs a text";
        return false;
      }
      o.Watermark = w;
      convertOptions = true;
    } else if (arg == "--log-level") {
      if (!take(o.LogLevel)) return false;
      // Only checked here; the name is kept as text.
      if (!LogLevelFromName(o.LogLevel)) {
        error = "--log-level: unknown level \"" + o.LogLevel + "\"";
        return false;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option '" + arg + "'";
      return false;
    } else {
      o.Inputs.push_back(arg);
      convertOptions = true;
    }
  }

  // Without a named command the arguments ask for a conversion.
  if (!command) command = TCommand::Convert;
  o.Command = *command;
  if (o.Command == TCommand::Convert) {
    if (o.ProfileId.empty()) {
      error = "--profile is missing (see --list-profiles)";
      return false;
    }
    if (o.Inputs.empty()) {
      error = "no file or folder to convert";
      return false;
    }
    // Only the number of inputs is checked here; whether the one input is a file is not.
    if (!o.OutputFile.empty() && o.Inputs.size() > 1) {
      error = "--output names the output of one input, not of " + std::to_string(o.Inputs.size());
      return false;
    }
    if (!o.OutputFile.empty() && !o.OutputDir.empty()) {
      error = "give --out or --output, not both";
      return false;
    }
  } else if (convertOptions) {
    error = "conversion options and files go without --list-profiles, --info, --version, --help";
    return false;
  } else if (o.Command == TCommand::Info && o.Inputs.size() != 1) {
    error = "--info takes one file";
    return false;
  }
  return true;
}

}  // namespace corvell::cli
