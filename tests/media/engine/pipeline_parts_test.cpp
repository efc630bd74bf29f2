// The conversion run's building blocks on synthetic pictures and samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "media/base/ff_loader.h"
#include "media/engine/audio_converter.h"
#include "media/engine/transcode_util.h"
#include "media/engine/video_converter.h"
#include "media/engine/video_filter.h"

namespace corvell {
namespace {

class PipelineParts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(FFLoader().Load(EncoderLibraries)); }
};

FramePtr AudioFrame(AVSampleFormat fmt, int rate, int channels, int samples) {
  FramePtr f = NewFrame();
  f->format = fmt;
  f->sample_rate = rate;
  av::av_channel_layout_default(&f->ch_layout, channels);
  f->nb_samples = samples;
  EXPECT_GE(av::av_frame_get_buffer(f.get(), 0), 0);
  return f;
}

// A yuv420p picture whose luma value at (x, y) encodes the position: x + 2 * y, modulo 256.
FramePtr PositionPicture(int w, int h) {
  FramePtr f = NewFrame();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = w;
  f->height = h;
  EXPECT_GE(av::av_frame_get_buffer(f.get(), 0), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f->data[0][y * f->linesize[0] + x] = uint8_t(x + 2 * y);
  for (int p = 1; p < 3; ++p)
    for (int y = 0; y < h / 2; ++y) std::memset(f->data[p] + y * f->linesize[p], 128, w / 2);
  return f;
}

TEST_F(PipelineParts, VolumeScalesAndClipsInEveryFormat) {
  // 16-bit: 512 doubles and clips at the 16-bit limits.
  FramePtr s16 = AudioFrame(AV_SAMPLE_FMT_S16, 44100, 2, 3);
  auto* p = reinterpret_cast<int16_t*>(s16->data[0]);
  const int16_t in16[6] = {1000, -1000, 20000, -20000, 32767, -32768};
  std::memcpy(p, in16, sizeof in16);
  ApplyVolume(s16.get(), 512);
  const int16_t want16[6] = {2000, -2000, 32767, -32768, 32767, -32768};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p[i], want16[i]) << i;
  // 128 halves with rounding: (v * 128 + 128) >> 8.
  ApplyVolume(s16.get(), 128);
  EXPECT_EQ(p[0], 1000);
  EXPECT_EQ(p[1], -1000);

  // Planar float (what most decoders give): the same meaning, clipped at full scale.
  FramePtr fltp = AudioFrame(AV_SAMPLE_FMT_FLTP, 44100, 2, 2);
  auto* l = reinterpret_cast<float*>(fltp->extended_data[0]);
  auto* r = reinterpret_cast<float*>(fltp->extended_data[1]);
  l[0] = 0.25f;
  l[1] = 0.75f;
  r[0] = -0.25f;
  r[1] = -0.9f;
  ApplyVolume(fltp.get(), 512);
  EXPECT_FLOAT_EQ(l[0], 0.5f);
  EXPECT_FLOAT_EQ(l[1], 1.0f);
  EXPECT_FLOAT_EQ(r[0], -0.5f);
  EXPECT_FLOAT_EQ(r[1], -1.0f);

  // 256 leaves the samples alone.
  ApplyVolume(fltp.get(), 256);
  EXPECT_FLOAT_EQ(l[0], 0.5f);
}

TEST_F(PipelineParts, AudioConverterCutsEncoderFramesAndPadsOrShortensTheLast) {
  for (bool shortLast : {false, true}) {
    SCOPED_TRACE(shortLast ? "short last frame" : "padded last frame");
    TAudioConverter conv;
    AVChannelLayout stereo{};
    av::av_channel_layout_default(&stereo, 2);
    ASSERT_EQ(conv.SetOutput(AV_SAMPLE_FMT_S16, 44100, stereo, 1024), 0);
    FramePtr in = AudioFrame(AV_SAMPLE_FMT_S16, 44100, 2, 1500);
    auto* s = reinterpret_cast<int16_t*>(in->data[0]);
    for (int i = 0; i < 3000; ++i) s[i] = 7;
    std::string error;
    ASSERT_EQ(conv.Push(in.get(), error), 0) << error;
    FramePtr out = NewFrame();
    ASSERT_EQ(conv.Pop(out.get(), false, shortLast), 1);
    EXPECT_EQ(out->nb_samples, 1024);
    EXPECT_EQ(conv.Pop(out.get(), false, shortLast), 0);  // 476 left: not a whole frame
    ASSERT_EQ(conv.Pop(out.get(), true, shortLast), 1);
    EXPECT_EQ(out->nb_samples, shortLast ? 476 : 1024);
    auto* o = reinterpret_cast<int16_t*>(out->data[0]);
    EXPECT_EQ(o[2 * 475 + 1], 7);
    if (!shortLast) {
      EXPECT_EQ(o[2 * 476], 0);  // silence after the rest
    }
    EXPECT_EQ(conv.Queued(), 0);
  }
}

