/*
 * Answers questions about an output file before anything is opened, by looking up the libraries'
 * format and codec tables through the av function pointers. Each function gives its "none" answer
 * (empty name, false) when those pointers are unset or a lookup fails.
 */
#include "media/engine/output_codecs.h"

#include "media/base/ffapi.h"

namespace corvell {

std::string OutputCodecName(const std::string& fileName, const std::string& encoder, bool video) {
  if (!av::av_guess_format || !av::avcodec_find_encoder_by_name) return {};
  const AVOutputFormat* format = av::av_guess_format(nullptr, fileName.c_str(), nullptr);
  if (!format) return {};
  const AVMediaType type = video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
  AVCodecID id = AV_CODEC_ID_NONE;
  // A named encoder of the other media kind leaves id at NONE and so gives an empty name, for
  // example an audio encoder asked with video true.
  if (encoder.empty()) {
    id = av::av_guess_codec(format, nullptr, fileName.c_str(), nullptr, type);
  } else if (const AVCodec* codec = av::avcodec_find_encoder_by_name(encoder.c_str());
             codec && codec->type == type) {
    id = codec->id;
  }
  return id == AV_CODEC_ID_NONE ? std::string() : av::avcodec_get_name(id);
}

bool ContainerTakesCodec(const std::string& fileName, const std::string& codec) {
  if (!av::av_guess_format || !av::avcodec_descriptor_get_by_name) return false;
  const AVOutputFormat* format = av::av_guess_format(nullptr, fileName.c_str(), nullptr);
  const AVCodecDescriptor* descriptor = av::avcodec_descriptor_get_by_name(codec.c_str());
  if (!format || !descriptor) return false;
  // Only a result of exactly 1 counts as yes; 0 and negative results give false.
  return av::avformat_query_codec(format, descriptor->id, FF_COMPLIANCE_NORMAL) == 1;
}

}  // namespace corvell
