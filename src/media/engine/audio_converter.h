// Audio between decoder and encoder: the volume change, resampling and sample-format conversion,
// and cutting the samples into the encoder's frame size.
#pragma once

#include <cstdint>
#include <string>

#include "media/base/av_ptr.h"
#include "media/base/ffapi.h"

namespace corvell {

// Scales every sample of `frame` by vol/256 (256 leaves it unchanged). Integer samples are
// rounded and clipped to their range; float samples are clipped to full scale, which is where a
// 16-bit sample would clip. The frame must be writable.
void ApplyVolume(AVFrame* frame, int vol);

class TAudioConverter {
 public:
  TAudioConverter() = default;
  ~TAudioConverter();
  TAudioConverter(const TAudioConverter&) = delete;
  TAudioConverter& operator=(const TAudioConverter&) = delete;

  // The encoder's side: sample format, rate, channel layout, and the samples per encoded frame
  // (0 = any count). Returns 0 or a library error.
  int SetOutput(AVSampleFormat format, int rate, const AVChannelLayout& layout, int frameSize);

  // Converts the samples of `in` and queues them. The resampler is made for the frame's own
  // format and made again when that changes. Returns 0 or a library error; `error` then tells
  // which step failed.
  int Push(const AVFrame* in, std::string& error) { return Push(in, 0, in->nb_samples, error); }
  // The same for `count` samples of `in` from sample `first` on.
  int Push(const AVFrame* in, int first, int count, std::string& error);
  // Pushes out what the resampler still holds (end of the stream).
  int Drain(std::string& error);

  // Takes the next frame of the frame size from the queue into `out` (its buffers are
  // allocated here). With `last`, a shorter rest is returned too: as it is when `shortLast` is
  // set, else padded with silence to the frame size. Returns 1 when a frame was produced, 0
  // when not enough samples are queued, or a library error.
  int Pop(AVFrame* out, bool last, bool shortLast);

  // Samples queued, in the output rate.
  int Queued() const;
  // Samples the resampler holds back, in the output rate.
  int64_t Delay() const;
  // Keeps a resampler even when the formats match, so that drift can be compensated.
  void SetAlwaysResample(bool on) { alwaysResample_ = on; }
  // Stretches or squeezes the output by `samples` spread over `distance` output samples.
  // Returns 0 or a library error (also when there is no resampler).
  int Compensate(int samples, int distance);
  int FrameSize() const { return frameSize_; }
  int OutputRate() const { return outRate_; }
  bool Resampling() const { return swr_ != nullptr; }

 private:
  int MakeResampler(const AVFrame* in, std::string& error);
  int Write(uint8_t** data, int samples);

  AVSampleFormat outFormat_ = AV_SAMPLE_FMT_NONE;
  int outRate_ = 0;
  AVChannelLayout outLayout_{};
  int frameSize_ = 0;
  bool alwaysResample_ = false;

  // What the resampler was made for.
  AVSampleFormat inFormat_ = AV_SAMPLE_FMT_NONE;
  int inRate_ = 0;
  AVChannelLayout inLayout_{};

  SwrPtr swr_;
  AudioFifoPtr fifo_;
  uint8_t** convBuffer_ = nullptr;  // resampler output, grown as needed
  int convCapacity_ = 0;
};

}  // namespace corvell