TEST_F(PipelineParts, AudioConverterResamplesAndDownmixes) {
  TAudioConverter conv;
  AVChannelLayout stereo{};
  av::av_channel_layout_default(&stereo, 2);
  ASSERT_EQ(conv.SetOutput(AV_SAMPLE_FMT_FLTP, 44100, stereo, 1024), 0);
  // One second of 5.1 at 48 kHz, a tone on the front left channel.
  FramePtr in = AudioFrame(AV_SAMPLE_FMT_FLTP, 48000, 6, 48000);
  for (int c = 0; c < 6; ++c) {
    auto* d = reinterpret_cast<float*>(in->extended_data[c]);
    for (int i = 0; i < 48000; ++i) d[i] = c == 0 ? 0.5f * float(std::sin(i * 0.05)) : 0.f;
  }
  std::string error;
  ASSERT_EQ(conv.Push(in.get(), error), 0) << error;
  ASSERT_EQ(conv.Drain(error), 0) << error;
  EXPECT_TRUE(conv.Resampling());
  EXPECT_NEAR(conv.Queued(), 44100, 64);
  FramePtr out = NewFrame();
  ASSERT_EQ(conv.Pop(out.get(), false, false), 1);
  EXPECT_EQ(out->ch_layout.nb_channels, 2);
  float peakL = 0, peakR = 0;
  for (int i = 0; i < out->nb_samples; ++i) {
    peakL = std::max(peakL, std::fabs(reinterpret_cast<float*>(out->extended_data[0])[i]));
    peakR = std::max(peakR, std::fabs(reinterpret_cast<float*>(out->extended_data[1])[i]));
  }
  EXPECT_GT(peakL, 0.1f);  // the front left tone lands on the left
  EXPECT_LT(peakR, 0.01f);
}

TEST_F(PipelineParts, CropRemovesExactlyTheBands) {
  FramePtr pic = PositionPicture(64, 48);
  FramePtr out = NewFrame();
  const TCropBands bands{4, 6, 8, 2};  // top, bottom, left, right
  ASSERT_EQ(CropFrame(pic.get(), out.get(), bands), 0);
  EXPECT_EQ(out->width, 64 - 8 - 2);
  EXPECT_EQ(out->height, 48 - 4 - 6);
  // The first remaining pixel is the one at (left, top); the last at (w-right-1, h-bottom-1).
  EXPECT_EQ(out->data[0][0], uint8_t(8 + 2 * 4));
  EXPECT_EQ(out->data[0][(out->height - 1) * out->linesize[0] + out->width - 1],
            uint8_t(61 + 2 * 41));
  // Bands that leave nothing are refused.
  EXPECT_LT(CropFrame(pic.get(), out.get(), TCropBands{24, 24, 0, 0}), 0);
  EXPECT_LT(CropFrame(pic.get(), out.get(), TCropBands{0, 0, 60, 4}), 0);
}

TEST_F(PipelineParts, CropBandsFollowANewPictureSizeRoundedToEven) {
  TCropBands b = ScaleCropBands(TCropBands{10, 20, 30, 40}, 320, 240, 640, 480);
  EXPECT_EQ(b.top, 20);
  EXPECT_EQ(b.bottom, 40);
  EXPECT_EQ(b.left, 60);
  EXPECT_EQ(b.right, 80);
  b = ScaleCropBands(TCropBands{10, 10, 10, 10}, 320, 240, 160, 100);
  EXPECT_EQ(b.top, 4);   // 10 * 100 / 240 = 4.16 -> 4
  EXPECT_EQ(b.left, 4);  // 5 -> 4
}

