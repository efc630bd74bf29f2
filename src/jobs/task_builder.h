#pragma once

// Turns one list entry into the two records of an encoder task: what to read and what to write.

#include <functional>
#include <set>
#include <string>
#include <vector>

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
  // Streams of the source that already are what the output asks for are copied into it as they
  // are (DecideCopy); one log line per stream says what happens to it.
  bool CopyFitting = false;
  // The output name is the one of the work an earlier conversion of the same source left in the
  // output folder (piece_work.h), when there is such work; otherwise a new name is drawn and
  // that work is left alone (said in the log).
  bool Resume = false;
};

// What happens to one stream of the source.
struct TStreamRoute {
  bool Present = false;  // the source has such a stream and the output writes one
  bool Copy = false;     // it goes into the output as it is; otherwise it is encoded
  std::string Reason;    // encoded: the first condition of the rule that does not hold (a text
                         // for the user)
};

struct TCopyDecision {
  TStreamRoute Video, Audio;
};

// Which streams of the entry's source (its probe record, entry.Source) already are what the
// entry's output asks for, so that they can be copied instead of encoded again. The whole rule is
// here; its conditions are tried in this order, and the first that does not hold is the reason.
// Both streams: no trim; no disc target (VCD, SVCD, DVD).
// Video: no crop or watermark; the source's codec is the one the output gets and the container
// stores it; 8-bit 4:2:0 pictures that are not turned; the output's size (the entry's, or the
// original one); a frame rate not above the output's; an average bit rate not above the output's;
// for H.264 a profile and level the encoder's settings give (a choice that names a level:
// Baseline or Main up to that level; otherwise up to High), for MPEG-4 Part 2 the Simple profile
// at a level that allows the picture size.
// Sound: volume 100 %; the output's codec, stored by the container; AAC-LC for AAC (the profile
// the encoder writes); the output's sample rate and channel count; a bit rate not above the
// output's.
// A bit rate counts as above only when it is more than 5 % above: encoders land that far around
// the rate they are asked for.
TCopyDecision DecideCopy(const TMediaInfo& entry);

// The log lines of a decision for the entry's file: which streams are copied and, for a stream
// that is encoded, why.
std::vector<std::string> CopyDecisionLines(const TMediaInfo& entry, const TCopyDecision& decision);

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

// The naming rule of BuildOutputOptions on its own: an output name for context.SourceFile in
// context.OutputDir with the extension `ext` (dot included) that no file, partial output, work
// folder or reserved name takes; or, with context.Resume, the name of the earlier work found.
std::string DrawOutputName(const TTaskBuildContext& context, const std::string& ext);

}  // namespace corvell
