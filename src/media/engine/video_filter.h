// The video filter graph of one encoded stream: a buffer source fed with decoded pictures, the
// crop and scale steps the stream needs, the user's filter text, and a sink that hands out
// pictures in the encoder's pixel format.
#pragma once

#include <string>

#include "media/base/av_ptr.h"
#include "media/base/ffapi.h"
#include "media/engine/video_converter.h"

namespace corvell {

struct TFilterGraphSetup {
  int inWidth = 0, inHeight = 0;
  AVPixelFormat inFormat = AV_PIX_FMT_NONE;
  AVRational timeBase{1, 1000000};
  AVRational sampleAspect{0, 1};
  int rotation = 0;  // 0, 90, 180 or 270 degrees clockwise, before the crop
  TCropBands crop;
  int outWidth = 0, outHeight = 0;  // the scaled picture
  // The frame the picture is placed in, filled with black around it; 0 when it is the picture.
  int padWidth = 0, padHeight = 0, padX = 0, padY = 0;
  AVPixelFormat outFormat = AV_PIX_FMT_NONE;
  int swsFlags = SWS_BICUBIC;
  std::string filters;  // the user's filter text
};

class TVideoFilterGraph {
 public:
  // Builds and configures the graph. Returns 0, or a library error with `error` holding the
  // message that ends the set-up.
  int Configure(const TFilterGraphSetup& setup, std::string& error);
  bool Configured() const { return graph_ != nullptr; }

  // Pushes a decoded picture (null: end of input).
  int Push(AVFrame* frame);
  // Pulls the next filtered picture. Returns 0, AVERROR(EAGAIN) when the graph needs more input,
  // AVERROR_EOF at its end, or another library error.
  int Pull(AVFrame* out);
  AVRational OutputTimeBase() const;
  AVRational OutputSampleAspect() const;

 private:
  FilterGraphPtr graph_;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
};

}  // namespace corvell
