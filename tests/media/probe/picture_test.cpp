// Decoding pictures and handing them over as bitmaps.
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "media/base/concat.h"
#include "media/probe/ff_decoder.h"
#include "probe_test_util.h"
#include "support/temp_dir.h"

namespace corvell::test {
namespace {

namespace fs = std::filesystem;

struct Rgb {
  int r, g, b;
};
// The colour bars of frame 0, left to right.
constexpr Rgb kBars[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                          {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};

Rgb Pixel24(const TBitmap& bmp, int x, int y) {
  const uint8_t* p = bmp.Row(y) + 3 * x;
  return {p[2], p[1], p[0]};
}

// The frame index painted into the bottom band, read back from a 24-bit bitmap.
int FrameIndexOf(const TBitmap& bmp) {
  std::vector<uint8_t> grey(size_t(bmp.Width()) * size_t(bmp.Height()));
  for (int y = 0; y < bmp.Height(); ++y) {
    for (int x = 0; x < bmp.Width(); ++x) grey[size_t(y) * bmp.Width() + x] = bmp.Row(y)[3 * x + 1];
  }
  return ReadFrameIndex(grey.data(), bmp.Width(), bmp.Width(), bmp.Height());
}

// Checks the bars of frame 0 in the middle of each bar, `tolerance` per channel.
void ExpectBars(const TBitmap& bmp, int tolerance) {
  const int y = bmp.Height() / 4;
  for (int bar = 0; bar < 8; ++bar) {
    const int x = (2 * bar + 1) * bmp.Width() / 16;
    const Rgb got = Pixel24(bmp, x, y);
    SCOPED_TRACE(::testing::Message() << "bar " << bar << " at x=" << x);
    EXPECT_NEAR(got.r, kBars[bar].r, tolerance);
    EXPECT_NEAR(got.g, kBars[bar].g, tolerance);
    EXPECT_NEAR(got.b, kBars[bar].b, tolerance);
  }
}

// A 24-bit BMP (bottom row first, rows padded to 4 bytes) whose pixel (x, y) is Colour(x, y).
Rgb Colour(int x, int y) {
  return {(x * 37 + 11) % 256, (y * 53 + 7) % 256, (x * y * 13 + 101) % 256};
}
void WriteBmp(const fs::path& path, int w, int h) {
  const int stride = (w * 3 + 3) / 4 * 4;
  const uint32_t dataSize = uint32_t(stride * h);
  std::vector<char> bytes(54 + dataSize, 0);
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(bytes.data() + at, &v, 2); };
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, 54 + dataSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  put16(26, 1);
  put16(28, 24);
  put32(34, dataSize);
  for (int y = 0; y < h; ++y) {
    char* row = bytes.data() + 54 + size_t(h - 1 - y) * size_t(stride);
    for (int x = 0; x < w; ++x) {
      const Rgb c = Colour(x, y);
      row[3 * x] = char(c.b);
      row[3 * x + 1] = char(c.g);
      row[3 * x + 2] = char(c.r);
    }
  }
  WriteBytes(path, bytes);
}

class ProbePicture : public ::testing::Test {
 protected:
  void SetUp() override { LoadMediaLibraries(); }
  TFFDecoder probe_;
  TBitmap bmp_;
};

TEST_F(ProbePicture, FirstPictureOfEachVideoFile) {
  const struct {
    const char* file;
    int width, height;
    int tolerance;  // lossy coding and chroma subsampling blur the bar edges a little
  } cases[] = {
      {kH264Aac, kVideoWidth, kVideoHeight, 40},      {kMpeg4Mp3Avi, kVideoWidth, kVideoHeight, 40},
      {kMpeg2Mp2Mpg, kVideoWidth, kVideoHeight, 40},  {kFlvVideo, kVideoWidth, kVideoHeight, 40},
      {kSubtitledMkv, kVideoWidth, kVideoHeight, 40}, {kOddSizeMp4, kOddWidth, kOddHeight, 40},
      {kStillJpg, kStillWidth, kStillHeight, 40},     {kStillPng, kStillWidth, kStillHeight, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(probe_.OpenFile(FixturePath(c.file))) << probe_.LastError();
    EXPECT_FALSE(probe_.PictureReady());
    ASSERT_TRUE(probe_.Decode()) << probe_.LastError();
    EXPECT_TRUE(probe_.PictureReady());
    EXPECT_EQ(probe_.CurrentStreamIndex(), probe_.FirstVideoStreamIndex());
    EXPECT_EQ(probe_.PictureWidth(), c.width);
    EXPECT_EQ(probe_.PictureHeight(), c.height);
    EXPECT_TRUE(probe_.KeyFrame());
    EXPECT_EQ(probe_.PictureType(), 1);  // intra
    EXPECT_EQ(probe_.FramePTS(), 0) << "times count from the stream start";
    EXPECT_EQ(probe_.PacketStreamIndex(), probe_.CurrentStreamIndex());
    ASSERT_TRUE(probe_.CopyToBitmap(bmp_)) << probe_.LastError();
    EXPECT_EQ(bmp_.Width(), c.width);
    EXPECT_EQ(bmp_.Height(), c.height);
    EXPECT_EQ(bmp_.BitsPerPixel(), 24);
    EXPECT_EQ(bmp_.Stride(), (c.width * 3 + 3) / 4 * 4);
    EXPECT_EQ(FrameIndexOf(bmp_), 0);
    ExpectBars(bmp_, c.tolerance);
  }
}

TEST_F(ProbePicture, APictureStoredOnItsSideComesUpright) {
  // Stored 1280 x 720 with the white block at the stored top-left; players turn it 90 degrees
  // clockwise, which puts the block at the top-right of a picture taller than wide.
  ASSERT_TRUE(probe_.OpenFile(FixturePath(kRotated90Mp4))) << probe_.LastError();
  ASSERT_TRUE(probe_.Decode()) << probe_.LastError();
  EXPECT_EQ(probe_.PictureWidth(), kRotatedWidth);  // the decoded picture, as stored
  EXPECT_EQ(probe_.PictureRotation(), 90);
  for (int depth : {24, 32, 16}) {
    SCOPED_TRACE(depth);
    probe_.SetBitDepth(depth);
    ASSERT_TRUE(probe_.CopyToBitmap(bmp_)) << probe_.LastError();
    ASSERT_EQ(bmp_.Width(), kRotatedHeight);
    ASSERT_EQ(bmp_.Height(), kRotatedWidth);
    const int bpp = bmp_.BytesPerPixel();
    const auto lit = [&](int x, int y) { return bmp_.Row(y)[bpp * x + 1] > 128; };
    const int in = kCornerSide / 2;
    EXPECT_TRUE(lit(kRotatedHeight - in, in));  // top-right
    EXPECT_FALSE(lit(in, in));
    EXPECT_FALSE(lit(kRotatedHeight - in, kRotatedWidth - in));
    EXPECT_FALSE(lit(in, kRotatedWidth - in));
  }
}

TEST_F(ProbePicture, DecodesEveryPictureInOrderUntilTheEnd) {
  for (const char* file : {kH264Aac, kMpeg4Mp3Avi, kMpeg2Mp2Mpg, kFlvVideo, kSubtitledMkv}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(probe_.OpenFile(FixturePath(file))) << probe_.LastError();
    int count = 0;
    int64_t previous = kNoTime;
    while (probe_.Decode()) {
      ASSERT_TRUE(probe_.CopyToBitmap(bmp_));
      EXPECT_EQ(FrameIndexOf(bmp_), count) << "pictures come in display order, none skipped";
      EXPECT_EQ(probe_.LastFramePTS(), previous);
      if (previous != kNoTime) {
        EXPECT_GT(probe_.FramePTS(), previous);
      }
      previous = probe_.FramePTS();
      ++count;
    }
    // The decoder's last held-back pictures are given up at the end, too.
    EXPECT_EQ(count, kClipSeconds * kFrameRate);
    EXPECT_TRUE(probe_.EndOfStream());
    EXPECT_EQ(probe_.LastError(), "stream eof reached.");
    LogCapture log;
    EXPECT_FALSE(probe_.Decode());
    EXPECT_TRUE(log.Has(TLogLevel::llInfo, "stream eof reached."));
    // The last picture is still there to copy.
    EXPECT_TRUE(probe_.PictureReady());
    ASSERT_TRUE(probe_.CopyToBitmap(bmp_));
    EXPECT_EQ(FrameIndexOf(bmp_), count - 1);
    // Closing ends the end-of-stream state.
    probe_.CloseFile();
    EXPECT_FALSE(probe_.EndOfStream());
    EXPECT_EQ(probe_.LastFramePTS(), kNoTime);
    EXPECT_EQ(probe_.LastFramePosition(), -1);
  }
}

TEST_F(ProbePicture, StillImagesDecodeOnceAndThenStay) {
  const std::pair<const char*, const char*> cases[] = {
      {kStillPng, ""}, {kStillJpg, ""}, {kStillPng, "image2"}};
  for (const auto& [file, format] : cases) {
    SCOPED_TRACE(std::string(file) + " " + format);
    ASSERT_TRUE(probe_.OpenFile(FixturePath(file), format)) << probe_.LastError();
    ASSERT_TRUE(probe_.Decode()) << probe_.LastError();
    const int64_t pts = probe_.FramePTS();
    const int64_t last = probe_.LastFramePTS();
    // The file holds one picture: reading on would reach its end.
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(probe_.Decode()) << probe_.LastError();
      EXPECT_FALSE(probe_.EndOfStream());
      EXPECT_EQ(probe_.FramePTS(), pts);
      EXPECT_EQ(probe_.LastFramePTS(), last);
    }
    ASSERT_TRUE(probe_.CopyToBitmap(bmp_));
    ExpectBars(bmp_, 40);
  }
}

TEST_F(ProbePicture, EachBitDepthGivesItsPixelLayout) {
  ASSERT_TRUE(probe_.OpenFile(FixturePath(kStillPng)));
  ASSERT_TRUE(probe_.Decode());
  // Expected encodings of white, yellow, red, blue and black (bars 0, 1, 5, 6, 7).
  const int bars[] = {0, 1, 5, 6, 7};
  const struct {
    int depth, bytes;
    std::array<uint32_t, 5> values;
  } cases[] = {
      {8, 1, {0xFF, 0x3F, 0x07, 0xC0, 0x00}},                                 // 2B 3G 3R
      {15, 2, {0x7FFF, 0x7FE0, 0x7C00, 0x001F, 0x0000}},                      // X 5R 5G 5B
      {16, 2, {0xFFFF, 0xFFE0, 0xF800, 0x001F, 0x0000}},                      // 5R 6G 5B
      {24, 3, {0xFFFFFF, 0xFFFF00, 0xFF0000, 0x0000FF, 0x000000}},            // B, G, R bytes
      {32, 4, {0xFFFFFFFF, 0xFFFFFF00, 0xFFFF0000, 0xFF0000FF, 0xFF000000}},  // B, G, R, A bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    probe_.SetBitDepth(c.depth);
    EXPECT_EQ(probe_.BitDepth(), c.depth);
    ASSERT_TRUE(probe_.CopyToBitmap(bmp_)) << probe_.LastError();
    EXPECT_EQ(bmp_.BitsPerPixel(), c.depth);
    EXPECT_EQ(bmp_.Width(), kStillWidth);
    EXPECT_EQ(bmp_.Height(), kStillHeight);
    for (int k = 0; k < 5; ++k) {
      for (int y : {2, kStillHeight / 2}) {
        const int x = (2 * bars[k] + 1) * kStillWidth / 16;
        uint32_t v = 0;
        std::memcpy(&v, bmp_.Row(y) + x * c.bytes, size_t(c.bytes));
        EXPECT_EQ(v, c.values[k]) << "bar " << bars[k] << " row " << y;
      }
    }
  }
  probe_.SetBitDepth(12);
  EXPECT_EQ(probe_.BitDepth(), 24);
}

TEST_F(ProbePicture, RowsKeepTheirPixelsWithAndWithoutConversion) {
  TempDir dir("corvell-probe-rows");
  // An even width whose rows already have the bitmap's length is copied as it is; an odd width
  // or height, or rows of another length, go through the scaler. The pixels must not move.
  const std::pair<int, int> sizes[] = {{8, 4}, {7, 3}, {6, 5}, {10, 2}};
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(::testing::Message() << w << "x" << h);
    const std::string name =
        Concat({"p", std::to_string(w), "x", std::to_string(h), ".bmp"});
    const fs::path file = dir.Root() / name;
    WriteBmp(file, w, h);
    ASSERT_TRUE(probe_.OpenFile(file.string())) << probe_.LastError();
    ASSERT_TRUE(probe_.Decode()) << probe_.LastError();
    ASSERT_EQ(probe_.PictureWidth(), w);
    ASSERT_TRUE(probe_.CopyToBitmap(bmp_)) << probe_.LastError();
    ASSERT_EQ(bmp_.Stride(), (w * 3 + 3) / 4 * 4);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const Rgb want = Colour(x, y), got = Pixel24(bmp_, x, y);
        EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b)
            << "pixel " << x << "," << y;
      }
    }
  }

  // The odd-sized clip: the last column is the black bar, the first the white one.
  ASSERT_TRUE(probe_.OpenFile(FixturePath(kOddSizeMp4)));
  ASSERT_TRUE(probe_.Decode());
  ASSERT_TRUE(probe_.CopyToBitmap(bmp_));
  EXPECT_EQ(bmp_.Stride(), 964);
  const Rgb right = Pixel24(bmp_, kOddWidth - 1, kOddHeight / 2);
  const Rgb left = Pixel24(bmp_, 0, kOddHeight / 2);
  EXPECT_LT(right.r + right.g + right.b, 3 * 40);
  EXPECT_GT(left.r + left.g + left.b, 3 * 215);
}

