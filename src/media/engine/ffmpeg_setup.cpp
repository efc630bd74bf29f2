// The set-up at the start of a run (streams matched, codecs opened, headers written) and the
// tear-down after it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "media/base/display_rotation.h"
#include "media/base/ff_loader.h"
#include "media/base/ff_logger.h"
#include "media/base/wide_name.h"
#include "media/engine/engine_state.h"

namespace corvell {

void TCustomFFmpeg::TEngineState::ResetRun() {
  for (TOutputStream* ost : runOutputs) {
    ost->bsfs.clear();
    ost->graph = TVideoFilterGraph();
    ost->work.reset();
    ost->pendingClear.reset();
    ost->joinSources.clear();
    if (ost->passLog.is_open()) ost->passLog.close();
  }
  runOutputs.clear();
  currentInput = 0;
  for (auto& ist : inputStreams) ist->outputs.clear();
  std::fill(std::begin(fileEof), std::end(fileEof), false);
  std::fill(std::begin(noPacket), std::end(noPacket), false);
  noPacketCount = 0;
  countsChanged = false;
  videoInputHook = videoOutputHook = audioHook = false;
  inputPicture.Reset();
  outputPicture.Reset();
  previewPicture.Reset();
  previewer.reset();
  lastPreview = 0;
  hookSamples.clear();
  hookSamples.shrink_to_fit();
  hookSnapshot.clear();
  hookSnapshot.shrink_to_fit();
  packet.reset();
  filtered.reset();
  deinterlaced.reset();
  if (vstats.is_open()) vstats.close();
  vstats.clear();
  for (auto& ist : inputStreams) {
    ist->deinterlacer = TVideoFilterGraph();
    ist->deinterlaceFailed = false;
  }
}

namespace {

using TEngineState = TCustomFFmpeg::TEngineState;

std::string TypeName(int type) {
  const char* name = av::av_get_media_type_string(AVMediaType(type));
  return name ? name : "unknown";
}

void LogMapping(TCustomFFmpeg& t, TEngineState& e) {
  if (t.verbose < 0) return;
  t.Log(TLogLevel::llVerbose, "Stream mapping:");
  for (TOutputStream* ost : e.runOutputs) {
    std::vector<int> sources = ost->joinSources;
    if (sources.empty()) sources.push_back(ost->sourceIndex);
    for (int source : sources) {
      if (source < 0) continue;
      const TInputStream& ist = *e.inputStreams[size_t(source)];
      std::string line = Printf("  Stream #%d.%d -> #%d.%d (%s)", ist.fileIndex, ist.streamIndex,
                                ost->fileIndex, ost->index, TypeName(ost->mediaType).c_str());
      if (ost->syncIndex >= 0 && ost->syncIndex != source && ost->joinSources.empty()) {
        const TInputStream& sync = *e.inputStreams[size_t(ost->syncIndex)];
        line += Printf(" [sync #%d.%d (%s)]", sync.fileIndex, sync.streamIndex,
                       TypeName(sync.st->codecpar->codec_type).c_str());
      }
      t.Log(TLogLevel::llVerbose, line);
    }
  }
}

// Fails the set-up after describing the mapping made so far.
[[noreturn]] void FailWithMapping(TCustomFFmpeg& t, TEngineState& e, const std::string& message) {
  LogMapping(t, e);
  t.Log(TLogLevel::llError, message);
  throw FFmpegException(message);
}

int InputStreamIndex(const TCustomFFmpeg& t, const TEngineState& e, int file, int stream) {
  if (file < 0 || file >= t.inputCount) return -1;
  if (stream < 0 || stream >= int(t.inputFiles[file]->nb_streams)) return -1;
  return e.firstInputStream[file] + stream;
}

// Among the streams of the type that no output took yet (only those of input `file` when it is
// not negative), the one the library rates best in its file (the present libraries keep their
// analysis counts to themselves), the first on ties; -1 when there is none.
int PickStream(TCustomFFmpeg& t, const TEngineState& e, int type, int file) {
  int best = -1;
  int64_t bestFrames = -1;
  for (size_t i = 0; i < e.inputStreams.size(); ++i) {
    const TInputStream& ist = *e.inputStreams[i];
    if (ist.st->discard == AVDISCARD_ALL || ist.st->codecpar->codec_type != type || !ist.waiting)
      continue;
    if (file >= 0 && ist.fileIndex != file) continue;
    const int64_t frames = av::av_find_best_stream(t.inputFiles[ist.fileIndex], AVMediaType(type),
                                                   -1, -1, nullptr, 0) == ist.streamIndex
                               ? 1
                               : 0;
    if (frames > bestFrames) {
      best = int(i);
      bestFrames = frames;
    }
  }
  return best;
}

// Gives every output stream its input stream. Joining, the output's streams are fed by each
// input in turn, so every input must offer a stream for each of them (maps, when given, list
// the streams of the first input, then those of the second, and so on).
void MatchStreams(TCustomFFmpeg& t, TEngineState& e) {
  const size_t groups = t.join ? size_t(std::max(t.inputCount, 1)) : 1;
  const size_t perGroup = e.runOutputs.size();
  if (!t.streamMaps.empty()) {
    if (t.streamMaps.size() != perGroup * groups)
      throw FFmpegException("Number of stream maps must match number of output streams");
    for (const TStreamMap& m : t.streamMaps) {
      if (InputStreamIndex(t, e, m.FileIndex, m.StreamIndex) < 0)
        throw FFmpegException(
            Printf("Could not find input stream #%d.%d", m.FileIndex, m.StreamIndex));
      if (InputStreamIndex(t, e, m.SyncFileIndex, m.SyncStreamIndex) < 0)
        throw FFmpegException(
            Printf("Could not find sync stream #%d.%d", m.SyncFileIndex, m.SyncStreamIndex));
    }
  }
  for (size_t g = 0; g < groups; ++g) {
    for (size_t k = 0; k < perGroup; ++k) {
      TOutputStream& ost = *e.runOutputs[k];
      int chosen = -1, sync = -1;
      if (!t.streamMaps.empty()) {
        const TStreamMap& m = t.streamMaps[g * perGroup + k];
        chosen = InputStreamIndex(t, e, m.FileIndex, m.StreamIndex);
        const AVStream* st = e.inputStreams[size_t(chosen)]->st;
        if (st->codecpar->codec_type != ost.mediaType)
          throw FFmpegException(Printf("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)",
                                       m.FileIndex, m.StreamIndex,
                                       TypeName(st->codecpar->codec_type).c_str(), ost.fileIndex,
                                       ost.index, TypeName(ost.mediaType).c_str()));
        sync = InputStreamIndex(t, e, m.SyncFileIndex, m.SyncStreamIndex);
      } else {
        chosen = PickStream(t, e, ost.mediaType, t.join ? int(g) : -1);
        if (chosen < 0 && !t.join) {
          // Else the last usable stream of the type, even one another output took.
          for (size_t i = 0; i < e.inputStreams.size(); ++i) {
            const TInputStream& ist = *e.inputStreams[i];
            if (ist.st->discard != AVDISCARD_ALL && ist.st->codecpar->codec_type == ost.mediaType)
              chosen = int(i);
          }
        }
        if (chosen < 0)
          throw FFmpegException(
              Printf("Could not find input stream matching output stream #%d.%d (%s)",
                     t.join ? int(g) : ost.fileIndex, ost.index, TypeName(ost.mediaType).c_str()));
        sync = chosen;
      }
      if (g == 0) {
        ost.sourceIndex = chosen;
        ost.syncIndex = sync;
        ost.active = true;
      }
      if (t.join) ost.joinSources.push_back(chosen);
      e.inputStreams[size_t(chosen)]->waiting = false;
    }
  }
}

void SetupCopy(TCustomFFmpeg& t, TOutputStream& ost, const AVStream* in, AVFormatContext* oc) {
  AVStream* st = ost.st;
  const AVCodecParameters* ipar = in->codecpar;
  if (ost.mediaType == AVMEDIA_TYPE_VIDEO) {
    if (t.OnVideoInputHook || t.OnVideoOutputHook)
      throw FFmpegException("-vcodec copy and VideoHook are incompatible (frames are not decoded)");
    if (t.frameHooks && !t.frameHooks->Empty())
      throw FFmpegException("-vcodec copy and -vhook are incompatible (frames are not decoded)");
    if (t.PreviewFlags() != 0)
      throw FFmpegException("-vcodec copy and PostHooks are incompatible (frames are not decoded)");
  } else if (ost.mediaType == AVMEDIA_TYPE_AUDIO) {
    if (t.audioVolume != 256)
      throw FFmpegException("-acodec copy and -vol are incompatible (frames are not decoded)");
    if (t.OnAudioHook)
      throw FFmpegException("-acodec copy and AudioHook are incompatible (frames are not decoded)");
  } else if (ost.mediaType != AVMEDIA_TYPE_SUBTITLE) {
    throw FFmpegException("invalid codec_type of output stream");
  }
  const uint32_t wantedTag = st->codecpar->codec_tag;
  if (av::avcodec_parameters_copy(st->codecpar, ipar) < 0) throw FFmpegException("av_mallocz fail");
  // The input's tag only where the container knows it (or keeps no tag table).
  uint32_t tag = wantedTag;
  if (!tag) {
    const AVCodecTag* const* tags = oc->oformat->codec_tag;
    if (!tags || av::av_codec_get_id(tags, ipar->codec_tag) == ipar->codec_id ||
        av::av_codec_get_tag(tags, ipar->codec_id) <= 0)
      tag = ipar->codec_tag;
  }
  st->codecpar->codec_tag = tag;
  if (ost.mediaType == AVMEDIA_TYPE_AUDIO &&
      ((ipar->codec_id == AV_CODEC_ID_MP3 && ipar->block_align == 1) ||
       ipar->codec_id == AV_CODEC_ID_AC3))
    st->codecpar->block_align = 0;
  st->time_base = in->time_base;
  st->avg_frame_rate = in->avg_frame_rate;
  st->r_frame_rate = in->r_frame_rate;
  if (!st->sample_aspect_ratio.num) st->sample_aspect_ratio = in->sample_aspect_ratio;
  // Copies of other codecs than these went through a parser's change call, which the present
  // libraries no longer have: their packets are copied as they are.
  const AVCodecID id = ipar->codec_id;
  if (id != AV_CODEC_ID_MPEG1VIDEO && id != AV_CODEC_ID_MPEG2VIDEO && id != AV_CODEC_ID_H264 &&
      ost.mediaType != AVMEDIA_TYPE_SUBTITLE)
    t.Log(TLogLevel::llDebug,
          Printf("Stream #%d.%d is copied without a parser change (not in the present libraries)",
                 ost.fileIndex, ost.index));
}

// Each filter of the chain takes what the one before gives; the container is told what the
// last one gives (a filter may change the stream's header data, such as its extradata).
void SetupBitstreamFilters(TOutputStream& ost) {
  const AVCodecParameters* par = ost.st->codecpar;
  AVRational timeBase = ost.st->time_base;
  for (const std::string& name : ost.bitstreamFilters) {
    const AVBitStreamFilter* f = av::av_bsf_get_by_name(name.c_str());
    if (!f) throw FFmpegException(Printf("Unknown bitstream filter %s", name.c_str()));
    AVBSFContext* ctx = nullptr;
    if (av::av_bsf_alloc(f, &ctx) < 0) throw FFmpegException("av_mallocz fail");
    BsfPtr holder(ctx);
    if (av::avcodec_parameters_copy(ctx->par_in, par) < 0) throw FFmpegException("av_mallocz fail");
    ctx->time_base_in = timeBase;
    int ret = av::av_bsf_init(ctx);
    if (ret < 0) throw FFmpegException(ErrorText(name, ret));
    par = ctx->par_out;
    timeBase = ctx->time_base_out;
    ost.bsfs.push_back(std::move(holder));
  }
  if (!ost.bsfs.empty() && av::avcodec_parameters_copy(ost.st->codecpar, par) < 0)
    throw FFmpegException("av_mallocz fail");
}

// The input's chapters, moved onto the output's time line and cut to the recording time.
void CopyChapters(const TCustomFFmpeg& t, const AVFormatContext* ic, int inputIndex,
                  AVFormatContext* oc) {
  const int64_t offset = t.inputTsOffset[inputIndex] - t.startTime;  // µs
  for (unsigned c = 0; c < ic->nb_chapters; ++c) {
    const AVChapter* in = ic->chapters[c];
    const int64_t shift = av::av_rescale_q(offset, AVRational{1, AV_TIME_BASE}, in->time_base);
    const int64_t limit =
        t.recordingTime == INT64_MAX
            ? INT64_MAX
            : av::av_rescale_q(t.recordingTime, AVRational{1, AV_TIME_BASE}, in->time_base);
    const int64_t start = in->start + shift;
    const int64_t end = std::min(in->end + shift, limit);
    if (end < 0 || start >= limit) continue;
    auto** grown = static_cast<AVChapter**>(
        av::av_realloc(oc->chapters, (oc->nb_chapters + 1) * sizeof(AVChapter*)));
    if (!grown) throw FFmpegException("av_mallocz fail");
    oc->chapters = grown;
    auto* out = static_cast<AVChapter*>(av::av_mallocz(sizeof(AVChapter)));
    if (!out) throw FFmpegException("av_mallocz fail");
    out->id = in->id;
    out->time_base = in->time_base;
    out->start = std::max<int64_t>(start, 0);
    out->end = end;
    av::av_dict_copy(&out->metadata, in->metadata, 0);
    oc->chapters[oc->nb_chapters++] = out;
  }
}

// Two-pass encoding: the first pass writes the encoder's statistics to "<prefix>-<stream>.log",
// the second hands that whole file to the encoder before it is opened.
void SetupPassLog(const TCustomFFmpeg& t, TOutputStream& ost, int streamIndex) {
  std::string name = (t.passLogFileName.empty() ? std::string("ffmpeg2pass") : t.passLogFileName) +
                     "-" + std::to_string(streamIndex) + ".log";
  if (name.size() > 1023) name.resize(1023);
  AVCodecContext* enc = ost.encoder.Context();
  // Encoders that keep their statistics in a file of their own (libx264) are given this name,
  // so that both passes meet at the same file and nothing lands in the working folder.
  const bool ownFile = enc->priv_data && av::av_opt_find(enc->priv_data, "stats", nullptr, 0, 0);
  if (ownFile && av::av_opt_set(enc->priv_data, "stats", name.c_str(), 0) < 0)
    throw FFmpegException(Printf("Cannot write log file %s for pass-1 encoding", name.c_str()));
  if (ownFile && (enc->flags & AV_CODEC_FLAG_PASS1)) {
    // The encoder writes the file itself; only check that it can be written.
    std::ofstream probe(name, std::ios::binary | std::ios::app);
    if (!probe)
      throw FFmpegException(Printf("Cannot write log file %s for pass-1 encoding", name.c_str()));
    return;
  }
  if (enc->flags & AV_CODEC_FLAG_PASS1) {
    ost.passLog.open(name, std::ios::binary | std::ios::trunc);
    if (!ost.passLog)
      throw FFmpegException(Printf("Cannot write log file %s for pass-1 encoding", name.c_str()));
    return;
  }
  std::ifstream in(name, std::ios::binary);
  std::string text;
  if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in && !in.eof())
    throw FFmpegException(Printf(
        "Cannot read file: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
  auto* buffer = static_cast<char*>(av::av_malloc(text.size() + 1));
  if (!buffer)
    throw FFmpegException(
        Printf("Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding",
               name.c_str()));
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  av::av_freep(&enc->stats_in);
  enc->stats_in = buffer;
}

// Where the picture goes in the encoder's frame: all of it, or a centred part with black around.
struct TPictureFit {
  int width = 0, height = 0, x = 0, y = 0;
};

// Containers whose pictures cannot say that their pixels are not square.
bool CarriesPixelAspect(const AVFormatContext* oc) {
  const char* name = oc->oformat->name;
  return std::strcmp(name, "flv") != 0 && std::strcmp(name, "rm") != 0 &&
         std::strcmp(name, "swf") != 0;
}

// With no aspect asked for, the output shows the kept part of the (upright) source as the
// source shows it: the pixel aspect says so where the output can carry one; elsewhere the
// picture is scaled to fit the frame with square pixels and the rest is black.
TPictureFit FitSourceAspect(TOutputStream& ost, const AVStream* in, const AVFormatContext* oc,
                            bool sideways, int croppedW, int croppedH) {
  AVCodecContext* enc = ost.encoder.Context();
  TPictureFit fit{enc->width, enc->height, 0, 0};
  const bool carries = CarriesPixelAspect(oc);
  if (!ost.aspectFromSource || (!sideways && !ost.crop.Any() && carries)) return fit;
  AVRational sar =
      in->sample_aspect_ratio.num ? in->sample_aspect_ratio : in->codecpar->sample_aspect_ratio;
  if (sar.num <= 0 || sar.den <= 0) sar = AVRational{1, 1};
  if (sideways) std::swap(sar.num, sar.den);
  const double shown = av_q2d(sar) * croppedW / croppedH;  // display aspect of the kept part
  if (carries) {
    enc->sample_aspect_ratio = av::av_d2q(shown * enc->height / enc->width, 255);
  } else {
    if (double(enc->width) / enc->height > shown) {
      fit.width = std::min(enc->width, int(std::lround(enc->height * shown / 2)) * 2);
    } else {
      fit.height = std::min(enc->height, int(std::lround(enc->width / shown / 2)) * 2);
    }
    fit.width = std::max(fit.width, 2);
    fit.height = std::max(fit.height, 2);
    fit.x = (enc->width - fit.width) / 4 * 2;
    fit.y = (enc->height - fit.height) / 4 * 2;
    enc->sample_aspect_ratio = AVRational{1, 1};
  }
  ost.st->sample_aspect_ratio = enc->sample_aspect_ratio;
  return fit;
}

// Outputs that are all RTP streams need a session description for whoever receives them: it goes
// to the log.
void LogSessionDescription(TCustomFFmpeg& t, int outputs) {
  if (outputs <= 0) return;
  for (int i = 0; i < outputs; ++i)
    if (std::strcmp(t.outputFiles[i]->oformat->name, "rtp") != 0) return;
  char sdp[16384] = {};
  if (av::av_sdp_create(t.outputFiles, outputs, sdp, sizeof sdp) < 0) return;
  t.Log(TLogLevel::llInfo, std::string("SDP:\r\n") + sdp);
}

// The MPEG-4 Part 2 encoder writes level 1 unless told otherwise, which allows only 176x144 at
// 64 kbit/s: strict players then refuse larger pictures. The lowest level that covers the
// picture (in macroblocks) and the bit rate is written instead; Simple profile, or Advanced
// Simple when the encoder uses its tools (B-frames, quarter-pel).
int Mpeg4Level(const AVCodecContext* enc) {
  struct TLevel {
    int level, macroblocks, kbps;
  };
  static constexpr TLevel kSimple[] = {{1, 99, 64},     {2, 396, 128},   {3, 396, 384},
                                       {4, 1200, 4000}, {5, 1620, 8000}, {6, 3600, 12000}};
  static constexpr TLevel kAdvancedSimple[] = {
      {1, 99, 128}, {2, 396, 384}, {3, 396, 768}, {4, 792, 3000}, {5, 1620, 8000}};
  const bool advanced = enc->max_b_frames > 0 || (enc->flags & AV_CODEC_FLAG_QPEL);
  const int64_t macroblocks = int64_t((enc->width + 15) / 16) * ((enc->height + 15) / 16);
  const int64_t kbps = std::max(enc->bit_rate, enc->rc_max_rate) / 1000;
  auto pick = [&](const auto& table) {
    for (const TLevel& l : table)
      if (macroblocks <= l.macroblocks && kbps <= l.kbps) return l.level;
    return std::end(table)[-1].level;
  };
  return advanced ? pick(kAdvancedSimple) : pick(kSimple);
}

}  // namespace

void RunSetup(TCustomFFmpeg& t) {
  TEngineState& e = t.Engine();
  e.ResetRun();
  // `copyts` may come with the output's options, after the inputs were opened: their start
  // times are then given back.
  if (t.copyTs) {
    for (int i = 0; i < t.inputCount; ++i) {
      t.inputTsOffset[i] += t.inputStartShift[i];
      t.inputStartShift[i] = 0;
    }
  }
  const int64_t now = av::av_gettime_relative();
  for (auto& ist : e.inputStreams) {
    ist->waiting = true;
    ist->decodingNeeded = false;
    ist->nextDts = kNoTime;
    ist->pts = 0;
    ist->nextPts = kNoTime;
    ist->isStart = true;
    ist->rateEmuStart = t.rateEmu ? now : 0;
    ist->frameCounter = 0;
    ist->flushed = false;
    ist->pastRecordingTime = false;
  }
  // Joining, every output slot shares the first one's container: it is set up once.
  if (t.join && t.outputCount > 0 && t.outputFiles[0] != t.outputFiles[t.outputCount - 1])
    throw FFmpegException("Cannot join more than one output file.");
  const int outputs = t.join ? std::min(t.outputCount, 1) : t.outputCount;
  for (int i = 0; i < outputs; ++i) {
    AVFormatContext* oc = t.outputFiles[i];
    if (oc->nb_streams == 0) {
      av::av_dump_format(oc, i, ToLibraryFileName(e.outputFileNames[i]).c_str(), 1);
      throw FFmpegException(Printf("Output file #%d does not contain any stream", i));
    }
    for (auto& ost : e.outputStreams[i]) {
      ost->sourceIndex = ost->syncIndex = -1;
      ost->encodingNeeded = false;
      ost->syncOpts = 0;
      ost->frameNumber = 0;
      ost->started = false;
      ost->quality = 0;
      std::fill(std::begin(ost->qpHistogram), std::end(ost->qpHistogram), 0);
      std::fill(std::begin(ost->psnrError), std::end(ost->psnrError), 0);
      ost->psnrFrames = 0;
      ost->codedFrames = 0;
      ost->useGraph = false;
      e.runOutputs.push_back(ost.get());
    }
  }

  MatchStreams(t, e);

  for (size_t k = 0; k < e.runOutputs.size(); ++k) {
    TOutputStream& ost = *e.runOutputs[k];
    TInputStream& ist = *e.inputStreams[size_t(ost.sourceIndex)];
    AVFormatContext* oc = t.outputFiles[ost.fileIndex];
    ist.outputs.push_back(int(k));
    // Joining, the streams of the later inputs feed the same output stream in their turn.
    for (size_t g = 1; g < ost.joinSources.size(); ++g) {
      TInputStream& later = *e.inputStreams[size_t(ost.joinSources[g])];
      later.outputs.push_back(int(k));
      if (!ost.copy) later.decodingNeeded = true;
    }
    av::av_dict_copy(&ost.st->metadata, ist.st->metadata, AV_DICT_DONT_OVERWRITE);
    ost.st->disposition = ist.st->disposition;
    if (ost.copy) {
      SetupCopy(t, ost, ist.st, oc);
      continue;
    }
    ost.encodingNeeded = true;
    ist.decodingNeeded = true;
    AVCodecContext* enc = ost.encoder.Context();
    if (!enc) throw FFmpegException("invalid codec_type of output stream");
    const AVCodecParameters* ipar = ist.st->codecpar;
    // The source's sample depth means something to the encoder only for the source's format.
    if (ost.mediaType != AVMEDIA_TYPE_VIDEO || enc->pix_fmt == ipar->format)
      enc->bits_per_raw_sample = ipar->bits_per_raw_sample;
    if (ost.mediaType == AVMEDIA_TYPE_VIDEO) {
      if (ipar->format == AV_PIX_FMT_NONE)
        throw FFmpegException("Video pixel format is unknown, stream cannot be encoded");
      // Players turn the picture as the source's display matrix says: it is turned upright
      // first, and the crop and the display aspect refer to the upright picture. The output
      // carries no rotation.
      const int rotation = DisplayRotation(ist.st);
      const bool sideways = rotation == 90 || rotation == 270;
      const int uprightW = sideways ? ipar->height : ipar->width;
      const int uprightH = sideways ? ipar->width : ipar->height;
      const int croppedW = uprightW - ost.crop.left - ost.crop.right;
      const int croppedH = uprightH - ost.crop.top - ost.crop.bottom;
      if (croppedW <= 0 || croppedH <= 0)
        throw FFmpegException(
            "Vertical crop dimensions are outside the range of the original image.\nRemember to "
            "crop first and scale second.");
      if (enc->width <= 0 || enc->height <= 0) {
        enc->width = croppedW;
        enc->height = croppedH;
      }
      const TPictureFit fit = FitSourceAspect(ost, ist.st, oc, sideways, croppedW, croppedH);
      if (!enc->sample_aspect_ratio.num && ipar->sample_aspect_ratio.num) {
        enc->sample_aspect_ratio = ipar->sample_aspect_ratio;
        ost.st->sample_aspect_ratio = ipar->sample_aspect_ratio;
      }
      const bool boxed = fit.width != enc->width || fit.height != enc->height;
      if (!ost.filters.empty() || rotation != 0 || boxed) {
        ost.useGraph = true;
        TFilterGraphSetup s;
        s.inWidth = ipar->width;
        s.inHeight = ipar->height;
        s.inFormat = AVPixelFormat(ipar->format);
        s.timeBase = ist.st->time_base;
        s.sampleAspect = ipar->sample_aspect_ratio;
        s.rotation = rotation;
        s.crop = ost.crop;
        s.outWidth = fit.width;
        s.outHeight = fit.height;
        s.padWidth = enc->width;
        s.padHeight = enc->height;
        s.padX = fit.x;
        s.padY = fit.y;
        s.outFormat = enc->pix_fmt;
        s.swsFlags = t.swsFlags;
        s.filters = ost.filters;
        std::string error;
        if (ost.graph.Configure(s, error) < 0) throw FFmpegException(error);
      } else {
        ost.converter.Setup(ipar->width, ipar->height, AVPixelFormat(ipar->format), ost.crop,
                            enc->width, enc->height, enc->pix_fmt, t.swsFlags);
      }
      if (enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2)) SetupPassLog(t, ost, int(k));
    }
  }

