// Owners for the media libraries' objects: one unique_ptr type per handle, each freeing through
// the bound entry point. The libraries' headers stay out of this one, so that a public header (the
// probe's) can hold owners without bringing the libraries' declarations to everything that
// includes it.
#pragma once

#include <memory>

struct AVAudioFifo;
struct AVBSFContext;
struct AVCodecContext;
struct AVDictionary;
struct AVFilterGraph;
struct AVFilterInOut;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct SwsContext;

namespace corvell {

struct FrameFree {
  void operator()(AVFrame* p) const;
};
struct PacketFree {
  void operator()(AVPacket* p) const;
};
struct CodecContextFree {
  void operator()(AVCodecContext* p) const;
};
// A codec context that was opened under the codec lock (CodecLock) is freed under it as well.
struct LockedCodecContextFree {
  void operator()(AVCodecContext* p) const;
};
// A format context without an open file: one made for an output and never opened.
struct FormatContextFree {
  void operator()(AVFormatContext* p) const;
};
// A format context opened for reading (OpenInputFile): closed with its file.
struct InputFileFree {
  void operator()(AVFormatContext* p) const;
};
struct SwsFree {
  void operator()(SwsContext* p) const;
};
struct SwrFree {
  void operator()(SwrContext* p) const;
};
struct AudioFifoFree {
  void operator()(AVAudioFifo* p) const;
};
struct FilterGraphFree {
  void operator()(AVFilterGraph* p) const;
};
struct FilterInOutFree {
  void operator()(AVFilterInOut* p) const;
};
struct BsfFree {
  void operator()(AVBSFContext* p) const;
};

using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using LockedCodecContextPtr = std::unique_ptr<AVCodecContext, LockedCodecContextFree>;
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextFree>;
using InputFilePtr = std::unique_ptr<AVFormatContext, InputFileFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoFree>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFree>;
using FilterInOutPtr = std::unique_ptr<AVFilterInOut, FilterInOutFree>;
using BsfPtr = std::unique_ptr<AVBSFContext, BsfFree>;

FramePtr NewFrame();
PacketPtr NewPacket();

// Owns an AVDictionary; whatever a library call leaves in it is freed with the owner.
class TDictionary {
 public:
  TDictionary() = default;
  ~TDictionary();
  TDictionary(const TDictionary&) = delete;
  TDictionary& operator=(const TDictionary&) = delete;
  AVDictionary** addr() { return &dict_; }
  AVDictionary* get() const { return dict_; }

 private:
  AVDictionary* dict_ = nullptr;
};

}  // namespace corvell
