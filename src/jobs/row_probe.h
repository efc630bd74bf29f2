#pragma once

// What the conversion list learns of one file for its row, found out on any thread: the probe's
// record and text and a thumbnail the size of the row's picture. The probe is closed again before
// this returns, so that a row costs no open file, no decoder and no full-size picture, however
// large its source is.

#include <memory>
#include <string>

#include "media/base/bitmap.h"
#include "media/probe/probe_record.h"

namespace corvell {

// The row's picture area (inside its one-pixel border).
inline constexpr int kThumbnailWidth = 62;
inline constexpr int kThumbnailHeight = 41;

enum class TProbeOutcome {
  Described,  // the file opened as media: Record holds what the probe found
  NotMedia,   // the probe could not open it as media (the list leaves such a file out)
  Failed      // the program ran out of open files or memory: the file may be media all the same
};

struct TRowProbe {
  TProbeOutcome Outcome = TProbeOutcome::NotMedia;
  // Why the file did not open (the probe's last error, naming the file), or what was raised.
  std::string Error;
  bool Raised = false;  // Error comes from an exception (the probe itself reported nothing)
  TProbeRecord Record;
  // The first picture fitted into kThumbnailWidth x kThumbnailHeight (its shape kept); empty for
  // a file without video or when the picture could not be had.
  TBitmap Thumbnail;
  // The probe's reason when the picture could not be decoded, or not turned into a bitmap.
  std::string DecodeError;
  std::string BitmapError;
};

// Opens `file` with a probe of its own, reads the record, draws the thumbnail and closes it.
std::unique_ptr<TRowProbe> ProbeRowFile(const std::string& file);

// The size a sw x sh picture takes inside the row's picture area; 0 x 0 for an empty picture.
void ThumbnailSize(int sw, int sh, int& width, int& height);

}  // namespace corvell
