// Decoding and encoding one stream with the libraries' send/receive calls.
#pragma once

#include <functional>

#include "media/base/av_ptr.h"
#include "media/base/ffapi.h"

namespace corvell {

// A decoder for one input stream. Frames come out through the callback given to Decode; the
// frame handed over is only valid during the call.
class TStreamDecoder {
 public:
  using FrameSink = std::function<void(AVFrame*)>;

  TStreamDecoder() = default;
  ~TStreamDecoder() { Close(); }
  TStreamDecoder(const TStreamDecoder&) = delete;
  TStreamDecoder& operator=(const TStreamDecoder&) = delete;

  // Creates the context from the stream's parameters and opens `codec` (the forced one or the
  // one for the stream's codec id) under the codec lock, with the libraries' automatic thread
  // count. `configure` may set the context up further and `options` are applied when opening
  // (both may be empty). Returns 0 or a library error.
  int Open(const AVStream* stream, const AVCodec* codec, AVDictionary** options = nullptr,
           const std::function<void(AVCodecContext*)>& configure = {});
  // Frees the context under the codec lock.
  void Close();
  bool IsOpen() const { return ctx_ != nullptr; }
  AVCodecContext* Context() const { return ctx_.get(); }

  // Sends `packet` (null: drain the decoder) and hands every frame that becomes ready to `sink`.
  // Returns 0, or the library's error for the packet. A drained decoder is ready for new input
  // again afterwards.
  int Decode(const AVPacket* packet, const FrameSink& sink);
  // Drops everything buffered (a new segment follows).
  void Reset();
  // Subtitles keep the one-call decoding: `got` tells whether `sub` was filled.
  int DecodeSubtitle(const AVPacket* packet, AVSubtitle* sub, int& got);

 private:
  CodecContextPtr ctx_;
  FramePtr frame_;
};

// An encoder for one output stream. The context is configured by its owner before Open.
class TStreamEncoder {
 public:
  using PacketSink = std::function<void(AVPacket*)>;

  TStreamEncoder() = default;
  ~TStreamEncoder() { Close(); }
  TStreamEncoder(const TStreamEncoder&) = delete;
  TStreamEncoder& operator=(const TStreamEncoder&) = delete;

  // Allocates the context for `codec`; false when the library cannot.
  bool Create(const AVCodec* codec);
  // Takes over an already configured context.
  void Adopt(CodecContextPtr ctx) { ctx_ = std::move(ctx); }
  // Opens the encoder under the codec lock with the automatic thread count. Returns 0 or a
  // library error.
  int Open(AVDictionary** options = nullptr);
  void Close();
  bool IsOpen() const { return opened_; }
  AVCodecContext* Context() const { return ctx_.get(); }
  const AVCodec* Codec() const { return ctx_ ? ctx_->codec : nullptr; }

  // Sends `frame` (null: drain) and hands every finished packet to `sink`, with its time stamps
  // in the encoder's time base. Returns 0 or the library's error.
  int Encode(const AVFrame* frame, const PacketSink& sink);

 private:
  CodecContextPtr ctx_;
  PacketPtr packet_;
  bool opened_ = false;
  bool drained_ = false;
};

}  // namespace corvell
