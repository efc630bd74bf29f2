// The records that the encoder component hands to its event handlers, and the handler types.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "media/base/bitmap.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace corvell {

class TCustomEncoder;

// One progress report of a task. Times are µs, sizes bytes.
struct TProgressInfo {
  int TaskIndex = 0;
  int FileIndex = 0;    // input the last packet came from; -1 in the final report
  int FrameNumber = 0;  // frames written by the first active video output stream
  int FPS = 0;
  float Quality = 0.0f;
  float BitRate = 0.0f;  // kbit/s
  int64_t CurrentSize = 0;
  int64_t CurrentDuration = 0;
  int64_t TotalDuration = -1;  // -1 = unknown
};

// The end of one task, or of all tasks (TaskIndex -1).
struct TTerminateInfo {
  int TaskIndex = 0;
  bool Finished = false;  // the run reached its end without being stopped
  bool Failed = false;    // the run failed; ErrorMessage says why
  std::string ErrorMessage;
  // How far the task got, µs (-1 = unknown): the longest audio or video stream it wrote, and the
  // part of its sources it was to convert. A finished task whose sources ended early (cut short,
  // or an end that could not be read) wrote clearly less than that.
  int64_t ConvertedDuration = -1;
  int64_t SourceDuration = -1;
};

// A frame of a task delivered as a bitmap.
struct TPreviewInfo {
  int TaskIndex = 0;
  TBitmap* Bitmap = nullptr;
  int FrameNumber = 0;
  int64_t PTS = 0;  // µs
};

// A frame offered to a video hook. The handler may draw on Bitmap; Update false tells the task to
// keep the original picture, StopHook true that the hook is not wanted for the rest of the run.
struct THookInfo {
  int TaskIndex = 0;
  TBitmap* Bitmap = nullptr;
  int FrameNumber = 0;  // 1 for the first frame
  int64_t PTS = 0;      // µs
  bool Update = true;
  bool StopHook = false;
};

using TProgressEvent = std::function<void(TCustomEncoder* sender, const TProgressInfo& info)>;
using TTerminateEvent = std::function<void(TCustomEncoder* sender, const TTerminateInfo& info)>;
using TPreviewBitmapEvent = std::function<void(TCustomEncoder* sender, const TPreviewInfo& info)>;
using TVideoHookEvent = std::function<void(TCustomEncoder* sender, THookInfo& info)>;
// The samples may be changed in place; `size` is in bytes.
using TAudioHookEvent =
    std::function<void(TCustomEncoder* sender, int taskIndex, int64_t pts, uint8_t* samples,
                       int size, int sampleRate, int channels, AVSampleFormat sampleFormat)>;

}  // namespace corvell
