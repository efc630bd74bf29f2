// Reopens a converted file with the media libraries (linked directly) and reports what it holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvell::test {

struct StreamFacts {
  int type = -1;  // the libraries' media type
  std::string codec;
  int width = 0, height = 0;
  double frameRate = 0;  // average, frames per second
  int sampleRate = 0, channels = 0;
  int packets = 0;
  int textPackets = 0;    // longer than two bytes (MP4 fills subtitle gaps with empty ones)
  double firstText = -1;  // seconds, the first of them
  double start = 0;       // seconds, first presentation time
  double duration = 0;    // seconds, from the first time to the end of the last packet
};

struct Chapter {
  double start = 0, end = 0;  // seconds
  std::string title;
};

struct FileFacts {
  bool opened = false;
  std::string format;
  std::vector<StreamFacts> streams;
  std::vector<Chapter> chapters;
  std::string title;  // the container's "title" tag
  const StreamFacts* Video() const { return Find(0); }
  const StreamFacts* Audio() const { return Find(1); }
  const StreamFacts* Find(int type) const {
    for (const StreamFacts& s : streams)
      if (s.type == type) return &s;
    return nullptr;
  }
};

// Reads every packet of the file. `opened` is false when the file does not open.
FileFacts ProbeFile(const std::string& path);

// Copies the packets of `source` into a Matroska file `target` that also holds `chapters`.
bool WriteWithChapters(const std::string& source, const std::string& target,
                       const std::vector<Chapter>& chapters);

// A decoded picture's luma plane.
struct LumaPlane {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width * height
  uint8_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
// The luma of the `index`-th picture of the first video stream (empty when there is none).
LumaPlane DecodeLuma(const std::string& path, int index);
// `plane` cut to the rectangle and scaled to w x h with the library's bicubic scaler.
LumaPlane CropScale(const LumaPlane& plane, int left, int top, int cw, int ch, int w, int h);

// The decoded samples of the first audio stream as 16-bit interleaved values.
struct Samples {
  int sampleRate = 0, channels = 0;
  std::vector<int16_t> data;
};
Samples DecodeAudio(const std::string& path);

// The size, presentation time (seconds) and a checksum of the bytes (64-bit FNV-1a) of every
// packet of the streams of `type` that has a time, in file order.
struct PacketFact {
  int size = 0;
  double time = 0;
  uint64_t checksum = 0;
};
std::vector<PacketFact> Packets(const std::string& path, int type);
// The presentation times (seconds) of every packet of the streams of `type`, in file order.
std::vector<double> PacketTimes(const std::string& path, int type);

// Writes an MPEG-TS file with one DVB subtitle stream: a small bitmap box per cue.
struct Cue {
  double start = 0, end = 0;  // seconds
};
bool WriteDvbSubtitles(const std::string& target, const std::vector<Cue>& cues);

}  // namespace corvell::test

namespace corvell::test {

// Per stream of a file: its container id (the PID in MPEG-TS), the bytes of its packets and
// what its decoder makes of them.
struct TrackFacts {
  int id = 0;
  int type = -1;
  std::string codec;
  int64_t bytes = 0;
  int frames = 0;  // decoded pictures or audio frames
  double rms = 0;  // audio: root mean square of every decoded sample, full scale 1
};
std::vector<TrackFacts> Tracks(const std::string& path);

// Writes an MPEG-TS file with two programs: the streams of `first` (copied) as program
// `firstId`, then those of `second` as program `secondId`.
bool WriteTwoPrograms(const std::string& target, const std::string& first, int firstId,
                      const std::string& second, int secondId);

// The video packets of the first video stream, and how many of them are key frames.
struct KeyFrames {
  int pictures = 0, keys = 0;
};
KeyFrames CountKeyFrames(const std::string& path);

// Copies the FLV file `source` to `target` with the time stamp of its `from`-th video tag (and
// with `once` false, of every later one) `seconds` later.
bool WriteFlvWithJump(const std::string& source, const std::string& target, int from,
                      double seconds, bool once);

}  // namespace corvell::test
