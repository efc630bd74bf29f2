/*
 * Opens media files with libavformat and libavcodec, reports their streams, packets, decoded
 * pictures and samples, and writes small test files: Matroska with chapters, MPEG-TS with DVB
 * subtitles or two programs, and FLV with moved time stamps. The Input helper owns an opened,
 * stream-probed demuxer context and closes it when it leaves scope. Decode and ForEachPacket are
 * built on Input, and most public readers hand callbacks to them. The writers follow the muxing
 * order of allocating the output context, creating streams, opening the file, writing the header,
 * interleaving packets and writing the trailer, and a holder releases the output on every early
 * return. WriteFlvWithJump edits raw bytes and does not use the libraries.
 */
#include "output_probe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>

namespace corvell::test {
namespace {

// Owns one demuxer context. avformat_close_input frees the context and sets it to null, and it
// does nothing when the context is still null after a failed open.
struct Input {
  AVFormatContext* ctx = nullptr;
  ~Input() { avformat_close_input(&ctx); }
  bool Open(const std::string& path) {
    // Succeeds only when the header opens and stream info is read. Reading stream info fills the
    // codec parameters (sizes, rates, channel layouts) that the readers below take from codecpar.
    return avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) >= 0 &&
           avformat_find_stream_info(ctx, nullptr) >= 0;
  }
};

// Decodes the first stream of `type`, handing every frame to `sink` until it returns false.
void Decode(const std::string& path, AVMediaType type, const std::function<bool(AVFrame*)>& sink) {
  Input in;
  if (!in.Open(path)) return;
  // The library's preferred stream of the type. A negative result means there is none, and then
  // the sink is never called.
  const int index = av_find_best_stream(in.ctx, type, -1, -1, nullptr, 0);
  if (index < 0) return;
  AVStream* st = in.ctx->streams[index];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  // Frees the decoder on every return, including the one after a failed avcodec_open2.
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> decHolder(
      dec, [](AVCodecContext* c) { avcodec_free_context(&c); });
  avcodec_parameters_to_context(dec, st->codecpar);
  if (avcodec_open2(dec, codec, nullptr) < 0) return;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool more = true;
  // Pulls every frame that is ready after a send. It stops pulling as soon as the sink returns
  // false, and it unreferences each frame before the next receive reuses it.
  auto drain = [&] {
    while (more && avcodec_receive_frame(dec, frame) >= 0) {
      more = sink(frame);
      av_frame_unref(frame);
    }
  };
  while (more && av_read_frame(in.ctx, pkt) >= 0) {
    // Packets of other streams are skipped. A packet the decoder refuses is dropped without ending
    // the read loop.
    if (pkt->stream_index == index && avcodec_send_packet(dec, pkt) >= 0) drain();
    av_packet_unref(pkt);
  }
  // A null packet flushes the decoder so it returns the frames it still holds, such as reordered
  // pictures. This step is skipped once the sink has stopped.
  if (more) {
    avcodec_send_packet(dec, nullptr);
    drain();
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
}

// Hands every packet of the file to `visit`, in file order. False when the file does not open.
bool ForEachPacket(const std::string& path,
                   const std::function<void(const AVFormatContext*, const AVPacket*)>& visit) {
  Input in;
  if (!in.Open(path)) return false;
  AVPacket* pkt = av_packet_alloc();
  // The packet's data is valid only while `visit` runs, because it is unreferenced right after.
  while (av_read_frame(in.ctx, pkt) >= 0) {
    visit(in.ctx, pkt);
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  return true;
}

}  // namespace

// Fills the per-stream facts from the codec parameters, then reads every packet to find each
// stream's first presentation time and the end of its last packet.
FileFacts ProbeFile(const std::string& path) {
  FileFacts facts;
  Input in;
  if (!in.Open(path)) return facts;
  facts.opened = true;
  facts.format = in.ctx->iformat->name;
  const unsigned n = in.ctx->nb_streams;
  // Each stream starts with sentinels. `first` at the largest double means no timed packet has
  // been seen, `end` at -1e9 is replaced by the first real end, and a delay of -1 means the delay
  // is not measured yet.
  std::vector<double> first(n, std::numeric_limits<double>::max()), end(n, -1e9), delay(n, -1);
  for (unsigned i = 0; i < n; ++i) {
    const AVStream* st = in.ctx->streams[i];
    StreamFacts s;
    s.type = st->codecpar->codec_type;
    s.codec = avcodec_get_name(st->codecpar->codec_id);
    s.width = st->codecpar->width;
    s.height = st->codecpar->height;
    // A zero denominator means no rate is known, so the rate stays 0 instead of dividing by zero.
    s.frameRate = st->avg_frame_rate.den ? av_q2d(st->avg_frame_rate) : 0;
    s.sampleRate = st->codecpar->sample_rate;
    s.channels = st->codecpar->ch_layout.nb_channels;
    facts.streams.push_back(s);
  }
  if (const AVDictionaryEntry* title = av_dict_get(in.ctx->metadata, "title", nullptr, 0))
    facts.title = title->value;
  for (unsigned c = 0; c < in.ctx->nb_chapters; ++c) {
    const AVChapter* ch = in.ctx->chapters[c];
    const AVDictionaryEntry* title = av_dict_get(ch->metadata, "title", nullptr, 0);
    // Chapter bounds are converted to seconds with the chapter's time base. For example, a start
    // of 90000 in 1/90000 is 1.0 s.
    facts.chapters.push_back({double(ch->start) * av_q2d(ch->time_base),
                              double(ch->end) * av_q2d(ch->time_base), title ? title->value : ""});
  }
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(in.ctx, pkt) >= 0) {
    const unsigned i = unsigned(pkt->stream_index);
    const double tb = av_q2d(in.ctx->streams[i]->time_base);
    facts.streams[i].packets++;
    // Presentation times. Containers that store them only now and then (MPEG-PS) leave a
    // packet with just its decoding time, which lags the presentation by the reorder delay seen
    // on the first packet. A packet without a duration (FLV) lasts a frame.
    double length = double(pkt->duration) * tb;
    // Example: an FLV packet with duration 0 in a 25 fps stream lasts 1/25 = 0.04 s.
    if (length <= 0 && facts.streams[i].frameRate > 0) length = 1.0 / facts.streams[i].frameRate;
    // Only the first packet that carries both times sets the delay. For example, pts 3600 and dts
    // 0 in 1/90000 give 0.04 s.
    if (pkt->pts != AV_NOPTS_VALUE && pkt->dts != AV_NOPTS_VALUE && delay[i] < 0)
      delay[i] = double(pkt->pts - pkt->dts) * tb;
    double pts = 0;
    if (pkt->pts != AV_NOPTS_VALUE) {
      pts = double(pkt->pts) * tb;
    } else if (pkt->dts != AV_NOPTS_VALUE) {
      // std::max keeps an unmeasured delay (-1) from moving the time backwards.
      pts = double(pkt->dts) * tb + std::max(delay[i], 0.0);
    } else {
      // A packet with no time still counts in `packets` but not in start or duration. It is
      // unreferenced here because `continue` skips the unref at the end of the loop.
      av_packet_unref(pkt);
      continue;
    }
    // Any stream's packets longer than two bytes are counted, and `firstText` takes the time of
    // the first one.
    if (pkt->size > 2) {
      if (facts.streams[i].textPackets++ == 0) facts.streams[i].firstText = pts;
    }
    first[i] = std::min(first[i], pts);
    end[i] = std::max(end[i], pts + length);
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  for (unsigned i = 0; i < n; ++i) {
    // A stream with no timed packet keeps start and duration at 0.
    if (first[i] == std::numeric_limits<double>::max()) continue;
    facts.streams[i].start = first[i];
    // Example: a first time of 0.0 and a last packet at 1.96 s lasting 0.04 s give a duration of
    // 2.0 s.
    facts.streams[i].duration = end[i] - first[i];
  }
  return facts;
}

bool WriteWithChapters(const std::string& source, const std::string& target,
                       const std::vector<Chapter>& chapters) {
  Input in;
  if (!in.Open(source)) return false;
  AVFormatContext* oc = nullptr;
  // The output is Matroska whatever the target's extension is.
  if (avformat_alloc_output_context2(&oc, nullptr, "matroska", target.c_str()) < 0) return false;
  // Closes the output file (avio_closep accepts a null pb) and frees the context, including the
  // chapters attached below.
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> holder(oc, [](AVFormatContext* c) {
    avio_closep(&c->pb);
    avformat_free_context(c);
  });
  for (unsigned i = 0; i < in.ctx->nb_streams; ++i) {
    AVStream* st = avformat_new_stream(oc, nullptr);
    avcodec_parameters_copy(st->codecpar, in.ctx->streams[i]->codecpar);
    // A zero tag lets the Matroska muxer choose its own tag instead of keeping the source
    // container's tag.
    st->codecpar->codec_tag = 0;
    // Only a suggestion: writing the header may change it, which is why packets are rescaled to
    // the output stream's time base after the header is written.
    st->time_base = in.ctx->streams[i]->time_base;
  }
  // The array holds exactly chapters.size() pointers, and nb_chapters counts up from 0 as it
  // fills.
  oc->chapters = static_cast<AVChapter**>(av_calloc(chapters.size(), sizeof(AVChapter*)));
  for (const Chapter& c : chapters) {
    auto* ch = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    // Chapter ids run 1, 2, 3, … in the order the chapters are given.
    ch->id = int64_t(oc->nb_chapters) + 1;
    ch->time_base = {1, 1000};
    // Milliseconds, rounded. For example, 12.3456 s becomes 12346.
    ch->start = std::llround(c.start * 1000);
    ch->end = std::llround(c.end * 1000);
    av_dict_set(&ch->metadata, "title", c.title.c_str(), 0);
    oc->chapters[oc->nb_chapters++] = ch;
  }
  if (avio_open(&oc->pb, target.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(oc, nullptr) < 0) return false;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(in.ctx, pkt) >= 0) {
    // Output stream i mirrors input stream i, so the same index picks both time bases.
    av_packet_rescale_ts(pkt, in.ctx->streams[pkt->stream_index]->time_base,
                         oc->streams[pkt->stream_index]->time_base);
    // A byte position from the source file has no meaning in the output.
    pkt->pos = -1;
    // The interleaving write takes over the packet's reference and leaves the packet blank, so the
    // loop does not unreference it.
    av_interleaved_write_frame(oc, pkt);
  }
  av_packet_free(&pkt);
  return av_write_trailer(oc) >= 0;
}

// Frames before `index` are passed over by returning true. The chosen frame is copied, and
// returning false stops decoding. If there are fewer frames than `index`, the plane stays 0 x 0.
LumaPlane DecodeLuma(const std::string& path, int index) {
  LumaPlane plane;
  int seen = 0;
  Decode(path, AVMEDIA_TYPE_VIDEO, [&](AVFrame* f) {
    if (seen++ < index) return true;
    plane.width = f->width;
    plane.height = f->height;
    plane.pixels.resize(size_t(f->width) * size_t(f->height));
    // Rows are copied one at a time because linesize can be larger than the width when rows are
    // padded.
    for (int y = 0; y < f->height; ++y)
      std::copy_n(f->data[0] + ptrdiff_t(y) * f->linesize[0], f->width,
                  plane.pixels.begin() + ptrdiff_t(y) * f->width);
    return false;
  });
  return plane;
}

LumaPlane CropScale(const LumaPlane& p, int left, int top, int cw, int ch, int w, int h) {
  LumaPlane out;
  out.width = w;
  out.height = h;
  out.pixels.resize(size_t(w) * size_t(h));
  SwsContext* sws = sws_getContext(cw, ch, AV_PIX_FMT_GRAY8, w, h, AV_PIX_FMT_GRAY8, SWS_BICUBIC,
                                   nullptr, nullptr, nullptr);
  // The source pointer starts at (left, top) and the stride is the full plane width, so the scaler
  // reads only the cw x ch window without a copy. For example, left 16, top 12 and width 64 give
  // an offset of 12*64+16 = 784.
  const uint8_t* src[4] = {p.pixels.data() + size_t(top) * size_t(p.width) + size_t(left)};
  int srcStride[4] = {p.width};
  uint8_t* dst[4] = {out.pixels.data()};
  int dstStride[4] = {w};
  // The whole window is scaled as one slice, starting at its row 0 and spanning ch rows.
  sws_scale(sws, src, srcStride, 0, ch, dst, dstStride);
  sws_freeContext(sws);
  return out;
}

Samples DecodeAudio(const std::string& path) {
  Samples samples;
  SwrContext* swr = nullptr;
  Decode(path, AVMEDIA_TYPE_AUDIO, [&](AVFrame* f) {
    // The converter is built from the first frame and reused for every later one. The channel
    // layout and rate stay the same from input to output, and only the sample format changes to
    // interleaved 16-bit.
    if (!swr) {
      samples.sampleRate = f->sample_rate;
      samples.channels = f->ch_layout.nb_channels;
      swr_alloc_set_opts2(&swr, &f->ch_layout, AV_SAMPLE_FMT_S16, f->sample_rate, &f->ch_layout,
                          AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
      swr_init(swr);
    }
    const size_t at = samples.data.size();
    // Makes room for the most the converter can write for this frame. The vector is cut back below
    // to what it actually wrote, and a negative result counts as 0.
    samples.data.resize(at + size_t(f->nb_samples) * size_t(samples.channels));
    // Interleaved 16-bit output has a single plane, so one pointer is enough.
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data.data() + at)};
    int got = swr_convert(swr, out, f->nb_samples, const_cast<const uint8_t**>(f->extended_data),
                          f->nb_samples);
    samples.data.resize(at + size_t(std::max(got, 0)) * size_t(samples.channels));
    return true;
  });
  swr_free(&swr);
  return samples;
}

}  // namespace corvell::test

