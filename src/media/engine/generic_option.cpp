// Options set by name on the libraries' contexts: the generic option store of a task, the
// translation of renamed options, and the private options of encoders and muxers.
#include "media/base/av_ptr.h"
#include "media/base/base_component.h"
#include "media/base/ff_logger.h"
#include "media/base/ffapi.h"
#include "media/engine/ffmpeg.h"
#include "media/engine/legacy_options.h"

namespace corvell {
namespace {

void LogInvalidValue(const std::string& name, const std::string& value) {
  av::av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n", value.c_str(),
             name.c_str());
}

// The wrapper's parameter list is one option; several old settings add to it.
bool IsParameterList(const std::string& name) {
  // Only this name accumulates; any other private option given twice is stored twice, and the
  // later value takes effect because the Apply methods set entries in list order.
  return name == "x264-params";
}

// Tries name=value on a fresh private-option object of the encoder or muxer `owner`:
// 1 accepted, 0 unknown there, -1 rejected value.
int TryPrivate(int target, const std::string& owner, const std::string& name,
               const std::string& value) {
  // The scratch context is held by codecCtx or formatCtx only for this check; just the verdict is
  // returned, and the caller stores the value.
  void* priv = nullptr;
  CodecContextPtr codecCtx;
  FormatContextPtr formatCtx;
  // For a muxer, owner is a format short name such as "mpeg"; an output context is allocated only
  // to reach that muxer's private data.
  if (target == kMuxerPrivate) {
    const AVOutputFormat* fmt = av::av_guess_format(owner.c_str(), nullptr, nullptr);
    if (!fmt || !fmt->priv_class) return 0;
    AVFormatContext* made = nullptr;
    const int ret = av::avformat_alloc_output_context2(&made, fmt, nullptr, nullptr);
    formatCtx.reset(made);
    if (ret < 0 || !formatCtx) return 0;
    priv = formatCtx->priv_data;
  } else {
    const AVCodec* codec = av::avcodec_find_encoder_by_name(owner.c_str());
    if (!codec || !codec->priv_class) return 0;
    codecCtx.reset(av::avcodec_alloc_context3(codec));
    if (!codecCtx) return 0;
    priv = codecCtx->priv_data;
  }
  // Search flags of 0 look only at the private object itself, not its children, so a name found
  // nowhere there counts as unknown (0), not rejected.
  if (!priv || !av::av_opt_find(priv, name.c_str(), nullptr, 0, 0)) return 0;
  return av::av_opt_set(priv, name.c_str(), value.c_str(), 0) < 0 ? -1 : 1;
}

}  // namespace

// Empty for a stream copied without re-encoding or for an unknown type, which makes
// SetPrivateOption fall back to its home name.
std::string TCustomFFmpeg::EncoderNameFor(int type) const {
  switch (type) {
    case kVideo:
      return videoStreamCopy ? std::string() : videoCodecName;
    case kAudio:
      return audioStreamCopy ? std::string() : audioCodecName;
    case kSubtitle:
      return subtitleStreamCopy ? std::string() : subtitleCodecName;
    case kMuxerPrivate:
      return fileFormat;
    default:
      return {};
  }
}

int TCustomFFmpeg::SetPrivateOption(int target, const std::string& name, const std::string& value,
                                    const std::string& home) {
  std::string owner = EncoderNameFor(target);
  // The task's own encoder or muxer wins; home is used only when the task names none, and with
  // neither the option counts as unknown.
  if (owner.empty()) owner = home;
  if (owner.empty()) return 0;
  std::vector<TPrivateOption>& list = privateOptions[target];
  TPrivateOption* previous = nullptr;
  // For the parameter list the last stored entry is extended; e.g. a stored "no-deblock=1" plus
  // "ref=4" is checked and kept as "no-deblock=1:ref=4".
  if (IsParameterList(name)) {
    for (TPrivateOption& p : list) {
      if (p.Name == name) previous = &p;
    }
  }
  std::string merged = previous ? previous->Value + ":" + value : value;
  int r = TryPrivate(target, owner, name, merged);
  // The whole merged list is validated but only the new piece is named in the error, and a
  // rejected or unknown piece leaves the stored entry unchanged.
  if (r < 0) LogInvalidValue(name, value);
  if (r <= 0) return r;
  if (previous) {
    previous->Value = merged;
  } else {
    list.push_back({name, merged});
  }
  return 1;
}