  // Decoders for every stream that feeds an encoder (first: text subtitle encoders need the
  // decoder's header).
  for (auto& ist : e.inputStreams) {
    if (!ist->decodingNeeded) continue;
    const AVCodec* codec = ist->forcedDecoder;
    if (!codec) codec = av::avcodec_find_decoder(ist->st->codecpar->codec_id);
    if (!codec)
      FailWithMapping(t, e,
                      Printf("Decoder (codec id %d) not found for input stream #%d.%d (%s)",
                             int(ist->st->codecpar->codec_id), ist->fileIndex, ist->streamIndex,
                             MediaTypeName(ist->st->codecpar->codec_type).c_str()));
    TDictionary opts;
    const int type = ist->st->codecpar->codec_type;
    auto configure = [&t, type](AVCodecContext* ctx) { t.ApplyCodecOptions(ctx, type, false); };
    if (ist->decoder.Open(ist->st, codec, opts.addr(), configure) < 0)
      FailWithMapping(
          t, e,
          Printf("Error while opening decoder for input stream #%d.%d (%s)", ist->fileIndex,
                 ist->streamIndex, MediaTypeName(ist->st->codecpar->codec_type).c_str()));
  }

  // Encoders.
  for (TOutputStream* ost : e.runOutputs) {
    if (!ost->encodingNeeded) continue;
    AVCodecContext* enc = ost->encoder.Context();
    if (ost->mediaType == AVMEDIA_TYPE_SUBTITLE) {
      // Text subtitle encoders take their styles from the decoder's header.
      AVCodecContext* dec = e.inputStreams[size_t(ost->sourceIndex)]->decoder.Context();
      if (dec && dec->subtitle_header && !enc->subtitle_header) {
        enc->subtitle_header =
            static_cast<uint8_t*>(av::av_mallocz(size_t(dec->subtitle_header_size) + 1));
        if (enc->subtitle_header) {
          std::memcpy(enc->subtitle_header, dec->subtitle_header,
                      size_t(dec->subtitle_header_size));
          enc->subtitle_header_size = dec->subtitle_header_size;
        }
      }
      enc->time_base = AVRational{1, 1000};
    }
    if (enc->codec_id == AV_CODEC_ID_MPEG4 && enc->level == FF_LEVEL_UNKNOWN &&
        enc->profile == FF_PROFILE_UNKNOWN)
      enc->level = Mpeg4Level(enc);
    // The libraries give their reason only in their log, which the level may hide: it goes
    // into the message.
    TLibraryErrorCapture reason;
    int ret = ost->encoder.Open();
    if (ret < 0)
      FailWithMapping(
          t, e,
          Printf("Error while opening encoder for output stream #%d.%d (%s) - maybe incorrect "
                 "parameters such as bit_rate, rate, width or height. Please check error log "
                 "message to find out more detail information.",
                 ost->fileIndex, ost->index, MediaTypeName(ost->mediaType).c_str()) +
              " (" + (reason.Text().empty() ? ErrorMessage(ret) : reason.Text()) + ")");
    av::avcodec_parameters_from_context(ost->st->codecpar, enc);
    ost->st->time_base = enc->time_base;
    if (ost->mediaType == AVMEDIA_TYPE_VIDEO) {
      ost->st->avg_frame_rate = enc->framerate;
      ost->st->r_frame_rate = enc->framerate;
    }
    if (ost->mediaType == AVMEDIA_TYPE_AUDIO) {
      // Drift compensation needs a resampler even between matching formats.
      ost->audio.SetAlwaysResample(t.audioSyncMethod > 1);
      ret = ost->audio.SetOutput(
          enc->sample_fmt, enc->sample_rate, enc->ch_layout,
          (enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) ? 0 : enc->frame_size);
      if (ret < 0) throw FFmpegException("av_fifo_alloc fail");
    }
    t.extraSize += enc->extradata_size;
  }

