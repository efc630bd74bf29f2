/*
 * Keeps the generic library options a task was given, for contexts that do not exist yet.
 * AllocOptions builds the scratch contexts. SetOptionDefault looks each name up on them, stores
 * the value on every context that accepts it and records the option's name. ApplyOptions later
 * reads each recorded name back from a scratch context and writes it onto a real one.
 * SetOptionDefault refuses to work before AllocOptions, and FreeOptions drops the contexts
 * together with the recorded names.
 */
#include "media/base/option_context.h"

#include "media/base/base_component.h"
#include "media/base/ff_logger.h"
#include "media/base/ffapi.h"

namespace corvell {
namespace {

// Indexed like codec[] and kMediaTypeOptionFlags, so index 0 is video, 1 audio and 3 subtitle,
// which the one-letter prefixes below rely on.
constexpr AVMediaType kTypes[kMediaTypeCount] = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO,
                                                 AVMEDIA_TYPE_DATA, AVMEDIA_TYPE_SUBTITLE,
                                                 AVMEDIA_TYPE_ATTACHMENT};

}  // namespace

bool TOptionContext::AllocOptions(int swsFlags) {
  // Frees any earlier contexts and names first, so calling it again does not leak.
  FreeOptions();
  for (int i = 0; i < kMediaTypeCount; ++i) {
    codec[i] = av::avcodec_alloc_context3(nullptr);
    if (!codec[i]) return false;
    codec[i]->codec_type = kTypes[i];
  }
  format = av::avformat_alloc_context();
  sws = av::sws_getContext(16, 16, AV_PIX_FMT_YUV420P, 16, 16, AV_PIX_FMT_YUV420P, swsFlags,
                           nullptr, nullptr, nullptr);
  return format && sws;
}

void TOptionContext::FreeOptions() {
  for (AVCodecContext*& c : codec) {
    if (c) av::avcodec_free_context(&c);
  }
  if (format) {
    av::avformat_free_context(format);
    format = nullptr;
  }
  if (sws) {
    av::sws_freeContext(sws);
    sws = nullptr;
  }
  names.clear();
}

bool TOptionContext::SetOptionDefault(const std::string& rawName, const std::string& rawValue) {
  std::string name = TrimText(rawName), value = TrimText(rawValue);
  if (name.empty() || value.empty() || !Allocated()) return false;

  const AVOption* found = nullptr;
  int ret = 0;
  // Each media type is searched on codec[0] with that type's flags, and the value is written to
  // the matching type's own context; the first refused value stops the loop.
  for (int i = 0; i < kMediaTypeCount && ret >= 0; ++i) {
    int typeFlags = kMediaTypeOptionFlags[i];
    const AVOption* o = av::av_opt_find(codec[0], name.c_str(), nullptr, typeFlags, 0);
    if (o) {
      ret = av::av_opt_set(codec[i], name.c_str(), value.c_str(), 0);
      found = o;
    }
  }
  if (!found && ret >= 0) {
    if (const AVOption* o = av::av_opt_find(format, name.c_str(), nullptr, 0, 0)) {
      ret = av::av_opt_set(format, name.c_str(), value.c_str(), 0);
      found = o;
    } else if (const AVOption* o2 = av::av_opt_find(sws, name.c_str(), nullptr, 0, 0)) {
      ret = av::av_opt_set(sws, name.c_str(), value.c_str(), 0);
      found = o2;
    }
  }
  // Example: "ab" matches nothing above, so "b" is looked up with the audio flags and set on
  // codec[1].
  if (!found && ret >= 0 && name.size() > 1) {
    // "ab", "vb", "sb"-style names: the rest of the name on that media type's context.
    int type = name[0] == 'a' ? 1 : name[0] == 'v' ? 0 : name[0] == 's' ? 3 : -1;
    if (type >= 0) {
      std::string rest = name.substr(1);
      if (const AVOption* o =
              av::av_opt_find(codec[0], rest.c_str(), nullptr, kMediaTypeOptionFlags[type], 0)) {
        ret = av::av_opt_set(codec[type], rest.c_str(), value.c_str(), 0);
        found = o;
      }
    }
  }
  if (found && ret < 0) {
    av::av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n", value.c_str(),
               name.c_str());
    return false;
  }
  if (!found) return false;

  // The library's name for the option is recorded, so for "ab" the entry is "b", which
  // ApplyOptions finds on any codec context.
  names.push_back(found->name);
  // A nonzero debug option on the video codec or container context raises the logger to debug
  // level.
  if (codec[0]->debug != 0 || format->debug != 0) DefaultLogger().SetLogLevel(TLogLevel::llDebug);
  return true;
}

void TOptionContext::ApplyOptions(void* target, void* source, int flags) const {
  for (const std::string& name : names) {
    const AVOption* o = av::av_opt_find(source, name.c_str(), nullptr, 0, 0);
    if (!o || (o->flags & flags) != flags) continue;
    uint8_t* text = nullptr;
    if (av::av_opt_get(source, name.c_str(), 0, &text) >= 0 && text) {
      av::av_opt_set(target, name.c_str(), reinterpret_cast<const char*>(text), 0);
    }
    av::av_free(text);
  }
}

}  // namespace corvell