namespace corvell::test {

std::vector<PacketFact> Packets(const std::string& path, int type) {
  std::vector<PacketFact> packets;
  ForEachPacket(path, [&](const AVFormatContext* ctx, const AVPacket* pkt) {
    const AVStream* st = ctx->streams[pkt->stream_index];
    if (st->codecpar->codec_type != type || pkt->pts == AV_NOPTS_VALUE) return;
    // 64-bit FNV-1a: start from the offset basis, then for each byte XOR it in and multiply by the
    // FNV prime.
    uint64_t checksum = 14695981039346656037ull;
    for (int i = 0; i < pkt->size; ++i) checksum = (checksum ^ pkt->data[i]) * 1099511628211ull;
    packets.push_back({pkt->size, double(pkt->pts) * av_q2d(st->time_base), checksum});
  });
  return packets;
}

// Applies the same filter as Packets, so packets without a presentation time are left out here
// too.
std::vector<double> PacketTimes(const std::string& path, int type) {
  std::vector<double> times;
  for (const PacketFact& p : Packets(path, type)) times.push_back(p.time);
  return times;
}

KeyFrames CountKeyFrames(const std::string& path) {
  KeyFrames k;
  int video = -1;
  ForEachPacket(path, [&](const AVFormatContext* ctx, const AVPacket* pkt) {
    // The stream is looked up on the first packet, because the callback is the first place the
    // context is visible. With no video stream, `video` stays negative, no packet matches, and
    // both counts stay 0.
    if (video < 0)
      video = av_find_best_stream(const_cast<AVFormatContext*>(ctx), AVMEDIA_TYPE_VIDEO, -1, -1,
                                  nullptr, 0);
    if (pkt->stream_index != video) return;
    ++k.pictures;
    if (pkt->flags & AV_PKT_FLAG_KEY) ++k.keys;
  });
  return k;
}

bool WriteDvbSubtitles(const std::string& target, const std::vector<Cue>& cues) {
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, "mpegts", target.c_str()) < 0) return false;
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> ocHolder(oc, [](AVFormatContext* c) {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  });
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVB_SUBTITLE);
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> encHolder(
      enc, [](AVCodecContext* c) { avcodec_free_context(&c); });
  // A 90 kHz time base, the MPEG-TS clock, which the stream below takes over.
  enc->time_base = AVRational{1, 90000};
  enc->width = 720;
  enc->height = 576;
  AVStream* st = avformat_new_stream(oc, nullptr);
  if (!enc || !st || avcodec_open2(enc, codec, nullptr) < 0) return false;
  avcodec_parameters_from_context(st->codecpar, enc);
  st->time_base = enc->time_base;
  if (avio_open(&oc->pb, target.c_str(), AVIO_FLAG_WRITE) < 0 ||
      avformat_write_header(oc, nullptr) < 0)
    return false;
  // A small four-colour box per cue.
  std::vector<uint8_t> indexes(32 * 16);
  // Row r of the 32 x 16 box uses colour index 1 + r % 3, so rows cycle through indexes 1, 2 and
  // 3, and index 0 is unused.
  for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = uint8_t(1 + (i / 32) % 3);
  uint32_t palette[4] = {0x00000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFFFF0000u};
  // 64 KiB buffer that receives each encoded subtitle before it is copied into a packet.
  std::vector<uint8_t> buffer(1 << 16);
  for (const Cue& cue : cues) {
    AVSubtitleRect rect{};
    rect.x = 100;
    rect.y = 400;
    rect.w = 32;
    rect.h = 16;
    rect.nb_colors = 4;
    rect.type = SUBTITLE_BITMAP;
    rect.data[0] = indexes.data();
    rect.linesize[0] = 32;
    rect.data[1] = reinterpret_cast<uint8_t*>(palette);
    // The palette row holds four 4-byte entries, which is 16 bytes.
    rect.linesize[1] = 4 * 4;
    AVSubtitleRect* rects[1] = {&rect};
    AVSubtitle sub{};
    sub.format = 0;
    sub.start_display_time = 0;
    // Display time in milliseconds, counted from the start. For example, a cue from 1.0 to 3.5 s
    // gives 2500.
    sub.end_display_time = uint32_t(std::lround((cue.end - cue.start) * 1000));
    sub.num_rects = 1;
    sub.rects = rects;
    // The subtitle pts is in AV_TIME_BASE units, microseconds, so 1.0 s becomes 1000000.
    sub.pts = std::llround(cue.start * AV_TIME_BASE);
    const int size = avcodec_encode_subtitle(enc, buffer.data(), int(buffer.size()), &sub);
    // An empty encoder output is treated as a failure, the same as an error.
    if (size <= 0) return false;
    AVPacket* pkt = av_packet_alloc();
    if (av_new_packet(pkt, size) < 0) {
      av_packet_free(&pkt);
      return false;
    }
    std::memcpy(pkt->data, buffer.data(), size_t(size));
    // Microseconds are rescaled to 90 kHz ticks. For example, 1000000 becomes 90000, and pts and
    // dts are equal.
    pkt->pts = pkt->dts = av_rescale_q(sub.pts, AVRational{1, AV_TIME_BASE}, st->time_base);
    // Example: 2500 ms becomes 225000 ticks of 1/90000.
    pkt->duration = av_rescale_q(sub.end_display_time, AVRational{1, 1000}, st->time_base);
    pkt->stream_index = st->index;
    const int ret = av_interleaved_write_frame(oc, pkt);
    av_packet_free(&pkt);
    if (ret < 0) return false;
  }
  return av_write_trailer(oc) >= 0;
}

}  // namespace corvell::test

