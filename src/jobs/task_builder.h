#pragma once

// Turns one list entry into the two records of an encoder task: what to read and what to write.

#include <functional>
#include <set>
#include <string>

#include "jobs/media_info.h"
#include "media/engine/ffmpeg_options.h"

namespace corvell {

using TLogLine = std::function<void(const std::string&)>;

// What the builder needs besides the entry.
struct TTaskBuildContext {
  std::string SourceFile;    // the probe's file name (full path)
  std::string ForcedFormat;  // the probe's forced input format, empty when none
  std::string OutputDir;     // the output folder
  TLogLine Log;              // one line per left-out effect or changed size; may be empty
  // Output names drawn earlier in the same run: taken, like existing files.
  std::set<std::string>* Reserved = nullptr;
};

// Parses "WxH" (blanks around the numbers allowed); false for anything else or a non-positive
// side.
bool SplitFrameSize(const std::string& size, int& width, int& height);

// The number before the first letter K times 1000, or `fallback` times 1000 when the text before
// the K is not a whole number or there is no K.
int BitrateFromText(const std::string& text, int fallback);

// The whole text as an integer, or `fallback`.
int IntOrDefault(const std::string& text, int fallback);

// The text cut to at most `maxBytes` bytes, between UTF-8 characters.
std::string CutToBytes(const std::string& text, size_t maxBytes);

// A crop band: `percent` of `side`, truncated and made even.
int CropBand(int side, long double percent);

TInputOptions BuildInputOptions(const TMediaInfo& entry, const TTaskBuildContext& context);

// Also picks the output name: folder + "/" + source name + "_(new)_" + four random letters + "."
// + extension (the source name cut between characters so that the name fits 255 bytes), drawing the
// letters again while a file of that name exists (or the name was reserved); the chosen name is
// added to context.Reserved.
TOutputOptions BuildOutputOptions(const TMediaInfo& entry, const TTaskBuildContext& context);

}  // namespace corvell
