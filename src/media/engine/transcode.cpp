// The conversion run: read packets in time order, decode, convert, encode, write, report.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "media/base/wide_name.h"
#include "media/engine/engine_state.h"
#include "media/engine/transcode_util.h"

namespace corvell {
namespace {

using TEngineState = TCustomFFmpeg::TEngineState;
constexpr AVRational kMicro{1, AV_TIME_BASE};
constexpr int kSubtitleBufferSize = 1024 * 1024;

class TRun {
 public:
  explicit TRun(TCustomFFmpeg& task) : t(task), e(task.Engine()) {}

  void Execute();

 private:
  // Reading.
  int ChooseInput(bool& stop);
  void ReadAndProcess(int fileIndex);
  void ProcessPacket(TInputStream& ist, const AVPacket* pkt);
  // Decoded data.
  void OnVideoFrame(TInputStream& ist, AVFrame* frame);
  void OnPicture(TInputStream& ist, AVFrame* frame);
  void DeinterlacedPictures(TInputStream& ist, AVFrame* frame);
  void OnAudioFrame(TInputStream& ist, AVFrame* frame);
  void OnSubtitle(TInputStream& ist, AVSubtitle& sub);
  // Output.
  void VideoOut(TOutputStream& ost, TInputStream& ist, AVFrame* picture, int64_t timeUs);
  void EncodeVideo(TOutputStream& ost, AVFrame* frame);
  void Preview(AVFrame* picture, int64_t pts, int frameNumber, bool hookPrepared);
  void WriteVideoStats(TOutputStream& ost, int frameSize, int pictureType, uint64_t lumaError);
  void AudioOut(TOutputStream& ost, TInputStream& ist, AVFrame* frame, int first, int count,
                int64_t startUs);
  void EncodeQueuedAudio(TOutputStream& ost);
  void PushSilence(TOutputStream& ost, const AVFrame* like, int64_t samples);
  void EncodeAudio(TOutputStream& ost, const AVFrame* frame);
  void CopyPacket(TOutputStream& ost, TInputStream& ist, const AVPacket* pkt);
  void WritePacket(TOutputStream& ost, AVPacket* pkt);
  void Flush();
  // Drains the stream's decoder (and its deinterlacer) into the outputs it feeds; `endGraphs`
  // also ends the outputs' filter graphs.
  void FlushInputStream(TInputStream& ist, bool endGraphs);
  void FlushOutput(TOutputStream& ost);
  // Joining, at the end of the input being read: moves on to the next one. False after the last.
  bool NextInput();
  // Hooks.
  void CallVideoHook(bool input, AVFrame* frame, int64_t pts, int frameNumber);
  void CallAudioHook(AVFrame* frame, int64_t pts);
  // Reports.
  void Report(bool last, int fileIndex);
  // A failure of the data: ends the run with `xerror`, else logged and the data dropped.
  void DataError(const std::string& message);
  // A run that ends without one picture or sound written made no file worth having: fails it,
  // naming the cause when it is known.
  void CheckSomethingWritten();
  // Where an output stream has got to, seconds of output.
  static double WrittenTime(const TOutputStream& ost);
  // How far the run got against the part of the sources it was to convert, for the task's
  // termination report.
  void MeasureReach();

  bool PastEnd(int64_t timeUs) const {
    return t.recordingTime != INT64_MAX && timeUs >= t.startTime + t.recordingTime;
  }
  AVFormatContext* OutputOf(const TOutputStream& ost) const { return t.outputFiles[ost.fileIndex]; }