TEST_F(PipelineParts, ConverterCropsBeforeScalingAndFollowsSizeChanges) {
  TVideoConverter conv;
  // Keep only the middle 32x24 of a 64x48 picture, then scale that to 64x48: the top-left
  // output pixel must come from (16, 12).
  conv.Setup(64, 48, AV_PIX_FMT_YUV420P, TCropBands{12, 12, 16, 16}, 64, 48, AV_PIX_FMT_YUV420P,
             SWS_POINT);
  FramePtr pic = PositionPicture(64, 48);
  FramePtr out = NewFrame();
  bool resized = true;
  std::string error;
  ASSERT_EQ(conv.Convert(pic.get(), out.get(), resized, error), 0) << error;
  EXPECT_FALSE(resized);
  EXPECT_EQ(out->width, 64);
  EXPECT_EQ(out->height, 48);
  EXPECT_NEAR(out->data[0][0], 16 + 2 * 12, 1);

  // Only crop, same format: the picture is referenced, not copied.
  TVideoConverter cropOnly;
  cropOnly.Setup(64, 48, AV_PIX_FMT_YUV420P, TCropBands{0, 8, 0, 0}, 64, 40, AV_PIX_FMT_YUV420P,
                 SWS_BICUBIC);
  ASSERT_EQ(cropOnly.Convert(pic.get(), out.get(), resized, error), 0);
  EXPECT_EQ(out->data[0], pic->data[0]);
  EXPECT_EQ(out->height, 40);

  // A bigger picture arrives: the bands are scaled with it and the output size stays.
  FramePtr big = PositionPicture(128, 96);
  ASSERT_EQ(conv.Convert(big.get(), out.get(), resized, error), 0) << error;
  EXPECT_TRUE(resized);
  EXPECT_EQ(conv.Bands().top, 24);
  EXPECT_EQ(conv.Bands().left, 32);
  EXPECT_EQ(out->width, 64);
  EXPECT_NEAR(out->data[0][0], uint8_t(32 + 2 * 24), 1);
}

TEST_F(PipelineParts, HookBitmapsUseTheirPixelFormatAndRoundTrip) {
  const struct {
    int bpp;
    AVPixelFormat fmt;
  } cases[] = {{8, AV_PIX_FMT_BGR8},   {15, AV_PIX_FMT_BGR555LE}, {16, AV_PIX_FMT_BGR565LE},
               {24, AV_PIX_FMT_BGR24}, {32, AV_PIX_FMT_BGRA},     {12, AV_PIX_FMT_BGR24}};
  for (const auto& c : cases) EXPECT_EQ(HookPixelFormat(c.bpp), c.fmt) << c.bpp;

  // A pure red 32-bit picture: rows of B, G, R, A bytes.
  FramePtr pic = NewFrame();
  pic->format = AV_PIX_FMT_YUV444P;
  pic->width = 16;
  pic->height = 8;
  ASSERT_GE(av::av_frame_get_buffer(pic.get(), 0), 0);
  for (int y = 0; y < 8; ++y) {
    std::memset(pic->data[0] + y * pic->linesize[0], 81, 16);   // BT.601 red: Y 81
    std::memset(pic->data[1] + y * pic->linesize[1], 90, 16);   // U 90
    std::memset(pic->data[2] + y * pic->linesize[2], 240, 16);  // V 240
  }
  TPictureHolder hook(32);
  ASSERT_TRUE(hook.FromFrame(pic.get()));
  TBitmap& bmp = hook.Bitmap();
  ASSERT_EQ(bmp.Width(), 16);
  ASSERT_EQ(bmp.BitsPerPixel(), 32);
  const uint8_t* px = bmp.Row(3) + 5 * 4;
  EXPECT_LT(px[0], 20);   // blue
  EXPECT_LT(px[1], 20);   // green
  EXPECT_GT(px[2], 230);  // red
  // Paint the bitmap white and write it back: luma becomes white.
  for (int y = 0; y < bmp.Height(); ++y) std::memset(bmp.Row(y), 255, size_t(bmp.Stride()));
  ASSERT_TRUE(hook.ToFrame(pic.get()));
  EXPECT_GT(pic->data[0][2 * pic->linesize[0] + 2], 230);
}

