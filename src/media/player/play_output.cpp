// The player's output: video decoding through the filter graph into the picture queue, refresh
// timing and display on the surface, subtitles, the audio device with its decoding, the wave
// display, the video hook and the snapshot of the current picture.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/base/display_rotation.h"
#include "media/base/ff_logger.h"
#include "media/player/decode_pace.h"
#include "media/player/player_core.h"

namespace corvell {

using namespace std::chrono_literals;

namespace {

constexpr double kNoSyncThreshold = 10.0;
constexpr int kWaveSamples = TSoundDecoder::kWaveSamples;
constexpr int kMaxSampleRate = 768000;
// The longest the picture stands still while pictures come, only too late to be in step.
constexpr double kLongestStill = 1.0;
// A seek this close to the file's end (seconds) decodes every picture on the way to its time.
constexpr double kKeepNearEnd = 1.0;
// How far the frame timer may fall behind the monotonic clock before it is set to it.
constexpr double kTimerFarBehind = 0.1;

int Even(int v) {
  return v & ~1;
}

}  // namespace

// --- helpers --------------------------------------------------------------------------------

uint32_t PaletteToYUVA(uint32_t argb) {
  const int a = int(argb >> 24), r = int((argb >> 16) & 0xFF), g = int((argb >> 8) & 0xFF),
            b = int(argb & 0xFF);
  const int y = (263 * r + 517 * g + 101 * b + 16896) >> 10;
  const int u = ((-152 * r - 298 * g + 450 * b + 511) >> 10) + 128;
  const int v = ((450 * r - 377 * g - 74 * b + 511) >> 10) + 128;
  return uint32_t(a) << 24 | uint32_t(std::clamp(y, 0, 255)) << 16 |
         uint32_t(std::clamp(u, 0, 255)) << 8 | uint32_t(std::clamp(v, 0, 255));
}

void BlendSubtitle(uint8_t* planes[3], const int linesize[3], int width, int height,
                   const AVSubtitleRect& rect) {
  const uint8_t* index = rect.data[0];
  const auto* pal = reinterpret_cast<const uint32_t*>(rect.data[1]);
  if (!index || !pal) return;
  const int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
  const int x1 = std::min(rect.x + rect.w, width), y1 = std::min(rect.y + rect.h, height);
  if (x0 >= x1 || y0 >= y1) return;
  const auto at = [&](int x, int y) {
    return pal[index[(y - rect.y) * rect.linesize[0] + (x - rect.x)]];
  };
  for (int y = y0; y < y1; ++y) {
    uint8_t* row = planes[0] + size_t(y) * linesize[0];
    for (int x = x0; x < x1; ++x) {
      const uint32_t c = at(x, y);
      const int a = int(c >> 24), lum = int((c >> 16) & 0xFF);
      row[x] = uint8_t(((255 - a) * row[x] + a * lum) / 255);
    }
  }
  // Chroma per 2 x 2 block: the covered pixels' alphas and chroma values summed, so blocks cut by
  // the rectangle's edges (odd positions and sizes on any side) blend by what they cover.
  for (int cy = y0 / 2; cy <= (y1 - 1) / 2; ++cy) {
    for (int cx = x0 / 2; cx <= (x1 - 1) / 2; ++cx) {
      int n = 0, asum = 0, usum = 0, vsum = 0;
      for (int y = std::max(2 * cy, y0); y < std::min(2 * cy + 2, y1); ++y) {
        for (int x = std::max(2 * cx, x0); x < std::min(2 * cx + 2, x1); ++x) {
          const uint32_t c = at(x, y);
          const int a = int(c >> 24);
          asum += a;
          usum += a * int((c >> 8) & 0xFF);
          vsum += a * int(c & 0xFF);
          ++n;
        }
      }
      if (n == 0 || asum == 0) continue;
      // Of the block's four pixels, the uncovered ones keep the old colour.
      uint8_t* u = planes[1] + size_t(cy) * linesize[1] + cx;
      uint8_t* v = planes[2] + size_t(cy) * linesize[2] + cx;
      *u = uint8_t(((255 * 4 - asum) * *u + usum) / (255 * 4));
      *v = uint8_t(((255 * 4 - asum) * *v + vsum) / (255 * 4));
    }
  }
}

TPictureRect FitPicture(int w, int h, double aspect) {
  if (w <= 0 || h <= 0 || !(aspect > 0)) return {0, 0, std::max(w, 0), std::max(h, 0)};
  int height = h;
  int width = Even(int(std::lround(height * aspect)));
  if (width > w) {
    width = w;
    height = Even(int(std::lround(width / aspect)));
  }
  return {(w - width) / 2, (h - height) / 2, width, height};
}

// --- clocks ---------------------------------------------------------------------------------

double TPlayerCore::AudioClock(TPlayback* is) const {
  return is->sound.Clock(is->state.Paused());
}

double TPlayerCore::VideoClock(TPlayback* is) const {
  if (is->state.Paused()) return is->clock.ShownPts();
  if (is->clock.ShownDrift() != 0) return NowSeconds() + is->clock.ShownDrift();
  return is->File().startTime == kNoTime ? 0 : double(is->File().startTime) / 1000000.0;
}

double TPlayerCore::MasterClock(TPlayback* is) const {
  return is->File().audioSt ? AudioClock(is) : VideoClock(is);
}

double TPlayerCore::SyncClock(TPlayback* is, int serial) const {
  if (is->state.Paused() || is->state.StartPausedCount() > 0 || is->state.StepPending())
    return kNoSeekTarget;
  if (is->File().audioSt) {
    // Before the sound runs, or while it still plays from before the seek, it is no measure.
    if (!is->sound.Started() || is->sound.Serial() != serial) return kNoSeekTarget;
    return AudioClock(is);
  }
  if (is->clock.ShownSerial() != serial) return kNoSeekTarget;
  return VideoClock(is);
}

double TPlayerCore::ComputeTargetTime(TPlayback* is, TVideoWork& vw, double framePts) {
  // The frame timer was set when the decoder was flushed (at the start or a seek). A first
  // picture that took longer to decode than a frame lasts would otherwise leave the timer in the
  // past, and the pictures after it would be shown as fast as they are decoded, ahead of the
  // sound, until the delays had made up the time: the timer starts when the first picture is
  // ready instead.
  if (!vw.frameLastPtsKnown)
    is->clock.SetFrameTimer(std::max(is->clock.FrameTimer(), NowSeconds()));
  // Pictures that came late for a while were shown at once, each moving the timer on by less
  // than it fell behind. A timer left far behind would put every later picture's time in the
  // past, and each would be dropped as overtaken by the next: it starts again from now.
  if (NowSeconds() - is->clock.FrameTimer() > kTimerFarBehind)
    is->clock.SetFrameTimer(NowSeconds());
  double delay = framePts - vw.frameLastPts;
  if (!vw.frameLastPtsKnown || delay <= 0 || delay >= 10.0) {
    delay = vw.frameLastDelay;
  } else {
    vw.frameLastDelay = delay;
  }
  vw.frameLastPts = framePts;
  vw.frameLastPtsKnown = true;
  if (is->File().audioSt) {
    const double diff = VideoClock(is) - AudioClock(is);
    if (std::fabs(diff) < kNoSyncThreshold) {
      // The picture falls due at the frame timer plus its delay (or at once when that has
      // passed); the sound will then have played on from the audio clock by the time until
      // then. The gap between the two at that moment moves the picture, at most as far as
      // showing it at once or after twice the frame delay. Correcting by the gap itself, rather
      // than by a whole frame once the gap has grown to a frame, keeps the picture within a few
      // milliseconds of the sound: a whole-frame step leaves any gap below a frame uncorrected,
      // so the start-up offset and the sound device's own rate let the two wander apart by up
      // to a frame. Taking the gap at this picture's own display time counts the corrections
      // already given to the pictures queued before it, so none is made twice.
      const double now = NowSeconds();
      const double due = std::max(is->clock.FrameTimer() + delay, now);
      const double gap = framePts - (AudioClock(is) + (due - now));
      delay = std::clamp(delay + gap, 0.0, 2 * delay);
    }
  }
  is->clock.SetFrameTimer(is->clock.FrameTimer() + delay);
  return is->clock.FrameTimer();
}

// --- video decoding -------------------------------------------------------------------------

bool TPlayerCore::ConfigureGraph(TPlayback* is, TVideoWork& vw, const AVFrame* frame) {
  vw.graph.reset(av::avfilter_graph_alloc());
  vw.bufferSrc = vw.bufferSink = nullptr;
  if (!vw.graph) return false;
  // Bicubic for the scaler the graph puts in front of the sink when the format must change.
  av::av_opt_set(vw.graph.get(), "scale_sws_opts", "flags=bicubic", 0);
  AVRational sar = is->File().videoSt->sample_aspect_ratio;
  if (sar.num <= 0) sar = frame->sample_aspect_ratio;
  if (sar.num <= 0) sar = {0, 1};
  const AVRational tb = is->File().videoSt->time_base;
  const std::string args =
      Printf("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", frame->width,
             frame->height, frame->format, tb.num, tb.den, sar.num, sar.den);
  if (av::avfilter_graph_create_filter(&vw.bufferSrc, av::avfilter_get_by_name("buffer"), "src",
                                       args.c_str(), nullptr, vw.graph.get()) < 0 ||
      av::avfilter_graph_create_filter(&vw.bufferSink, av::avfilter_get_by_name("buffersink"),
                                       "out", nullptr, nullptr, vw.graph.get()) < 0) {
    return false;
  }
  const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P};
  // A picture stored on its side is turned upright here, so that what is shown, snapshots and
  // the hook all get it as players show it.
  AVFilterContext* last = vw.bufferSrc;
  if (av::av_opt_set_bin(vw.bufferSink, "pix_fmts", reinterpret_cast<const uint8_t*>(formats),
                         sizeof formats, AV_OPT_SEARCH_CHILDREN) < 0 ||
      AppendUpright(vw.graph.get(), last, is->File().rotation) < 0 ||
      av::avfilter_link(last, 0, vw.bufferSink, 0) < 0 ||
      av::avfilter_graph_config(vw.graph.get(), nullptr) < 0) {
    return false;
  }
  vw.graphWidth = frame->width;
  vw.graphHeight = frame->height;
  vw.graphFormat = frame->format;
  return true;
}