  TCustomFFmpeg& t;
  TEngineState& e;
  std::vector<uint8_t> subtitleBuffer_;
};

void TRun::DataError(const std::string& message) {
  if (t.exitOnError) throw FFmpegException(message);
  t.Log(TLogLevel::llError, message);
}

// ---- reading ----------------------------------------------------------------------------

int TRun::ChooseInput(bool& stop) {
  stop = false;
  if (t.join) {
    // The inputs are read one after the other.
    bool pending = false;
    for (TOutputStream* ost : e.runOutputs) {
      const int type = ost->mediaType;
      if (type >= 0 && type <= 2 && ost->frameNumber >= t.maxFrames[type]) {
        stop = true;
        return -1;
      }
      if (!e.inputStreams[size_t(ost->sourceIndex)]->pastRecordingTime) pending = true;
    }
    // Past the recording time here means past it in every later input too.
    return pending ? e.currentInput : -1;
  }
  int chosen = -1;
  double minOut = 1e100;
  int64_t minIn = INT64_MAX;
  for (TOutputStream* ost : e.runOutputs) {
    const TInputStream& ist = *e.inputStreams[size_t(ost->sourceIndex)];
    const int type = ost->mediaType;
    if (type >= 0 && type <= 2 && ost->frameNumber >= t.maxFrames[type]) {
      stop = true;
      return -1;
    }
    if (ist.pastRecordingTime || e.noPacket[ist.fileIndex] || e.fileEof[ist.fileIndex]) continue;
    if (t.inputSync) {
      if (ist.pts < minIn) {
        minIn = ist.pts;
        chosen = ist.fileIndex;
      }
    } else {
      const double out = WrittenTime(*ost);
      if (out < minOut) {
        minOut = out;
        chosen = ist.fileIndex;
      }
    }
  }
  return chosen;
}

void TRun::ReadAndProcess(int fileIndex) {
  AVFormatContext* ic = t.inputFiles[fileIndex];
  AVPacket* pkt = e.packet.get();
  int ret = av::av_read_frame(ic, pkt);
  if (ret == AVERROR(EAGAIN)) {
    e.noPacket[fileIndex] = true;
    ++e.noPacketCount;
    return;
  }
  if (ret < 0) {
    e.fileEof[fileIndex] = true;
    return;
  }
  struct Unref {
    AVPacket* p;
    ~Unref() { av::av_packet_unref(p); }
  } unref{pkt};
  e.noPacketCount = 0;
  std::fill(std::begin(e.noPacket), std::end(e.noPacket), false);

  if (pkt->stream_index < 0 || pkt->stream_index >= int(ic->nb_streams)) return;
  const int index = e.firstInputStream[fileIndex] + pkt->stream_index;
  if (index >= int(e.inputStreams.size())) return;  // a stream that appeared after the set-up
  TInputStream& ist = *e.inputStreams[size_t(index)];
  if (t.doPktDump) av::av_pkt_dump_log2(nullptr, AV_LOG_INFO, pkt, t.doHexDump ? 1 : 0, ist.st);
  if (ist.st->discard == AVDISCARD_ALL || (ist.outputs.empty() && !ist.decodingNeeded)) return;

  const AVRational tb = ist.st->time_base;
  const int64_t offset = av::av_rescale_q(t.inputTsOffset[fileIndex], kMicro, tb);
  if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset;
  if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset;
  const double scale =
      pkt->stream_index < kMaxStreams ? t.inputTsScale[fileIndex][pkt->stream_index] : 0;
  if (scale > 0) {
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts = std::llround(double(pkt->dts) * scale);
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts = std::llround(double(pkt->pts) * scale);
  }

  // Containers that allow jumps in their time stamps: a jump beyond the threshold moves the
  // input's offset so the output runs on without the gap. Other containers keep their time
  // stamps, except for a jump longer than the whole file, which only damage makes: left alone it
  // would fill the output with an hour of repeated pictures or cut the recording short. Subtitle
  // streams are sparse: a long pause between two subtitles is their content, not a jump.
  const bool discontinuous = (ic->iformat->flags & AVFMT_TS_DISCONT) != 0;
  if (pkt->dts != AV_NOPTS_VALUE && ist.st->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE &&
      ist.nextDts != kNoTime && !t.copyTs) {
    const int64_t dtsUs = av::av_rescale_q(pkt->dts, tb, kMicro);
    const int64_t delta = dtsUs - ist.nextDts;
    const int64_t threshold = int64_t(t.dtsDeltaThreshold * 1000000);
    const bool jump = discontinuous ? std::llabs(delta) > threshold || dtsUs + 1 < ist.pts
                                    : std::llabs(delta) >
                                          std::max(threshold, ic->duration > 0 ? ic->duration : 0);
    if (jump) {
      t.inputTsOffset[fileIndex] -= delta;
      const int64_t shift = av::av_rescale_q(delta, kMicro, tb);
      pkt->dts -= shift;
      if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= shift;
      if (t.verbose >= 3)
        t.Log(TLogLevel::llVerbose,
              Printf("timestamp discontinuity %lld, new offset= %lld", (long long)delta,
                     (long long)t.inputTsOffset[fileIndex]));
    }
  }

  // Decode order is dts order, so the first packet at or past the end marks the stream done;
  // pictures before the end that it holds back are cut exactly when they come out.
  if (t.recordingTime != INT64_MAX) {
    const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
    if (ts != AV_NOPTS_VALUE && PastEnd(av::av_rescale_q(ts, tb, kMicro))) {
      ist.pastRecordingTime = true;
      return;
    }
  }

  ProcessPacket(ist, pkt);
}

// Where a copied stream's decoding times begin, for a first packet without a decoding time:
// pictures that are decoded in another order than they are shown begin that many frames before
// the first picture shown (`firstPts`, µs; the stream may start after zero). Counting from zero
// instead gave the first pictures steps of another length than the rest, and the output's
// headers another frame rate than the source's.
int64_t CopyStart(const TInputStream& ist, int64_t firstPts) {
  const AVStream* st = ist.st;
  const AVRational rate = st->avg_frame_rate;
  if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || rate.num <= 0 || rate.den <= 0 ||
      st->codecpar->video_delay <= 0)
    return firstPts;
  return firstPts -
         av::av_rescale_q(st->codecpar->video_delay, AVRational{rate.den, rate.num}, kMicro);
}

void TRun::ProcessPacket(TInputStream& ist, const AVPacket* pkt) {
  const AVRational tb = ist.st->time_base;
  if (pkt) {
    if (ist.nextDts == kNoTime) {
      const int64_t firstPts =
          pkt->pts != AV_NOPTS_VALUE ? av::av_rescale_q(pkt->pts, tb, kMicro) : 0;
      ist.nextDts = ist.decodingNeeded ? ist.pts : CopyStart(ist, firstPts);
    }
    if (pkt->dts != AV_NOPTS_VALUE) ist.nextDts = av::av_rescale_q(pkt->dts, tb, kMicro);
    // A stream that is only copied has no decoded times: its current time is the time this
    // packet is expected at, which a copied packet without a dts takes (the first pictures of a
    // stream with B-frames come so), so that no two packets get the same time.
    if (!ist.decodingNeeded) ist.pts = ist.nextDts;
    if (pkt->duration > 0) {
      ist.nextDts += av::av_rescale_q(pkt->duration, tb, kMicro);
    } else if (ist.st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      // Containers that give pictures no duration (FLV): one frame at the stream's rate.
      AVRational rate = ist.st->avg_frame_rate;
      if (rate.num <= 0 || rate.den <= 0) rate = ist.st->r_frame_rate;
      if (rate.num > 0 && rate.den > 0)
        ist.nextDts += av::av_rescale_q(1, AVRational{rate.den, rate.num}, kMicro);
    }
  }

  if (t.rateEmu && pkt && pkt->dts != AV_NOPTS_VALUE) {
    const int64_t pts = av::av_rescale_q(pkt->dts, tb, kMicro);
    const int64_t now = av::av_gettime_relative() - ist.rateEmuStart;
    if (pts > now + 1000) av::av_usleep(unsigned((pts - now) / 1000 * 1000));
  }

  if (!ist.decodingNeeded) {
    if (!pkt) return;
    for (int k : ist.outputs) {
      TOutputStream& ost = *e.runOutputs[size_t(k)];
      if (ost.copy) CopyPacket(ost, ist, pkt);
    }
    return;
  }

  int ret = 0;
  const AVMediaType type = ist.st->codecpar->codec_type;
  if (type == AVMEDIA_TYPE_SUBTITLE) {
    AVSubtitle sub{};
    int got = 0;
    ret = ist.decoder.DecodeSubtitle(pkt, &sub, got);
    if (ret >= 0 && got) {
      OnSubtitle(ist, sub);
      av::avsubtitle_free(&sub);
    }
  } else {
    ret = ist.decoder.Decode(pkt, [&](AVFrame* frame) {
      if (type == AVMEDIA_TYPE_VIDEO)
        OnVideoFrame(ist, frame);
      else if (type == AVMEDIA_TYPE_AUDIO)
        OnAudioFrame(ist, frame);
    });
  }
  if (ret < 0) {
    const std::string message = Printf("Error while decoding stream #%d.%d (%s)", ist.fileIndex,
                                       ist.streamIndex, MediaTypeName(type).c_str());
    if (t.exitOnError) throw FFmpegException(message);
    if (t.verbose >= 0) t.Log(TLogLevel::llVerbose, message);
  }
  // Copies of a decoded stream (a stream can feed both).
  if (pkt) {
    for (int k : ist.outputs) {
      TOutputStream& ost = *e.runOutputs[size_t(k)];
      if (ost.copy) CopyPacket(ost, ist, pkt);
    }
  }
}

// ---- decoded pictures, samples and subtitles -------------------------------------------------

int64_t FrameTime(const TInputStream& ist, const AVFrame* frame) {
  int64_t ts = frame->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) ts = frame->pts;
  if (ts != AV_NOPTS_VALUE) return av::av_rescale_q(ts, ist.st->time_base, kMicro);
  return ist.nextPts != kNoTime ? ist.nextPts : ist.pts;
}

void TRun::OnVideoFrame(TInputStream& ist, AVFrame* frame) {
  if (t.doDeinterlace && !ist.deinterlaceFailed) {
    DeinterlacedPictures(ist, frame);
  } else if (frame) {
    OnPicture(ist, frame);
  }
}

