// Adding the outputs of a task, their streams, and closing the files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>

#include "media/base/wide_name.h"
#include "media/engine/engine_state.h"

namespace corvell {
namespace {

// Whether any input (only the first when joining) has a stream of that type.
bool InputsHave(const TCustomFFmpeg& t, AVMediaType type, bool joining) {
  // When joining, only the first input decides which kinds of stream the output gets; std::min
  // keeps a task with no inputs at zero, so the loop does not run.
  const int count = joining ? std::min(t.inputCount, 1) : t.inputCount;
  for (int f = 0; f < count; ++f) {
    const AVFormatContext* ic = t.inputFiles[f];
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
      int ct = ic->streams[i]->codecpar->codec_type;
      // The codec type is checked against the range 0 to kMediaTypeCount-1 before it is compared;
      // a value outside it throws, and AddOutput turns that into a failed output with the message
      // prefixed.
      if (ct < 0 || ct >= kMediaTypeCount)
        throw FFmpegException("invalid codec_type of input file");
      // The first stream of the wanted kind ends the search, so later inputs are not read.
      if (ct == type) return true;
    }
  }
  return false;
}

// Whether the inputs (only the first when joining) have subtitles that a text subtitle encoder
// can take: any but pictures.
bool InputsHaveTextSubtitles(const TCustomFFmpeg& t, bool joining) {
  const int count = joining ? std::min(t.inputCount, 1) : t.inputCount;
  for (int f = 0; f < count; ++f) {
    const AVFormatContext* ic = t.inputFiles[f];
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
      const AVCodecParameters* par = ic->streams[i]->codecpar;
      if (par->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
      const AVCodecDescriptor* d = av::avcodec_descriptor_get(par->codec_id);
      // A subtitle codec with no descriptor counts as text, since nothing marks it as pictures;
      // one text stream anywhere is enough.
      if (!d || !(d->props & AV_CODEC_PROP_BITMAP_SUB)) return true;
    }
  }
  return false;
}

bool IsTextSubtitleEncoder(const std::string& name) {
  // An empty name yields no encoder and so false: with no subtitle encoder named, AddOutput keeps
  // the subtitle stream whatever the inputs hold.
  const AVCodec* codec = name.empty() ? nullptr : av::avcodec_find_encoder_by_name(name.c_str());
  const AVCodecDescriptor* d = codec ? av::avcodec_descriptor_get(codec->id) : nullptr;
  return d && (d->props & AV_CODEC_PROP_TEXT_SUB);
}

AVRational NearestRate(const AVCodec* codec, AVRational rate) {
  // A codec that publishes no rate list keeps the rate as asked.
  if (!codec || !codec->supported_framerates) return rate;
  // The list ends with a zero rate and the index of the closest entry is taken; e.g. 23/1 against
  // {24000/1001, 24/1, 25/1} gives 24000/1001, the one nearest 23.
  int idx = av::av_find_nearest_q_idx(rate, codec->supported_framerates);
  return codec->supported_framerates[idx];
}

bool ListHasPixFmt(const AVPixelFormat* list, AVPixelFormat fmt) {
  // A null list has no formats, so the answer is false; the list ends at AV_PIX_FMT_NONE.
  for (; list && *list != AV_PIX_FMT_NONE; ++list)
    if (*list == fmt) return true;
  return false;
}

// Parses "start,end,q/start,end,q/..." into the encoder's rate-control overrides.
void SetRcOverride(AVCodecContext* enc, const std::string& text) {
  // Groups are gathered here first, so a parse error throws before the encoder's override array is
  // touched.
  std::vector<RcOverride> list;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('/', pos);
    // The last group, after the final '/', runs to the end of the text.
    std::string group = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    int start = 0, stop = 0, q = 0;
    // Each group needs three integers; "10,20" throws, while text after the third number is
    // ignored by sscanf.
    if (std::sscanf(group.c_str(), "%d,%d,%d", &start, &stop, &q) != 3)
      throw FFmpegException("error parsing rc_override");
    RcOverride o{};
    o.start_frame = start;
    o.end_frame = stop;
    // A positive q fixes the quantizer for the frame range; zero or negative gives a quality
    // factor in percent, e.g. "0,99,-150" becomes qscale 0 and quality_factor 1.5.
    if (q > 0) {
      o.qscale = q;
      o.quality_factor = 1.0f;
    } else {
      o.qscale = 0;
      o.quality_factor = -float(q) / 100.0f;
    }
    list.push_back(o);
    // An empty group after a trailing '/' never parses, because pos then equals the size and the
    // loop ends; a leading '/' gives an empty group, which throws.
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  // Empty text leaves the encoder with no overrides and no allocation.
  if (list.empty()) return;
  // The array comes from the library allocator, as the codec context's own fields expect, and is
  // filled before the count is set.
  enc->rc_override = static_cast<RcOverride*>(av::av_malloc_array(list.size(), sizeof(RcOverride)));
  if (!enc->rc_override) throw FFmpegException("error parsing rc_override");
  std::copy(list.begin(), list.end(), enc->rc_override);
  enc->rc_override_count = int(list.size());
}

// Callers pass only 64-entry vectors; a failed allocation returns null, which leaves that matrix
// unset on the encoder.
uint16_t* CopyMatrix(const std::vector<uint16_t>& m) {
  auto* p = static_cast<uint16_t*>(av::av_malloc(64 * sizeof(uint16_t)));
  if (p) std::copy(m.begin(), m.end(), p);
  return p;
}

void SetLanguage(AVStream* st, const std::string& lang) {
  // An empty language leaves the stream metadata untouched.
  if (!lang.empty()) av::av_dict_set(&st->metadata, "language", lang.c_str(), 0);
}

}  // namespace