void TPlayerCore::FlushVideo(TPlayback* is, TVideoWork& vw) {
  av::avcodec_flush_buffers(is->File().videoCodec.get());
  is->pictures.WaitPlayedOut();
  vw.faultyDts = vw.faultyPts = 0;
  vw.lastDtsForFault = vw.lastPtsForFault = kNoTime;
  vw.frameLastPtsKnown = false;
  vw.frameLastDelay = 0;
  is->clock.SetFrameTimer(NowSeconds());
  vw.videoDrained = false;
  vw.graph.reset();  // rebuilt at the next picture; nothing old stays inside it
}

void TPlayerCore::VideoThread(TPlayback* is) {
  FramePtr frame = NewFrame();
  FramePtr filtered = NewFrame();
  if (!frame || !filtered) return;
  TVideoWork vw;
  AVCodecContext* codec = is->File().videoCodec.get();
  const AVRational tb = is->File().videoSt->time_base;
  const double frameSeconds = is->File().frameSeconds;
  TDecodePace pace(frameSeconds);
  // After a seek: the time asked for (seconds), until the picture shown at that time comes. The
  // last picture decoded before it is kept, for a seek to the very end of the file.
  double skipUntil = kNoSeekTarget;
  // Where the file ends (seconds; NaN unknown): near it, the last picture before a seek's time
  // may be the one to show, and none is given up on the way.
  const TOpenedFile& file = is->File();
  const double fileEnd =
      file.duration == kNoTime || file.duration <= 0
          ? kNoSeekTarget
          : double(file.duration + (file.startTime == kNoTime ? 0 : file.startTime)) / 1000000.0;
  // The decoder leaves out what the pace gives up: the unreferenced pictures at every level but
  // the first (at the next-key level the packets before the key picture never reach it). On the
  // way from a key picture to a seek's time it leaves them out too: a picture that is over before
  // that time is never shown, and only the ones that others refer to are needed to get there (a
  // drag's picture comes sooner).
  bool passing = false;
  const auto applyPace = [&] {
    codec->skip_frame =
        pace.Level() == TDecodeLevel::all && !passing ? AVDISCARD_DEFAULT : AVDISCARD_NONREF;
  };
  FramePtr before = NewFrame();
  bool holding = false;
  int serial = 0;  // of the last flush marker taken

  // While the picture stands still after a seek, the first picture decoded from the key picture
  // has been shown on the way to the time asked.
  bool interimShown = false;
  // The decoding work (seconds) since the last picture came out, and when the part under way
  // began.
  double work = 0, workStarted = 0;

  // Hands a picture at `t` (in the stream's time base) to the graph and queues what comes out.
  // An interim picture is shown on the way to a seek's time and is not its picture. False ends
  // the thread.
  const auto push = [&](AVFrame* f, int64_t t, bool interim) -> bool {
    f->pts = t;
    if (!vw.graph || f->width != vw.graphWidth || f->height != vw.graphHeight ||
        f->format != vw.graphFormat) {
      if (!ConfigureGraph(is, vw, f)) {
        Report(TLogLevel::llError, "could not configure the video filter graph", false);
        return false;
      }
    }
    if (av::av_buffersrc_add_frame_flags(vw.bufferSrc, f, AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
      return true;
    while (av::av_buffersink_get_frame(vw.bufferSink, filtered.get()) >= 0) {
      const double seconds =
          filtered->pts == AV_NOPTS_VALUE ? 0 : double(filtered->pts) * av_q2d(tb);
      if (is->progress.JustSeeked()) is->progress.SetJustSeeked(false);
      const bool ok = QueuePicture(is, vw, filtered.get(), seconds, serial, interim);
      av::av_frame_unref(filtered.get());
      if (!ok) return false;
      if (interim) continue;
      pictureAfterSeek_.Set();
      is->progress.ClearEndReported();
      if (is->state.CountStartPicture()) RaiseState(TPlayState::psPause);
    }
    return true;
  };

  // Hands one decoded picture on, unless it is before a seek's time. False ends the thread.
  const auto deliver = [&](AVFrame* f, double cost) -> bool {
    // The picture's time: the reordered (presentation) time unless it proved less reliable
    // than the decoding time.
    const int64_t dts = f->pkt_dts, pts = f->pts;
    if (dts != AV_NOPTS_VALUE) {
      if (vw.lastDtsForFault != kNoTime && dts <= vw.lastDtsForFault) ++vw.faultyDts;
      vw.lastDtsForFault = dts;
    }
    if (pts != AV_NOPTS_VALUE) {
      if (vw.lastPtsForFault != kNoTime && pts <= vw.lastPtsForFault) ++vw.faultyPts;
      vw.lastPtsForFault = pts;
    }
    // Decoded from packets read before a seek whose marker has not come yet: never shown.
    if (serial != is->progress.SeekSerial()) return true;
    int64_t t = 0;
    if (pts != AV_NOPTS_VALUE && (vw.faultyPts < vw.faultyDts || dts == AV_NOPTS_VALUE)) {
      t = pts;
    } else if (dts != AV_NOPTS_VALUE) {
      t = dts;
    } else if (pts != AV_NOPTS_VALUE) {
      t = pts;
    }
    if (!std::isnan(skipUntil)) {
      // A picture whose time is over before the time asked: the next one is shown there. (A
      // picture without any time cannot be placed; it is shown.)
      const bool timed = pts != AV_NOPTS_VALUE || dts != AV_NOPTS_VALUE;
      if (timed && double(t) * av_q2d(tb) + frameSeconds <= skipUntil + 0.001) {
        av::av_frame_unref(before.get());
        holding = av::av_frame_ref(before.get(), f) >= 0;
        // A hand dragging the slider waits for no picture: the first one from the key picture
        // shows at once, the one at the time asked follows when the decoder gets there.
        if (is->state.Paused() && !interimShown) {
          interimShown = true;
          return push(f, t, true);
        }
        return true;
      }
      skipUntil = kNoSeekTarget;
      av::av_frame_unref(before.get());
      holding = false;
    }
    // Behind the clock, less is decoded from the next packet on; ahead of it, more again.
    if (pace.PictureDecoded(SyncClock(is, serial) - double(t) * av_q2d(tb), cost)) applyPace();
    return push(f, t, false);
  };

  for (;;) {
    // Paused, the decoder rests, except for the first pictures of a start-paused playback and
    // the picture a seek lands on (so that seeking while paused shows where it went).
    is->state.WaitToDecode(is->videoq);
    TQueuedPacket q;
    if (is->videoq.Get(q, true) < 0) break;
    if (q.flush) {
      FlushVideo(is, vw);
      pace.Reset();
      applyPace();
      serial = q.serial;
      skipUntil = q.target;
      interimShown = false;
      av::av_frame_unref(before.get());
      holding = false;
      continue;
    }
    workStarted = NowSeconds();
    const bool empty = q.packet->data == nullptr;
    if (empty) {
      if (vw.videoDrained) {
        UpdatePosition(is);
        if (serial == is->progress.SeekSerial()) is->progress.SetDrained(true);
        is->readerWake.Signal();
        continue;
      }
      vw.videoDrained = true;  // give out the pictures the decoder still holds
      av::avcodec_send_packet(codec, nullptr);
    } else {
      const AVPacket* pkt = q.packet.get();
      const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
      const double seconds = ts == AV_NOPTS_VALUE ? kNoSeekTarget : double(ts) * av_q2d(tb);
      if (pace.Level() == TDecodeLevel::nextKey) {
        // Skipping to a key picture that can still be shown in time: the packets before it
        // cost nothing. A seek's own pictures up to its time are never given up this way.
        if (pace.SkipPacket((pkt->flags & AV_PKT_FLAG_KEY) != 0, seconds, SyncClock(is, serial))) {
          continue;
        }
        // Whatever the decoder still holds from before is of no use to the key picture.
        av::avcodec_flush_buffers(codec);
      }
      passing = !std::isnan(skipUntil) && pkt->pts != AV_NOPTS_VALUE &&
                seconds + frameSeconds <= skipUntil + 0.001 && !std::isnan(fileEnd) &&
                skipUntil < fileEnd - kKeepNearEnd;
      applyPace();
      if (av::avcodec_send_packet(codec, pkt) < 0) continue;  // a damaged packet is skipped
    }
    bool stop = false;
    for (;;) {
      const int ret = av::avcodec_receive_frame(codec, frame.get());
      if (ret < 0) break;
      if (decodeSeam_) {
        const int64_t ts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->pkt_dts;
        decodeSeam_(ts == AV_NOPTS_VALUE ? kNoSeekTarget : double(ts) * av_q2d(tb));
      }
      // The work since the last picture came out: packets sent and decoded, not the waits for
      // packets or for room in the picture queue.
      const double cost = work + NowSeconds() - workStarted;
      work = 0;
      stop = !deliver(frame.get(), cost);
      workStarted = NowSeconds();
      av::av_frame_unref(frame.get());
      if (stop) break;
    }
    work += NowSeconds() - workStarted;
    if (!stop && empty && holding) {
      // The file ended before the time asked for (a seek to its very end): its last picture
      // is what there is to show.
      skipUntil = kNoSeekTarget;
      holding = false;
      stop = !deliver(before.get(), kNoSeekTarget);
      av::av_frame_unref(before.get());
    }
    if (stop) break;
    if (empty) {
      // Everything the decoder held is out (and queued): the reader may now tell the end. An
      // empty packet taken before a seek that has been carried out since tells nothing of the
      // end the reader waits for now.
      if (serial == is->progress.SeekSerial()) is->progress.SetDrained(true);
      is->readerWake.Signal();
    }
  }
}

void TPlayerCore::ApplyHook(TPlayback* is, TPictureEntry& vp, const AVFrame* frame, double pts) {
  TYUVPicture in;
  in.width = frame->width;
  in.height = frame->height;
  for (int i = 0; i < 3; ++i) {
    in.data[i] = frame->data[i];
    in.linesize[i] = frame->linesize[i];
  }
  if (!hookConverter_.Convert(in, frame->width, frame->height, hookBitmap_)) {
    Report(TLogLevel::llError, "Cannot initialize the toRGB conversion context", false);
    return;
  }
  bool update = true;
  const int64_t start = is->File().startTime == kNoTime ? 0 : is->File().startTime;
  {
    std::lock_guard canvas(hookBitmap_.Canvas());
    try {
      owner_.OnVideoHook(&owner_, hookBitmap_, std::llround(pts * 1000000.0) - start, update);
    } catch (const std::exception& e) {
      Report(TLogLevel::llError, std::string("Error occurs OnVideoHook: ") + e.what(), false);
      update = false;
    }
  }
  if (!update || hookBitmap_.Width() != frame->width || hookBitmap_.Height() != frame->height)
    return;
  const AVPixelFormat bitmapFormat =
      hookBitmap_.BitsPerPixel() == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
  hookBack_.reset(av::sws_getCachedContext(hookBack_.release(), frame->width, frame->height,
                                           bitmapFormat, vp.width, vp.height, AV_PIX_FMT_YUV420P,
                                           SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!hookBack_) {
    Report(TLogLevel::llError, "Cannot initialize the fromRGB conversion context", false);
    return;
  }
  const uint8_t* src[4] = {hookBitmap_.Bits(), nullptr, nullptr, nullptr};
  const int srcStride[4] = {hookBitmap_.Stride(), 0, 0, 0};
  uint8_t* dst[4] = {vp.Plane(0), vp.Plane(1), vp.Plane(2), nullptr};
  const int dstStride[4] = {vp.width, vp.width / 2, vp.width / 2, 0};
  av::sws_scale(hookBack_.get(), src, srcStride, 0, frame->height, dst, dstStride);
}

bool TPlayerCore::QueuePicture(TPlayback* is, TVideoWork& vw, const AVFrame* frame, double pts,
                               int serial, bool interim) {
  // The video clock follows the pictures' times and runs on by one frame duration each.
  {
    AVRational rate = is->File().videoSt->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = is->File().videoSt->r_frame_rate;
    const double frameDelay = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.04;
    if (pts == 0) pts = is->clock.NextPictureTime();
    is->clock.SetNextPictureTime(pts + frameDelay * (1 + frame->repeat_pict * 0.5));
  }
  const int slot = is->pictures.TakeSlot();
  if (slot < 0) return false;
  TPictureEntry& vp = is->pictures.Writing(slot);
  const int w = Even(av::av_buffersink_get_w(vw.bufferSink));
  const int h = Even(av::av_buffersink_get_h(vw.bufferSink));
  if (w <= 0 || h <= 0) return true;  // nothing to show of a 1-pixel picture
  if (is->pictures.NeedsPlanes(slot, w, h)) {
    PostEvent(TPlayEvent::allocate);
    if (!is->pictures.WaitForPlanes(slot)) return false;
  }
  // Copy the picture into the entry's planes (the entry is not read while it is not counted).
  for (int i = 0; i < 3; ++i) {
    const int pw = i == 0 ? w : w / 2, ph = i == 0 ? h : h / 2;
    av::av_image_copy_plane(vp.Plane(i), pw, frame->data[i], frame->linesize[i], pw, ph);
  }
  vp.sar = frame->sample_aspect_ratio;
  if (owner_.VideoHook && owner_.OnVideoHook) ApplyHook(is, vp, frame, pts);
  vp.pts = pts;
  vp.serial = serial;
  vp.interim = interim;
  // An interim picture shows at once and leaves the timing to the picture it stands in for.
  vp.target = interim ? NowSeconds() : ComputeTargetTime(is, vw, pts);
  is->pictures.Queue(slot);
  return true;
}

void TPlayerCore::AllocatePicture(TPlayback* is, TScreenWork& sc) {
  if (sc.width == 0) OpenVideoOutput(is, sc, false);
  is->pictures.AllocateWriting();
}

// --- display --------------------------------------------------------------------------------

void TPlayerCore::OpenVideoOutput(TPlayback* is, TScreenWork& sc, bool force) {
  int w = 640, h = 480;
  if (sc.screenWidth > 0) {
    w = sc.screenWidth;
    h = sc.screenHeight;
  } else if (const TSize size = is->pictures.PictureSize(); size.width > 0) {
    w = size.width;
    h = size.height;
  } else if (is->File().frameWidth > 0 && is->File().frameHeight > 0) {
    w = Even(is->File().frameWidth);
    h = Even(is->File().frameHeight);
  }
  const TSize now = surface_->TargetSize();
  if (!force && sc.width == now.width && sc.height == now.height && now.width > 0 &&
      (surface_ != &ownSurface_ || (now.width == w && now.height == h))) {
    return;
  }
  if (surface_ == &ownSurface_) ownSurface_.Resize(w, h);
  const TSize size = surface_->TargetSize();
  sc.width = size.width;
  sc.height = size.height;
  surface_->Clear();
}

void TPlayerCore::DrawPicture(TPlayback* is, TScreenWork& sc) {
  TPictureEntry* shown = is->pictures.OnScreen();
  if (!shown || shown->overlay.empty()) return;
  TPictureEntry& vp = *shown;
  double aspect = 0;
  const float wanted = owner_.AspectRatio();
  if (wanted > 0) {
    aspect = wanted;
  } else if (wanted < 0 && sc.width > 0 && sc.height > 0) {
    aspect = double(sc.width) / sc.height;
  } else {
    const double sar = vp.sar.num > 0 && vp.sar.den > 0 ? av_q2d(vp.sar) : 1.0;
    aspect = sar * vp.width / vp.height;
  }
  // Subtitles are blended into the picture itself, once it has reached their start.
  {
    uint8_t* planes[3] = {vp.Plane(0), vp.Plane(1), vp.Plane(2)};
    const int linesize[3] = {vp.width, vp.width / 2, vp.width / 2};
    is->subtitles.BlendInto(vp.pts, planes, linesize, vp.width, vp.height);
  }
  TPictureRect rect = FitPicture(sc.width, sc.height, aspect);
  rect.x += sc.xleft;
  rect.y += sc.ytop;
  surface_->ShowPicture(vp.View(), rect);
  std::lock_guard lock(statsMutex_);
  if (stats_.firstPictureMs < 0) stats_.firstPictureMs = (NowSeconds() - openStarted_) * 1000.0;
  ++stats_.shown;
  // The gap counts once the sound runs (before its first callback there is no audio clock) and
  // tells the time of the picture's own seek.
  if (is->File().audioSt && is->sound.Started() && is->sound.Serial() == vp.serial) {
    stats_.driftLastMs = std::fabs(VideoClock(is) - AudioClock(is)) * 1000.0;
    stats_.driftMaxMs = std::max(stats_.driftMaxMs, stats_.driftLastMs);
  }
}

void TPlayerCore::DrawWaves(TPlayback* is, TScreenWork& sc) {
  const int channels = std::max(is->sound.Channels(), 1);
  const int width = std::max(sc.width, 2) & ~1, height = std::max(sc.height, 2) & ~1;
  int iStart = sc.lastIStart;
  if (!is->state.Paused()) {
    iStart = is->sound.WaveStart(width);
    // Steady the picture on the strongest rising edge nearby.
    int hBest = INT32_MIN;
    for (int i = 0; i < 1000; i += channels) {
      const int idx = (kWaveSamples + iStart - i) % kWaveSamples;
      const int a = is->sound.WaveSample(idx);
      const int b = is->sound.WaveSample(idx + 4 * channels);
      const int c = is->sound.WaveSample(idx + 5 * channels);
      const int d = is->sound.WaveSample(idx + 9 * channels);
      const int score = a - d;
      if (hBest < score && (b ^ c) < 0) {
        hBest = score;
        iStart = idx;
      }
    }
    sc.lastIStart = iStart;
  }
  // White traces on black, drawn into a picture of the target's size.
  const size_t luma = size_t(width) * height;
  sc.waveBuf.assign(luma + luma / 2, 0);
  std::fill(sc.waveBuf.begin() + ptrdiff_t(luma), sc.waveBuf.end(), 128);
  uint8_t* y = sc.waveBuf.data();
  const int band = height / channels;
  for (int ch = 0; ch < channels; ++ch) {
    int idx = (iStart + ch) % kWaveSamples;
    const int centre = band * ch + band / 2;
    for (int x = 0; x < width; ++x) {
      const int len = is->sound.WaveSample(idx) * (band * 9 / 20) / 32768;
      const int y0 = len >= 0 ? centre - len : centre, y1 = len >= 0 ? centre : centre - len;
      for (int yy = std::max(y0, 0); yy <= std::min(y1, height - 1); ++yy) y[yy * width + x] = 255;
      idx = (idx + channels) % kWaveSamples;
    }
    if (ch > 0) std::fill_n(y + size_t(band) * ch * width, width, uint8_t(255));
  }
  TYUVPicture p;
  p.width = width;
  p.height = height;
  p.data[0] = y;
  p.data[1] = y + luma;
  p.data[2] = y + luma + luma / 4;
  p.linesize[0] = width;
  p.linesize[1] = p.linesize[2] = width / 2;
  surface_->ShowPicture(p, {sc.xleft, sc.ytop, width, height});
}

void TPlayerCore::Display(TPlayback* is, TScreenWork& sc) {
  if (sc.width == 0) OpenVideoOutput(is, sc, false);
  if (is->File().audioSt && is->ShowWaves()) {
    DrawWaves(is, sc);
  } else if (is->File().videoSt) {
    DrawPicture(is, sc);
  }
}

void TPlayerCore::UpdatePosition(TPlayback* is) {
  // The play thread and the video thread (at the end of the input) both report.
  std::lock_guard lock(positionMutex_);
  const int64_t start = is->File().startTime == kNoTime ? 0 : is->File().startTime;
  int64_t pos;
  if (is->File().videoSt) {
    pos = std::llround(VideoClock(is) * 1000000.0) - start;
  } else {
    pos = std::llround(AudioClock(is) * 1000000.0) - start;
    if (is->File().audioDuration > 0 && is->File().duration > 0 &&
        pos >= is->File().audioDuration && pos < is->File().duration) {
      pos = is->File().duration;
    }
  }
  if (is->File().duration > 0 && pos > is->File().duration) {
    pos = is->File().duration;
    if (lastReported_ != is->File().duration) lastReported_ = 0;
  }
  // Positions count from the file's start; a picture timed before it is at the start.
  pos = std::max<int64_t>(pos, 0);
  const int64_t last = lastReported_;
  // While a seek has not shown its picture yet, the clock still tells the time before it.
  if (!seekInProgress_ && (last == kNoTime || std::llabs(pos - last) > 10000)) {
    PushPosition(pos);
    lastReported_ = pos;
  }
  if (is->progress.EndReached() && !is->File().captureDevice && is->progress.MarkEndReported()) {
    RaiseState(TPlayState::psEnd);
  }
}

void TPlayerCore::Refresh(TPlayback* is, TScreenWork& sc, bool advance) {
  // A paused playback stays on its picture; only a start-paused one shows its first pictures,
  // and a seek while paused shows the picture it lands on.
  if (advance && is->state.Paused() && is->state.StartPausedCount() == 0 &&
      !is->state.StepPending())
    return;
  if (!advance) {
    // A repaint: the picture on screen again, nothing advances.
    Display(is, sc);
    UpdatePosition(is);
    return;
  }
  bool dropped = false, shownOne = false;
  if (is->File().videoSt) {
    for (;;) {
      // Only this thread takes pictures out: the first one stays first until it does.
      const std::optional<TDuePicture> vp = is->pictures.Due();
      if (!vp) break;
      // A picture of an earlier seek never shows once a later one has been carried out. It goes
      // at once, not when it would have been due: the video thread waits for the pictures of
      // before the seek to be gone before it decodes the seek's own.
      if (vp->serial != is->progress.SeekSerial()) {
        if (is->pictures.DropFront()) is->readerWake.Signal();
        dropped = true;
        continue;
      }
      const double now = NowSeconds();
      if (now < vp->target) return;  // not due yet
      const double next = vp->waiting > 1 ? std::max(vp->nextTarget, vp->target)
                                          : vp->target + (is->clock.NextPictureTime() - vp->pts);
      // A picture further behind the sound than the eye forgives is not shown: the next one
      // may be in time (the decoder is told to catch up). Only when the screen has stood still
      // for long is a late picture better than none.
      const double clock = is->File().audioSt ? SyncClock(is, vp->serial) : kNoSeekTarget;
      // The first picture of a seek always shows: it may be the only one (a seek to the end).
      const bool outOfStep = !std::isnan(clock) && clock - vp->pts > TDecodePace::kLate &&
                             now - sc.lastShownAt < kLongestStill &&
                             is->clock.ShownSerial() == vp->serial;
      const bool overtaken = now > next && (vp->waiting > 1 || now > next + 0.5);
      if (!is->File().captureDevice && (is->progress.JustSeeked() || overtaken || outOfStep)) {
        // At the end of the file the reader waits for the last pictures to play out.
        if (is->pictures.DropFront()) is->readerWake.Signal();
        dropped = true;
        continue;
      }
      // The pictures of this seek between the last one shown and this one were never seen.
      if (is->clock.ShownSerial() == vp->serial && !std::isnan(sc.lastShownPts)) {
        const int64_t missed =
            std::llround((vp->pts - sc.lastShownPts) / is->File().frameSeconds) - 1;
        if (missed > 0) {
          std::lock_guard stats(statsMutex_);
          stats_.dropped += missed;
        }
      }
      // After an interim picture the ones up to the seek's time were never meant to be seen.
      sc.lastShownPts = vp->interim ? kNoSeekTarget : vp->pts;
      sc.lastShownAt = now;
      // Shown from here on; the slot stays out of the writer's reach until the next one is. The
      // clock takes its time (a dropped picture's time was never on screen).
      is->clock.PictureShown(vp->pts, vp->serial, now);
      if (is->pictures.ShowFront()) is->readerWake.Signal();
      is->subtitles.Expire(vp->pts);
      Display(is, sc);
      shownOne = true;
      // A seek while paused is done once its own picture is on screen, not its interim one.
      if (!is->progress.JustSeeked() && !vp->interim) is->state.StepDone();
      // The seek's picture is on screen: positions are reported again, from its time on.
      is->seek.IfNoneAsked([&] {
        if (!is->progress.JustSeeked() && !vp->interim) seekInProgress_ = false;
      });
      break;
    }
  } else if (is->File().audioSt) {
    Display(is, sc);
  }
  // After a drop the clock tells nothing new, unless a picture was shown after it (the picture
  // a seek while paused lands on comes right behind the one shown on the way).
  if (!dropped || shownOne) UpdatePosition(is);
}

// --- subtitles ------------------------------------------------------------------------------

void TPlayerCore::SubtitleThread(TPlayback* is) {
  PacketPtr pkt = NewPacket();
  for (;;) {
    if (!is->subtitles.WaitForRoom()) return;
    TQueuedPacket q;
    if (is->subtitleq.Get(q, true) < 0) return;
    if (q.flush) {
      av::avcodec_flush_buffers(is->File().subtitleCodec.get());
      continue;
    }
    int got = 0;
    AVSubtitle sub{};
    if (av::avcodec_decode_subtitle2(is->File().subtitleCodec.get(), &sub, &got, q.packet.get()) <
            0 ||
        !got) {
      continue;
    }
    if (sub.format != 0) {  // only bitmap subtitles are drawn
      av::avsubtitle_free(&sub);
      continue;
    }
    const double pts = q.packet->pts != AV_NOPTS_VALUE
                           ? double(q.packet->pts) * av_q2d(is->File().subtitleSt->time_base)
                           : 0;
    for (unsigned i = 0; i < sub.num_rects; ++i) {
      AVSubtitleRect* r = sub.rects[i];
      auto* pal = reinterpret_cast<uint32_t*>(r->data[1]);
      if (!pal) continue;
      for (int j = 0; j < r->nb_colors && j < 256; ++j) pal[j] = PaletteToYUVA(pal[j]);
    }
    is->subtitles.Push(sub, pts);
  }
}

// --- audio ----------------------------------------------------------------------------------

bool TPlayerCore::OpenAudio(TPlayback* is, AVCodecContext* codec) {
  TOpenedFile& file = is->FileOnReader();
  int channels = codec->ch_layout.nb_channels;
  if (channels < 1 || channels > 2) channels = 2;
  SDL_AudioSpec wanted{};
  SDL_AudioSpec obtained{};
  wanted.freq = codec->sample_rate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = Uint8(channels);
  wanted.silence = 0;
  wanted.samples = 1024;
  wanted.callback = &TPlayerCore::AudioCallback;
  wanted.userdata = this;
  // The rate comes from the file's header: a damaged one may say anything, and the clocks
  // multiply it by the bytes of a sample. No sound device plays beyond kMaxSampleRate.
  if (wanted.freq <= 0 || wanted.freq > kMaxSampleRate) {
    Report(
        TLogLevel::llError,
        Printf("%s: unsupported sample rate %d Hz, no sound", file.fileName.c_str(), wanted.freq),
        false);
    return false;
  }
  // SDL converts to what the device takes; the player always delivers the wanted format.
  is->sound.Prepare(channels, codec->sample_rate,
                    [this](TLogLevel level, const std::string& msg) { Report(level, msg, false); });
  const SDL_AudioDeviceID dev = sdl::SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (dev == 0) {
    Report(TLogLevel::llError, std::string("SDL_OpenAudio() failed: ") + sdl::SDL_GetError(),
           false);
    return false;
  }
  file.audioDevice = dev;
  file.audioHwBufSize = int(obtained.size);
  return true;
}

void TPlayerCore::AudioCallback(void* opaque, Uint8* stream, int len) {
  auto* self = static_cast<TPlayerCore*>(opaque);
  std::memset(stream, 0, size_t(len));
  auto is = self->Current();
  if (!is || !is->File().audioCodec) return;
  TSoundInput in;
  in.codec = is->File().audioCodec.get();
  in.packets = &is->audioq;
  in.timeBase = is->File().audioSt->time_base;
  in.paused = is->state.Paused();
  in.keepWave = is->ShowWaves();
  in.mute = self->owner_.Mute();
  in.volume = self->owner_.AudioVolume();
  is->sound.Fill(stream, len, in, is->pictures.Published() > 0);
}

// --- snapshot -------------------------------------------------------------------------------

const TBitmap& TPlayerCore::CurrentFrame(int64_t& pts) {
  auto is = Current();
  if (!is || is->File().frameWidth < 0) {
    snapshot_.SetSize(0, 0, 24);
    pts = -1;
    return snapshot_;
  }
  const int w = std::max(is->File().frameWidth, 0), h = std::max(is->File().frameHeight, 0);
  snapshot_.SetSize(w, h, 24);
  std::fill_n(snapshot_.Bits(), size_t(snapshot_.Stride()) * h, uint8_t(0));
  // The next picture to be shown; paused (or with none waiting), the one on screen.
  is->pictures.Snapshot(is->state.Paused(), [&](const TPictureEntry& vp, bool holdsPicture) {
    const int64_t start = is->File().startTime == kNoTime ? 0 : is->File().startTime;
    pts = std::llround(vp.pts * 1000000.0) - start;
    if (holdsPicture && !snapshotConverter_.Convert(vp.View(), w, h, snapshot_))
      snapshot_.SetSize(0, 0, 24);
  });
  return snapshot_;
}

}  // namespace corvell