// Passes the picture (null: the end of the stream) through the stream's deinterlacer and
// processes what comes out. A deinterlacer that cannot be had leaves the pictures as they are.
void TRun::DeinterlacedPictures(TInputStream& ist, AVFrame* frame) {
  if (!ist.deinterlacer.Configured()) {
    if (!frame) return;
    TFilterGraphSetup s;
    s.inWidth = s.outWidth = frame->width;
    s.inHeight = s.outHeight = frame->height;
    s.inFormat = s.outFormat = AVPixelFormat(frame->format);
    s.timeBase = ist.st->time_base;
    s.sampleAspect = frame->sample_aspect_ratio;
    s.swsFlags = t.swsFlags;
    s.filters = "yadif=mode=0:parity=-1:deint=0";
    std::string error;
    if (ist.deinterlacer.Configure(s, error) < 0) {
      t.Log(TLogLevel::llError, "Deinterlacing failed.");
      ist.deinterlaceFailed = true;
      OnPicture(ist, frame);
      return;
    }
  }
  if (frame) frame->pts = frame->best_effort_timestamp;
  if (ist.deinterlacer.Push(frame) < 0) {
    t.Log(TLogLevel::llError, "Deinterlacing failed.");
    if (frame) OnPicture(ist, frame);
    return;
  }
  AVFrame* out = e.deinterlaced.get();
  while (ist.deinterlacer.Pull(out) >= 0) {
    // The deinterlacer may count in finer ticks than the stream.
    if (out->pts != AV_NOPTS_VALUE)
      out->pts = av::av_rescale_q(out->pts, ist.deinterlacer.OutputTimeBase(), ist.st->time_base);
    out->best_effort_timestamp = out->pts;
    OnPicture(ist, out);
    av::av_frame_unref(out);
  }
}

void TRun::OnPicture(TInputStream& ist, AVFrame* frame) {
  const int64_t time = FrameTime(ist, frame);
  ist.pts = time;
  int64_t duration = frame->pkt_duration > 0
                         ? av::av_rescale_q(frame->pkt_duration, ist.st->time_base, kMicro)
                         : 0;
  if (duration <= 0) {
    AVRational rate = av::av_guess_frame_rate(t.inputFiles[ist.fileIndex], ist.st, nullptr);
    if (rate.num > 0 && rate.den > 0)
      duration = av::av_rescale_q(int64_t(2 + frame->repeat_pict),
                                  AVRational{rate.den, 2 * rate.num}, kMicro);
  }
  ist.nextPts = time + std::max<int64_t>(duration, 0);
  ++ist.frameCounter;

  if (e.videoInputHook) {
    CallVideoHook(true, frame, time, ist.frameCounter);
  } else if (t.frameHooks && !t.frameHooks->Empty()) {
    if (av::av_frame_make_writable(frame) >= 0) {
      THookPicture picture{};
      for (int i = 0; i < 4; ++i) {
        picture.data[i] = frame->data[i];
        picture.linesize[i] = frame->linesize[i];
      }
      t.frameHooks->Process(&picture, frame->format, frame->width, frame->height, time);
    } else {
      t.Log(TLogLevel::llError, "hook buf malloc error.");
    }
  }

  if (time < t.startTime || PastEnd(time)) return;
  for (int k : ist.outputs) {
    TOutputStream& ost = *e.runOutputs[size_t(k)];
    if (!ost.encodingNeeded) continue;
    if (!ost.useGraph) {
      VideoOut(ost, ist, frame, time);
      continue;
    }
    frame->pts = frame->best_effort_timestamp;
    if (ost.graph.Push(frame) < 0) {
      DataError("Error while feeding the filter graph");
      continue;
    }
    AVFrame* out = e.filtered.get();
    while (ost.graph.Pull(out) >= 0) {
      const int64_t ft = out->pts != AV_NOPTS_VALUE
                             ? av::av_rescale_q(out->pts, ost.graph.OutputTimeBase(), kMicro)
                             : time;
      VideoOut(ost, ist, out, ft);
      av::av_frame_unref(out);
    }
  }
}

void TRun::OnAudioFrame(TInputStream& ist, AVFrame* frame) {
  const int64_t time = FrameTime(ist, frame);
  const int rate = frame->sample_rate > 0 ? frame->sample_rate : ist.st->codecpar->sample_rate;
  if (rate <= 0 || frame->nb_samples <= 0) return;
  ist.pts = time;
  ist.nextPts = time + int64_t(frame->nb_samples) * AV_TIME_BASE / rate;

  if (e.audioHook) CallAudioHook(frame, time);
  if (t.audioVolume != 256) {
    if (av::av_frame_make_writable(frame) >= 0) ApplyVolume(frame, t.audioVolume);
  }

  // Only the samples between the start and the end of the recording go out.
  int first = 0, count = frame->nb_samples;
  if (time < t.startTime)
    first = int(std::min<int64_t>(count, (t.startTime - time) * rate / AV_TIME_BASE));
  if (t.recordingTime != INT64_MAX) {
    const int64_t end = t.startTime + t.recordingTime;
    const int64_t keep = (end - time) * rate / AV_TIME_BASE;
    count = int(std::clamp<int64_t>(keep, 0, count));
  }
  count -= first;
  if (count <= 0) return;
  const int64_t start = time + int64_t(first) * AV_TIME_BASE / rate;
  for (int k : ist.outputs) {
    TOutputStream& ost = *e.runOutputs[size_t(k)];
    if (ost.encodingNeeded) AudioOut(ost, ist, frame, first, count, start);
  }
}

void TRun::OnSubtitle(TInputStream& ist, AVSubtitle& sub) {
  int64_t pts = sub.pts != AV_NOPTS_VALUE ? sub.pts : kNoTime;
  if (pts == kNoTime) {
    DataError("Subtitle packets must have a pts");
    return;
  }
  if (pts < t.startTime || PastEnd(pts)) return;
  for (int k : ist.outputs) {
    TOutputStream& ost = *e.runOutputs[size_t(k)];
    if (!ost.encodingNeeded) continue;
    if (subtitleBuffer_.empty()) subtitleBuffer_.resize(kSubtitleBufferSize);
    AVCodecContext* enc = ost.encoder.Context();
    // DVB subtitles stay on screen until a page without regions clears them: each one goes out
    // twice, showing at its start and clearing at its end.
    const bool dvb = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
    // The clear of the previous subtitle waits for this one: a page that ends after the next
    // begins is replaced by it, and its clear would go back in time.
    if (PacketPtr clear = std::move(ost.pendingClear)) {
      if (clear->dts < av::av_rescale_q(pts - t.startTime, kMicro, ost.st->time_base))
        WritePacket(ost, clear.get());
    }
    for (int pass = 0; pass < (dvb ? 2 : 1); ++pass) {
      AVSubtitle out = sub;
      out.pts = pts - t.startTime + int64_t(out.start_display_time) * 1000;
      out.end_display_time -= out.start_display_time;
      out.start_display_time = 0;
      if (pass == 1) out.num_rects = 0;
      const int size = av::avcodec_encode_subtitle(enc, subtitleBuffer_.data(),
                                                   int(subtitleBuffer_.size()), &out);
      if (size < 0) throw FFmpegException("Subtitle encoding failed");
      if (size == 0) continue;
      PacketPtr pkt = NewPacket();
      if (!pkt || av::av_new_packet(pkt.get(), size) < 0)
        throw FFmpegException("Subtitle encoding failed");
      std::memcpy(pkt->data, subtitleBuffer_.data(), size_t(size));
      const int64_t at = out.pts + (pass == 1 ? int64_t(out.end_display_time) * 1000 : 0);
      pkt->pts = pkt->dts = av::av_rescale_q(at, kMicro, ost.st->time_base);
      if (pass == 1) {
        ost.pendingClear = std::move(pkt);
        continue;
      }
      pkt->duration =
          av::av_rescale_q(out.end_display_time, AVRational{1, 1000}, ost.st->time_base);
      WritePacket(ost, pkt.get());
    }
  }
}

