// Opening the inputs of a task.
#include <cstdarg>
#include <mutex>

#include "media/base/ff_loader.h"
#include "media/base/wide_name.h"
#include "media/engine/engine_state.h"

namespace corvell {

bool FindCodecByName(const std::string& name, AVMediaType type, bool encoder, int strictness,
                     const AVCodec*& codec, std::string& error) {
  // Clearing the out-parameter first means every `false` return leaves `codec` null, and an empty
  // name returns true with it null, which callers read as "no decoder forced".
  codec = nullptr;
  // The checks run in order: the name must exist, match the requested media type, and pass the
  // experimental test. With normal strictness (0), which is above FF_COMPLIANCE_EXPERIMENTAL (-2),
  // an experimental codec is refused.
  if (name.empty()) return true;
  const char* kind = encoder ? "encoder" : "decoder";
  const AVCodec* c = encoder ? av::avcodec_find_encoder_by_name(name.c_str())
                             : av::avcodec_find_decoder_by_name(name.c_str());
  if (!c) {
    error = Printf("Unknown %s '%s'", kind, name.c_str());
    return false;
  }
  if (c->type != type) {
    error = Printf("Invalid %s type '%s'", kind, name.c_str());
    return false;
  }
  if ((c->capabilities & AV_CODEC_CAP_EXPERIMENTAL) && strictness > FF_COMPLIANCE_EXPERIMENTAL) {
    error = Printf(
        "%s '%s' is experimental and might produce bad results.\r\nAdd '-strict experimental' "
        "if you want to use it.",
        kind, name.c_str());
    // The default codec for the same id may be the same experimental one, so it is only suggested
    // when it lacks the experimental flag.
    const AVCodec* other =
        encoder ? av::avcodec_find_encoder(c->id) : av::avcodec_find_decoder(c->id);
    if (other && !(other->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
      error += Printf("\r\nOr use the non experimental %s '%s'.", kind, other->name);
    return false;
  }
  codec = c;
  return true;
}

TCustomFFmpeg::TEngineState& TCustomFFmpeg::Engine() {
  if (!engine_) engine_.reset(new TEngineState());
  return *engine_;
}

// `delete` needs the complete TEngineState type, which the engine_state.h include supplies here.
void TCustomFFmpeg::TEngineStateFree::operator()(TEngineState* state) const {
  delete state;
}

namespace {

int Strictness(const TOptionContext& store, int type) {
  // Without an allocated option store the strictness is FF_COMPLIANCE_NORMAL; otherwise it is the
  // `strict_std_compliance` of the codec context at media-type index `type`.
  return store.Allocated() ? store.codec[type]->strict_std_compliance : FF_COMPLIANCE_NORMAL;
}

}  // namespace

bool TCustomFFmpeg::OpenInput(const std::string& fileName) {
  // The pending codec names belong to this input, whatever the result.
  struct ClearNames {
    TCustomFFmpeg& t;
    // The guard also runs when the unknown-format exception below leaves the method, and it resets
    // `videoChannel` as well.
    ~ClearNames() {
      t.videoCodecName.clear();
      t.audioCodecName.clear();
      t.subtitleCodecName.clear();
      t.videoChannel = 0;
    }
  } clearNames{*this};

  // The limit is checked before any library call, so a refused input changes nothing except the
  // pending names cleared by the guard.
  if (inputCount >= maxFiles) {
    errorText = Printf("max input files %d reached", maxFiles);
    return false;
  }
  const AVInputFormat* format = nullptr;
  if (!fileFormat.empty()) {
    // `forceInputPgmYuv` replaces the format name with image2, but only when a format name was
    // given at all.
    const std::string name = forceInputPgmYuv ? "image2" : fileFormat;
    format = av::av_find_input_format(name.c_str());
    // The name is consumed before the possible throw, so an unknown format does not carry over to
    // the next input.
    fileFormat.clear();
    if (!format) throw FFmpegException(Printf("Unknown input format: \"%s\"", name.c_str()));
  }

  // Format parameters for the demuxers that take them (raw streams, image sequences, devices),
  // then the container options set by name.
  TDictionary params;
  if (audioSampleRate > 0) av::av_dict_set_int(params.addr(), "sample_rate", audioSampleRate, 0);
  if (audioChannels > 0) av::av_dict_set_int(params.addr(), "channels", audioChannels, 0);
  if (frameRate.num > 0 && frameRate.den > 0)
    av::av_dict_set(params.addr(), "framerate",
                    Printf("%d/%d", frameRate.num, frameRate.den).c_str(), 0);
  if (frameWidth > 0 && frameHeight > 0)
    av::av_dict_set(params.addr(), "video_size", Printf("%dx%d", frameWidth, frameHeight).c_str(),
                    0);
  if (framePixFmt != AV_PIX_FMT_NONE)
    av::av_dict_set(params.addr(), "pixel_format", av::av_get_pix_fmt_name(framePixFmt), 0);
  if (videoChannel) av::av_dict_set_int(params.addr(), "channel", videoChannel, 0);
  if (!videoStandard.empty()) av::av_dict_set(params.addr(), "standard", videoStandard.c_str(), 0);
  if (options.Allocated()) {
    for (const std::string& name : options.Names()) {
      const AVOption* o = av::av_opt_find(options.format, name.c_str(), nullptr, 0, 0);
      // Only options flagged as decoding parameters are copied; their values are read back as text
      // so any option type fits the dictionary.
      if (!o || !(o->flags & AV_OPT_FLAG_DECODING_PARAM)) continue;
      uint8_t* text = nullptr;
      if (av::av_opt_get(options.format, name.c_str(), 0, &text) >= 0 && text)
        av::av_dict_set(params.addr(), name.c_str(), reinterpret_cast<char*>(text), 0);
      av::av_free(text);
    }
  }

  const AVCodec* forced[kMediaTypeCount] = {};
  {
    // The names, types and `forced` arrays share index `t`. The data and attachment slots have no
    // name, so no decoder is looked up for them.
    const std::string* names[kMediaTypeCount] = {&videoCodecName, &audioCodecName, nullptr,
                                                 &subtitleCodecName, nullptr};
    const AVMediaType types[kMediaTypeCount] = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO,
                                                AVMEDIA_TYPE_DATA, AVMEDIA_TYPE_SUBTITLE,
                                                AVMEDIA_TYPE_ATTACHMENT};
    std::string pgmyuv = "pgmyuv";
    // `pgmyuv` lives until the end of this block, and `names` is only read inside it.
    if (forceInputPgmYuv) names[kVideo] = &pgmyuv;
    for (int t = 0; t < kMediaTypeCount; ++t) {
      if (!names[t]) continue;
      if (!FindCodecByName(*names[t], types[t], false, Strictness(options, t), forced[t],
                           errorText))
        return false;
    }
    // The pgmyuv request is consumed only once every lookup has succeeded.
    forceInputPgmYuv = false;
  }

  AVFormatContext* raw = nullptr;
  int ret = OpenInputFile(&raw, fileName, format, params.addr());
  if (ret < 0) {
    errorText = ErrorText(fileName, ret);
    return false;
  }
  // The guard closes the context on every early return below; clearing `holder.ic` at the end
  // hands ownership to `inputFiles`.
  struct InputCloser {
    AVFormatContext* ic;
    ~InputCloser() {
      if (ic) CloseInputFile(&ic);
    }
  } holder{raw};
  AVFormatContext* ic = raw;

  // Only the streams of the chosen program are kept. Some containers (MPEG-TS) add a program's
  // streams only when its first packets are read, so the choice is made again once the stream
  // information is complete.
  const int program = optProgramId;
  // The lambda first discards every stream, then re-enables only the streams listed by programs
  // whose id matches.
  auto keepOnlyProgram = [&] {
    for (unsigned i = 0; i < ic->nb_streams; ++i) ic->streams[i]->discard = AVDISCARD_ALL;
    for (unsigned i = 0; i < ic->nb_programs; ++i) {
      AVProgram* p = ic->programs[i];
      if (p->id != program) continue;
      for (unsigned k = 0; k < p->nb_stream_indexes; ++k)
        ic->streams[p->stream_index[k]]->discard = AVDISCARD_DEFAULT;
    }
  };
  // A program id of 0 means no selection. The id is consumed whether or not it was found.
  if (program) {
    bool found = false;
    for (unsigned i = 0; i < ic->nb_programs; ++i) {
      AVProgram* p = ic->programs[i];
      if (p->id == program) {
        found = true;
        p->discard = AVDISCARD_DEFAULT;
      } else {
        p->discard = AVDISCARD_ALL;
      }
    }
    if (found) keepOnlyProgram();
    optProgramId = 0;
    if (!found) {
      errorText = "Specified program id not found";
      return false;
    }
  }

  {
    // The stream probe runs under the codec lock. The lock is recursive, so a thread that already
    // holds it can take it again.
    std::lock_guard<std::recursive_mutex> lock(CodecLock());
    ret = av::avformat_find_stream_info(ic, nullptr);
  }
  if (program) keepOnlyProgram();
  if (ret < 0) {
    errorText = Printf("%s: could not find codec parameters", fileName.c_str());
    if (verbose >= 0) Log(TLogLevel::llVerbose, errorText);
    return false;
  }

  // The seek target is the requested start plus the container start, both in AV_TIME_BASE units.
  // For example, a start of 2000000 with a container start of 1400000 seeks to 3400000. A zero
  // start still leaves the container start in `timestamp`.
  int64_t timestamp = startTime;
  const int64_t startRequest = startTime;
  if (ic->start_time != AV_NOPTS_VALUE) timestamp += ic->start_time;
  if (startTime != 0) {
    // Stream -1 makes the timestamp use AV_TIME_BASE, and AVSEEK_FLAG_BACKWARD lands at or before
    // it. A failed seek is only logged, and the open continues.
    ret = av::av_seek_frame(ic, -1, timestamp, AVSEEK_FLAG_BACKWARD);
    if (ret < 0 && verbose > 0)
      Log(TLogLevel::llVerbose, Printf("%s: could not seek to position %0.3f", fileName.c_str(),
                                       double(timestamp) / AV_TIME_BASE));
    // The input side has done the cut; the output starts at the first picture after it.
    startTime = 0;
  }

  TEngineState& engine = Engine();
  const int fileIndex = inputCount;
  std::vector<std::unique_ptr<TInputStream>> streams;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    AVStream* st = ic->streams[i];
    AVCodecParameters* par = st->codecpar;
    // A stream of unknown type (negative) or a type past the engine's table fails the whole input.
    if (par->codec_type < 0 || par->codec_type >= kMediaTypeCount) {
      errorText = "invalid codec_type";
      return false;
    }
    auto ist = std::make_unique<TInputStream>();
    ist->fileIndex = fileIndex;
    ist->streamIndex = int(i);
    ist->st = st;
    switch (par->codec_type) {
      case AVMEDIA_TYPE_VIDEO: {
        // These task-wide fields are overwritten by each video stream in turn, so the last video
        // stream of the file decides them.
        frameWidth = par->width;
        frameHeight = par->height;
        // The stream's aspect ratio is preferred over the codec's. For example, 16/15 at 720x576
        // gives 16/15*720/576 = 1.333; without a ratio 720/576 = 1.25, and a zero height falls
        // back to 4/3.
        AVRational sar =
            st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
        if (sar.num > 0 && sar.den > 0 && par->height > 0)
          frameAspectRatio = float(av_q2d(sar) * par->width / par->height);
        else if (par->height > 0)
          frameAspectRatio = float(par->width) / float(par->height);
        else
          frameAspectRatio = 4.0f / 3.0f;
        frameAspectFromInput = true;
        // The pixel format asked for this input is used up; the outputs' encoders get the
        // format they and ordinary players take (10-bit or 4:4:4 sources are not passed on).
        framePixFmt = AV_PIX_FMT_NONE;
        frameRate = st->r_frame_rate;
        if (verbose >= 0 && st->avg_frame_rate.num && st->r_frame_rate.num &&
            av_cmp_q(st->avg_frame_rate, st->r_frame_rate) != 0)
          Log(TLogLevel::llInfo,
              Printf("Seems stream %d codec frame rate differs from container frame rate: %2.2f "
                     "(%d/%d) -> %2.2f (%d/%d)",
                     int(i), av_q2d(st->avg_frame_rate), st->avg_frame_rate.num,
                     st->avg_frame_rate.den, av_q2d(st->r_frame_rate), st->r_frame_rate.num,
                     st->r_frame_rate.den));
        ist->forcedDecoder = forced[kVideo];
        // A stream left out with its program stays out.
        if (videoDisable)
          st->discard = AVDISCARD_ALL;
        else if (videoDiscard && st->discard != AVDISCARD_ALL)
          st->discard = AVDiscard(videoDiscard);
        break;
      }
      case AVMEDIA_TYPE_AUDIO:
        // Like the video fields, the audio fields end up holding the last audio stream's values;
        // the layout mask is kept only for native channel order, otherwise 0.
        audioChannels = par->ch_layout.nb_channels;
        audioChannelLayout =
            par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? par->ch_layout.u.mask : 0;
        audioSampleRate = par->sample_rate;
        audioSampleFmt = AVSampleFormat(par->format);
        ist->forcedDecoder = forced[kAudio];
        if (audioDisable) st->discard = AVDISCARD_ALL;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        ist->forcedDecoder = forced[kSubtitle];
        if (subtitleDisable) st->discard = AVDISCARD_ALL;
        break;
      default:
        break;
    }
    streams.push_back(std::move(ist));
  }

  // `totalDuration` only grows, so the longest input, or a larger recording time, wins.
  if (ic->duration != AV_NOPTS_VALUE && ic->duration > totalDuration) totalDuration = ic->duration;
  // With copyTs the timestamps keep their input values. Otherwise the seek target is subtracted: a
  // shift of 3400000 with an option offset of 0 gives an offset of -3400000, so output starts near
  // zero.
  inputStartShift[fileIndex] = copyTs ? 0 : timestamp;
  inputStartRequest[fileIndex] = startRequest;
  inputTsOffset[fileIndex] = inputTsOffsetOption - inputStartShift[fileIndex];

  if (verbose >= 0) {
    const std::string libName = ToLibraryFileName(fileName);
    av::av_dump_format(ic, fileIndex, libName.c_str(), 0);
  }

  // The file's streams are appended to the flat list only after every check has passed, so a
  // failed open leaves `inputStreams` and `firstInputStream` untouched.
  engine.firstInputStream[fileIndex] = int(engine.inputStreams.size());
  for (auto& s : streams) engine.inputStreams.push_back(std::move(s));
  inputFiles[fileIndex] = ic;
  holder.ic = nullptr;
  ++inputCount;
  return true;
}

}  // namespace corvell
