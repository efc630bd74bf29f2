// Handing the probe's current picture over as a bitmap.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "media/base/ffapi.h"
#include "media/probe/ff_decoder.h"

namespace corvell {

TBitmapConverter::TBitmapConverter() {
  SetBitDepth(24);
}

TBitmapConverter::~TBitmapConverter() {
  Release();
}

void TBitmapConverter::SetBitDepth(int depth) {
  switch (depth) {
    case 8:
      TargetFormat = AV_PIX_FMT_BGR8;
      break;
    case 15:
      TargetFormat = AV_PIX_FMT_RGB555LE;
      break;
    case 16:
      TargetFormat = AV_PIX_FMT_RGB565LE;
      break;
    case 32:
      TargetFormat = AV_PIX_FMT_BGRA;
      break;
    default:
      depth = 24;
      TargetFormat = AV_PIX_FMT_BGR24;
      break;
  }
  BitDepth = depth;
  BitmapFormat = depth;
}

void TBitmapConverter::Release() {
  if (Scaler) av::sws_freeContext(Scaler);
  Scaler = nullptr;
  if (Buffer) av::av_free(Buffer);
  Buffer = nullptr;
  BufferSize = 0;
}

bool TFFDecoder::CopyToBitmap(TBitmap& bitmap) {
  return CopyToBitmap(bitmap, width_, height_);
}

bool TFFDecoder::CopyToBitmap(TBitmap& bitmap, int width, int height) {
  if (!pictureReady_) {
    ReportError(TLogLevel::llError, "picture not ready, please decode first");
    return false;
  }
  if (width > 0 && height > 0 && Convert(bitmap, width, height)) return true;
  {
    std::lock_guard canvas(bitmap.Canvas());
    bitmap.SetSize(std::max(width, 0), std::max(height, 0), converter_.BitmapFormat);  // all black
  }
  ReportError(TLogLevel::llError, "Cannot initialize the toRGB conversion context");
  return false;
}

bool TFFDecoder::Convert(TBitmap& bitmap, int width, int height) {
  TBitmapConverter& cv = converter_;
  const AVPixelFormat source = AVPixelFormat(pixFmt_);
  const AVPixelFormat target = AVPixelFormat(cv.TargetFormat);

  std::lock_guard canvas(bitmap.Canvas());
  if (!bitmap.SetSize(width, height, cv.BitmapFormat)) return false;
  const int stride = bitmap.Stride();

  // The held picture is copied as it is only when its rows already have the bitmap's layout.
  const bool convert = width != width_ || height != height_ || source != target ||
                       (width_ & 1) != 0 || (height_ & 1) != 0 || pictureLinesize_[0] != stride;
  const uint8_t* rows = pictureData_[0];
  int rowLength = pictureLinesize_[0];
  if (convert) {
    const int size = av::av_image_get_buffer_size(target, width, height, 4);
    if (size <= 0) return false;
    const size_t needed = size_t(size) + PicturePadding(width);
    if (needed > cv.BufferSize) {
      auto* grown = static_cast<uint8_t*>(av::av_mallocz(needed));
      if (!grown) return false;
      if (cv.Buffer) av::av_free(cv.Buffer);
      cv.Buffer = grown;
      cv.BufferSize = needed;
    }
    uint8_t* dst[4] = {};
    int dstLinesize[4] = {};
    if (av::av_image_fill_arrays(dst, dstLinesize, cv.Buffer, target, width, height, 4) < 0)
      return false;
    cv.Scaler = av::sws_getCachedContext(cv.Scaler, width_, height_, source, width, height, target,
                                         SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!cv.Scaler) return false;
    if (av::sws_scale(cv.Scaler, pictureData_, pictureLinesize_, 0, height_, dst, dstLinesize) <= 0)
      return false;
    rows = dst[0];
    rowLength = dstLinesize[0];
  }
  const size_t copy = size_t(std::min(rowLength, stride));
  for (int y = 0; y < height; ++y)
    std::memcpy(bitmap.Row(y), rows + size_t(y) * size_t(rowLength), copy);
  return true;
}

}  // namespace corvell
