/*
 * Turns decoded audio frames into frames of one output format and size. SetOutput fixes the
 * format, rate, layout and frame size and creates the sample queue. Push converts part of an input
 * frame through a resampler, which is built from the first frame and rebuilt when the input
 * format, rate or channel count changes, and appends the result to the queue. Drain flushes what
 * the resampler still holds, and Pop takes frames back out. ApplyVolume scales samples in place,
 * with 256 as unity gain.
 */
#include "media/engine/audio_converter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "media/base/base_component.h"

namespace corvell {
namespace {

// Fixed-point gain where 256 is unity, and adding 128 rounds to nearest before the shift. Example:
// an int16 sample of 1000 at vol 128 gives (128000 + 128) >> 8 = 500; results beyond the type's
// range are clamped.
template <typename T>
void ScaleInt(uint8_t* data, size_t count, int vol) {
  T* s = reinterpret_cast<T*>(data);
  constexpr int64_t lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  for (size_t i = 0; i < count; ++i) {
    int64_t v = (int64_t(s[i]) * vol + 128) >> 8;
    s[i] = T(std::clamp(v, lo, hi));
  }
}

template <typename T>
void ScaleFloat(uint8_t* data, size_t count, int vol) {
  T* s = reinterpret_cast<T*>(data);
  const T factor = T(vol) / T(256);
  for (size_t i = 0; i < count; ++i) s[i] = std::clamp(s[i] * factor, T(-1), T(1));
}

// A layout the resampler can work with: an unspecified order becomes the default layout for
// that many channels.
void UsableLayout(const AVChannelLayout& in, AVChannelLayout& out) {
  av::av_channel_layout_uninit(&out);
  // A layout that fails the library's check is replaced too; with no channel count at all, stereo
  // is assumed.
  if (in.order == AV_CHANNEL_ORDER_UNSPEC || av::av_channel_layout_check(&in) == 0)
    av::av_channel_layout_default(&out, in.nb_channels > 0 ? in.nb_channels : 2);
  else
    av::av_channel_layout_copy(&out, &in);
}

}  // namespace

void ApplyVolume(AVFrame* frame, int vol) {
  if (vol == 256 || !frame) return;
  auto format = AVSampleFormat(frame->format);
  const bool planar = av::av_sample_fmt_is_planar(format) != 0;
  const int channels = frame->ch_layout.nb_channels;
  // Planar data has one plane per channel with nb_samples values each; packed data has one plane
  // with all channels interleaved, which makes nb_samples times channels values.
  const int planes = planar ? channels : 1;
  const size_t perPlane = size_t(frame->nb_samples) * size_t(planar ? 1 : channels);
  for (int p = 0; p < planes; ++p) {
    uint8_t* d = frame->extended_data[p];
    switch (av::av_get_packed_sample_fmt(format)) {
      case AV_SAMPLE_FMT_U8:
        // Unsigned bytes centre on 128.
        for (size_t i = 0; i < perPlane; ++i) {
          // Example: byte 200 at vol 512 gives (72 * 512 + 128) >> 8 = 144, which is clamped to
          // 127 and stored as 255.
          int v = ((int(d[i]) - 128) * vol + 128) >> 8;
          d[i] = uint8_t(std::clamp(v, -128, 127) + 128);
        }
        break;
      case AV_SAMPLE_FMT_S16:
        ScaleInt<int16_t>(d, perPlane, vol);
        break;
      case AV_SAMPLE_FMT_S32:
        ScaleInt<int32_t>(d, perPlane, vol);
        break;
      case AV_SAMPLE_FMT_S64:
        // A 64-bit sample times the volume can overflow; such decoders do not exist in practice,
        // so these are scaled without rounding.
        for (size_t i = 0; i < perPlane; ++i) {
          auto* s = reinterpret_cast<int64_t*>(d);
          long double v = (long double)s[i] * vol / 256;
          v = std::clamp(v, (long double)std::numeric_limits<int64_t>::min(),
                         (long double)std::numeric_limits<int64_t>::max());
          s[i] = int64_t(v);
        }
        break;
      case AV_SAMPLE_FMT_FLT:
        ScaleFloat<float>(d, perPlane, vol);
        break;
      case AV_SAMPLE_FMT_DBL:
        ScaleFloat<double>(d, perPlane, vol);
        break;
      default:
        break;
    }
  }
}

TAudioConverter::~TAudioConverter() {
  // convBuffer_[0] owns the single allocation that every plane pointer points into, so it is freed
  // before the pointer array.
  if (convBuffer_) av::av_freep(&convBuffer_[0]);
  av::av_freep(&convBuffer_);
  av::av_channel_layout_uninit(&outLayout_);
  av::av_channel_layout_uninit(&inLayout_);
}

int TAudioConverter::SetOutput(AVSampleFormat format, int rate, const AVChannelLayout& layout,
                               int frameSize) {
  outFormat_ = format;
  outRate_ = rate;
  UsableLayout(layout, outLayout_);
  frameSize_ = frameSize;
  // Dropping the resampler and marking the input format unknown makes the next Push build a new
  // one against the new output.
  swr_.reset();
  inFormat_ = AV_SAMPLE_FMT_NONE;
  fifo_.reset(av::av_audio_fifo_alloc(format, outLayout_.nb_channels, std::max(frameSize, 1024)));
  return fifo_ ? 0 : AVERROR(ENOMEM);
}

int TAudioConverter::MakeResampler(const AVFrame* in, std::string& error) {
  swr_.reset();
  inFormat_ = AVSampleFormat(in->format);
  inRate_ = in->sample_rate;
  UsableLayout(in->ch_layout, inLayout_);
  const bool same = inFormat_ == outFormat_ && inRate_ == outRate_ &&
                    av::av_channel_layout_compare(&inLayout_, &outLayout_) == 0;
  // swr_ stays null here, and Push, Drain, Compensate and Delay all treat that as pass-through.
  if (same && !alwaysResample_) return 0;  // samples go straight into the queue
  SwrContext* swr = nullptr;
  int ret = av::swr_alloc_set_opts2(&swr, &outLayout_, outFormat_, outRate_, &inLayout_, inFormat_,
                                    inRate_, 0, nullptr);
  if (ret >= 0) {
    swr_.reset(swr);
    // The filter of the resampler: 16 taps, 2^10 phases, cut-off 0.8.
    av::av_opt_set_int(swr, "filter_size", 16, 0);
    av::av_opt_set_int(swr, "phase_shift", 10, 0);
    av::av_opt_set_int(swr, "linear_interp", 0, 0);
    av::av_opt_set_double(swr, "cutoff", 0.8, 0);
    ret = av::swr_init(swr);
  }
  if (ret < 0) {
    swr_.reset();
    char text[256];
    if (inRate_ != outRate_ || inLayout_.nb_channels != outLayout_.nb_channels)
      std::snprintf(text, sizeof text,
                    "Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                    inLayout_.nb_channels, inRate_, outLayout_.nb_channels, outRate_);
    else
      std::snprintf(text, sizeof text, "Cannot convert %s sample format to %s sample format",
                    av::av_get_sample_fmt_name(inFormat_), av::av_get_sample_fmt_name(outFormat_));
    error = text;
    // With the input format marked unknown, the next Push tries again to build the resampler
    // instead of using a half-set one.
    inFormat_ = AV_SAMPLE_FMT_NONE;
  }
  return ret;
}

int TAudioConverter::Write(uint8_t** data, int samples) {
  if (samples <= 0) return 0;
  int ret = av::av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(data), samples);
  return ret < 0 ? ret : 0;
}

int TAudioConverter::Push(const AVFrame* in, int first, int count, std::string& error) {
  if (!fifo_) return AVERROR(EINVAL);
  // A range outside the frame is ignored and reported as success.
  if (first < 0 || count <= 0 || first + count > in->nb_samples) return 0;
  // Only format, rate and channel count are compared, so a frame with the same count but a
  // different layout order keeps the current resampler.
  if (in->format != inFormat_ || in->sample_rate != inRate_ ||
      in->ch_layout.nb_channels != inLayout_.nb_channels) {
    int ret = MakeResampler(in, error);
    if (ret < 0) return ret;
  }
  // Pointers to the first sample wanted, per plane.
  const int channels = in->ch_layout.nb_channels;
  const bool planar = av::av_sample_fmt_is_planar(AVSampleFormat(in->format)) != 0;
  const int planes = planar ? channels : 1;
  // Byte offset of sample `first` in each plane. Example: packed 16-bit stereo at first = 100
  // skips 2 * 2 * 100 = 400 bytes, and the planar form skips 200 bytes in each of its two planes.
  const size_t step = size_t(av::av_get_bytes_per_sample(AVSampleFormat(in->format))) *
                      size_t(planar ? 1 : channels) * size_t(first);
  uint8_t* small[AV_NUM_DATA_POINTERS];
  std::vector<uint8_t*> large;
  uint8_t** data = small;
  if (planes > AV_NUM_DATA_POINTERS) {
    large.resize(size_t(planes));
    data = large.data();
  }
  for (int p = 0; p < planes; ++p) data[p] = in->extended_data[p] + step;

  if (!swr_) {
    int ret = Write(data, count);
    if (ret < 0) error = "av_fifo_realloc2() failed";
    return ret;
  }
  // This is an upper bound on the output, including samples the resampler still holds. The
  // conversion buffer only grows, and when it is too small it is freed and allocated again.
  int capacity = av::swr_get_out_samples(swr_.get(), count);
  if (capacity < 0) return capacity;
  if (capacity > convCapacity_) {
    if (convBuffer_) av::av_freep(&convBuffer_[0]);
    av::av_freep(&convBuffer_);
    convCapacity_ = 0;
    int ret = av::av_samples_alloc_array_and_samples(&convBuffer_, nullptr, outLayout_.nb_channels,
                                                     capacity, outFormat_, 0);
    if (ret < 0) {
      error = "Out of memory in do_audio_out";
      return ret;
    }
    convCapacity_ = capacity;
  }
  int got = av::swr_convert(swr_.get(), convBuffer_, convCapacity_,
                            const_cast<const uint8_t**>(data), count);
  if (got < 0) {
    error = "av_audio_convert() failed";
    return got;
  }
  // Only the `got` samples actually produced are queued; the rest come out on later calls or in
  // Drain.
  int ret = Write(convBuffer_, got);
  if (ret < 0) error = "av_fifo_realloc2() failed";
  return ret;
}

int TAudioConverter::Drain(std::string& error) {
  if (!swr_ || !fifo_) return 0;
  for (;;) {
    // Drain reuses the buffer from Push, so when Push never converted anything there is no buffer
    // and nothing is flushed.
    int capacity = std::max(convCapacity_, 0);
    if (capacity == 0) return 0;
    // A null input asks the resampler to flush what it holds, and the loop ends when a call yields
    // no samples.
    int got = av::swr_convert(swr_.get(), convBuffer_, capacity, nullptr, 0);
    if (got < 0) {
      error = "av_audio_convert() failed";
      return got;
    }
    if (got == 0) return 0;
    int ret = Write(convBuffer_, got);
    if (ret < 0) {
      error = "av_fifo_realloc2() failed";
      return ret;
    }
  }
}

int TAudioConverter::Pop(AVFrame* out, bool last, bool shortLast) {
  if (!fifo_) return 0;
  const int queued = av::av_audio_fifo_size(fifo_.get());
  // With frameSize_ 0, all queued samples go into one frame.
  int take = frameSize_ > 0 ? frameSize_ : queued;
  if (queued <= 0) return 0;
  // A short tail stays queued unless this is the last frame; then shortLast chooses between a
  // shorter frame and a full one padded with silence.
  if (queued < take) {
    if (!last) return 0;
    if (shortLast) take = queued;
  }
  av::av_frame_unref(out);
  out->format = outFormat_;
  out->sample_rate = outRate_;
  int ret = av::av_channel_layout_copy(&out->ch_layout, &outLayout_);
  if (ret < 0) return ret;
  out->nb_samples = take;
  ret = av::av_frame_get_buffer(out, 0);
  if (ret < 0) return ret;
  // Example: frameSize_ 1024 with 300 samples queued, last set and shortLast unset: 300 samples
  // are read and 724 silent ones fill the rest.
  const int n = std::min(take, queued);
  ret = av::av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(out->extended_data), n);
  if (ret < 0) return ret;
  if (n < take) {
    av::av_samples_set_silence(out->extended_data, n, take - n, outLayout_.nb_channels, outFormat_);
  }
  return 1;
}

int TAudioConverter::Compensate(int samples, int distance) {
  if (!swr_) return AVERROR(EINVAL);
  // This needs a resampler, so for pass-through input it fails with EINVAL.
  return av::swr_set_compensation(swr_.get(), samples, distance);
}

int TAudioConverter::Queued() const {
  return fifo_ ? av::av_audio_fifo_size(fifo_.get()) : 0;
}

int64_t TAudioConverter::Delay() const {
  return swr_ ? av::swr_get_delay(swr_.get(), outRate_) : 0;
}

}  // namespace corvell
