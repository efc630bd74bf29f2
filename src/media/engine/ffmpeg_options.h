// The records by which the application describes a conversion task, and the engine's exceptions.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "media/base/base_component.h"

namespace corvell {

// A set-up fault of an engine task. Carries a message only.
class FFmpegException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value that is not a number where an option wants one. Raised unchanged through the option
// operations; the message names the option and the value.
class EConvertError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// An argument that breaks a hard rule of an option (a codec tag that is not four characters).
class EAssertionFailed : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Describes the input of a task (given to AddTask).
struct TInputOptions {
  std::string FileName;         // filled with the input file name when empty
  std::string FileFormat;       // forced input format, empty = probe
  int64_t StartTime = kNoTime;  // µs; kNoTime = not set
  int ProgramId = -1;           // < 0 = not set
  std::string ExtOptions;       // free option text, applied with the codec options
};

// Describes one output of a task (given to SetOutputFile). Integer fields of -1 are "not set".
struct TOutputOptions {
  std::string FileName;
  std::string FileFormat;
  int PacketSize = -1;
  int MuxRate = -1;
  float MuxDelay = -1.0f;
  float MuxPreload = -1.0f;
  std::string AudioCodec;
  std::string AudioPreset;
  bool DisableAudio = false;
  int AudioVolume = -1;
  int AudioChannels = -1;
  int AudioSampleRate = -1;
  int AudioBitrate = -1;
  int AudioBitrateTolerance = -1;
  std::string AudioLanguage;
  int AudioSync = 0;
  std::string AudioTag;
  std::string VideoCodec;
  std::string VideoPreset;
  bool DisableVideo = false;
  std::string FrameRate;
  std::string FrameSize;
  std::string FrameAspectRatio;
  int CropTop = -1;
  int CropBottom = -1;
  int CropLeft = -1;
  int CropRight = -1;
  int GopSize = -1;
  int VideoBitrate = -1;
  int VideoMaxRate = -1;
  int VideoMinRate = -1;
  int VideoBitrateTolerance = -1;
  int VideoBufferSize = -1;
  int VideoSync = -1;
  std::string VideoTag;
  std::string VideoFilters;
  std::string VideoLanguage;
  std::string SubtitleCodec;
  std::string SubtitlePreset;
  bool DisableSubtitle = false;
  std::string SubtitleLanguage;
  bool InputSync = false;
  bool CopyTimestamps = false;
  int64_t StartTime = kNoTime;
  int64_t RecordingTime = kNoTime;
  // Days since 1899-12-30 in local time; 0 = now, < 0 = not set.
  double Timestamp = -1.0;
  int Year = -1;
  int Track = -1;
  std::string Title;
  std::string Author;
  std::string Copyright;
  std::string Comment;
  std::string Album;
  std::string Genre;
  int Target = 0;              // 0 none, 1 vcd, 2 svcd, 3 dvd
  int TargetNorm = 0;          // 0 auto, 1 pal, 2 ntsc
  int TargetFallbackNorm = 1;  // 1 pal, otherwise ntsc
  bool AudioHook = false;
  bool VideoInputHook = false;
  bool VideoOutputHook = false;
  int VideoHookBitsPixel = 24;
  bool Join = false;
  std::string ExtOptions;
};

// A named bundle of option lines ("name=value", one per line).
struct TOptionsPreset {
  const char* Name;
  const char* Content;
};

}  // namespace corvell
