#include "media/probe/source_record.h"

#include <algorithm>
#include <vector>

#include "media/base/av_ptr.h"
#include "media/base/base_component.h"
#include "media/base/display_rotation.h"
#include "media/base/ffapi.h"
#include "media/base/wide_name.h"

namespace corvell {
namespace {

// At most this much of a file is read for its bit rates, so that probing a long film stays quick.
constexpr int64_t kSampleBytes = 32 << 20;
// A demuxer that only ever says "try again" must not keep the probe waiting.
constexpr int kMaxRetries = 1000;

bool Is8BitYuv420(int format) {
  const AVPixFmtDescriptor* d = av::av_pix_fmt_desc_get(AVPixelFormat(format));
  if (!d) return false;
  if (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM))
    return false;
  if (d->nb_components < 3 || d->log2_chroma_w != 1 || d->log2_chroma_h != 1) return false;
  for (int c = 0; c < d->nb_components; ++c) {
    if (d->comp[c].depth != 8) return false;
  }
  return true;
}

std::string ProfileName(const AVCodecParameters* par) {
  const char* name = av::avcodec_profile_name(par->codec_id, par->profile);
  return name ? name : "";
}

// Bytes and the time they span, per stream, of the packets read.
struct TSpan {
  int64_t bytes = 0;
  int64_t first = kNoTime, end = kNoTime;  // microseconds
  int64_t Microseconds() const {
    int64_t span = 0;
    // A damaged file's times may be anywhere: a span that does not fit counts as none.
    if (first == kNoTime || __builtin_sub_overflow(end, first, &span)) return 0;
    return span;
  }
  int64_t Rate() const {
    const int64_t us = Microseconds();
    return us > 0 ? int64_t(double(bytes) * 8 * 1e6 / double(us)) : -1;
  }
};

}  // namespace

TSourceRecord DescribeSource(const AVFormatContext* ic) {
  TSourceRecord r;
  if (!ic) return r;
  auto* ctx = const_cast<AVFormatContext*>(ic);
  // The streams the engine takes when it is given no map.
  const int video = av::av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int audio = av::av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (video >= 0) {
    const AVStream* st = ic->streams[video];
    const AVCodecParameters* par = st->codecpar;
    TVideoRecord& v = r.Video;
    v.Index = video;
    v.Codec = av::avcodec_get_name(par->codec_id);
    v.Profile = ProfileName(par);
    v.Level = par->level >= 0 ? par->level : -1;
    if (par->format >= 0) {
      const char* name = av::av_get_pix_fmt_name(AVPixelFormat(par->format));
      v.PixelFormat = name ? name : "";
      v.Yuv420With8Bits = Is8BitYuv420(par->format);
    }
    v.Width = par->width;
    v.Height = par->height;
    v.Rotation = DisplayRotation(st);
    AVRational rate = st->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = st->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
      v.FrameRateNum = rate.num;
      v.FrameRateDen = rate.den;
    }
    v.BitRate = par->bit_rate > 0 ? par->bit_rate : -1;
  }
  if (audio >= 0) {
    const AVCodecParameters* par = ic->streams[audio]->codecpar;
    TAudioRecord& a = r.Audio;
    a.Index = audio;
    a.Codec = av::avcodec_get_name(par->codec_id);
    a.Profile = ProfileName(par);
    a.SampleRate = par->sample_rate;
    a.Channels = par->ch_layout.nb_channels;
    a.BitRate = par->bit_rate > 0 ? par->bit_rate : -1;
  }
  return r;
}

void MeasureBitRates(TSourceRecord& r, const AVFormatContext* ic, const std::string& fileName,
                     int64_t sampleMicroseconds) {
  const bool videoMissing = r.Video.Present() && r.Video.BitRate < 0;
  const bool audioMissing = r.Audio.Present() && r.Audio.BitRate < 0;
  if (!ic || (!videoMissing && !audioMissing)) return;
  if (!ic->pb || !(ic->pb->seekable & AVIO_SEEKABLE_NORMAL) || (ic->iformat->flags & AVFMT_NOFILE))
    return;

  AVFormatContext* raw = nullptr;
  if (OpenInputFile(&raw, fileName, ic->iformat, nullptr) < 0) return;
  InputFilePtr in(raw);

  // Some containers announce their streams only as their packets come; they come in the same
  // order as for the probe's own reading.
  std::vector<TSpan> spans(ic->nb_streams);
  PacketPtr pkt = NewPacket();
  if (!pkt) return;
  int64_t bytes = 0;
  int retries = 0;
  bool whole = false;
  auto enough = [&] {
    for (int index : {videoMissing ? r.Video.Index : -1, audioMissing ? r.Audio.Index : -1}) {
      if (index >= 0 && spans[size_t(index)].Microseconds() < sampleMicroseconds) return false;
    }
    return true;
  };
  while (bytes < kSampleBytes && !enough()) {
    const int ret = av::av_read_frame(in.get(), pkt.get());
    if (ret == AVERROR(EAGAIN) && ++retries < kMaxRetries) continue;
    if (ret < 0) {
      whole = ret == AVERROR_EOF;
      break;
    }
    if (pkt->stream_index >= 0 && size_t(pkt->stream_index) < spans.size() &&
        unsigned(pkt->stream_index) < in->nb_streams &&
        in->streams[pkt->stream_index]->codecpar->codec_type ==
            ic->streams[pkt->stream_index]->codecpar->codec_type) {
      const AVStream* st = in->streams[pkt->stream_index];
      const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
      TSpan& s = spans[size_t(pkt->stream_index)];
      s.bytes += pkt->size;
      if (ts != AV_NOPTS_VALUE) {
        const int64_t at = av::av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q);
        int64_t until = at;
        if (__builtin_add_overflow(at,
                                   av::av_rescale_q(std::max<int64_t>(pkt->duration, 0),
                                                    st->time_base, AV_TIME_BASE_Q),
                                   &until))
          until = at;
        s.first = s.first == kNoTime ? at : std::min(s.first, at);
        s.end = s.end == kNoTime ? until : std::max(s.end, until);
      }
    }
    bytes += pkt->size;
    av::av_packet_unref(pkt.get());
  }

  if (audioMissing) r.Audio.BitRate = spans[size_t(r.Audio.Index)].Rate();
  if (!videoMissing) return;
  if (whole) {
    r.Video.BitRate = spans[size_t(r.Video.Index)].Rate();
    return;
  }
  // Over a long file the pictures' average is the container's average less the other streams'.
  if (ic->bit_rate <= 0) return;
  int64_t others = 0;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    if (int(i) == r.Video.Index) continue;
    const int64_t stated = ic->streams[i]->codecpar->bit_rate;
    others += stated > 0 ? stated : std::max<int64_t>(spans[i].Rate(), 0);
  }
  if (ic->bit_rate > others) r.Video.BitRate = ic->bit_rate - others;
}

}  // namespace corvell