TEST_F(ProbePicture, StreamSelectionAndMisuseAreReported) {
  LogCapture log;
  EXPECT_FALSE(probe_.Decode());
  EXPECT_EQ(probe_.LastError(), "file not loaded.");
  EXPECT_TRUE(log.Has(TLogLevel::llWarning, "file not loaded."));

  ASSERT_TRUE(probe_.OpenFile(FixturePath(kSubtitledMkv)));
  EXPECT_FALSE(probe_.CopyToBitmap(bmp_));
  EXPECT_EQ(probe_.LastError(), "picture not ready, please decode first");
  EXPECT_TRUE(log.Has(TLogLevel::llError, "picture not ready, please decode first"));

  const std::pair<int, const char*> bad[] = {
      {3, "stream index #3 is invalid."},
      {1, "stream #1 is not video stream."},
      {2, "stream #2 is not video stream."},
  };
  for (const auto& [index, text] : bad) {
    EXPECT_FALSE(probe_.Decode(index));
    EXPECT_EQ(probe_.LastError(), text);
    EXPECT_TRUE(log.Has(TLogLevel::llError, text));
  }
  ASSERT_TRUE(probe_.Decode(0));
  ASSERT_TRUE(probe_.Decode(-1));  // the stream decoded so far
  ASSERT_TRUE(probe_.CopyToBitmap(bmp_));
  EXPECT_EQ(FrameIndexOf(bmp_), 1);
}

}  // namespace
}  // namespace corvell::test
