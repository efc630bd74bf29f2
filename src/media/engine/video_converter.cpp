/*
 * Cuts crop bands off pictures without copying, scales them to the encoder's size and pixel
 * format, and moves pictures into a packed BGR bitmap for the hooks and back. Cropping only moves
 * plane pointers within shared buffers, and the scaler of TVideoConverter is built on first need.
 * Setup records the expected picture, and Convert detects a different picture and rebuilds the
 * bands and scaler from the originals. TPictureHolder caches one conversion context per direction,
 * and its rectangle write-back uses the same plane offsetting as the crop.
 */
#include "media/engine/video_converter.h"

#include <algorithm>

namespace corvell {

namespace {

// Moves each plane pointer of a picture of format `desc` to the pixel (left, top).
void OffsetPlanes(const AVPixFmtDescriptor* desc, uint8_t* data[], const int linesize[], int left,
                  int top) {
  const bool rgb = (desc->flags & AV_PIX_FMT_FLAG_RGB) != 0;
  // The loop stops at the first null plane.
  for (int plane = 0; plane < AV_NUM_DATA_POINTERS && data[plane]; ++plane) {
    // In a palette format, plane 1 holds the palette, which must not be moved.
    if (plane == 1 && (desc->flags & AV_PIX_FMT_FLAG_PAL)) break;  // the palette stays
    int comp = -1;
    for (int c = 0; c < desc->nb_components; ++c) {
      if (desc->comp[c].plane == plane) {
        comp = c;
        break;
      }
    }
    if (comp < 0) continue;
    // Only chroma components of non-RGB formats are subsampled. For yuv420p with left 10 and top
    // 6, the U and V planes move 3 rows and 5 samples.
    const bool chroma = !rgb && (comp == 1 || comp == 2);
    const int sx = chroma ? desc->log2_chroma_w : 0, sy = chroma ? desc->log2_chroma_h : 0;
    data[plane] +=
        ptrdiff_t(top >> sy) * linesize[plane] + ptrdiff_t(left >> sx) * desc->comp[comp].step;
  }
}

}  // namespace

int CropFrame(const AVFrame* src, AVFrame* dst, const TCropBands& b) {
  const AVPixFmtDescriptor* desc = av::av_pix_fmt_desc_get(AVPixelFormat(src->format));
  if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)))
    return AVERROR(EINVAL);
  // The bands must leave at least one pixel each way: left + right must be less than the width.
  if (b.top < 0 || b.bottom < 0 || b.left < 0 || b.right < 0 || b.left + b.right >= src->width ||
      b.top + b.bottom >= src->height)
    return AVERROR(EINVAL);
  // av_frame_ref expects a clean destination, so any earlier reference in dst is dropped first.
  av::av_frame_unref(dst);
  int ret = av::av_frame_ref(dst, src);
  if (ret < 0) return ret;
  // dst shares src's buffers, so only dst's own pointer copies are moved.
  OffsetPlanes(desc, dst->data, dst->linesize, b.left, b.top);
  dst->width = src->width - b.left - b.right;
  dst->height = src->height - b.top - b.bottom;
  return 0;
}

TCropBands ScaleCropBands(const TCropBands& b, int oldW, int oldH, int newW, int newH) {
  auto scale = [](int band, int from, int to) {
    // Band 100 from 1920 to 1280 gives 66. Band 51 at an unchanged size gives 51, cleared to 50. A
    // source size of 0 gives 0.
    return from > 0 ? int((int64_t(band) * to / from) & ~int64_t(1)) : 0;
  };
  return {scale(b.top, oldH, newH), scale(b.bottom, oldH, newH), scale(b.left, oldW, newW),
          scale(b.right, oldW, newW)};
}

void TVideoConverter::Setup(int inW, int inH, AVPixelFormat inFormat, const TCropBands& bands,
                            int outW, int outH, AVPixelFormat outFormat, int swsFlags) {
  inW_ = originalW_ = inW;
  inH_ = originalH_ = inH;
  inFormat_ = inFormat;
  originalBands_ = bands_ = bands;
  outW_ = outW;
  outH_ = outH;
  outFormat_ = outFormat;
  swsFlags_ = swsFlags;
  sws_.reset();
  needed_ = inW - bands.left - bands.right != outW || inH - bands.top - bands.bottom != outH ||
            inFormat != outFormat;
}