namespace corvell::test {

std::vector<TrackFacts> Tracks(const std::string& path) {
  std::vector<TrackFacts> tracks;
  Input in;
  if (!in.Open(path)) return tracks;
  using CodecPtr = std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)>;
  std::vector<CodecPtr> decoders;
  std::vector<double> squares;
  std::vector<int64_t> samples;
  for (unsigned i = 0; i < in.ctx->nb_streams; ++i) {
    const AVStream* st = in.ctx->streams[i];
    tracks.push_back({st->id, st->codecpar->codec_type, avcodec_get_name(st->codecpar->codec_id)});
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    decoders.emplace_back(avcodec_alloc_context3(codec),
                          [](AVCodecContext* c) { avcodec_free_context(&c); });
    AVCodecContext* dec = decoders.back().get();
    // A stream without a usable decoder keeps a null decoder pointer. Its packets still add to
    // `bytes` but are never decoded.
    if (!codec || !dec || avcodec_parameters_to_context(dec, st->codecpar) < 0 ||
        avcodec_open2(dec, codec, nullptr) < 0)
      decoders.back().reset();
  }
  squares.assign(tracks.size(), 0);
  samples.assign(tracks.size(), 0);
  AVFrame* frame = av_frame_alloc();
  auto drain = [&](size_t i) {
    AVCodecContext* dec = decoders[i].get();
    while (avcodec_receive_frame(dec, frame) >= 0) {
      tracks[i].frames++;
      if (dec->codec_type == AVMEDIA_TYPE_AUDIO) {
        // Every sample as a float, whatever the decoder's format.
        const int channels = frame->ch_layout.nb_channels;
        // Planar audio has one plane per channel holding nb_samples values each. Packed audio has
        // one plane holding nb_samples * channels values. For example, stereo planar float with
        // 1024 samples gives 2 planes of 1024 values, and packed 16-bit stereo gives 1 plane of
        // 2048.
        const int planes = av_sample_fmt_is_planar(AVSampleFormat(frame->format)) ? channels : 1;
        const int perPlane = frame->nb_samples * (planes == 1 ? channels : 1);
        // The packed counterpart gives the element type, which is the same for the planar and
        // packed forms of a format.
        const AVSampleFormat packed = av_get_packed_sample_fmt(AVSampleFormat(frame->format));
        for (int p = 0; p < planes; ++p) {
          for (int k = 0; k < perPlane; ++k) {
            double v = 0;
            const uint8_t* d = frame->extended_data[p];
            if (packed == AV_SAMPLE_FMT_FLT) v = reinterpret_cast<const float*>(d)[k];
            if (packed == AV_SAMPLE_FMT_DBL) v = reinterpret_cast<const double*>(d)[k];
            // Dividing by 32768 puts full scale at 1, so -32768 maps to -1.0.
            if (packed == AV_SAMPLE_FMT_S16) v = reinterpret_cast<const int16_t*>(d)[k] / 32768.0;
            if (packed == AV_SAMPLE_FMT_S32)
              v = reinterpret_cast<const int32_t*>(d)[k] / 2147483648.0;
            squares[i] += v * v;
          }
          // `samples` counts values across all channels, so the RMS covers every channel together.
          samples[i] += perPlane;
        }
      }
      av_frame_unref(frame);
    }
  };
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(in.ctx, pkt) >= 0) {
    const size_t i = size_t(pkt->stream_index);
    tracks[i].bytes += pkt->size;
    if (decoders[i] && avcodec_send_packet(decoders[i].get(), pkt) >= 0) drain(i);
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  // After the last packet, each decoder is flushed and drained, then RMS = sqrt(sum of squares /
  // count). For example, a constant 0.5 gives 0.5.
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (!decoders[i]) continue;
    avcodec_send_packet(decoders[i].get(), nullptr);
    drain(i);
    if (samples[i] > 0) tracks[i].rms = std::sqrt(squares[i] / double(samples[i]));
  }
  av_frame_free(&frame);
  return tracks;
}

