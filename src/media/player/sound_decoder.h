// The player's sound: decoded on the sound device's own thread (SDL's callback), which alone
// writes the state below; the other threads read the clock it tells and the samples for the wave
// display, through atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "media/base/av_ptr.h"
#include "media/base/base_component.h"
#include "media/base/ffapi.h"

namespace corvell {

class TPacketQueue;

// What the decoder takes from the playback on each callback.
struct TSoundInput {
  AVCodecContext* codec = nullptr;
  TPacketQueue* packets = nullptr;
  AVRational timeBase{1, 1};
  bool paused = false;
  bool keepWave = false;  // the wave display is on: keep the samples played
  bool mute = false;
  int volume = 0;
};

class TSoundDecoder {
 public:
  static constexpr int kWaveSamples = 131072;
  using TReport = std::function<void(TLogLevel, const std::string&)>;

  // --- The read thread, while it opens the sound (before the device starts) and once the device
  // is closed.
  void Prepare(int channels, int rate, TReport report);
  // The sound waits (in silence) for the first picture of a file with video.
  void WaitForPicture(bool wait) { waitsForPicture_ = wait; }
  void Release();

  // --- The device's thread: fills `stream` with `len` bytes. `picturesQueued` tells whether the
  // first picture has come.
  void Fill(uint8_t* stream, int len, const TSoundInput& in, bool picturesQueued);

  // --- Any thread.
  // The time of the sound the device plays now (seconds); `paused` stops it moving on.
  double Clock(bool paused) const;
  // The device has taken sound at least once.
  bool Started() const { return callbackTime_ != 0; }
  // The seek whose sound the clock tells.
  int Serial() const { return serial_; }
  int Channels() const { return channels_; }
  int Rate() const { return rate_; }
  // The wave display: where the sound heard now lies in the ring of samples kept, `width`
  // samples before the newest the display may draw.
  int WaveStart(int width) const;
  int WaveSample(int index) const { return wave_[size_t(index) % kWaveSamples]; }

 private:
  int DecodeFrame(const TSoundInput& in);
  int channels_ = 0, rate_ = 0;
  TReport report_;
  SwrPtr swr_;
  AVSampleFormat swrInFormat_ = AV_SAMPLE_FMT_NONE;
  int swrInRate_ = 0;
  AVChannelLayout swrInLayout_{};
  std::vector<uint8_t> buf_;  // decode buffer
  std::atomic<unsigned> bufSize_{0}, bufIndex_{0};
  FramePtr frame_;
  std::atomic<double> clock_{0};  // seconds, of the end of the sound decoded
  std::atomic<int64_t> callbackTime_{0};
  // At the end of the last callback: the time of the last sample handed to the device, and how
  // many seconds of sound that callback handed over.
  std::atomic<double> clockAtCallback_{0};
  std::atomic<double> callbackSeconds_{0};
  std::atomic<bool> waitsForPicture_{false};
  int64_t waitStarted_ = 0;
  double skipUntil_ = std::numeric_limits<double>::quiet_NaN();  // the seek's time until reached
  // The seek whose sound the clock tells: taken from the flush marker once the first packet
  // after it has set the clock (until then the clock still tells the time before it).
  int markerSerial_ = 0;
  std::atomic<int> serial_{0};
  // The samples played, for the wave display.
  std::vector<int16_t> wave_ = std::vector<int16_t>(kWaveSamples);
  std::atomic<int> waveIndex_{0};
};

}  // namespace corvell