int TVideoConverter::Convert(const AVFrame* in, AVFrame* out, bool& resized, std::string& error) {
  resized = false;
  if (in->width != inW_ || in->height != inH_ || in->format != inFormat_) {
    resized = true;
    // Bands are always scaled from the set-up's originals, so a run of size changes does not
    // accumulate rounding.
    bands_ = ScaleCropBands(originalBands_, originalW_, originalH_, in->width, in->height);
    inW_ = in->width;
    inH_ = in->height;
    inFormat_ = AVPixelFormat(in->format);
    sws_.reset();
    needed_ = inW_ - bands_.left - bands_.right != outW_ ||
              inH_ - bands_.top - bands_.bottom != outH_ || inFormat_ != outFormat_;
  }
  const AVFrame* src = in;
  if (bands_.Any()) {
    if (!cropped_) cropped_ = NewFrame();
    // If the crop frame cannot be allocated, the call reports ENOMEM.
    int ret = cropped_ ? CropFrame(in, cropped_.get(), bands_) : AVERROR(ENOMEM);
    if (ret < 0) {
      error = "error cropping picture";
      return ret;
    }
    src = cropped_.get();
  }
  av::av_frame_unref(out);
  if (!needed_) {
    int ret = av::av_frame_ref(out, src);
    // out now holds its own reference, so the crop frame lets go of the input's buffers before the
    // next call.
    if (cropped_) av::av_frame_unref(cropped_.get());
    return ret;
  }
  if (!sws_) {
    // The scaler is sized on the cropped picture, which is the one actually scaled.
    sws_.reset(av::sws_getContext(src->width, src->height, inFormat_, outW_, outH_, outFormat_,
                                  swsFlags_, nullptr, nullptr, nullptr));
    if (!sws_) {
      error = "Cannot get resampling context";
      return AVERROR(EINVAL);
    }
  }
  out->format = outFormat_;
  out->width = outW_;
  out->height = outH_;
  // av_frame_get_buffer allocates from the format, width and height set just above.
  int ret = av::av_frame_get_buffer(out, 0);
  if (ret >= 0) ret = av::av_frame_copy_props(out, src);
  if (ret >= 0) {
    av::sws_scale(sws_.get(), src->data, src->linesize, 0, src->height, out->data, out->linesize);
  } else {
    error = "Cannot allocate temp picture, check pix fmt";
  }
  if (cropped_) av::av_frame_unref(cropped_.get());
  return ret;
}

int HookBitsPerPixel(int bpp) {
  // For example, 24 stays 24, and 12 or 0 become 24.
  return bpp == 8 || bpp == 15 || bpp == 16 || bpp == 32 ? bpp : 24;
}

AVPixelFormat HookPixelFormat(int bpp) {
  switch (HookBitsPerPixel(bpp)) {
    case 8:
      return AV_PIX_FMT_BGR8;
    case 15:
      return AV_PIX_FMT_BGR555LE;
    case 16:
      return AV_PIX_FMT_BGR565LE;
    case 32:
      return AV_PIX_FMT_BGRA;
    default:
      return AV_PIX_FMT_BGR24;
  }
}

void TPictureHolder::SetBitsPerPixel(int bpp) {
  bpp_ = HookBitsPerPixel(bpp);
  format_ = HookPixelFormat(bpp_);
  // The cached contexts target the old format. The emptied bitmap is reallocated at the new depth
  // by the next FromFrame.
  Reset();
  bitmap_.SetSize(0, 0, bpp_);
}

void TPictureHolder::Reset() {
  toRGB_.reset();
  fromRGB_.reset();
}

bool TPictureHolder::FromFrame(const AVFrame* frame) {
  if (bitmap_.Width() != frame->width || bitmap_.Height() != frame->height)
    bitmap_.SetSize(frame->width, frame->height, bpp_);
  // sws_getCachedContext reuses the released context when its parameters match and otherwise frees
  // it and makes a new one. Input and output sizes are equal, so only the format changes.
  toRGB_.reset(av::sws_getCachedContext(toRGB_.release(), frame->width, frame->height,
                                        AVPixelFormat(frame->format), frame->width, frame->height,
                                        format_, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!toRGB_) return false;
  // The bitmap is packed: one plane only.
  uint8_t* dst[4] = {bitmap_.Bits(), nullptr, nullptr, nullptr};
  int dstStride[4] = {bitmap_.Stride(), 0, 0, 0};
  av::sws_scale(toRGB_.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride);
  return true;
}

bool TPictureHolder::ToFrame(AVFrame* frame) {
  return ToFrame(frame, 0, 0, frame->width, frame->height);
}

bool TPictureHolder::ToFrame(AVFrame* frame, int x0, int y0, int x1, int y1) {
  if (bitmap_.Width() != frame->width || bitmap_.Height() != frame->height) return false;
  const AVPixFmtDescriptor* desc = av::av_pix_fmt_desc_get(AVPixelFormat(frame->format));
  if (!desc) return false;
  // The rectangle grows to whole chroma samples.
  const int ax = 1 << desc->log2_chroma_w, ay = 1 << desc->log2_chroma_h;
  // For yuv420p (ax = ay = 2), x0 3 becomes 2 and x1 7 becomes 8, clamped to the picture.
  x0 = std::max(0, x0 / ax * ax);
  y0 = std::max(0, y0 / ay * ay);
  x1 = std::min(frame->width, (x1 + ax - 1) / ax * ax);
  y1 = std::min(frame->height, (y1 + ay - 1) / ay * ay);
  const int w = x1 - x0, h = y1 - y0;
  // An empty rectangle writes nothing but still counts as success.
  if (w <= 0 || h <= 0) return true;
  fromRGB_.reset(av::sws_getCachedContext(fromRGB_.release(), w, h, format_, w, h,
                                          AVPixelFormat(frame->format), SWS_BICUBIC, nullptr,
                                          nullptr, nullptr));
  if (!fromRGB_) return false;
  const uint8_t* src[4] = {bitmap_.Row(y0) + ptrdiff_t(x0) * bitmap_.BytesPerPixel(), nullptr,
                           nullptr, nullptr};
  int srcStride[4] = {bitmap_.Stride(), 0, 0, 0};
  uint8_t* dst[AV_NUM_DATA_POINTERS] = {};
  // Local copies, so the frame's own plane pointers are not moved.
  for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) dst[i] = frame->data[i];
  OffsetPlanes(desc, dst, frame->linesize, x0, y0);
  av::sws_scale(fromRGB_.get(), src, srcStride, 0, h, dst, frame->linesize);
  return true;
}

}  // namespace corvell