// Creates the stream and its record; shared by the three stream kinds.
static TOutputStream& AddStreamRecord(TCustomFFmpeg& t, int outputIndex, AVMediaType type,
                                      std::vector<std::string>& bitstreamFilters) {
  AVFormatContext* oc = t.outputFiles[outputIndex];
  // The new stream is appended to the container, so st->index is its position in the output.
  AVStream* st = av::avformat_new_stream(oc, nullptr);
  if (!st) throw FFmpegException("Could not alloc stream");
  const int index = int(st->index);
  // An id from the "streamid" option is used only for an index below kMaxStreams and only when
  // non-zero; AddOutput clears the ids once the output is set up.
  if (index < kMaxStreams && t.streamIds[index]) st->id = t.streamIds[index];
  auto rec = std::make_unique<TOutputStream>();
  rec->fileIndex = outputIndex;
  rec->index = index;
  rec->mediaType = type;
  rec->st = st;
  // The pending filter chain of this kind moves to the stream, and the clear leaves the option
  // list empty for the next stream.
  rec->bitstreamFilters = std::move(bitstreamFilters);
  bitstreamFilters.clear();
  // The record is owned by the engine's list for this output; the returned reference is to the
  // heap object, so it stays valid when the vector grows.
  auto& list = t.Engine().outputStreams[outputIndex];
  list.push_back(std::move(rec));
  return *list.back();
}