// ---- hooks --------------------------------------------------------------------------------------

void TRun::CallVideoHook(bool input, AVFrame* frame, int64_t pts, int frameNumber) {
  bool& bound = input ? e.videoInputHook : e.videoOutputHook;
  auto& handler = input ? t.OnVideoInputHook : t.OnVideoOutputHook;
  TPictureHolder& holder = input ? e.inputPicture : e.outputPicture;
  if (!bound || !handler) return;
  if (!holder.FromFrame(frame)) {
    t.Log(TLogLevel::llError, "Cannot initialize the toRGB conversion context");
    bound = false;
    return;
  }
  // What the handler does not draw on (all of it for the application's input hook, all but
  // the watermark for its output hook) stays as it was: converting it back would only cost
  // time and colour precision.
  const TBitmap& bitmap = holder.Bitmap();
  const size_t bytes = size_t(bitmap.Stride()) * size_t(bitmap.Height());
  e.hookSnapshot.assign(bitmap.Bits(), bitmap.Bits() + bytes);
  bool stopHook = false, update = true;
  try {
    handler(&t, holder.Bitmap(), stopHook, update, pts, frameNumber);
  } catch (const std::exception& ex) {
    t.Log(TLogLevel::llError, std::string("Error occurs VideoHook event: ") + ex.what());
    update = false;
  } catch (...) {
    t.Log(TLogLevel::llError, "Error occurs VideoHook event: unknown error");
    update = false;
  }
  // Only the part the handler drew on goes back into the picture.
  int x0 = bitmap.Width(), x1 = 0, y0 = bitmap.Height(), y1 = 0;
  if (update) {
    const int stride = bitmap.Stride(), bpp = bitmap.BytesPerPixel();
    for (int y = 0; y < bitmap.Height(); ++y) {
      const uint8_t* now = bitmap.Row(y);
      const uint8_t* was = e.hookSnapshot.data() + size_t(y) * size_t(stride);
      if (std::memcmp(now, was, size_t(stride)) == 0) continue;
      int first = 0, last = stride - 1;
      while (now[first] == was[first]) ++first;
      while (now[last] == was[last]) --last;
      x0 = std::min(x0, first / bpp);
      x1 = std::max(x1, last / bpp + 1);
      y0 = std::min(y0, y);
      y1 = y + 1;
    }
  }
  if (x1 > x0 && y1 > y0) {
    if (av::av_frame_make_writable(frame) < 0) {
      t.Log(TLogLevel::llError, "hook buf malloc error.");
    } else if (!holder.ToFrame(frame, x0, y0, std::min(x1, bitmap.Width()), y1)) {
      t.Log(TLogLevel::llError, "Cannot initialize the fromRGB conversion context");
      bound = false;
    }
  }
  if (stopHook) bound = false;
}

void TRun::CallAudioHook(AVFrame* frame, int64_t pts) {
  if (!t.OnAudioHook || av::av_frame_make_writable(frame) < 0) return;
  const auto format = AVSampleFormat(frame->format);
  const int channels = frame->ch_layout.nb_channels;
  const int bps = av::av_get_bytes_per_sample(format);
  const int n = frame->nb_samples;
  const size_t size = size_t(n) * size_t(channels) * size_t(bps);
  const bool planar = av::av_sample_fmt_is_planar(format) != 0;
  uint8_t* samples = frame->extended_data[0];
  if (planar) {
    // The handler sees interleaved samples whatever layout the decoder uses.
    e.hookSamples.resize(size);
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < n; ++i)
        std::memcpy(&e.hookSamples[(size_t(i) * channels + c) * bps],
                    frame->extended_data[c] + size_t(i) * bps, size_t(bps));
    samples = e.hookSamples.data();
  }
  try {
    t.OnAudioHook(&t, samples, av::av_get_packed_sample_fmt(format), channels, frame->sample_rate,
                  int(size), pts);
  } catch (const std::exception& ex) {
    t.Log(TLogLevel::llError, std::string("Error occurs AudioHook event: ") + ex.what());
    return;
  } catch (...) {
    t.Log(TLogLevel::llError, "Error occurs AudioHook event: unknown error");
    return;
  }
  if (planar) {
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < n; ++i)
        std::memcpy(frame->extended_data[c] + size_t(i) * bps,
                    &e.hookSamples[(size_t(i) * channels + c) * bps], size_t(bps));
  }
}

// ---- output ------------------------------------------------------------------------------------

void TRun::VideoOut(TOutputStream& ost, TInputStream& ist, AVFrame* picture, int64_t timeUs) {
  AVCodecContext* enc = ost.encoder.Context();
  const double ticks = double(timeUs - t.startTime) / AV_TIME_BASE / av_q2d(enc->time_base);
  const bool variableRate = (OutputOf(ost)->oformat->flags & AVFMT_VARIABLE_FPS) != 0;
  int copies = VideoCopies(ticks, ost.syncOpts, t.videoSyncMethod, variableRate);
  if (copies == 0) {
    ++t.dropFrames;
    e.countsChanged = true;
    if (t.verbose > 2) t.Log(TLogLevel::llVerbose, "*** drop!");
    return;
  }
  if (copies > 1) {
    t.dupFrames += copies - 1;
    e.countsChanged = true;
    if (t.verbose > 2) t.Log(TLogLevel::llVerbose, Printf("*** %d dup!", copies - 1));
  }
  const int64_t left = int64_t(t.maxFrames[kVideo]) - ost.frameNumber;
  copies = int(std::min<int64_t>(copies, std::max<int64_t>(left, 0)));
  if (copies <= 0) return;

  AVFrame* out = picture;
  if (!ost.useGraph) {
    if (!ost.work) ost.work = NewFrame();
    bool resized = false;
    std::string error;
    int ret = ost.converter.Convert(picture, ost.work.get(), resized, error);
    if (resized)
      t.Log(TLogLevel::llQuiet,
            Printf("Input Stream #%d.%d frame size changed to %dx%d, %s", ist.fileIndex,
                   ist.streamIndex, picture->width, picture->height,
                   av::av_get_pix_fmt_name(AVPixelFormat(picture->format))));
    if (ret < 0) {
      if (error == "Cannot get resampling context") throw FFmpegException(error);
      DataError(error);
      return;
    }
    out = ost.work.get();
  }
  if (t.topFieldFirst >= 0 && (enc->flags & AV_CODEC_FLAG_INTERLACED_DCT))
    out->top_field_first = t.topFieldFirst;
  const bool previewsOn = t.PreviewFlags() != 0;
  for (int i = 0; i < copies && !t.stopRequested; ++i) {
    const int frameNumber = int(ost.frameNumber + 1);
    const int64_t pts = av::av_rescale_q(ost.syncOpts, enc->time_base, kMicro);
    const bool hooked = e.videoOutputHook;
    if (hooked) CallVideoHook(false, out, pts, frameNumber);
    if (previewsOn) Preview(out, pts, frameNumber, hooked && e.videoOutputHook);
    EncodeVideo(ost, out);
    ++ost.syncOpts;
    ++ost.frameNumber;
  }
  if (out == ost.work.get()) av::av_frame_unref(out);
}