// Tries the scratch contexts in turn: codec contexts per media type, then format, then scaler,
// then a one-letter media prefix, and last the private options of encoders and muxers. An accepted
// value is recorded with its context bits for the Apply methods to replay.
bool TCustomFFmpeg::SetStoreOption(const std::string& name, const std::string& value,
                                   bool videoOnly, int typeHint) {
  const AVOption* found = nullptr;
  std::string setName = name;
  int contexts = 0;
  bool rejected = false;
  if (videoOnly) {
    found = av::av_opt_find(options.codec[kVideo], name.c_str(), nullptr,
                            kMediaTypeOptionFlags[kVideo], 0);
    if (found) {
      rejected = av::av_opt_set(options.codec[kVideo], name.c_str(), value.c_str(), 0) < 0;
      contexts = 1 << kVideo;
    }
  } else {
    // Each media type's flags are tried, so an option valid for audio and video gets both bits;
    // the loop stops at the first rejected value.
    for (int i = 0; i < kMediaTypeCount && !rejected; ++i) {
      const AVOption* o =
          av::av_opt_find(options.codec[0], name.c_str(), nullptr, kMediaTypeOptionFlags[i], 0);
      if (!o) continue;
      found = o;
      rejected = av::av_opt_set(options.codec[i], name.c_str(), value.c_str(), 0) < 0;
      contexts |= 1 << i;
    }
    // Format and scaler contexts are consulted only when no codec context knows the name, and each
    // sets a single bit.
    if (!found) {
      if ((found = av::av_opt_find(options.format, name.c_str(), nullptr, 0, 0))) {
        rejected = av::av_opt_set(options.format, name.c_str(), value.c_str(), 0) < 0;
        contexts = kFormatContextBit;
      } else if ((found = av::av_opt_find(options.sws, name.c_str(), nullptr, 0, 0))) {
        rejected = av::av_opt_set(options.sws, name.c_str(), value.c_str(), 0) < 0;
        contexts = kScalerContextBit;
      }
    }
    // e.g. "ab" is unknown everywhere, so "b" is set on the audio codec context and recorded as
    // "b" with only the audio bit.
    if (!found && name.size() > 1) {
      // "ab", "vbt", "sfoo": the rest of the name on that media type's codec context.
      int type = name[0] == 'a'   ? kAudio
                 : name[0] == 'v' ? kVideo
                 : name[0] == 's' ? kSubtitle
                                  : -1;
      std::string rest = name.substr(1);
      if (type >= 0 &&
          (found = av::av_opt_find(options.codec[type], rest.c_str(), nullptr, 0, 0))) {
        rejected = av::av_opt_set(options.codec[type], rest.c_str(), value.c_str(), 0) < 0;
        contexts = 1 << type;
        setName = rest;
      }
    }
  }
  if (found && rejected) {
    LogInvalidValue(name, value);
    return false;
  }
  if (!found) {
    if (videoOnly) return false;
    // Not a generic option: perhaps a private option of an encoder or muxer the task names.
    int order[] = {typeHint, kVideo, kAudio, kSubtitle, kMuxerPrivate};
    for (int i = 0; i < 5; ++i) {
      int target = order[i];
      if (target < 0 || (i > 0 && target == typeHint)) continue;
      int r = SetPrivateOption(target, name, value, "");
      // The first owner that knows the name decides: accepted gives true, rejected gives false,
      // without trying the rest.
      if (r != 0) return r > 0;
    }
    return false;
  }
  genericSettings.push_back({setName, contexts});
  options.names.push_back(setName);
  // A nonzero debug field on the video codec or format scratch context raises the shared logger to
  // debug level.
  if (options.codec[kVideo]->debug != 0 || options.format->debug != 0) {
    DefaultLogger().SetLogLevel(TLogLevel::llDebug);
  }
  return true;
}

bool TCustomFFmpeg::SetGenericOption(const std::string& name, const std::string& value) {
  return SetGenericOptionDirect(name, value, -1);
}

// Legacy names become one or more settings from TranslateLegacyOption, each routed by its target;
// names it does not know go straight to SetStoreOption.
bool TCustomFFmpeg::SetGenericOptionDirect(const std::string& rawName, const std::string& rawValue,
                                           int typeHint) {
  // Surrounding whitespace is dropped; an empty name or value, or scratch contexts not yet
  // allocated, fails without a log message.
  std::string name = TrimText(rawName), value = TrimText(rawValue);
  if (name.empty() || value.empty() || !options.Allocated()) return false;
  TLegacyTranslation tr = TranslateLegacyOption(name, value);
  if (!tr.Known) return SetStoreOption(name, value, false, typeHint);
  if (tr.Invalid) {
    LogInvalidValue(name, value);
    return false;
  }
  const bool flagSet = name == "flags" || name == "flags2";
  bool ok = true;
  for (const TLegacySetting& s : tr.Settings) {
    switch (s.Target) {
      case TLegacyTarget::Generic:
        // The call comes before && ok so every setting is still attempted after an earlier
        // failure; the result is false if any failed.
        ok = SetStoreOption(s.Name, s.Value, false, typeHint) && ok;
        break;
      case TLegacyTarget::VideoGeneric:
        ok = SetStoreOption(s.Name, s.Value, true, typeHint) && ok;
        break;
      case TLegacyTarget::VideoPrivate:
      case TLegacyTarget::MuxerPrivate: {
        int target = s.Target == TLegacyTarget::MuxerPrivate ? kMuxerPrivate : kVideo;
        // Home is the owner from the legacy table, used only when the task names no encoder or
        // muxer for this target.
        int r = SetPrivateOption(target, s.Name, s.Value, s.Home);
        if (r < 0) {
          ok = false;
        } else if (r == 0) {
          // The encoder or muxer in effect has no such private option. An old name that is
          // still a generic option ("level") is set there; anything else has no equivalent.
          if (!flagSet && av::av_opt_find(options.codec[0], name.c_str(), nullptr, 0, 0)) {
            // e.g. "level=41" with a video encoder lacking a private level falls back to the
            // generic level. For flags and flags2 the members kept generic were already set as a
            // Generic setting, so the full old value is not retried.
            ok = SetStoreOption(name, value, false, typeHint) && ok;
          } else {
            // An unmatched setting is only warned about and leaves ok unchanged.
            std::string owner = EncoderNameFor(target);
            Log(TLogLevel::llWarning,
                "Option \"" + name + "=" + value + "\" (" + s.Name + ") has no equivalent for " +
                    (owner.empty() ? s.Home : owner) + " in the present libraries; skipped");
          }
        }
        break;
      }
    }
  }
  return ok;
}

