#include "jobs/row_probe.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>

#include "jobs/list_item.h"
#include "media/base/ffapi.h"
#include "media/probe/ff_decoder.h"

namespace corvell {

namespace {

// Codes that say nothing about the file but that the program has run out of something.
bool OutOfResources(int code) {
  return code == AVERROR(EMFILE) || code == AVERROR(ENFILE) || code == AVERROR(ENOMEM);
}

}  // namespace

void ThumbnailSize(int sw, int sh, int& width, int& height) {
  TRect drawn;
  width = height = 0;
  if (!LetterboxRect(sw, sh, {0, 0, kThumbnailWidth, kThumbnailHeight}, drawn)) return;
  // A picture many times wider than high still gets a line of its own.
  width = std::max(1, drawn.Right - drawn.Left);
  height = std::max(1, drawn.Bottom - drawn.Top);
}

std::unique_ptr<TRowProbe> ProbeRowFile(const std::string& file) {
  auto result = std::make_unique<TRowProbe>();
  try {
    TFFDecoder probe;
    if (!probe.OpenFile(file)) {
      result->Error = probe.LastError();
      result->Outcome =
          OutOfResources(probe.OpenErrorCode()) ? TProbeOutcome::Failed : TProbeOutcome::NotMedia;
      return result;
    }
    result->Record = RecordOf(probe);
    result->Outcome = TProbeOutcome::Described;
    if (probe.VideoStreamCount() <= 0) return result;
    try {
      if (!probe.Decode(-1)) {
        result->DecodeError = probe.LastError();
        return result;
      }
      int w = 0, h = 0;
      // The thumbnail shows the picture upright, as players do.
      const bool sideways = probe.PictureRotation() == 90 || probe.PictureRotation() == 270;
      ThumbnailSize(sideways ? probe.PictureHeight() : probe.PictureWidth(),
                    sideways ? probe.PictureWidth() : probe.PictureHeight(), w, h);
      if (!probe.CopyToBitmap(result->Thumbnail, w, h)) {
        result->BitmapError = probe.LastError();
        std::lock_guard canvas(result->Thumbnail.Canvas());
        result->Thumbnail.SetSize(0, 0, 24);
      }
    } catch (const std::bad_alloc&) {
      // The file is described; only its picture did not fit.
      result->DecodeError = file + ": " + ErrorMessage(AVERROR(ENOMEM));
    }
  } catch (const std::bad_alloc&) {
    result->Outcome = TProbeOutcome::Failed;
    result->Error = file + ": " + ErrorMessage(AVERROR(ENOMEM));
    result->Raised = true;
  } catch (const std::exception& e) {
    // The media libraries are not loaded: nothing can be probed.
    result->Outcome = TProbeOutcome::NotMedia;
    result->Error = e.what();
    result->Raised = true;
  }
  return result;
}

}  // namespace corvell
