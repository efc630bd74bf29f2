/*
 * Tests the plain text and file helpers. Library error codes become "name: message" texts, and
 * system error numbers inside such texts get the system's wording appended. Durations, byte counts
 * and media type indices are turned into display strings, and Unix times into day numbers in the
 * local zone. A whole file is read into a zero-terminated buffer, and a bitmap pads each of its
 * rows to four bytes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "media/base/base_component.h"
#include "media/base/bitmap.h"
#include "media/base/ffapi.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

TEST(Texts, ErrorTextByMeaning) {
  // EINVAL shares the text of AVERROR_INVALIDDATA, and any code without its own meaning falls back
  // to "Error number N occurred".
  const std::vector<std::tuple<int, std::string>> cases = {
      {AVERROR(ENOENT), "a.avi: No such file or directory"},
      {AVERROR(EIO), "a.avi: I/O error"},
      {AVERROR(ENOMEM), "a.avi: Not enough memory"},
      {AVERROR_INVALIDDATA, "a.avi: Invalid data found when processing input"},
      {AVERROR(EINVAL), "a.avi: Invalid data found when processing input"},
      {AVERROR_EOF, "a.avi: End of file"},
      {AVERROR(EDOM), "a.avi: Number syntax expected in filename"},
      {AVERROR_DEMUXER_NOT_FOUND, "a.avi: Unknown format"},
      {AVERROR_PROTOCOL_NOT_FOUND, "a.avi: Unsupported network protocol"},
      {AVERROR_PATCHWELCOME, "a.avi: Not yet implemented in FFmpeg"},
      {-1, "a.avi: Error number -1 occurred"},
      {-123456, "a.avi: Error number -123456 occurred"},
  };
  // Streaming the code names the failing case in the message.
  for (const auto& [code, text] : cases) EXPECT_EQ(ErrorText("a.avi", code), text) << code;
}

TEST(Texts, SystemErrorsGetTheSystemsWords) {
  // Only the exact "Error number -N occurred" form is named, and a text that already carries the
  // name is left alone, so repeated passes add nothing.
  const std::vector<std::tuple<std::string, std::string>> cases = {
      {"/tmp: Error number -21 occurred", "/tmp: Error number -21 occurred (Is a directory)"},
      {"av_interleaved_write_frame(): Error number -28 occurred; a: Error number -30 occurred",
       "av_interleaved_write_frame(): Error number -28 occurred (No space left on device); a: "
       "Error number -30 occurred (Read-only file system)"},
      // Named once, however often the text passes through.
      {"x: Error number -28 occurred (No space left on device)",
       "x: Error number -28 occurred (No space left on device)"},
      // The libraries' own codes are no system errors; broken texts stay as they are.
      {"x: Error number -1094995529 occurred", "x: Error number -1094995529 occurred"},
      {"Error number -28 happened", "Error number -28 happened"},
      {"Error number - occurred", "Error number - occurred"},
      {"Error number -", "Error number -"},
      {"", ""},
  };
  for (const auto& [text, named] : cases) EXPECT_EQ(NameSystemErrors(text), named) << text;
  // ErrorText gives ENOSPC as the plain number form, and two passes of NameSystemErrors still add
  // its wording only once.
  EXPECT_EQ(NameSystemErrors(NameSystemErrors(ErrorText("a", AVERROR(ENOSPC)))),
            "a: Error number -28 occurred (No space left on device)");
}

TEST(Texts, TimesSizesAndMediaTypes) {
  // 3723004000 µs is 3723.004 s, which is 1 h, 2 min, 3 s and 4 ms.
  EXPECT_EQ(TimeText(3723004000), "01:02:03.004");
  // Hours are neither capped at two digits nor wrapped at 24, so 100 hours prints as "100".
  EXPECT_EQ(TimeText(int64_t(100) * 3600 * 1000000), "100:00:00.000");
  EXPECT_EQ(TimeText(0), "00:00:00.000");
  EXPECT_EQ(TimeText(kNoTime), "N/A");

  // A larger unit is used only above 1024 of the smaller one. 1024 stays in bytes, 1025 becomes
  // 1.00 KB, and 1048576 stays 1024.00 KB until one byte more gives MB. Zero and negative counts
  // stay in bytes.
  const std::vector<std::tuple<int64_t, std::string>> sizes = {
      {1024, "1024 Byte"},     {1025, "1.00 KB"}, {1048576, "1024.00 KB"}, {1048577, "1.00 MB"},
      {1073741825, "1.00 GB"}, {-5, "-5 Byte"},   {0, "0 Byte"},
  };
  for (const auto& [n, text] : sizes) EXPECT_EQ(SizeText(n), text) << n;

  // Indices 0 to 4 follow the library's media type order, and anything outside that range is
  // "Unknown".
  EXPECT_EQ(MediaTypeName(0), "Video");
  EXPECT_EQ(MediaTypeName(3), "Subtitle");
  EXPECT_EQ(MediaTypeName(4), "Attachment");
  EXPECT_EQ(MediaTypeName(-1), "Unknown");
  EXPECT_EQ(MediaTypeName(5), "Unknown");
}

TEST(Texts, UnixDatesAreDayNumbers) {
  // A day number is whole days plus the time of day as a fraction, so 86400 + 43200 s adds 1.5 to
  // the value at time 0.
  setenv("TZ", "UTC", 1);
  EXPECT_DOUBLE_EQ(UnixToLocalDateTime(0), 25569.0);
  EXPECT_DOUBLE_EQ(UnixToLocalDateTime(86400 + 43200), 25570.5);
  // In the POSIX TZ form, "-1" means one hour east of UTC, which moves the day number by 1/24.
  setenv("TZ", "CET-1CEST", 1);  // one hour east, daylight saving not applied
  EXPECT_NEAR(UnixToLocalDateTime(0), 25569.0 + 1.0 / 24, 1e-9);
  // Unsetting TZ returns later tests to the system's default zone.
  unsetenv("TZ");
}

TEST(Files, ReadWholeFileAddsATerminator) {
  test::TempDir folder;
  const std::filesystem::path path = folder.Touch("whole_file.txt", "abc");
  std::vector<char> buffer;
  int64_t size = 0;
  // Success returns 0, and size counts the added terminator, so the 3 bytes of "abc" give 4.
  ASSERT_EQ(ReadWholeFile(path.string(), buffer, size), 0);
  EXPECT_EQ(size, 4);
  EXPECT_STREQ(buffer.data(), "abc");
  std::filesystem::remove(path);
  // Once the file is gone, the read returns -1.
  EXPECT_EQ(ReadWholeFile(path.string(), buffer, size), -1);
}

TEST(Bitmap, RowsArePaddedToFourBytes) {
  // The stride is the row's byte count rounded up to a multiple of 4. At 24 bpp, 321 pixels take
  // 963 bytes, rounded to 964. Both 15 and 16 bpp use 2 bytes per pixel, so 642 rounds to 644, and
  // 4 pixels at 24 bpp are already 12.
  const std::vector<std::tuple<int, int, int>> cases = {
      // width, bits per pixel, stride
      {321, 24, 964}, {321, 32, 1284}, {321, 8, 324}, {321, 16, 644}, {321, 15, 644}, {4, 24, 12},
  };
  for (const auto& [w, bpp, stride] : cases) {
    TBitmap b(w, 3, bpp);
    EXPECT_EQ(b.Stride(), stride) << w << "x" << bpp;
    // Rows lie one stride apart in a single block.
    EXPECT_EQ(b.Row(2) - b.Row(0), 2 * stride);
  }
  TBitmap b(10, 10, 24);
  // 12 bits per pixel is refused, and the bitmap keeps its former size.
  EXPECT_FALSE(b.SetSize(5, 5, 12));
  EXPECT_EQ(b.Width(), 10);
}

}  // namespace
}  // namespace corvell
