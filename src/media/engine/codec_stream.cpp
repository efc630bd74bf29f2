/*
 * Wraps one stream's decoder and one stream's encoder around the libraries' send/receive calls.
 * Open and Close of both classes take the shared codec lock, so opening and freeing contexts never
 * overlap. Decode and Encode send one input, then keep receiving until the library wants more
 * input, handing each frame or packet to the caller's callback and unreferencing it right after. A
 * sink must therefore take its own reference or copy of anything it keeps past the call.
 */
#include "media/engine/codec_stream.h"

#include <mutex>

#include "media/base/ff_loader.h"

namespace corvell {

int TStreamDecoder::Open(const AVStream* stream, const AVCodec* codec, AVDictionary** options,
                         const std::function<void(AVCodecContext*)>& configure) {
  // Any earlier context is dropped first, so Open may be called again on the same object.
  Close();
  if (!codec) codec = av::avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return AVERROR_DECODER_NOT_FOUND;
  // The context stays in a local pointer until every step has succeeded; an early return frees it
  // and leaves ctx_ empty, so IsOpen stays false after a failure.
  CodecContextPtr ctx(av::avcodec_alloc_context3(codec));
  if (!ctx) return AVERROR(ENOMEM);
  int ret = av::avcodec_parameters_to_context(ctx.get(), stream->codecpar);
  if (ret < 0) return ret;
  // Packet time stamps are read in the stream's own time base.
  ctx->pkt_timebase = stream->time_base;
  // Zero asks the library for one thread per core; frame and slice threading both allowed.
  ctx->thread_count = 0;
  ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (configure) configure(ctx.get());
  {
    std::lock_guard<std::recursive_mutex> lock(CodecLock());
    ret = av::avcodec_open2(ctx.get(), codec, options);
  }
  if (ret < 0) return ret;
  frame_ = NewFrame();
  if (!frame_) return AVERROR(ENOMEM);
  // ctx_ is set only after the work frame exists, so an open decoder always has a frame to receive
  // into.
  ctx_ = std::move(ctx);
  return 0;
}

void TStreamDecoder::Close() {
  if (!ctx_) return;
  std::lock_guard<std::recursive_mutex> lock(CodecLock());
  ctx_.reset();
}

int TStreamDecoder::Decode(const AVPacket* packet, const FrameSink& sink) {
  if (!ctx_) return AVERROR(EINVAL);
  int sendRet = av::avcodec_send_packet(ctx_.get(), packet);
  // A decoder that already reached its end after a drain takes no more input until reset.
  if (sendRet == AVERROR_EOF && !packet) sendRet = 0;
  for (;;) {
    // Runs until EAGAIN, which means another packet is needed before more frames come.
    int ret = av::avcodec_receive_frame(ctx_.get(), frame_.get());
    if (ret == AVERROR(EAGAIN)) break;
    if (ret == AVERROR_EOF) {
      // Flushing after EOF is what lets a drained decoder take new packets again.
      av::avcodec_flush_buffers(ctx_.get());
      break;
    }
    if (ret < 0) return ret;
    sink(frame_.get());
    av::av_frame_unref(frame_.get());
  }
  // A send refused with EAGAIN is reported as 0; any other send error, such as EOF for a real
  // packet, reaches the caller after the ready frames were handed out.
  return sendRet == AVERROR(EAGAIN) ? 0 : sendRet;
}

void TStreamDecoder::Reset() {
  if (ctx_) av::avcodec_flush_buffers(ctx_.get());
}

int TStreamDecoder::DecodeSubtitle(const AVPacket* packet, AVSubtitle* sub, int& got) {
  got = 0;
  if (!ctx_) return AVERROR(EINVAL);
  // A flush call gets an empty packet.
  PacketPtr empty;
  if (!packet) {
    empty = NewPacket();
    if (!empty) return AVERROR(ENOMEM);
    packet = empty.get();
  }
  // The library's call takes a non-const packet, hence the cast.
  return av::avcodec_decode_subtitle2(ctx_.get(), sub, &got, const_cast<AVPacket*>(packet));
}

bool TStreamEncoder::Create(const AVCodec* codec) {
  Close();
  ctx_.reset(av::avcodec_alloc_context3(codec));
  return ctx_ != nullptr;
}

int TStreamEncoder::Open(AVDictionary** options) {
  if (!ctx_) return AVERROR(EINVAL);
  packet_ = NewPacket();
  if (!packet_) return AVERROR(ENOMEM);
  ctx_->thread_count = 0;
  int ret;
  {
    std::lock_guard<std::recursive_mutex> lock(CodecLock());
    ret = av::avcodec_open2(ctx_.get(), ctx_->codec, options);
  }
  // opened_ gates Encode; a failed open keeps the context, so the owner can still close it.
  opened_ = ret >= 0;
  drained_ = false;
  return ret;
}

void TStreamEncoder::Close() {
  if (!ctx_) return;
  std::lock_guard<std::recursive_mutex> lock(CodecLock());
  // The second pass's statistics belong to whoever set them; the context does not free them.
  av::av_freep(&ctx_->stats_in);
  ctx_.reset();
  opened_ = false;
}

int TStreamEncoder::Encode(const AVFrame* frame, const PacketSink& sink) {
  if (!opened_) return AVERROR(EINVAL);
  // After a drain, later frames get EOF and later drains do nothing and return 0.
  if (drained_) return frame ? AVERROR_EOF : 0;
  int ret = av::avcodec_send_frame(ctx_.get(), frame);
  if (ret < 0 && ret != AVERROR_EOF) return ret;
  // The encoder counts as drained only once the null frame was accepted.
  if (!frame) drained_ = true;
  for (;;) {
    ret = av::avcodec_receive_packet(ctx_.get(), packet_.get());
    // EAGAIN means more frames are needed; EOF means everything was drained out.
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
    if (ret < 0) return ret;
    sink(packet_.get());
    av::av_packet_unref(packet_.get());
  }
  return 0;
}

}  // namespace corvell