// Shows the picture about to be encoded, at most once per preview interval: as a bitmap event
// (bit 1) or in the preview window (bit 0). The flags are only read under the preview lock: the
// event and the window wait for the main thread, which may be setting the flags meanwhile.
void TRun::Preview(AVFrame* picture, int64_t pts, int frameNumber, bool hookPrepared) {
  const bool changed = t.TakePreviewFlagsChanged();
  const int flags = t.PreviewFlags();
  if (flags == 0) {
    e.previewer.reset();
    return;
  }
  const int64_t now = av::av_gettime_relative();
  if (now - e.lastPreview <= t.previewInterval) return;
  e.lastPreview = now;
  // The output hook's bitmap already holds this picture as it will be encoded.
  auto prepare = [&]() -> TBitmap* {
    if (hookPrepared && !changed) return &e.outputPicture.Bitmap();
    if (!e.previewPicture.FromFrame(picture)) return nullptr;
    return &e.previewPicture.Bitmap();
  };
  int drop = 0;
  if ((flags & kPreviewBitmap) && t.OnPreviewBitmap) {
    if (TBitmap* bitmap = prepare()) {
      t.OnPreviewBitmap(&t, *bitmap, pts, frameNumber);
    } else {
      t.Log(TLogLevel::llError, "Cannot initialize the toRGB conversion context");
      drop = kPreviewBitmap;
    }
  } else if (flags & kPreviewWindow) {
    TBitmap* bitmap = prepare();
    if (!e.previewer) e.previewer = std::make_unique<TPreviewer>();
    bool shown = false;
    try {
      shown = bitmap && e.previewer->ShowPicture(*bitmap, frameNumber, pts);
    } catch (const std::exception& ex) {
      // A window that fails ends the preview, never the conversion.
      t.Log(TLogLevel::llError, std::string("Preview window: ") + ex.what());
    }
    if (!shown) drop = kPreviewWindow;
  }
  if (drop == kPreviewWindow) e.previewer.reset();
  if (drop) t.DropPreviewFlags(drop);
}

void TRun::EncodeVideo(TOutputStream& ost, AVFrame* frame) {
  AVCodecContext* enc = ost.encoder.Context();
  if (frame) {
    frame->pts = ost.syncOpts;
    frame->pict_type = AV_PICTURE_TYPE_NONE;
  }
  int ret = ost.encoder.Encode(frame, [&](AVPacket* pkt) {
    if (pkt->duration <= 0) pkt->duration = 1;
    int pictureType = AV_PICTURE_TYPE_NONE;
    uint64_t lumaError = 0;
    size_t size = 0;
    if (const uint8_t* q = av::av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &size);
        q && size >= 4) {
      int32_t quality = 0;
      std::memcpy(&quality, q, 4);
      ost.quality = float(quality);
      const long qp = std::lround(double(quality) / FF_QP2LAMBDA);
      if (qp >= 0 && qp < 52) ++ost.qpHistogram[qp];
      // After the quality: picture type, error count, two spare bytes, then the errors.
      if (size >= 5) pictureType = q[4];
      const int errors = size >= 6 ? q[5] : 0;
      if (errors >= 3 && size >= 8 + 3 * sizeof(uint64_t)) {
        for (int plane = 0; plane < 3; ++plane) {
          uint64_t err = 0;
          std::memcpy(&err, q + 8 + plane * sizeof(uint64_t), sizeof err);
          ost.psnrError[plane] += err;
          if (plane == 0) lumaError = err;
        }
        ++ost.psnrFrames;
      }
    }
    av::av_packet_rescale_ts(pkt, enc->time_base, ost.st->time_base);
    t.videoSize += pkt->size;
    ++ost.codedFrames;
    if (!t.vstatsFileName.empty()) WriteVideoStats(ost, pkt->size, pictureType, lumaError);
    WritePacket(ost, pkt);
    if (ost.passLog.is_open() && enc->stats_out) ost.passLog << enc->stats_out;
  });
  if (ret < 0) throw FFmpegException("Video encoding failed");
}

// One line per coded picture: its quality, size and type, and the stream's bit rate so far.
void TRun::WriteVideoStats(TOutputStream& ost, int frameSize, int pictureType, uint64_t lumaError) {
  if (!e.vstats.is_open()) {
    e.vstats.open(t.vstatsFileName, std::ios::out | std::ios::trunc);
    if (!e.vstats) throw FFmpegException("fopen fail: " + t.vstatsFileName);
  }
  const AVCodecContext* enc = ost.encoder.Context();
  const double tb = av_q2d(enc->time_base);
  std::string line =
      Printf("frame= %5d q= %2.1f ", int(ost.codedFrames), double(ost.quality) / FF_QP2LAMBDA);
  if (t.doPsnr) {
    const double meanSquared = double(lumaError) / (double(enc->width) * enc->height);
    line += Printf("PSNR= %6.2f ",
                   meanSquared > 0 ? -10.0 * std::log10(meanSquared / (255.0 * 255.0)) : 99.99);
  }
  line += Printf("f_size= %6d ", frameSize);
  const double time = std::max(double(ost.codedFrames) * tb, 0.01);
  const double bitRate = tb > 0 ? double(frameSize) * 8 / tb / 1000.0 : 0;
  const double average = double(t.videoSize) * 8 / time / 1000.0;
  line += Printf("s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
                 double(t.videoSize) / 1024, time, bitRate, average);
  const char type = pictureType > AV_PICTURE_TYPE_NONE && pictureType <= AV_PICTURE_TYPE_BI
                        ? av::av_get_picture_type_char(AVPictureType(pictureType))
                        : '?';
  line += Printf("type= %c\n", type);
  e.vstats << line;
  if (!e.vstats) throw FFmpegException("fopen fail: " + t.vstatsFileName);
}