TEST_F(PipelineParts, FilterGraphCropsScalesAndRunsTheUserText) {
  TFilterGraphSetup s;
  s.inWidth = 64;
  s.inHeight = 48;
  s.inFormat = AV_PIX_FMT_YUV420P;
  s.timeBase = {1, 25};
  s.crop = {0, 0, 32, 0};  // drop the left half
  s.outWidth = 32;
  s.outHeight = 48;
  s.outFormat = AV_PIX_FMT_YUV420P;
  s.swsFlags = SWS_POINT;
  s.filters = "hflip";
  TVideoFilterGraph graph;
  std::string error;
  ASSERT_EQ(graph.Configure(s, error), 0) << error;
  FramePtr pic = PositionPicture(64, 48);
  pic->pts = 7;
  ASSERT_EQ(graph.Push(pic.get()), 0);
  FramePtr out = NewFrame();
  ASSERT_EQ(graph.Pull(out.get()), 0);
  EXPECT_EQ(out->width, 32);
  EXPECT_EQ(out->height, 48);
  EXPECT_EQ(out->pts, 7);
  // Mirrored right half: the first pixel of row 0 is the original's last column.
  EXPECT_EQ(out->data[0][0], uint8_t(63));
  EXPECT_EQ(graph.Pull(out.get()), AVERROR(EAGAIN));

  s.filters = "nosuchfilter";
  EXPECT_LT(graph.Configure(s, error), 0);
  EXPECT_EQ(error.rfind("Error opening filters", 0), 0u) << error;
}

TEST_F(PipelineParts, VideoCopiesDuplicatesAndDropsByMethod) {
  struct Case {
    double ticks;
    int64_t counter;
    int vsync;
    bool vfr;
    int copies;
    int64_t counterAfter;
  } cases[] = {
      {10.0, 10, 1, false, 1, 10},   // on time
      {13.0, 10, 1, false, 3, 10},   // behind by three: two duplicates
      {8.5, 10, 1, false, 0, 10},    // far ahead: dropped
      {9.5, 10, 1, false, 1, 10},    // slightly ahead: kept
      {13.0, 10, -1, true, 1, 13},   // variable-rate container: jump instead of duplicating
      {9.3, 10, 2, false, 0, 10},    // variable rate drops at -0.6
      {13.0, 10, -1, false, 3, 10},  // fixed-rate container duplicates
      {13.4, 10, 0, false, 1, 13},   // pass-through takes the picture's tick
      {12.0, 13, 0, false, 1, 13},   // ... but never goes back
  };
  for (const Case& c : cases) {
    int64_t counter = c.counter;
    EXPECT_EQ(VideoCopies(c.ticks, counter, c.vsync, c.vfr), c.copies) << c.ticks << " " << c.vsync;
    EXPECT_EQ(counter, c.counterAfter) << c.ticks << " " << c.vsync;
  }
}

TEST_F(PipelineParts, ProgressTexts) {
  TProgressFigures f;
  f.frame = 42;
  f.fps = 30;
  f.quality = 2.5f;
  f.size = 102400;
  f.time = 1.6;
  EXPECT_EQ(ProgressText(f),
            "frame=   42 fps= 30 q=2.5 size=     100kB time=1.60 bitrate= 512.0kbits/s");
  f.last = true;
  f.dup = 3;
  EXPECT_EQ(
      ProgressText(f),
      "frame=   42 fps= 30 q=2.5 Lsize=     100kB time=1.60 bitrate= 512.0kbits/s dup=3 drop=0");
  // Both reports are recognised as such; the summary and other lines are not.
  EXPECT_TRUE(IsProgressText(ProgressText(f)));
  f.last = false;
  EXPECT_TRUE(IsProgressText(ProgressText(f)));
  EXPECT_FALSE(IsProgressText(SizesText(2048, 1024, 0, 3584)));
  EXPECT_FALSE(IsProgressText("frame=3 is broken"));
  EXPECT_FALSE(IsProgressText("[mp4] frame= 42 fps= 30 bitrate=1"));
  EXPECT_EQ(SizesText(2048, 1024, 0, 3584),
            "video:2kB audio:1kB global headers:0kB muxing overhead 16.666667%\r\n");
}

}  // namespace
}  // namespace corvell