static void CreateEncoder(TCustomFFmpeg& t, TOutputStream& ost, const std::string& codecName,
                          AVMediaType type, const std::string& fileName) {
  const AVCodec* codec = nullptr;
  std::string error;
  // Strictness comes from the codec options of this kind when they exist, otherwise the normal
  // level; it decides whether experimental encoders may be found.
  const int strict =
      t.options.Allocated() ? t.options.codec[type]->strict_std_compliance : FF_COMPLIANCE_NORMAL;
  // A false result is an error, kept in errorText and thrown; a true result that leaves no codec
  // falls back to the container's default below.
  if (!FindCodecByName(codecName, type, true, strict, codec, error)) {
    t.errorText = error;
    throw FFmpegException(error);
  }
  if (!codec) {
    // The container's default encoder for this kind is guessed from its format and the file name.
    AVCodecID id = av::av_guess_codec(t.outputFiles[ost.fileIndex]->oformat, nullptr,
                                      fileName.c_str(), nullptr, type);
    codec = av::avcodec_find_encoder(id);
    if (!codec) {
      t.errorText = Printf("Encoder (codec id %d) not found for output stream #%d.%d (%s)", int(id),
                           ost.fileIndex, ost.index, MediaTypeName(type).c_str());
      throw FFmpegException(t.errorText);
    }
  }
  if (!ost.encoder.Create(codec)) throw FFmpegException("Could not alloc stream");
  AVCodecContext* enc = ost.encoder.Context();
  enc->codec_type = type;
  // The per-kind codec options go on first, so anything NewVideoStream or NewAudioStream sets
  // afterwards overrides them.
  t.ApplyCodecOptions(enc, type, true);
}

void TCustomFFmpeg::NewVideoStream(int outputIndex) {
  AVFormatContext* oc = outputFiles[outputIndex];
  TOutputStream& ost =
      AddStreamRecord(*this, outputIndex, AVMEDIA_TYPE_VIDEO, videoBitstreamFilters);
  AVStream* st = ost.st;
  st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  st->codecpar->codec_tag = videoCodecTag;
  // Crop bands, filters and the aspect source are kept on the record for the run, for copied and
  // encoded streams alike.
  ost.crop = {frameTopBand, frameBottomBand, frameLeftBand, frameRightBand};
  ost.filters = videoFilters;
  ost.aspectFromSource = frameAspectFromInput;

  // A copied stream gets no encoder; at most its sample aspect is set from the options.
  if (videoStreamCopy) {
    ost.copy = true;
    if (frameWidth > 0 && frameHeight > 0 && frameAspectRatio > 0)
      st->sample_aspect_ratio =
          av::av_d2q(double(frameAspectRatio) * frameHeight / frameWidth, 255);
  } else {
    const std::string fileName = Engine().outputFileNames[outputIndex];
    CreateEncoder(*this, ost, videoCodecName, AVMEDIA_TYPE_VIDEO, fileName);
    AVCodecContext* enc = ost.encoder.Context();
    const AVCodec* codec = enc->codec;
    // A rate that is missing or has a zero part falls back to 25 frames per second.
    AVRational rate = frameRate.num > 0 && frameRate.den > 0 ? frameRate : AVRational{25, 1};
    // Unless force_fps is set, the rate snaps to the nearest one the encoder lists.
    if (!forceFps) rate = NearestRate(codec, rate);
    enc->framerate = rate;
    // The time base is the inverse of the frame rate; e.g. 30000/1001 gives 1001/30000.
    enc->time_base = AVRational{rate.den, rate.num};
    enc->width = frameWidth;
    enc->height = frameHeight;
    if (frameAspectRatio > 0) {
      double sar = frameWidth > 0 && frameHeight > 0
                       ? double(frameAspectRatio) * frameHeight / frameWidth
                       : double(frameAspectRatio) * 3 / 4;
      enc->sample_aspect_ratio = av::av_d2q(sar, 255);
      st->sample_aspect_ratio = enc->sample_aspect_ratio;
    }
    // Unless one was asked for, 8-bit 4:2:0, the pictures every player shows.
    AVPixelFormat pix = framePixFmt != AV_PIX_FMT_NONE ? framePixFmt : AV_PIX_FMT_YUV420P;
    // The asked format is replaced only when the encoder lists formats and this one is not among
    // them.
    if (codec->pix_fmts && !ListHasPixFmt(codec->pix_fmts, pix)) {
      // MJPEG below normal strictness keeps the limited-range 4:2:0 and 4:2:2 formats even though
      // it does not list them.
      const bool mjpegKeeps = codec->id == AV_CODEC_ID_MJPEG &&
                              enc->strict_std_compliance < FF_COMPLIANCE_NORMAL &&
                              (pix == AV_PIX_FMT_YUV420P || pix == AV_PIX_FMT_YUV422P);
      if (!mjpegKeeps) {
        const bool fullRange420 =
            pix == AV_PIX_FMT_YUV420P && ListHasPixFmt(codec->pix_fmts, AV_PIX_FMT_YUVJ420P);
        // Plain 4:2:0 becomes its full-range twin when the encoder lists it; otherwise the
        // encoder's first listed format is used.
        pix = fullRange420 ? AV_PIX_FMT_YUVJ420P : codec->pix_fmts[0];
      }
    }
    enc->pix_fmt = pix;
    // A group size of zero makes every frame a key frame.
    if (intraOnly) enc->gop_size = 0;
    if (videoQScale > 0) {
      enc->flags |= AV_CODEC_FLAG_QSCALE;
      // FF_QP2LAMBDA scales the quantizer to the lambda the encoder uses; e.g. qscale 4 gives 4 *
      // 118 = 472.
      enc->global_quality = int(FF_QP2LAMBDA * videoQScale);
    }
    // SetMatrix always builds 64 entries, so any other size means no matrix was given.
    if (intraMatrix.size() == 64) enc->intra_matrix = CopyMatrix(intraMatrix);
    if (interMatrix.size() == 64) enc->inter_matrix = CopyMatrix(interMatrix);
    if (!videoRcOverride.empty()) SetRcOverride(enc, videoRcOverride);
    // The occupancy is filled only when the codec options left it zero; e.g. a buffer of 1835008
    // bits starts at 1376256.
    if (!enc->rc_initial_buffer_occupancy)
      enc->rc_initial_buffer_occupancy = enc->rc_buffer_size * 3 / 4;
    // The option counts bits of DC precision, while the encoder field counts bits above 8; e.g.
    // dc=10 gives 2.
    enc->intra_dc_precision = intraDcPrecision - 8;
    if (doPsnr) enc->flags |= AV_CODEC_FLAG_PSNR;
    if (doPass == 1) enc->flags |= AV_CODEC_FLAG_PASS1;
    if (doPass == 2) enc->flags |= AV_CODEC_FLAG_PASS2;
    // Bit 1 of vglobal forces a global header and bit 2 asks for local headers; only a value of 0
    // follows the container's flag, so vglobal=2 gives no global header even where the container
    // wants one.
    if ((videoGlobalHeader & 1) ||
        (videoGlobalHeader == 0 && (oc->oformat->flags & AVFMT_GLOBALHEADER)))
      enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (videoGlobalHeader & 2) enc->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    enc->codec_tag = videoCodecTag;
  }
  // The one-stream settings are reset after the stream is made, so the next video stream starts
  // from no codec, no copy, no pixel format and no language, while size, rate and tag are kept.
  SetLanguage(st, videoLanguage);
  videoDisable = false;
  videoCodecName.clear();
  videoStreamCopy = false;
  framePixFmt = AV_PIX_FMT_NONE;
  videoLanguage.clear();
}