void TRun::AudioOut(TOutputStream& ost, TInputStream& ist, AVFrame* frame, int first, int count,
                    int64_t startUs) {
  TAudioConverter& conv = ost.audio;
  const int rate = conv.OutputRate();
  // Where the next queued sample belongs on the output's sample count.
  const int64_t position = std::llround(double(startUs - t.startTime) * rate / AV_TIME_BASE);
  const int64_t head = position - conv.Queued() - conv.Delay();
  std::string error;
  if (t.audioSyncMethod != 0) {
    // The output keeps its own sample count; where the input's time runs away from it, samples
    // are dropped or silence is added, or the resampler stretches the output a little.
    ost.started = true;
    const int64_t delta = head - ost.syncOpts;
    if (std::llabs(delta) > 50) {
      const int inRate = frame->sample_rate > 0 ? frame->sample_rate : rate;
      const int64_t inDelta = delta * inRate / rate;
      if (ist.isStart || std::fabs(double(delta)) > double(t.audioDriftThreshold) * rate) {
        if (inDelta < 0) {
          const int drop = int(std::min<int64_t>(-inDelta, count));
          if (t.verbose > 2)
            t.Log(TLogLevel::llVerbose, Printf("discarding %d audio samples", drop));
          first += drop;
          count -= drop;
        } else if (inDelta > 0) {
          if (t.verbose > 2)
            t.Log(TLogLevel::llVerbose, Printf("adding %d audio samples of silence", int(inDelta)));
          PushSilence(ost, frame, inDelta);
        }
        if (count <= 0) {
          ist.isStart = false;
          return;
        }
      } else if (t.audioSyncMethod > 1) {
        const int compensation =
            int(std::clamp<int64_t>(delta, -t.audioSyncMethod, t.audioSyncMethod));
        if (t.verbose > 2)
          t.Log(TLogLevel::llVerbose,
                Printf("compensating audio timestamp drift:%f compensation:%d in:%d", double(delta),
                       compensation, rate));
        if (conv.Compensate(compensation, rate) < 0)
          t.Log(TLogLevel::llError, "Cannot compensate the audio drift");
      }
    }
    // Only the stream's first samples are moved for any offset; later only for large drifts.
    ist.isStart = false;
  } else if (!ost.started) {
    ost.syncOpts = std::max<int64_t>(head, 0);
    ost.started = true;
  } else if (head > ost.syncOpts + rate / 10) {
    // A gap in the input: the next samples start later, at their own time.
    ost.syncOpts = head;
  }
  int ret = conv.Push(frame, first, count, error);
  if (ret < 0) {
    if (error.empty()) error = "av_audio_convert() failed";
    if (error == "av_audio_convert() failed") {
      DataError(error);
      return;
    }
    throw FFmpegException(error);
  }
  EncodeQueuedAudio(ost);
}

void TRun::EncodeQueuedAudio(TOutputStream& ost) {
  if (!ost.work) ost.work = NewFrame();
  while (ost.audio.Pop(ost.work.get(), false, false) > 0) {
    if (ost.frameNumber >= t.maxFrames[kAudio]) break;
    EncodeAudio(ost, ost.work.get());
  }
}

// Queues `samples` samples of silence in the format of `like` ahead of its own samples.
void TRun::PushSilence(TOutputStream& ost, const AVFrame* like, int64_t samples) {
  // More than a minute of silence is not a gap but broken time stamps.
  const int64_t limit = int64_t(like->sample_rate > 0 ? like->sample_rate : 48000) * 60;
  samples = std::min(samples, limit);
  FramePtr silence = NewFrame();
  if (!silence) throw FFmpegException("Out of memory in do_audio_out");
  silence->format = like->format;
  silence->sample_rate = like->sample_rate;
  if (av::av_channel_layout_copy(&silence->ch_layout, &like->ch_layout) < 0)
    throw FFmpegException("Out of memory in do_audio_out");
  while (samples > 0) {
    const int n = int(std::min<int64_t>(samples, 65536));
    silence->nb_samples = n;
    if (!silence->buf[0] && av::av_frame_get_buffer(silence.get(), 0) < 0)
      throw FFmpegException("Out of memory in do_audio_out");
    av::av_samples_set_silence(silence->extended_data, 0, n, silence->ch_layout.nb_channels,
                               AVSampleFormat(silence->format));
    std::string error;
    if (ost.audio.Push(silence.get(), 0, n, error) < 0)
      throw FFmpegException(error.empty() ? "av_audio_convert() failed" : error);
    EncodeQueuedAudio(ost);
    samples -= n;
  }
}

void TRun::EncodeAudio(TOutputStream& ost, const AVFrame* constFrame) {
  AVCodecContext* enc = ost.encoder.Context();
  AVFrame* frame = const_cast<AVFrame*>(constFrame);
  if (frame) {
    frame->pts = ost.syncOpts;
    ost.syncOpts += frame->nb_samples;
    ++ost.frameNumber;
  }
  int ret = ost.encoder.Encode(frame, [&](AVPacket* pkt) {
    av::av_packet_rescale_ts(pkt, enc->time_base, ost.st->time_base);
    pkt->flags |= AV_PKT_FLAG_KEY;
    t.audioSize += pkt->size;
    WritePacket(ost, pkt);
  });
  if (ret < 0) throw FFmpegException("Audio encoding failed");
}

void TRun::CopyPacket(TOutputStream& ost, TInputStream& ist, const AVPacket* in) {
  const AVRational itb = ist.st->time_base, otb = ost.st->time_base;
  const int64_t ts = in->pts != AV_NOPTS_VALUE ? in->pts : in->dts;
  // Packets before a requested start are left out; without one, a leading packet before zero
  // (an audio encoder's priming) is part of the stream and stays.
  if (t.startTime > 0 && ts != AV_NOPTS_VALUE && av::av_rescale_q(ts, itb, kMicro) < t.startTime)
    return;
  if (!(in->flags & AV_PKT_FLAG_KEY) && ost.frameNumber == 0 && !t.copyInitialNonKeyframes) return;
  PacketPtr pkt(av::av_packet_clone(in));
  if (!pkt) throw FFmpegException("Out of memory");
  const int64_t offset = av::av_rescale_q(t.startTime, kMicro, otb);
  pkt->pts =
      in->pts != AV_NOPTS_VALUE ? av::av_rescale_q(in->pts, itb, otb) - offset : AV_NOPTS_VALUE;
  const int64_t dts = in->dts != AV_NOPTS_VALUE ? av::av_rescale_q(in->dts, itb, otb)
                                                : av::av_rescale_q(ist.pts, kMicro, otb);
  pkt->dts = dts - offset;
  pkt->duration = av::av_rescale_q(in->duration, itb, otb);
  if (ost.mediaType == AVMEDIA_TYPE_AUDIO) {
    t.audioSize += pkt->size;
  } else if (ost.mediaType == AVMEDIA_TYPE_VIDEO) {
    t.videoSize += pkt->size;
  }
  ++ost.frameNumber;
  ost.lastTime = double(pkt->dts + pkt->duration) * av_q2d(otb);
  WritePacket(ost, pkt.get());
}

