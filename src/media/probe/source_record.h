#pragma once

// What the probe found out about the streams a conversion takes from a file: the video and the
// audio stream the engine picks (the libraries' best stream of each kind), as plain values that
// outlive the open file. They tell whether a stream already is what an output asks for.

#include <cstdint>
#include <string>

struct AVFormatContext;

namespace corvell {

struct TVideoRecord {
  int Index = -1;                // stream index in the file; -1: no video stream
  std::string Codec;             // the libraries' codec name, e.g. "h264"
  std::string Profile;           // the codec's name of its profile, e.g. "Main"; empty when unknown
  int Level = -1;                // as the codec writes it (H.264: 31 for 3.1); -1 unknown
  std::string PixelFormat;       // e.g. "yuv420p"; empty when unknown
  bool Yuv420With8Bits = false;  // 8-bit luma and chroma, chroma halved across and down
  int Width = 0, Height = 0;     // as stored, before any turn
  int Rotation = 0;              // degrees clockwise that players turn the pictures
  int FrameRateNum = 0, FrameRateDen = 0;  // average frames per second; 0/0 unknown
  int64_t BitRate = -1;                    // average bits per second; -1 unknown
  bool Present() const { return Index >= 0; }
  double FrameRate() const { return FrameRateDen > 0 ? double(FrameRateNum) / FrameRateDen : 0; }
};

struct TAudioRecord {
  int Index = -1;  // -1: no audio stream
  std::string Codec;
  std::string Profile;  // e.g. "LC" for AAC; empty when unknown or the codec has none
  int SampleRate = 0;
  int Channels = 0;
  int64_t BitRate = -1;  // average bits per second; -1 unknown
  bool Present() const { return Index >= 0; }
};

struct TSourceRecord {
  TVideoRecord Video;
  TAudioRecord Audio;
};

// The record of an open container, from what it states (nothing is read).
TSourceRecord DescribeSource(const AVFormatContext* ic);

// Fills in the average bit rates that the container does not state: it reads the packets of the
// file's first seconds through a context of its own, so `ic` stays where it is. Over a whole file
// the figures are exact; over its beginning the sound's rate is taken from there and the
// picture's is what is left of the container's rate (an upper bound: it includes the container's
// own bytes). A file that is not a seekable file of that name gets no figures. Ten seconds give a
// sound's average that holds.
inline constexpr int64_t kBitRateSampleMicroseconds = 10'000'000;
void MeasureBitRates(TSourceRecord& record, const AVFormatContext* ic, const std::string& fileName,
                     int64_t sampleMicroseconds = kBitRateSampleMicroseconds);

}  // namespace corvell