void TCustomFFmpeg::NewAudioStream(int outputIndex) {
  AVFormatContext* oc = outputFiles[outputIndex];
  TOutputStream& ost =
      AddStreamRecord(*this, outputIndex, AVMEDIA_TYPE_AUDIO, audioBitstreamFilters);
  AVStream* st = ost.st;
  st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  st->codecpar->codec_tag = audioCodecTag;
  if (audioStreamCopy) {
    ost.copy = true;
  } else {
    const std::string fileName = Engine().outputFileNames[outputIndex];
    CreateEncoder(*this, ost, audioCodecName, AVMEDIA_TYPE_AUDIO, fileName);
    AVCodecContext* enc = ost.encoder.Context();
    const AVCodec* codec = enc->codec;
    // Audio has no option of its own for headers: the container's flag alone decides.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Values at or below -99999 mean no audio quality was asked for.
    if (audioQScale > -99999) {
      enc->flags |= AV_CODEC_FLAG_QSCALE;
      enc->global_quality = int(FF_QP2LAMBDA * audioQScale);
    }
    // With no channel count asked for, the stream is stereo.
    const int channels = audioChannels > 0 ? audioChannels : 2;
    AVChannelLayout layout{};
    // A layout mask is used only when its channel count matches the count in use; e.g. a
    // six-channel mask with ac=2 falls back to the default stereo layout.
    if (audioChannelLayout) av::av_channel_layout_from_mask(&layout, audioChannelLayout);
    if (layout.nb_channels != channels) {
      av::av_channel_layout_uninit(&layout);
      av::av_channel_layout_default(&layout, channels);
    }
    // The layout list ends at an entry with zero channels.
    if (codec->ch_layouts) {
      // An encoder with a list of layouts takes one of the same channel count from it.
      bool listed = false;
      const AVChannelLayout* sameCount = nullptr;
      for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l) {
        if (av::av_channel_layout_compare(l, &layout) == 0) listed = true;
        if (!sameCount && l->nb_channels == channels) sameCount = l;
      }
      // When the exact layout is not listed, the first listed layout with the same channel count
      // replaces it; when none has that count, the layout stays as asked.
      if (!listed && sameCount) {
        av::av_channel_layout_uninit(&layout);
        av::av_channel_layout_copy(&layout, sameCount);
      }
    }
    // The encoder's old layout is released before the struct is assigned, and the local layout is
    // not released afterwards because the encoder now owns it.
    av::av_channel_layout_uninit(&enc->ch_layout);
    enc->ch_layout = layout;

    // An unsupported or unset format becomes the encoder's first listed one, and S16 is used only
    // when there is neither a format nor a list.
    AVSampleFormat fmt = audioSampleFmt;
    if (codec->sample_fmts) {
      bool supported = false;
      for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == fmt) supported = true;
      if (!supported) fmt = codec->sample_fmts[0];
    }
    if (fmt == AV_SAMPLE_FMT_NONE) fmt = AV_SAMPLE_FMT_S16;
    enc->sample_fmt = fmt;

    // With no rate asked for, 44100 is used; the strict comparison keeps the earlier entry on a
    // tie, and e.g. 44100 against {48000, 24000} picks 48000 and warns.
    int rate = audioSampleRate > 0 ? audioSampleRate : 44100;
    if (codec->supported_samplerates) {
      int best = codec->supported_samplerates[0];
      for (const int* r = codec->supported_samplerates; *r; ++r)
        if (std::abs(*r - rate) < std::abs(best - rate)) best = *r;
      if (best != rate) {
        Log(TLogLevel::llWarning,
            Printf("Requested sampling rate unsupported using closest supported (%d)", best));
        rate = best;
      }
    }
    enc->sample_rate = rate;
    // One tick per sample: e.g. 48000 Hz gives a time base of 1/48000.
    enc->time_base = AVRational{1, rate};
    enc->codec_tag = audioCodecTag;
  }
  SetLanguage(st, audioLanguage);
  audioDisable = false;
  audioCodecName.clear();
  audioStreamCopy = false;
  audioLanguage.clear();
}

