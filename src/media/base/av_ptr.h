// Owners for the media libraries' objects: one unique_ptr type per handle, each freeing through
// the bound entry point.
#pragma once

#include <memory>

#include "media/base/ffapi.h"

namespace corvell {

struct FrameFree {
  void operator()(AVFrame* p) const { av::av_frame_free(&p); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av::av_packet_free(&p); }
};
struct CodecContextFree {
  void operator()(AVCodecContext* p) const { av::avcodec_free_context(&p); }
};
struct SwsFree {
  void operator()(SwsContext* p) const { av::sws_freeContext(p); }
};
struct SwrFree {
  void operator()(SwrContext* p) const { av::swr_free(&p); }
};
struct AudioFifoFree {
  void operator()(AVAudioFifo* p) const { av::av_audio_fifo_free(p); }
};
struct FilterGraphFree {
  void operator()(AVFilterGraph* p) const { av::avfilter_graph_free(&p); }
};
struct BsfFree {
  void operator()(AVBSFContext* p) const { av::av_bsf_free(&p); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoFree>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFree>;
using BsfPtr = std::unique_ptr<AVBSFContext, BsfFree>;

inline FramePtr NewFrame() {
  return FramePtr(av::av_frame_alloc());
}
inline PacketPtr NewPacket() {
  return PacketPtr(av::av_packet_alloc());
}

// Owns an AVDictionary; whatever a library call leaves in it is freed with the owner.
class TDictionary {
 public:
  TDictionary() = default;
  ~TDictionary() { av::av_dict_free(&dict_); }
  TDictionary(const TDictionary&) = delete;
  TDictionary& operator=(const TDictionary&) = delete;
  AVDictionary** addr() { return &dict_; }
  AVDictionary* get() const { return dict_; }

 private:
  AVDictionary* dict_ = nullptr;
};

}  // namespace corvell
