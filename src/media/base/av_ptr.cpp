/*
 * Defines the deleters behind the owner types, each calling the bound library entry point, plus
 * allocators for frames and packets and the release of the dictionary owner.
 */
#include "media/base/av_ptr.h"

#include <mutex>

#include "media/base/ff_loader.h"
#include "media/base/ffapi.h"
#include "media/base/wide_name.h"

namespace corvell {

void FrameFree::operator()(AVFrame* p) const {
  // The free calls that take a pointer's address null only this parameter copy, not the owner's
  // stored pointer.
  av::av_frame_free(&p);
}
void PacketFree::operator()(AVPacket* p) const {
  av::av_packet_free(&p);
}
void CodecContextFree::operator()(AVCodecContext* p) const {
  av::avcodec_free_context(&p);
}
void LockedCodecContextFree::operator()(AVCodecContext* p) const {
  // The mutex is recursive, so a caller already holding the codec lock can drop such a context
  // without deadlocking.
  std::lock_guard<std::recursive_mutex> lock(CodecLock());
  av::avcodec_free_context(&p);
}
void FormatContextFree::operator()(AVFormatContext* p) const {
  av::avformat_free_context(p);
}
void InputFileFree::operator()(AVFormatContext* p) const {
  CloseInputFile(&p);
}
void SwsFree::operator()(SwsContext* p) const {
  av::sws_freeContext(p);
}
void SwrFree::operator()(SwrContext* p) const {
  av::swr_free(&p);
}
void AudioFifoFree::operator()(AVAudioFifo* p) const {
  av::av_audio_fifo_free(p);
}
void FilterGraphFree::operator()(AVFilterGraph* p) const {
  av::avfilter_graph_free(&p);
}
void FilterInOutFree::operator()(AVFilterInOut* p) const {
  av::avfilter_inout_free(&p);
}
void BsfFree::operator()(AVBSFContext* p) const {
  av::av_bsf_free(&p);
}

FramePtr NewFrame() {
  // av_frame_alloc returns null when allocation fails, so the returned owner may be empty.
  return FramePtr(av::av_frame_alloc());
}
PacketPtr NewPacket() {
  return PacketPtr(av::av_packet_alloc());
}

TDictionary::~TDictionary() {
  av::av_dict_free(&dict_);
}

}  // namespace corvell