void TCustomFFmpeg::NewSubtitleStream(int outputIndex) {
  TOutputStream& ost =
      AddStreamRecord(*this, outputIndex, AVMEDIA_TYPE_SUBTITLE, subtitleBitstreamFilters);
  AVStream* st = ost.st;
  st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
  st->codecpar->codec_tag = subtitleCodecTag;
  if (subtitleStreamCopy) {
    ost.copy = true;
  } else {
    const std::string fileName = Engine().outputFileNames[outputIndex];
    CreateEncoder(*this, ost, subtitleCodecName, AVMEDIA_TYPE_SUBTITLE, fileName);
    // The tag goes on the encoder too, as for video and audio.
    ost.encoder.Context()->codec_tag = subtitleCodecTag;
  }
  // Only the subtitle one-stream settings are reset; the tag is kept for later streams.
  SetLanguage(st, subtitleLanguage);
  subtitleDisable = false;
  subtitleCodecName.clear();
  subtitleStreamCopy = false;
  subtitleLanguage.clear();
}

int TCustomFFmpeg::AddOutput(const std::string& fileName, bool joinOutputs) {
  // Once a joined output exists, the task takes no further output.
  if (join) {
    errorText = "Cannot join more than one output file.";
    return -1;
  }
  if (outputCount >= maxFiles) {
    errorText = Printf("max output files %d reached", maxFiles);
    return -1;
  }
  const AVOutputFormat* format = nullptr;
  // A format forced with "f" wins over the file name's extension.
  if (!fileFormat.empty()) {
    format = av::av_guess_format(fileFormat.c_str(), nullptr, nullptr);
    if (!format) {
      // The server feed container is gone from the present libraries: say so, rather than
      // calling a format the user may know unsuitable.
      errorText = fileFormat == "ffm"
                      ? "Output format 'ffm' (server feed) is not supported by the present "
                        "libraries"
                      : Printf("Requested output format '%s' is not a suitable output format",
                               fileFormat.c_str());
      // A failed forced format is cleared as well, so it does not carry over to the next output.
      fileFormat.clear();
      return -1;
    }
  } else {
    format = av::av_guess_format(nullptr, fileName.c_str(), nullptr);
    if (!format) {
      errorText = Printf("Unable to find a suitable output format for '%s'", fileName.c_str());
      return -1;
    }
  }
  // The forced format applies to this one output only.
  fileFormat.clear();

  AVFormatContext* oc = nullptr;
  if (av::avformat_alloc_output_context2(&oc, format, nullptr, fileName.c_str()) < 0 || !oc)
    throw FFmpegException("avformat_alloc_context failed");

  TEngineState& engine = Engine();
  const int index = outputCount;
  bool counted = false;
  // Undoes everything done for this slot: closes a file if one was opened, frees the container,
  // drops the stream records and the name, and takes back the count once it was raised; it returns
  // -1 so that every failure can return it.
  auto fail = [&](const std::string& message) {
    errorText = message;
    // Only an opened file has pb set, and no-file formats never have one to close.
    if (oc->pb && !(oc->oformat->flags & AVFMT_NOFILE)) CloseOutputFile(oc);
    av::avformat_free_context(oc);
    engine.outputStreams[index].clear();
    engine.outputFileNames[index].clear();
    outputFiles[index] = nullptr;
    if (counted) --outputCount;
    return -1;
  };

  outputFiles[index] = oc;
  // The stored name is cut to at most 1024 characters; the full name is still used for opening the
  // file.
  engine.outputFileNames[index] = fileName.substr(0, 1024);
  engine.outputStreams[index].clear();
  engine.headerWritten[index] = false;

  // A kind is wanted when it is copied, when the container has a default codec for it, or when a
  // codec is named.
  bool useVideo =
      videoStreamCopy || format->video_codec != AV_CODEC_ID_NONE || !videoCodecName.empty();
  bool useAudio =
      audioStreamCopy || format->audio_codec != AV_CODEC_ID_NONE || !audioCodecName.empty();
  bool useSubtitle = subtitleStreamCopy || format->subtitle_codec != AV_CODEC_ID_NONE ||
                     !subtitleCodecName.empty();
  // With no input opened yet, the wanted kinds stay as the container and options say.
  if (inputCount > 0) {
    try {
      // Joining applies only with more than one input; with one input every input is checked as
      // usual.
      const bool joining = joinOutputs && inputCount > 1;
      if (useVideo && !InputsHave(*this, AVMEDIA_TYPE_VIDEO, joining)) useVideo = false;
      if (useAudio && !InputsHave(*this, AVMEDIA_TYPE_AUDIO, joining)) useAudio = false;
      if (useSubtitle && !InputsHave(*this, AVMEDIA_TYPE_SUBTITLE, joining)) useSubtitle = false;
      // Subtitles that are pictures cannot become text: the output goes without them.
      if (useSubtitle && !subtitleStreamCopy && IsTextSubtitleEncoder(subtitleCodecName) &&
          !InputsHaveTextSubtitles(*this, joining))
        useSubtitle = false;
    } catch (const std::exception& e) {
      return fail(Printf("check_audio_video_sub_inputs fail: %s", e.what()));
    }
  }
  // The disable flags win over everything decided above.
  if (videoDisable) useVideo = false;
  if (audioDisable) useAudio = false;
  if (subtitleDisable) useSubtitle = false;

  // Each kind is tried on its own so that the message names the kind that failed; streams already
  // made are dropped by fail.
  try {
    if (useVideo) NewVideoStream(index);
  } catch (const std::exception& e) {
    return fail(Printf("new_video_stream fail: %s", e.what()));
  }
  try {
    if (useAudio) NewAudioStream(index);
  } catch (const std::exception& e) {
    return fail(Printf("new_audio_stream fail: %s", e.what()));
  }
  try {
    if (useSubtitle) NewSubtitleStream(index);
  } catch (const std::exception& e) {
    return fail(Printf("new_subtitle_stream fail: %s", e.what()));
  }
  // Kinds left out this time still drop their one-stream settings.
  videoDisable = audioDisable = subtitleDisable = false;

  // The timestamp is seconds since 1970 in UTC; e.g. 86400 writes "1970-01-02T00:00:00.000000Z",
  // and zero or less writes nothing.
  if (recTimestamp > 0) {
    std::time_t secs = std::time_t(recTimestamp);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &tm);
    av::av_dict_set(&oc->metadata, "creation_time", text, 0);
  }
  for (auto it = metadata.rbegin(); it != metadata.rend(); ++it)
    av::av_dict_set(&oc->metadata, it->first.c_str(), it->second.c_str(), 0);
  // The gathered metadata belongs to this output only.
  metadata.clear();

  // The count is raised before the checks below, which is why fail takes it back only when counted
  // is set.
  ++outputCount;
  counted = true;
  const std::string libName = ToLibraryFileName(fileName);
  // Formats that write numbered files need a number pattern in the name, checked on the name in
  // the library's form.
  if ((format->flags & AVFMT_NEEDNUMBER) && !av::av_filename_number_test(libName.c_str()))
    return fail(fileName + ": Number syntax expected in filename");
  if (!(format->flags & AVFMT_NOFILE)) {
    int ret = OpenOutputFile(oc, fileName);
    // A name that cannot be opened fails the output with the library's error text.
    if (ret < 0) return fail(ErrorText(fileName, ret));
    // Made now, so that a name that cannot be written fails here; opened again when the run
    // starts (OpenOutputsForRun), so that a task waiting for its turn holds no open file.
    CloseOutputFile(oc);
  }

  // Seconds become microseconds; e.g. a mux delay of 0.7 gives 700000.
  oc->max_delay = int(muxMaxDelay * 1000000);
  // The muxers that know them take the initial delay and the loop count as their own options.
  av::av_opt_set_int(oc, "preload", int64_t(muxPreload * 1000000), AV_OPT_SEARCH_CHILDREN);
  // A negative loop count means none was asked for, and the container keeps its own.
  if (loopOutput >= 0) av::av_opt_set_int(oc, "loop", loopOutput, AV_OPT_SEARCH_CHILDREN);
  oc->flags |= AVFMT_FLAG_NONBLOCK;
  ApplyFormatOptions(oc);
  // Stream ids apply to the streams of this output only.
  std::fill(std::begin(streamIds), std::end(streamIds), 0);

  if (joinOutputs && inputCount > 1) {
    join = true;
    int64_t sum = 0;
    // Inputs of unknown duration add nothing to the sum.
    for (int i = 0; i < inputCount; ++i)
      if (inputFiles[i]->duration != AV_NOPTS_VALUE) sum += inputFiles[i]->duration;
    // The total stays -1 when no input duration is known.
    totalDuration = sum > 0 ? sum : -1;
    // Each further input gets a slot sharing the same container and name, up to maxFiles; e.g.
    // three inputs joined into output 0 fill slots 0, 1 and 2.
    for (int i = 1; i < inputCount && outputCount < maxFiles; ++i) {
      outputFiles[outputCount] = oc;
      engine.outputFileNames[outputCount] = engine.outputFileNames[index];
      ++outputCount;
    }
  }
  // The result is the new output count, not the index of the added output.
  return outputCount;
}