namespace {

// Copies one option, as text, from a scratch context to a real one.
void CopyOption(void* target, void* source, const std::string& name, int wantFlags) {
  const AVOption* o = av::av_opt_find(source, name.c_str(), nullptr, 0, 0);
  // The option must carry every bit of wantFlags, so a setting for encoding is not copied into a
  // decoder, and the reverse.
  if (!o || (o->flags & wantFlags) != wantFlags) return;
  uint8_t* text = nullptr;
  // Transferred as text so any option type can be copied; the result of setting it on target is
  // ignored.
  if (av::av_opt_get(source, name.c_str(), 0, &text) >= 0 && text) {
    if (av::av_opt_find(target, name.c_str(), nullptr, 0, 0)) {
      av::av_opt_set(target, name.c_str(), reinterpret_cast<const char*>(text), 0);
    }
  }
  // av_free accepts null, so this runs whether or not av_opt_get produced text.
  av::av_free(text);
}

}  // namespace

// Replays what the Set methods recorded, so they must run first; generic settings are copied only
// when their context bits include mediaType.
void TCustomFFmpeg::ApplyCodecOptions(AVCodecContext* ctx, int mediaType, bool encoding) {
  if (!ctx || mediaType < 0 || mediaType >= kMediaTypeCount || !options.Allocated()) return;
  const int want = encoding ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
  for (const TGenericSetting& s : genericSettings) {
    if (s.Contexts & (1 << mediaType)) CopyOption(ctx, options.codec[mediaType], s.Name, want);
  }
  // Private options are recorded only for encoders, so decoding stops after the generic ones.
  if (!encoding) return;
  for (const TPrivateOption& p : privateOptions[mediaType]) {
    void* priv = ctx->priv_data;
    // The encoder's private data is tried first, then the codec context itself; a name known to
    // neither is warned about and skipped.
    void* where = priv && av::av_opt_find(priv, p.Name.c_str(), nullptr, 0, 0) ? priv : nullptr;
    if (!where && av::av_opt_find(ctx, p.Name.c_str(), nullptr, 0, 0)) where = ctx;
    const char* codec = ctx->codec ? ctx->codec->name : "the encoder";
    if (!where) {
      Log(TLogLevel::llWarning,
          "Option \"" + p.Name + "=" + p.Value + "\" is not known to " + codec + "; skipped");
    } else if (av::av_opt_set(where, p.Name.c_str(), p.Value.c_str(), 0) < 0) {
      LogInvalidValue(p.Name, p.Value);
    }
  }
}

// Generic format settings are copied with the encoding flag; muxer private options go only to the
// muxer's private data, and a name it lacks is warned about and skipped.
void TCustomFFmpeg::ApplyFormatOptions(AVFormatContext* ctx) {
  if (!ctx || !options.Allocated()) return;
  for (const TGenericSetting& s : genericSettings) {
    if (s.Contexts & kFormatContextBit) {
      CopyOption(ctx, options.format, s.Name, AV_OPT_FLAG_ENCODING_PARAM);
    }
  }
  for (const TPrivateOption& p : privateOptions[kMuxerPrivate]) {
    void* priv = ctx->priv_data;
    const char* muxer = ctx->oformat ? ctx->oformat->name : "the container";
    if (!priv || !av::av_opt_find(priv, p.Name.c_str(), nullptr, 0, 0)) {
      Log(TLogLevel::llWarning,
          "Option \"" + p.Name + "=" + p.Value + "\" is not known to " + muxer + "; skipped");
    } else if (av::av_opt_set(priv, p.Name.c_str(), p.Value.c_str(), 0) < 0) {
      LogInvalidValue(p.Name, p.Value);
    }
  }
}

}  // namespace corvell
