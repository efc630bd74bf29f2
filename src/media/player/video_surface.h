// Where the player's pictures go: a video surface that the window implements, and an off-screen
// surface that keeps the last picture for tests, the command line and snapshot checks.
//
// The player never touches a widget. It hands the surface pictures in planar YUV 4:2:0 together
// with the rectangle of the target they are to fill (the aspect fitting and centring are done by
// the player); the surface converts and paints them as it sees fit (TPictureConverter below does
// the conversion into a bitmap).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "media/base/bitmap.h"

struct SwsContext;

namespace corvell {

struct TPictureRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const TPictureRect&) const = default;
};

struct TSize {
  int width = 0, height = 0;
  bool operator==(const TSize&) const = default;
};

// A picture in planar YUV 4:2:0: plane 0 luma (width x height), planes 1 and 2 blue and red
// chroma (each (width + 1) / 2 x (height + 1) / 2). A view: it does not own the planes, which stay
// valid only for the call that hands it over.
struct TYUVPicture {
  int width = 0, height = 0;
  const uint8_t* data[3] = {nullptr, nullptr, nullptr};
  int linesize[3] = {0, 0, 0};
};

// What the player needs of a window. The player calls ShowPicture and Clear on its play thread,
// TargetSize on its play thread and on the thread that calls Open. An implementation copies what
// it needs and schedules its own repaint; it must never wait for the main thread inside these
// calls (the main thread may be waiting for the player).
class TVideoSurface {
 public:
  virtual ~TVideoSurface() = default;
  // The size of the drawing area in pixels.
  virtual TSize TargetSize() const = 0;
  // Shows `picture` scaled into `rect` (inside the target). The rest of the target keeps what
  // the last Clear left there (black bars).
  virtual void ShowPicture(const TYUVPicture& picture, const TPictureRect& rect) = 0;
  // Fills the whole target with black.
  virtual void Clear() = 0;
};

// Converts YUV 4:2:0 pictures into bitmaps (bicubic scaling; area averaging for a picture at
// least twice the size asked for), keeping its scaler between calls.
class TPictureConverter {
 public:
  TPictureConverter() = default;
  ~TPictureConverter();
  TPictureConverter(const TPictureConverter&) = delete;
  TPictureConverter& operator=(const TPictureConverter&) = delete;

  // Converts `picture` into `bitmap` at `width` x `height` (24 or 32 bits per pixel, as the
  // bitmap already has; anything else becomes 24). False when the scaler cannot be made; the
  // bitmap is then left at the requested size, black.
  bool Convert(const TYUVPicture& picture, int width, int height, TBitmap& bitmap);

 private:
  SwsContext* scaler_ = nullptr;
};

// A surface without a window: keeps a copy of the last picture and its rectangle, and counts the
// calls. Thread-safe.
class TOffscreenSurface : public TVideoSurface {
 public:
  explicit TOffscreenSurface(int width = 640, int height = 480);

  TSize TargetSize() const override;
  void ShowPicture(const TYUVPicture& picture, const TPictureRect& rect) override;
  void Clear() override;

  // Changes the target size (a window being resized).
  void Resize(int width, int height);

  // The rectangle of the last picture shown, and how many pictures and clears it has seen.
  TPictureRect LastRect() const;
  int64_t PictureCount() const;
  int64_t ClearCount() const;
  bool HasPicture() const;
  // The last picture at its own size (24 bits per pixel); false when there is none.
  bool LastPicture(TBitmap& bitmap) const;
  // The whole target as the window would show it: black, with the last picture scaled into its
  // rectangle. False when there is no picture.
  bool Target(TBitmap& bitmap) const;
  // Luma of the last picture at (x, y) of the picture (0..255); -1 outside it or without one.
  int Luma(int x, int y) const;

 private:
  mutable std::mutex mutex_;
  TSize size_;
  TPictureRect rect_;
  int width_ = 0, height_ = 0;  // of the kept picture
  std::vector<uint8_t> planes_[3];
  int64_t pictures_ = 0, clears_ = 0;
  mutable std::unique_ptr<TPictureConverter> converter_ = std::make_unique<TPictureConverter>();
};

}  // namespace corvell