  // Metadata maps: the whole input metadata goes to the output.
  for (const TMetaDataMap& m : t.metaDataMaps) {
    if (m.OutFile < 0 || m.OutFile >= outputs)
      FailWithMapping(t, e,
                      Printf("Invalid output file index %d map_meta_data(%d,%d)", m.OutFile,
                             m.OutFile, m.InFile));
    if (m.InFile < 0 || m.InFile >= t.inputCount)
      FailWithMapping(t, e,
                      Printf("Invalid input file index %d map_meta_data(%d,%d)", m.InFile,
                             m.OutFile, m.InFile));
    av::av_dict_copy(&t.outputFiles[m.OutFile]->metadata, t.inputFiles[m.InFile]->metadata, 0);
  }

  // Joining, where the later inputs will begin is known only when the earlier ones have ended:
  // the chapters of the first input are kept.
  for (int i = 0; i < (t.join ? std::min(t.inputCount, 1) : t.inputCount); ++i) {
    for (int o = 0; o < outputs; ++o) CopyChapters(t, t.inputFiles[i], i, t.outputFiles[o]);
  }

  for (TOutputStream* ost : e.runOutputs) SetupBitstreamFilters(*ost);

  for (int i = 0; i < outputs; ++i) {
    int ret = av::avformat_write_header(t.outputFiles[i], nullptr);
    if (ret < 0)
      FailWithMapping(t, e,
                      Printf("Could not write header for output file #%d (incorrect codec "
                             "parameters ?)",
                             i));
    e.headerWritten[i] = true;
  }
  LogSessionDescription(t, outputs);
  LogMapping(t, e);

  e.videoInputHook = bool(t.OnVideoInputHook);
  e.videoOutputHook = bool(t.OnVideoOutputHook);
  e.audioHook = bool(t.OnAudioHook);
  e.inputPicture.SetBitsPerPixel(t.hookBitsPixel);
  e.outputPicture.SetBitsPerPixel(t.hookBitsPixel);
  e.previewPicture.SetBitsPerPixel(t.hookBitsPixel);
  e.packet = NewPacket();
  e.filtered = NewFrame();
  e.deinterlaced = NewFrame();
  if (!e.packet || !e.filtered || !e.deinterlaced) throw FFmpegException("Out of memory");
}

void RunCloseEncoders(TCustomFFmpeg& t) {
  if (!t.engine_) return;
  for (int i = 0; i < kMaxFiles; ++i)
    for (auto& ost : t.engine_->outputStreams[i]) ost->encoder.Close();
}

void RunCloseDecoders(TCustomFFmpeg& t) {
  if (!t.engine_) return;
  for (auto& ist : t.engine_->inputStreams) ist->decoder.Close();
}

}  // namespace corvell
