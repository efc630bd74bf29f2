// Handing the probe's current picture over as a bitmap.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "media/base/display_rotation.h"
#include "media/base/ffapi.h"
#include "media/probe/ff_decoder.h"

namespace corvell {

namespace {

// Copies `height` rows of `width` pixels into `bitmap` (already sized for the result), turned
// clockwise by `rotation` degrees (0, 90, 180 or 270).
void CopyTurned(const uint8_t* rows, int rowLength, int width, int height, int rotation,
                TBitmap& bitmap) {
  // Without a turn, rows are copied straight. Each copy is at most one bitmap stride, so a source
  // row longer than the stride cannot overrun the destination row.
  if (rotation == 0) {
    const size_t copy = size_t(std::min(rowLength, bitmap.Stride()));
    for (int y = 0; y < height; ++y)
      std::memcpy(bitmap.Row(y), rows + size_t(y) * size_t(rowLength), copy);
    return;
  }
  // Turned pictures move pixel by pixel, bpp bytes at a time. For 90 and 270 the bitmap must
  // already have width and height swapped.
  const int bpp = bitmap.BytesPerPixel();
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = rows + size_t(y) * size_t(rowLength);
    for (int x = 0; x < width; ++x, src += bpp) {
      int tx = x, ty = y;
      if (rotation == 90) {
        // 90 degrees clockwise: with width 4 and height 2, source (0,0) lands at tx = 1, ty = 0,
        // which is the right column of the top row.
        tx = height - 1 - y;
        ty = x;
      } else if (rotation == 180) {
        tx = width - 1 - x;
        ty = height - 1 - y;
      } else {  // 270
        // 270 degrees: with width 4, source (0,0) lands at tx = 0, ty = 3, the bottom-left corner.
        tx = y;
        ty = width - 1 - x;
      }
      std::memcpy(bitmap.Row(ty) + size_t(tx) * bpp, src, size_t(bpp));
    }
  }
}

}  // namespace

TBitmapConverter::TBitmapConverter() {
  // A new converter starts at 24 bits, BGR24.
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
      // An unsupported depth, such as 12, falls back to 24, and BitDepth then records 24 as well.
      depth = 24;
      TargetFormat = AV_PIX_FMT_BGR24;
      break;
  }
  BitDepth = depth;
  // BitmapFormat holds the depth number that TBitmap::SetSize receives.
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
  const bool sideways = rotation_ == 90 || rotation_ == 270;
  // For 90 and 270 the stored size is swapped so that the bitmap comes out upright. A 1920x1080
  // picture turned 90 degrees gives a 1080x1920 bitmap.
  return CopyToBitmap(bitmap, sideways ? height_ : width_, sideways ? width_ : height_);
}

bool TFFDecoder::CopyToBitmap(TBitmap& bitmap, int width, int height) {
  if (!pictureReady_) {
    ReportError(TLogLevel::llError, "picture not ready, please decode first");
    return false;
  }
  // A zero or negative size skips conversion and falls through to the black bitmap and the error
  // report.
  if (width > 0 && height > 0 && Convert(bitmap, width, height)) return true;
  {
    std::lock_guard canvas(bitmap.Canvas());
    // Resized under the canvas lock, as Convert does, so a reader of the canvas never sees the
    // resize half-done.
    bitmap.SetSize(std::max(width, 0), std::max(height, 0), converter_.BitmapFormat);  // all black
  }
  ReportError(TLogLevel::llError, "Cannot initialize the toRGB conversion context");
  return false;
}

bool TFFDecoder::Convert(TBitmap& bitmap, int width, int height) {
  TBitmapConverter& cv = converter_;
  const AVPixelFormat source = AVPixelFormat(pixFmt_);
  const AVPixelFormat target = AVPixelFormat(cv.TargetFormat);

  // The canvas lock is held for the whole conversion, so the bitmap is not read while its size and
  // rows are being written.
  std::lock_guard canvas(bitmap.Canvas());
  // A picture stored on its side is handed over upright, as players show it: it is scaled to
  // the turned size first, then turned.
  const bool sideways = rotation_ == 90 || rotation_ == 270;
  // sw and sh are the size before turning. For width 1080, height 1920 and rotation 90, sw = 1920
  // and sh = 1080.
  const int sw = sideways ? height : width, sh = sideways ? width : height;
  if (!bitmap.SetSize(width, height, cv.BitmapFormat)) return false;
  const int stride = bitmap.Stride();

  // The held picture is copied as it is only when its rows already have the bitmap's layout.
  const bool convert = sw != width_ || sh != height_ || source != target || (width_ & 1) != 0 ||
                       (height_ & 1) != 0 || (!sideways && pictureLinesize_[0] != stride);
  const uint8_t* rows = pictureData_[0];
  int rowLength = pictureLinesize_[0];
  if (convert) {
    // Rows are aligned to 4 bytes. PicturePadding(sw) adds extra room beyond the image size.
    const int size = av::av_image_get_buffer_size(target, sw, sh, 4);
    if (size <= 0) return false;
    const size_t needed = size_t(size) + PicturePadding(sw);
    // The buffer only grows. It is kept across calls and freed by Release.
    if (needed > cv.BufferSize) {
      auto* grown = static_cast<uint8_t*>(av::av_mallocz(needed));
      if (!grown) return false;
      if (cv.Buffer) av::av_free(cv.Buffer);
      cv.Buffer = grown;
      cv.BufferSize = needed;
    }
    uint8_t* dst[4] = {};
    int dstLinesize[4] = {};
    if (av::av_image_fill_arrays(dst, dstLinesize, cv.Buffer, target, sw, sh, 4) < 0)
      return false;
    // Scales from the held picture's size to sw x sh, reusing the cached context when nothing has
    // changed.
    cv.Scaler = av::sws_getCachedContext(cv.Scaler, width_, height_, source, sw, sh, target,
                                         SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!cv.Scaler) return false;
    if (av::sws_scale(cv.Scaler, pictureData_, pictureLinesize_, 0, height_, dst, dstLinesize) <= 0)
      return false;
    rows = dst[0];
    rowLength = dstLinesize[0];
  }
  CopyTurned(rows, rowLength, sw, sh, rotation_, bitmap);
  return true;
}

}  // namespace corvell
