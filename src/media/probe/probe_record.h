// What a probe reported of a file, as plain values that outlive the probe: a list of thousands of
// files keeps this for each one and lets the probe go (its open file, decoder and pictures).
#pragma once

#include <cstdint>
#include <string>

#include "media/probe/ff_decoder.h"
#include "media/probe/source_record.h"

namespace corvell {

struct TProbeRecord {
  std::string FileName;      // as the probe opened it
  std::string ForcedFormat;  // the container format it was told to use, empty for none
  std::string InfoText;      // GetFileInfoText
  TFileStreamInfo Info;      // GetFileInfo
  int64_t FileSize = -1;
  int StreamCount = -1, ProgramCount = -1;
  int AudioStreamCount = -1, VideoStreamCount = -1, SubtitleStreamCount = -1;
  int FirstAudioStreamIndex = -1, FirstVideoStreamIndex = -1, FirstSubtitleStreamIndex = -1;
  int FirstVideoRotation = 0;
  TSourceRecord Source;  // the streams a conversion takes, for copying what already fits
};

// The record of the file `probe` has open (the numbers of a closed probe: all -1).
TProbeRecord RecordOf(TCustomDecoder& probe);

}  // namespace corvell