void TRun::WritePacket(TOutputStream& ost, AVPacket* pkt) {
  pkt->stream_index = ost.st->index;
  AVFormatContext* oc = OutputOf(ost);
  auto write = [&](AVPacket* p) {
    int ret = av::av_interleaved_write_frame(oc, p);
    if (ret < 0) throw FFmpegException(ErrorText("av_interleaved_write_frame()", ret));
  };
  if (ost.bsfs.empty()) {
    write(pkt);
    return;
  }
  // Through the chain of bitstream filters, in order. A filter's failure drops the packet (or
  // ends the run with `xerror`); most filters report it when their output is asked for.
  std::vector<PacketPtr> current;
  current.emplace_back(av::av_packet_clone(pkt));
  for (auto& bsf : ost.bsfs) {
    std::vector<PacketPtr> next;
    for (auto& p : current) {
      if (!p) continue;
      int ret = av::av_bsf_send_packet(bsf.get(), p.get());
      while (ret >= 0) {
        PacketPtr out = NewPacket();
        ret = av::av_bsf_receive_packet(bsf.get(), out.get());
        if (ret >= 0) next.push_back(std::move(out));
      }
      if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
        const char* codec = ost.copy ? "copy" : ost.encoder.Codec()->name;
        DataError(
            Printf("%s failed for stream %d, codec %s", bsf->filter->name, ost.st->index, codec) +
            ": " + ErrorMessage(ret));
      }
    }
    current = std::move(next);
  }
  // The packets went in counted in the stream's time base; a filter that counts in other units
  // has its output brought back to it.
  const AVRational in = ost.bsfs.front()->time_base_in, out = ost.bsfs.back()->time_base_out;
  for (auto& p : current) {
    p->stream_index = ost.st->index;
    if (av_cmp_q(in, out) != 0) av::av_packet_rescale_ts(p.get(), out, in);
    write(p.get());
  }
}

// ---- end of the run ----------------------------------------------------------------------------

void TRun::FlushOutput(TOutputStream& ost) {
  if (!ost.encodingNeeded || !ost.encoder.IsOpen()) return;
  if (PacketPtr clear = std::move(ost.pendingClear)) WritePacket(ost, clear.get());
  if (ost.mediaType == AVMEDIA_TYPE_AUDIO) {
    std::string error;
    if (ost.audio.Drain(error) < 0) throw FFmpegException(error);
    const AVCodec* codec = ost.encoder.Codec();
    const bool shortLast =
        codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    if (!ost.work) ost.work = NewFrame();
    // The samples left over make at most the frames the limit still allows.
    while (ost.frameNumber < t.maxFrames[kAudio] &&
           ost.audio.Pop(ost.work.get(), true, shortLast) > 0)
      EncodeAudio(ost, ost.work.get());
    EncodeAudio(ost, nullptr);
  } else if (ost.mediaType == AVMEDIA_TYPE_VIDEO) {
    EncodeVideo(ost, nullptr);
  }
}

void TRun::FlushInputStream(TInputStream& ist, bool endGraphs) {
  ProcessPacket(ist, nullptr);
  if (ist.deinterlacer.Configured()) DeinterlacedPictures(ist, nullptr);
  ist.flushed = true;
  if (!endGraphs) return;
  for (int k : ist.outputs) {
    TOutputStream& ost = *e.runOutputs[size_t(k)];
    if (!ost.useGraph || !ost.encodingNeeded) continue;
    if (ost.graph.Push(nullptr) < 0) continue;
    AVFrame* out = e.filtered.get();
    while (ost.graph.Pull(out) >= 0) {
      VideoOut(ost, ist, out, av::av_rescale_q(out->pts, ost.graph.OutputTimeBase(), kMicro));
      av::av_frame_unref(out);
    }
  }
}

void TRun::Flush() {
  for (auto& ist : e.inputStreams) {
    if (!ist->decodingNeeded || ist->flushed) continue;
    FlushInputStream(*ist, true);
  }
  for (TOutputStream* ost : e.runOutputs) FlushOutput(*ost);
}

bool TRun::NextInput() {
  const int current = e.currentInput;
  // The pictures and samples the decoders still hold belong to this input's part; the
  // encoders and filter graphs run on into the next part.
  for (auto& ist : e.inputStreams) {
    if (ist->fileIndex != current || !ist->decodingNeeded || ist->flushed) continue;
    FlushInputStream(*ist, false);
  }
  if (current + 1 >= t.inputCount) return false;
  // The next input starts where the longest of the output's streams has got to.
  double end = 0;
  for (TOutputStream* ost : e.runOutputs) {
    double time = ost->lastTime;
    if (ost->encodingNeeded && ost->encoder.Context()) {
      time = double(ost->syncOpts) * av_q2d(ost->encoder.Context()->time_base);
      // Samples waiting for a whole encoder frame have their place before the next part.
      if (ost->mediaType == AVMEDIA_TYPE_AUDIO && ost->audio.OutputRate() > 0)
        time = double(ost->syncOpts + ost->audio.Queued() + ost->audio.Delay()) /
               ost->audio.OutputRate();
    }
    end = std::max(end, time);
  }
  t.inputTsOffset[current + 1] += std::llround(end * AV_TIME_BASE);
  for (TOutputStream* ost : e.runOutputs) {
    if (size_t(current + 1) < ost->joinSources.size()) {
      ost->sourceIndex = ost->joinSources[size_t(current + 1)];
      ost->syncIndex = ost->sourceIndex;
    }
  }
  e.currentInput = current + 1;
  return true;
}

// ---- progress ----------------------------------------------------------------------------------

