// Pictures between decoder and encoder: crop bands, scaling to the encoder's size and pixel
// format, and the bitmaps handed to the video hooks.
#pragma once

#include <string>

#include "media/base/av_ptr.h"
#include "media/base/bitmap.h"
#include "media/base/ffapi.h"

namespace corvell {

struct TCropBands {
  int top = 0, bottom = 0, left = 0, right = 0;
  bool Any() const { return top || bottom || left || right; }
};

// Makes `dst` refer to `src`'s buffers with the bands cut off (no pixels are copied). Returns 0,
// or a library error when the bands do not fit or the format cannot be cut.
int CropFrame(const AVFrame* src, AVFrame* dst, const TCropBands& bands);

// Bands measured on a picture of `oldW`x`oldH` moved to one of `newW`x`newH`: scaled and rounded
// down to even.
TCropBands ScaleCropBands(const TCropBands& bands, int oldW, int oldH, int newW, int newH);

class TVideoConverter {
 public:
  // The picture set-up expects (size and pixel format before cropping), the bands to cut and
  // what the encoder takes.
  void Setup(int inW, int inH, AVPixelFormat inFormat, const TCropBands& bands, int outW, int outH,
             AVPixelFormat outFormat, int swsFlags);

  // Crops and scales `in` into `out`. `out` refers to `in`'s own buffers when nothing but the
  // bands had to change, otherwise to a new picture of the encoder's size and format. When the
  // picture differs from the set-up's, `resized` is set and the bands and the scaler follow the
  // new picture. Returns 0, or a library error with `error` saying which step failed.
  int Convert(const AVFrame* in, AVFrame* out, bool& resized, std::string& error);

  bool Needed() const { return needed_; }
  const TCropBands& Bands() const { return bands_; }

 private:
  int inW_ = 0, inH_ = 0;
  AVPixelFormat inFormat_ = AV_PIX_FMT_NONE;
  TCropBands originalBands_, bands_;
  int originalW_ = 0, originalH_ = 0;
  int outW_ = 0, outH_ = 0;
  AVPixelFormat outFormat_ = AV_PIX_FMT_NONE;
  int swsFlags_ = SWS_BICUBIC;
  bool needed_ = false;
  SwsPtr sws_;
  FramePtr cropped_;
};

// The library pixel format of hook and preview bitmaps of that many bits per pixel (any value
// other than 8, 15, 16 and 32 means 24).
AVPixelFormat HookPixelFormat(int bitsPerPixel);
int HookBitsPerPixel(int bitsPerPixel);

// Moves pictures into a bitmap for the hooks and back.
class TPictureHolder {
 public:
  explicit TPictureHolder(int bitsPerPixel = 24) { SetBitsPerPixel(bitsPerPixel); }
  void SetBitsPerPixel(int bitsPerPixel);
  int BitsPerPixel() const { return bpp_; }

  TBitmap& Bitmap() { return bitmap_; }

  // Fills the bitmap (resized to the picture) from `frame`, top row first. False when no
  // conversion context could be had.
  bool FromFrame(const AVFrame* frame);
  // Writes the bitmap back into `frame`, which must be writable and of the bitmap's size. False
  // when no conversion context could be had.
  bool ToFrame(AVFrame* frame);
  // Only the rectangle [x0, x1) x [y0, y1), grown to whole chroma samples; the rest of the
  // picture keeps its pixels.
  bool ToFrame(AVFrame* frame, int x0, int y0, int x1, int y1);
  // Frees the cached conversion contexts.
  void Reset();

 private:
  int bpp_ = 24;
  AVPixelFormat format_ = AV_PIX_FMT_BGR24;
  TBitmap bitmap_;
  SwsPtr toRGB_, fromRGB_;  // cached while sizes and formats stay
};

}  // namespace corvell
