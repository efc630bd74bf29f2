/*
 * Converts planar YUV 4:2:0 pictures into 24- or 32-bit bitmaps with a scaler kept between calls,
 * and implements a window-less surface that copies each shown picture into its own packed planes
 * under a mutex. ShowPicture stores the planes, the picture size and the rectangle. LastPicture,
 * Target and Luma read them back later under the same lock, through a view whose row lengths equal
 * each plane's width. Target builds the whole target: black, with the picture scaled to its
 * rectangle and clipped at the target's edges.
 */
#include "media/player/video_surface.h"

#include <algorithm>
#include <cstring>

#include "media/base/ffapi.h"

namespace corvell {

TPictureConverter::~TPictureConverter() {
  if (scaler_) av::sws_freeContext(scaler_);
}

bool TPictureConverter::Convert(const TYUVPicture& picture, int width, int height,
                                TBitmap& bitmap) {
  // Any depth other than 32 becomes 24, so the output is always either BGRA or BGR24.
  const int bpp = bitmap.BitsPerPixel() == 32 ? 32 : 24;
  if (!bitmap.SetSize(std::max(width, 0), std::max(height, 0), bpp)) return false;
  // The bitmap is blackened before the checks below, so every false return after a successful
  // resize leaves a black bitmap of the requested size, with negative sizes clamped to 0.
  std::fill_n(bitmap.Bits(), size_t(bitmap.Stride()) * bitmap.Height(), uint8_t(0));
  if (width <= 0 || height <= 0 || picture.width <= 0 || picture.height <= 0) return false;
  // Bicubic, except for a picture twice the size or more: the bicubic filter grows with the
  // ratio (a 4K picture into a small panel reads some 60 pixels for each one written), while
  // averaging the area each pixel covers costs a quarter of that and smooths just as well.
  const bool large = picture.width >= 2 * width && picture.height >= 2 * height;
  // sws_getCachedContext keeps the previous scaler when sizes, formats and flags match, and
  // otherwise frees it and makes a new one.
  scaler_ = av::sws_getCachedContext(scaler_, picture.width, picture.height, AV_PIX_FMT_YUV420P,
                                     width, height, bpp == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24,
                                     large ? SWS_AREA : SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!scaler_) return false;
  uint8_t* dst[4] = {bitmap.Bits(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {bitmap.Stride(), 0, 0, 0};
  const uint8_t* src[4] = {picture.data[0], picture.data[1], picture.data[2], nullptr};
  const int srcStride[4] = {picture.linesize[0], picture.linesize[1], picture.linesize[2], 0};
  // sws_scale returns the number of output rows written, so zero or less counts as failure.
  return av::sws_scale(scaler_, src, srcStride, 0, picture.height, dst, dstStride) > 0;
}

TOffscreenSurface::TOffscreenSurface(int width, int height) : size_{width, height} {}

TSize TOffscreenSurface::TargetSize() const {
  std::lock_guard lock(mutex_);
  return size_;
}

void TOffscreenSurface::ShowPicture(const TYUVPicture& picture, const TPictureRect& rect) {
  std::lock_guard lock(mutex_);
  width_ = picture.width;
  height_ = picture.height;
  for (int i = 0; i < 3; ++i) {
    // Chroma planes round up: a picture 5 pixels wide has chroma rows (5 + 1) / 2 = 3 wide.
    const int w = i == 0 ? picture.width : (picture.width + 1) / 2;
    const int h = i == 0 ? picture.height : (picture.height + 1) / 2;
    // The copies are packed, so each row is exactly w bytes. ViewOf relies on this when it
    // rebuilds the linesizes.
    planes_[i].resize(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
      std::memcpy(planes_[i].data() + size_t(y) * w,
                  picture.data[i] + ptrdiff_t(y) * picture.linesize[i], size_t(w));
    }
  }
  rect_ = rect;
  ++pictures_;
}

void TOffscreenSurface::Clear() {
  std::lock_guard lock(mutex_);
  ++clears_;
}

void TOffscreenSurface::Resize(int width, int height) {
  std::lock_guard lock(mutex_);
  size_ = {width, height};
}

TPictureRect TOffscreenSurface::LastRect() const {
  std::lock_guard lock(mutex_);
  return rect_;
}
int64_t TOffscreenSurface::PictureCount() const {
  std::lock_guard lock(mutex_);
  return pictures_;
}
int64_t TOffscreenSurface::ClearCount() const {
  std::lock_guard lock(mutex_);
  return clears_;
}
bool TOffscreenSurface::HasPicture() const {
  std::lock_guard lock(mutex_);
  return pictures_ > 0;
}

namespace {
TYUVPicture ViewOf(const std::vector<uint8_t> (&planes)[3], int width, int height) {
  TYUVPicture p;
  p.width = width;
  p.height = height;
  for (int i = 0; i < 3; ++i) {
    p.data[i] = planes[i].data();
    // Same rounding and packed layout that ShowPicture used when it copied the planes.
    p.linesize[i] = i == 0 ? width : (width + 1) / 2;
  }
  return p;
}
}  // namespace

bool TOffscreenSurface::LastPicture(TBitmap& bitmap) const {
  std::lock_guard lock(mutex_);
  if (pictures_ == 0) return false;
  // Dropping the bitmap to 24 bits makes Convert choose BGR24; Convert then gives it the picture's
  // own size.
  bitmap.SetSize(0, 0, 24);
  return converter_->Convert(ViewOf(planes_, width_, height_), width_, height_, bitmap);
}

bool TOffscreenSurface::Target(TBitmap& bitmap) const {
  std::lock_guard lock(mutex_);
  if (pictures_ == 0) return false;
  // Converted at the rectangle's size and at 24 bits, which matches the 3 bytes per pixel that the
  // copy loop below assumes.
  TBitmap picture(0, 0, 24);
  if (!converter_->Convert(ViewOf(planes_, width_, height_), rect_.width, rect_.height, picture))
    return false;
  bitmap.SetSize(size_.width, size_.height, 24);
  std::fill_n(bitmap.Bits(), size_t(bitmap.Stride()) * bitmap.Height(), uint8_t(0));
  // Pixels that fall outside the target are skipped. For example, a rectangle at x = -10 loses its
  // first ten columns.
  for (int y = 0; y < rect_.height; ++y) {
    const int ty = rect_.y + y;
    if (ty < 0 || ty >= size_.height) continue;
    for (int x = 0; x < rect_.width; ++x) {
      const int tx = rect_.x + x;
      if (tx < 0 || tx >= size_.width) continue;
      std::memcpy(bitmap.Row(ty) + tx * 3, picture.Row(y) + x * 3, 3);
    }
  }
  return true;
}

int TOffscreenSurface::Luma(int x, int y) const {
  std::lock_guard lock(mutex_);
  if (pictures_ == 0 || x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
  // Plane 0 is packed, so width_ is its row length.
  return planes_[0][size_t(y) * width_ + x];
}

}  // namespace corvell