void TRun::Report(bool last, int fileIndex) {
  if (t.outputCount <= 0) return;
  AVFormatContext* oc = t.outputFiles[0];
  int64_t size = 0;
  if (oc->pb) {
    size = av::avio_size(oc->pb);
    if (size < 0) size = av::avio_seek(oc->pb, 0, SEEK_CUR);
    if (size < 0) size = 0;
  }
  TProgressFigures f;
  f.last = last;
  f.dup = int(t.dupFrames);
  f.drop = int(t.dropFrames);
  double elapsed = 1e100;
  bool firstVideo = true;
  for (TOutputStream* ost : e.runOutputs) {
    if (!ost->active) continue;
    elapsed = std::min(elapsed, WrittenTime(*ost));
    if (ost->mediaType != AVMEDIA_TYPE_VIDEO) continue;
    const float q = ost->copy ? -1.0f : ost->quality / FF_QP2LAMBDA;
    if (firstVideo && !ost->copy) {
      firstVideo = false;
      f.frame = int(ost->frameNumber);
      if (f.frame < 1) return;  // nothing encoded yet
      const double secs = double(av::av_gettime_relative() - e.runStart) / 1e6;
      f.fps = secs > 1 ? int(double(f.frame) / secs + 0.5) : 0;
      f.quality = q;
      if (t.qpHist) {
        // Per quantiser, the number of pictures as a hexadecimal digit of its base-2 logarithm.
        for (int j = 0; j < 32; ++j)
          f.otherQualities += Printf("%X", int(std::lround(std::log2(ost->qpHistogram[j] + 1))));
        f.otherQualities += " ";
      }
      if (t.doPsnr && ost->psnrFrames > 0) {
        const AVCodecContext* enc = ost->encoder.Context();
        const double pixels = double(enc->width) * enc->height * double(ost->psnrFrames);
        const double scale[3] = {1.0, 0.25, 0.25};
        auto psnr = [](double meanSquared) {
          return meanSquared > 0 ? -10.0 * std::log10(meanSquared / (255.0 * 255.0)) : 99.99;
        };
        f.otherQualities += "PSNR=";
        double total = 0;
        for (int plane = 0; plane < 3; ++plane) {
          const double err = double(ost->psnrError[plane]);
          total += err;
          f.otherQualities +=
              Printf("%c:%2.2f ", "YUV"[plane], psnr(err / (pixels * scale[plane])));
        }
        f.otherQualities += Printf("*:%2.2f ", psnr(total / (pixels * 1.5)));
      }
    } else {
      f.otherQualities += Printf("q=%2.1f ", double(q));
    }
  }
  if (elapsed > 1e99 || elapsed < 0.01) elapsed = 0.01;
  f.size = size;
  f.time = elapsed;
  const bool callback = bool(t.OnProgress);
  if (callback || t.verbose > 0 || last) {
    const std::string text = ProgressText(f);
    if (e.countsChanged && t.verbose >= 0 && callback) {
      t.Log(TLogLevel::llVerbose, text);
      e.countsChanged = false;
    }
    if (callback) {
      t.OnProgress(&t, fileIndex, t.totalDuration, int64_t(elapsed * 1000000), size,
                   float(ProgressBitRate(size, elapsed)), f.quality, f.fps, f.frame);
    } else if (t.verbose >= 0) {
      t.Log(TLogLevel::llVerbose, text);
    }
  }
  if (last && t.verbose >= 0)
    t.Log(TLogLevel::llVerbose, SizesText(t.videoSize, t.audioSize, t.extraSize, size));
}

void TRun::CheckSomethingWritten() {
  bool media = false;
  for (const TOutputStream* ost : e.runOutputs)
    if (ost->mediaType == AVMEDIA_TYPE_VIDEO || ost->mediaType == AVMEDIA_TYPE_AUDIO) media = true;
  if (!media || t.videoSize > 0 || t.audioSize > 0) return;
  for (int i = 0; i < t.inputCount; ++i) {
    const int64_t duration = t.inputFiles[i]->duration;
    const int64_t start = t.inputStartRequest[i];
    if (duration != AV_NOPTS_VALUE && duration > 0 && start >= duration)
      throw FFmpegException(
          Printf("Nothing to convert: the start time %s lies after the end of "
                 "the file at %s",
                 ClockText(start).c_str(), ClockText(duration).c_str()));
  }
  throw FFmpegException("Nothing to convert: no picture and no sound was written");
}

double TRun::WrittenTime(const TOutputStream& ost) {
  if (ost.encodingNeeded && ost.encoder.Context())
    return double(ost.syncOpts) * av_q2d(ost.encoder.Context()->time_base);
  return ost.lastTime;
}

void TRun::MeasureReach() {
  // The longest stream: a sound track that ends a little before the pictures is no early end.
  double written = -1;
  for (const TOutputStream* ost : e.runOutputs) {
    if (ost->mediaType != AVMEDIA_TYPE_VIDEO && ost->mediaType != AVMEDIA_TYPE_AUDIO) continue;
    written = std::max(written, WrittenTime(*ost));
  }
  t.convertedDuration = written < 0 ? -1 : std::llround(written * AV_TIME_BASE);
  // The sources' length from the start asked for: joined inputs one after the other, others side
  // by side. A length the library only guessed from the bit rate measures nothing, nor does a
  // run that ends with its shortest stream.
  int64_t source = t.inputCount > 0 && !t.optShortest ? 0 : -1;
  for (int i = 0; i < t.inputCount && source >= 0; ++i) {
    const AVFormatContext* ic = t.inputFiles[i];
    if (ic->duration == AV_NOPTS_VALUE || ic->duration <= 0 ||
        ic->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
      source = -1;
      break;
    }
    const int64_t part = std::max<int64_t>(0, ic->duration - t.inputStartRequest[i]);
    source = t.join ? source + part : std::max(source, part);
  }
  if (source >= 0 && t.recordingTime != INT64_MAX) source = std::min(source, t.recordingTime);
  t.sourceDuration = source;
}

// ---- the run
// -------------------------------------------------------------------------------------

void TRun::Execute() {
  RunSetup(t);
  e.runStart = av::av_gettime_relative();
  e.lastReport = e.runStart;
  int lastFile = 0;
  while (!t.stopRequested) {
    t.CheckSuspended();
    if (t.stopRequested) break;
    bool stop = false;
    const int file = ChooseInput(stop);
    if (stop) break;
    if (file < 0) {
      if (e.noPacketCount > 0) {
        std::fill(std::begin(e.noPacket), std::end(e.noPacket), false);
        e.noPacketCount = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      break;
    }
    if (t.limitFileSize != 0 && t.outputFiles[0]->pb &&
        av::avio_seek(t.outputFiles[0]->pb, 0, SEEK_CUR) > t.limitFileSize)
      break;
    ReadAndProcess(file);
    if (t.join) {
      if (e.noPacket[file]) {
        e.noPacket[file] = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      if (e.fileEof[file] && !NextInput()) break;
    } else if (e.fileEof[file] && t.optShortest) {
      break;
    }
    lastFile = file;
    const int64_t now = av::av_gettime_relative();
    if (now - e.lastReport > t.progressInterval) {
      Report(false, lastFile);
      e.lastReport = now;
    }
  }
  Flush();
  MeasureReach();
  if (!t.stopRequested) CheckSomethingWritten();
  for (int i = 0; i < t.outputCount; ++i) {
    if (!e.headerWritten[i]) continue;
    e.headerWritten[i] = false;
    int ret = av::av_write_trailer(t.outputFiles[i]);
    if (ret < 0) throw FFmpegException(ErrorText("av_write_trailer()", ret));
  }
  Report(true, -1);
}

}  // namespace

void TCustomFFmpeg::Transcode() {
  TRun run(*this);
  try {
    OpenOutputsForRun();
    run.Execute();
  } catch (...) {
    if (engine_) engine_->ResetRun();
    throw;
  }
  RunCloseEncoders(*this);
  RunCloseDecoders(*this);
  finished = !stopRequested;
  if (engine_) engine_->ResetRun();
}

void TCustomFFmpeg::RunConversion() {
  finished = false;
  try {
    Transcode();
  } catch (const std::exception& ex) {
    HandleFailure(ex.what());
  } catch (...) {
    HandleFailure("Unknown failure of the conversion");
  }
  try {
    RunCloseEncoders(*this);
  } catch (const std::exception& ex) {
    HandleFailure(ex.what());
  }
  try {
    RunCloseDecoders(*this);
  } catch (const std::exception& ex) {
    HandleFailure(ex.what());
  }
  try {
    CloseAll();
  } catch (const std::exception& ex) {
    HandleFailure(ex.what());
  }
  DoTerminate();
}

}  // namespace corvell