bool WriteTwoPrograms(const std::string& target, const std::string& first, int firstId,
                      const std::string& second, int secondId) {
  Input a, b;
  if (!a.Open(first) || !b.Open(second)) return false;
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, "mpegts", target.c_str()) < 0) return false;
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> holder(oc, [](AVFormatContext* c) {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  });
  // With a muxing delay the muxer starts the times well after zero (at twice the delay), as
  // broadcast streams do.
  oc->max_delay = 700000;
  // The program ids are the ones the caller passes in.
  const std::pair<AVFormatContext*, int> sources[] = {{a.ctx, firstId}, {b.ctx, secondId}};
  std::vector<unsigned> firstOut;  // index of each source's first output stream
  for (const auto& [ic, id] : sources) {
    // Records where this source's streams begin in the output, so source stream j becomes output
    // stream firstOut + j.
    firstOut.push_back(oc->nb_streams);
    if (!av_new_program(oc, id)) return false;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
      AVStream* st = avformat_new_stream(oc, nullptr);
      if (!st || avcodec_parameters_copy(st->codecpar, ic->streams[i]->codecpar) < 0) return false;
      st->codecpar->codec_tag = 0;
      st->time_base = ic->streams[i]->time_base;
      // Assigns the new output stream to the program with this id.
      av_program_add_stream_index(oc, id, st->index);
    }
  }
  if (avio_open(&oc->pb, target.c_str(), AVIO_FLAG_WRITE) < 0 ||
      avformat_write_header(oc, nullptr) < 0)
    return false;
  AVPacket* pkt = av_packet_alloc();
  bool ok = true;
  // All packets of the first source are written before any of the second. The interleaving write
  // then orders them by time.
  for (size_t s = 0; s < 2 && ok; ++s) {
    AVFormatContext* ic = sources[s].first;
    while (ok && av_read_frame(ic, pkt) >= 0) {
      // Example: if the first source has two streams, stream 0 of the second source goes to output
      // stream 2.
      const int out = int(firstOut[s]) + pkt->stream_index;
      av_packet_rescale_ts(pkt, ic->streams[pkt->stream_index]->time_base,
                           oc->streams[out]->time_base);
      pkt->stream_index = out;
      pkt->pos = -1;
      ok = av_interleaved_write_frame(oc, pkt) >= 0;
      av_packet_unref(pkt);
    }
  }
  av_packet_free(&pkt);
  // The trailer is written even after a failed packet write, but then the result is false.
  return av_write_trailer(oc) >= 0 && ok;
}

}  // namespace corvell::test

