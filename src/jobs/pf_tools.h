#pragma once

// Small tools shared by the conversion list, its rows, the task builder and the windows: time and
// size texts, reading a value out of the probe's report, random names, the default option records
// of an encoder task and the recursive search for media files.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/engine/ffmpeg_options.h"

namespace corvell {

// The filter text of the add-files dialog; FindFiles accepts a file when its extension is part
// of it.
extern const char kMediaFileFilter[];

// The program's one pseudo-random generator. It starts from the same seed in every run, so a
// run that repeats the same actions draws the same names.
int ProgramRandom(int range);  // 0 .. range-1; 0 when range <= 0
void SetProgramRandomSeed(uint32_t seed);
constexpr uint32_t kProgramRandomSeed = 0;

// Draws names with `draw` until one is not `taken`, at most `maxDraws` of them; the last one
// drawn when every one was taken. The program's random sequence repeats in every run, so a
// free name has to be searched for rather than trusted.
std::string DrawFreeName(int maxDraws, const std::function<std::string()>& draw,
                         const std::function<bool(const std::string&)>& taken);

class TPFTools {
 public:
  // "hh:mm:ss.mmm" from microseconds; hours are not reduced modulo 24.
  static std::string FormatTime(int64_t microseconds);
  // The text between the first `key` in `text` and the next `terminator`; empty when the key is
  // missing or no terminator follows.
  static std::string ExtractValue(const std::string& text, const std::string& key,
                                  const std::string& terminator);
  static std::string RandomName16();
  static std::string RandomName4();
  // "1.50MB" and so on, with the locale's decimal separator; empty below 1024 bytes.
  static std::string FormatSize(int64_t bytes);
  static TInputOptions DefaultInputOptions();
  static TOutputOptions DefaultOutputOptions();
  // Full paths of the regular files below `folder` (recursively, depth first, each folder's
  // entries in name order; links followed to files, not to folders) whose upper-cased
  // extension, dot included, occurs in the upper-cased `filter`. A missing folder gives an empty
  // list. What has such a name but is no regular file (a named pipe, a socket, a device, a link
  // that leads nowhere) is left out, and put into `notFiles` when given.
  static std::vector<std::string> FindFiles(const std::string& folder, const std::string& filter,
                                            std::vector<std::string>* notFiles = nullptr);
  // The same files in exactly the reverse order, each handed to `found` as soon as it is found
  // (a folder's entries are read and sorted before the first of them is handed over); `notFiles`
  // in the reverse order too.
  static void FindFilesBackwards(const std::string& folder, const std::string& filter,
                                 const std::function<void(std::string)>& found,
                                 std::vector<std::string>* notFiles = nullptr);
};

}  // namespace corvell
