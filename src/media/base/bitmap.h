// A platform-neutral bitmap: rows padded to 4 bytes, top row first, a lockable canvas.
// The application wraps its rows in its own image type without copying.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace corvell {

class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int width, int height, int bitsPerPixel) { SetSize(width, height, bitsPerPixel); }

  // Bits per pixel: 8, 15, 16, 24 or 32. Returns false (and keeps the old size) otherwise.
  bool SetSize(int width, int height, int bitsPerPixel);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitsPerPixel() const { return bpp_; }
  int BytesPerPixel() const { return bpp_ == 15 ? 2 : bpp_ / 8; }
  int Stride() const { return ((width_ * (bpp_ == 15 ? 16 : bpp_) + 31) / 32) * 4; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  uint8_t* Bits() { return bits_.data(); }
  const uint8_t* Bits() const { return bits_.data(); }
  uint8_t* Row(int y) { return bits_.data() + size_t(y) * size_t(Stride()); }
  const uint8_t* Row(int y) const { return bits_.data() + size_t(y) * size_t(Stride()); }

  // Held while drawing on or reading the picture from another thread.
  std::mutex& Canvas() const { return canvas_; }

 private:
  int width_ = 0, height_ = 0, bpp_ = 24;
  std::vector<uint8_t> bits_;
  mutable std::mutex canvas_;
};

}  // namespace corvell