namespace corvell::test {

bool WriteFlvWithJump(const std::string& source, const std::string& target, int from,
                      double seconds, bool once) {
  std::ifstream in(source, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  // The header, then tags: type, 24-bit size, 24-bit time stamp (ms) with an 8-bit top byte,
  // 24-bit stream id, the data, and the 32-bit size of the tag before.
  if (bytes.size() < 13 || bytes[0] != 'F' || bytes[1] != 'L' || bytes[2] != 'V') return false;
  // The header length plus 4 skips the first previous-tag size. For example, a length of 9 puts
  // the first tag at byte 13.
  size_t pos =
      (size_t(bytes[5]) << 24 | size_t(bytes[6]) << 16 | size_t(bytes[7]) << 8 | size_t(bytes[8])) +
      4;
  const int64_t shift = std::llround(seconds * 1000);
  int video = 0;
  // Only tags whose whole 11-byte header is present are read.
  while (pos + 11 <= bytes.size()) {
    uint8_t* tag = &bytes[pos];
    const size_t size = size_t(tag[1]) << 16 | size_t(tag[2]) << 8 | size_t(tag[3]);
    // Tag type 9 is video in FLV. Tags of other types are only skipped.
    if (tag[0] == 9) {
      const int index = video++;
      // With `once` true only the `from`-th video tag moves. With `once` false, that tag and every
      // later video tag move. Video tags are counted from 0.
      if (index == from || (!once && index > from)) {
        // The time stamp puts tag[7] above the 24-bit lower part, and the shift is added in
        // milliseconds. For example, 1.5 s adds 1500.
        const int64_t ms = (int64_t(tag[7]) << 24 | int64_t(tag[4]) << 16 | int64_t(tag[5]) << 8 |
                            int64_t(tag[6])) +
                           shift;
        // The new value is written back in the same split, with the top byte in tag[7].
        tag[4] = uint8_t(ms >> 16);
        tag[5] = uint8_t(ms >> 8);
        tag[6] = uint8_t(ms);
        tag[7] = uint8_t(ms >> 24);
      }
    }
    // Steps over the 11-byte tag header, the data, and the 4-byte size that follows each tag.
    pos += 11 + size + 4;
  }
  std::ofstream out(target, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // True only when the `from`-th video tag existed and the copy was written without error. For
  // example, a `from` of 3 needs at least four video tags.
  return video > from && out.good();
}

}  // namespace corvell::test