void TCustomFFmpeg::OpenOutputsForRun() {
  // Without engine state there are no stored names, so nothing is opened.
  if (!engine_) return;
  for (int i = 0; i < outputCount; ++i) {
    AVFormatContext* oc = outputFiles[i];
    // Joined outputs share the first one's container, opened by then.
    if (!oc || oc->pb || (oc->oformat->flags & AVFMT_NOFILE)) continue;
    const std::string& name = engine_->outputFileNames[i];
    const int ret = OpenOutputFile(oc, name);
    // A file that can no longer be opened stops the run with the library's error text.
    if (ret < 0) throw FFmpegException(ErrorText(name, ret));
  }
}

void TCustomFFmpeg::CloseFiles() {
  if (engine_) {
    TEngineState& engine = *engine_;
    // The engine's run state is reset before the outputs are taken down.
    engine.ResetRun();
    for (int i = 0; i < outputCount; ++i) {
      AVFormatContext* oc = outputFiles[i];
      if (!oc) continue;
      // Whether the container has a file is read before it is freed, since the check on the disk
      // needs it afterwards.
      const bool hasFile = !(oc->oformat->flags & AVFMT_NOFILE);
      if (hasFile) CloseOutputFile(oc);
      // Encoders go before the container that holds their streams.
      engine.outputStreams[i].clear();
      av::avformat_free_context(oc);
      outputFiles[i] = nullptr;
      // An output that got nothing written is no file worth keeping, nor is the output of a
      // failed run: it lacks what only its end writes (an index, a trailer) and would not play.
      // A stopped run ended normally and keeps its file.
      struct stat info {};
      const std::string& name = engine.outputFileNames[i];
      // Only a regular file that still exists is checked, so pipes and devices are never removed
      // or synced.
      if (hasFile && !name.empty() && ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        if (info.st_size == 0 || error) {
          ::unlink(name.c_str());
        } else if (const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
          // The data goes to the disk here, on the conversion thread, so that whoever gives
          // the output its final name (and syncs it again to be sure) does not wait for it.
          ::fsync(fd);
          ::close(fd);
        }
      }
      // The slot's name and header state are cleared so that it can be used again.
      engine.outputFileNames[i].clear();
      engine.headerWritten[i] = false;
      // When joined, every slot holds the same container, which was freed once at the first slot,
      // so the loop stops there.
      if (join) {
        // The other slots share the first one's container.
        for (int k = i + 1; k < outputCount; ++k) outputFiles[k] = nullptr;
        break;
      }
    }
    // Inputs are closed after the outputs.
    for (int i = 0; i < inputCount; ++i) {
      if (inputFiles[i]) CloseInputFile(&inputFiles[i]);
    }
    engine.inputStreams.clear();
  } else {
    // Without engine state there are no stream records or names; inputs are closed, then the
    // output containers.
    for (int i = 0; i < inputCount; ++i)
      if (inputFiles[i]) CloseInputFile(&inputFiles[i]);
    for (int i = 0; i < outputCount && !join; ++i) {
      if (outputFiles[i]) {
        if (!(outputFiles[i]->oformat->flags & AVFMT_NOFILE)) CloseOutputFile(outputFiles[i]);
        av::avformat_free_context(outputFiles[i]);
        outputFiles[i] = nullptr;
      }
    }
  }
  // Both branches leave the task with no inputs and no outputs.
  inputCount = 0;
  outputCount = 0;
}

}  // namespace corvell
