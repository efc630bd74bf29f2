#include "media/player/sound_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/base/ff_logger.h"
#include "media/player/player_core.h"

namespace corvell {

namespace {

constexpr int kBufferBytes = 288000;
constexpr int64_t kWaitForPictureUs = 500000;

}  // namespace

void TSoundDecoder::Prepare(int channels, int rate, TReport report) {
  channels_ = channels;
  rate_ = rate;
  report_ = std::move(report);
  buf_.assign(kBufferBytes, 0);
  frame_ = NewFrame();
  swrInFormat_ = AV_SAMPLE_FMT_NONE;
}

void TSoundDecoder::Release() {
  swr_.reset();
  av::av_channel_layout_uninit(&swrInLayout_);
}

double TSoundDecoder::Clock(bool paused) const {
  const int64_t callback = callbackTime_;
  if (callback == 0) {
    double pts = clock_;
    const int bytesPerSec = rate_ * 2 * channels_;
    if (bytesPerSec > 0) pts -= double(bufSize_ - bufIndex_) / bytesPerSec;
    return pts;
  }
  // The time of the audio decoded so far less what is still waiting in the output buffer, as
  // it stood when the device last took sound. The device plays what it took over the following
  // period: the clock moves on with it between callbacks instead of jumping a whole buffer at
  // each (which alone would put a buffer's length between the clocks).
  const double end = clockAtCallback_;
  if (paused) return end;
  const double since = double(av::av_gettime_relative() - callback) / 1000000.0;
  return std::min(end, end - callbackSeconds_ + since);
}

int TSoundDecoder::WaveStart(int width) const {
  const int channels = std::max(channels_, 1);
  int delay = int(bufSize_ - bufIndex_) / (2 * channels);
  const double since = double(av::av_gettime_relative() - callbackTime_) / 1000000.0;
  delay -= int(since * rate_);
  delay += 2 * width;
  delay = std::max(delay, width);
  return ((waveIndex_ - delay * channels) % kWaveSamples + kWaveSamples) % kWaveSamples;
}

int TSoundDecoder::DecodeFrame(const TSoundInput& in) {
  AVFrame* frame = frame_.get();
  for (;;) {
    const int ret = av::avcodec_receive_frame(in.codec, frame);
    if (ret >= 0) {
      if (!swr_ || frame->format != swrInFormat_ || frame->sample_rate != swrInRate_ ||
          av::av_channel_layout_compare(&frame->ch_layout, &swrInLayout_) != 0) {
        AVChannelLayout out{};
        av::av_channel_layout_default(&out, channels_);
        SwrContext* swr = nullptr;
        const bool ok = av::swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, rate_,
                                                &frame->ch_layout, AVSampleFormat(frame->format),
                                                frame->sample_rate, 0, nullptr) >= 0 &&
                        av::swr_init(swr) >= 0;
        av::av_channel_layout_uninit(&out);
        swr_.reset(swr);
        if (!ok) {
          swr_.reset();
          const char* name = av::av_get_sample_fmt_name(AVSampleFormat(frame->format));
          report_(TLogLevel::llError, Printf("Cannot convert %s sample format to %s sample format",
                                             name ? name : "?", "s16"));
          av::av_frame_unref(frame);
          continue;
        }
        swrInFormat_ = AVSampleFormat(frame->format);
        swrInRate_ = frame->sample_rate;
        av::av_channel_layout_uninit(&swrInLayout_);
        av::av_channel_layout_copy(&swrInLayout_, &frame->ch_layout);
      }
      uint8_t* out[1] = {buf_.data()};
      const int room = kBufferBytes / (2 * channels_);
      int n = av::swr_convert(swr_.get(), out, room,
                              const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
      av::av_frame_unref(frame);
      if (n < 0) {
        report_(TLogLevel::llError, "av_audio_convert() failed");
        continue;
      }
      if (n == 0) continue;
      const int frameBytes = 2 * channels_;
      const double start = clock_;
      clock_ = start + double(n) / rate_;
      if (!std::isnan(skipUntil_)) {
        // After a seek the sound starts at the time asked, as the picture does.
        if (clock_ <= skipUntil_) continue;
        const int early = std::clamp(int(std::lround((skipUntil_ - start) * rate_)), 0, n - 1);
        skipUntil_ = kNoSeekTarget;
        if (early > 0) {
          std::memmove(buf_.data(), buf_.data() + size_t(early) * frameBytes,
                       size_t(n - early) * frameBytes);
          n -= early;
        }
      }
      return n * frameBytes;
    }
    if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
      report_(TLogLevel::llInfo, "avcodec_decode_audio2() failed");
    }
    if (in.paused || in.packets->Aborted()) return -1;
    TQueuedPacket q;
    if (in.packets->Get(q, false) <= 0) return -1;
    if (q.flush) {
      av::avcodec_flush_buffers(in.codec);
      skipUntil_ = q.target;
      markerSerial_ = q.serial;
      continue;
    }
    if (q.packet->pts != AV_NOPTS_VALUE) {
      clock_ = av_q2d(in.timeBase) * double(q.packet->pts);
      serial_ = markerSerial_;
    }
    if (av::avcodec_send_packet(in.codec, q.packet.get()) < 0) {
      report_(TLogLevel::llInfo, "avcodec_decode_audio2() failed");
    }
  }
}

void TSoundDecoder::Fill(uint8_t* stream, int len, const TSoundInput& in, bool picturesQueued) {
  // The sound starts with the first picture. The first picture of a large stream can take longer
  // to decode than the device takes to start, and sound that ran ahead of it would then have to
  // be caught up by dropping the first pictures. Until then the device gets silence and the audio
  // clock stays where it is; a picture that has not come within half a second no longer holds
  // the sound back.
  if (waitsForPicture_) {
    const int64_t now = av::av_gettime_relative();
    if (waitStarted_ == 0) waitStarted_ = now;
    if (!picturesQueued && now - waitStarted_ < kWaitForPictureUs) return;
    waitsForPicture_ = false;
  }
  const int total = len;
  while (len > 0) {
    if (bufIndex_ >= bufSize_) {
      if (in.packets->Aborted()) return;
      const int size = DecodeFrame(in);
      if (size < 0) {
        bufSize_ = 1024;
        std::memset(buf_.data(), 0, 1024);
      } else {
        if (in.keepWave) {
          const auto* samples = reinterpret_cast<const int16_t*>(buf_.data());
          int count = size / 2, idx = 0, at = waveIndex_;
          while (count > 0) {
            const int len1 = std::min(count, kWaveSamples - at);
            std::memcpy(wave_.data() + at, samples + idx, size_t(len1) * 2);
            idx += len1;
            count -= len1;
            at = (at + len1) % kWaveSamples;
          }
          waveIndex_ = at;
        }
        bufSize_ = unsigned(size);
      }
      bufIndex_ = 0;
    }
    const int len1 = std::min(len, int(bufSize_ - bufIndex_));
    if (!in.mute) {
      sdl::SDL_MixAudioFormat(stream, buf_.data() + bufIndex_, AUDIO_S16SYS, Uint32(len1),
                              in.volume);
    }
    len -= len1;
    stream += len1;
    bufIndex_ += unsigned(len1);
  }
  const int bytesPerSec = rate_ * 2 * channels_;
  if (bytesPerSec > 0) {
    clockAtCallback_ = clock_ - double(bufSize_ - bufIndex_) / bytesPerSec;
    callbackSeconds_ = double(total) / bytesPerSec;
    callbackTime_ = av::av_gettime_relative();
  }
}

}  // namespace corvell
