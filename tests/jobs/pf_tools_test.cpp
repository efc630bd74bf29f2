/*
 * Tests TPFTools' text and file helpers: clock and size texts, reading one value from a report,
 * seeded random names, and default option records. It also checks DrawFreeName's retry loop and
 * FindFiles' recursive walk, which keeps files whose extension passes kMediaFileFilter. Filesystem
 * tests build their trees in a TempDir owned by the test, and paths are compared against its
 * Path().
 */
#include "jobs/pf_tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace corvell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The input is microseconds, split into clock parts. 3723456789 µs is 3723 s, that is 1 h 2 min 3
// s, plus 456 ms, and the last 789 µs are dropped. Hours may exceed two digits.
TEST(PfToolsTest, FormatTimeSplitsMicrosecondsIntoClockParts) {
  EXPECT_EQ(TPFTools::FormatTime(0), "00:00:00.000");
  EXPECT_EQ(TPFTools::FormatTime(3723456789), "01:02:03.456");
  EXPECT_EQ(TPFTools::FormatTime(int64_t(100) * 3600 * 1000000), "100:00:00.000");
  // The value is truncated: 59,999,999 µs shows .999 and does not round up to a minute.
  EXPECT_EQ(TPFTools::FormatTime(59999999), "00:00:59.999");
}

// Sizes under 1024 bytes, negatives included, give an empty text. Larger sizes are divided by 1024
// per unit step and shown with two decimals.
TEST(PfToolsTest, FormatSizePicksTheUnitAndLeavesSmallSizesEmpty) {
  EXPECT_EQ(TPFTools::FormatSize(1023), "");
  EXPECT_EQ(TPFTools::FormatSize(-5000), "");
  EXPECT_EQ(TPFTools::FormatSize(1024), "1.00KB");
  EXPECT_EQ(TPFTools::FormatSize(1572864), "1.50MB");
  // 8663040 / 1048576 = 8.2617..., shown as 8.26MB.
  EXPECT_EQ(TPFTools::FormatSize(8663040), "8.26MB");
  EXPECT_EQ(TPFTools::FormatSize(int64_t(3) << 30), "3.00GB");
  // Exactly one terabyte still shows in gigabytes; above it in terabytes.
  EXPECT_EQ(TPFTools::FormatSize(int64_t(1) << 40), "1024.00GB");
  EXPECT_EQ(TPFTools::FormatSize((int64_t(3) << 40) / 2), "1.50TB");
}

// Returns the text between the key and the next terminator after it, with blanks kept; a missing
// key gives an empty text.
TEST(PfToolsTest, ExtractValueReadsOneLineOfTheReport) {
  const std::string report =
      "File Name: /v/a.mp4\r\nFormat Name: mov,mp4\r\nFile Size: 1.2 MB\r\n"
      "Stream #0, 1/12800: Video: h264, yuv420p, 320x240\r\n";
  EXPECT_EQ(TPFTools::ExtractValue(report, "Format Name:", "\r\n"), " mov,mp4");
  EXPECT_EQ(TPFTools::ExtractValue(report, ": Video: ", "\r\n"), "h264, yuv420p, 320x240");
  EXPECT_EQ(TPFTools::ExtractValue(report, "Title:", "\r\n"), "");
  // The key is found but no terminator follows, which also gives an empty text.
  EXPECT_EQ(TPFTools::ExtractValue("Format Name: x", "Format Name:", "\r\n"), "");
  // Keys and values may hold multi-byte characters.
  EXPECT_EQ(TPFTools::ExtractValue("标题: 视频\r\n", "标题:", "\r\n"), " 视频");
}

// Reseeding repeats the same names, and 16 plus 4 characters make 20.
TEST(PfToolsTest, RandomNamesRepeatFromTheSameSeedAndNeverUseTheFinalZ) {
  SetProgramRandomSeed(kProgramRandomSeed);
  const std::string first = TPFTools::RandomName16() + TPFTools::RandomName4();
  SetProgramRandomSeed(kProgramRandomSeed);
  const std::string again = TPFTools::RandomName16() + TPFTools::RandomName4();
  EXPECT_EQ(first, again);
  EXPECT_EQ(first.size(), 20u);

  std::string many;
  for (int i = 0; i < 2000; ++i) many += TPFTools::RandomName16();
  EXPECT_EQ(many.find('z'), std::string::npos);
  // Only A to Z and a to y ever appear.
  for (char c : many) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'y')) << c;
  // Every other letter turns up in that many draws.
  for (char c = 'a'; c <= 'y'; ++c) EXPECT_NE(many.find(c), std::string::npos) << c;
  EXPECT_NE(many.find('A'), std::string::npos);
  EXPECT_NE(many.find('Z'), std::string::npos);
}

TEST(PfToolsTest, DefaultOptionRecordsLeaveEveryOptionUnset) {
  const TInputOptions in = TPFTools::DefaultInputOptions();
  EXPECT_EQ(in.StartTime, kNoTime);
  EXPECT_EQ(in.ProgramId, -1);
  const TOutputOptions out = TPFTools::DefaultOutputOptions();
  EXPECT_EQ(out.RecordingTime, kNoTime);
  EXPECT_EQ(out.Target, 0);
  EXPECT_EQ(out.TargetNorm, 0);
  EXPECT_EQ(out.TargetFallbackNorm, 1);
  EXPECT_EQ(out.VideoHookBitsPixel, 24);
  EXPECT_EQ(out.VideoBitrate, -1);
  EXPECT_FALSE(out.VideoOutputHook);
}

// DrawFreeName draws until the taken test rejects a name, at most limit times. Here "a" and "b"
// are taken, so the third draw, "c", is returned.
TEST(PfToolsTest, DrawFreeNameStopsAtTheFirstFreeNameOrAtItsLimit) {
  const std::vector<std::string> sequence = {"a", "b", "c", "d"};
  size_t drawn = 0;
  const auto draw = [&] { return sequence[drawn++ % sequence.size()]; };
  const auto takenAB = [](const std::string& n) { return n == "a" || n == "b"; };
  EXPECT_EQ(DrawFreeName(10, draw, takenAB), "c");
  EXPECT_EQ(drawn, 3u);
  // Every name taken: the limit's last draw.
  drawn = 0;
  EXPECT_EQ(DrawFreeName(2, draw, [](const std::string&) { return true; }), "b");
  // It drew exactly up to the limit and no further.
  EXPECT_EQ(drawn, 2u);
}

// The walk enters subfolders and matches extensions without regard to case. Files with no
// extension or an empty one are skipped, and the test expects this order.
TEST(PfToolsTest, FindFilesWalksFoldersAndKeepsMediaExtensionsOnly) {
  test::TempDir dir;
  dir.Touch("a.mp4");
  dir.Touch("b.txt");
  dir.Touch("sub/c.MKV");
  dir.Touch("sub/deeper/d.Mp3");
  dir.Touch("noext");
  dir.Touch("e.");
  const std::string root = dir.Path();
  EXPECT_THAT(TPFTools::FindFiles(root, kMediaFileFilter),
              ElementsAre(root + "/a.mp4", root + "/sub/c.MKV", root + "/sub/deeper/d.Mp3"));
  // A trailing slash and blanks around the folder change nothing.
  EXPECT_EQ(TPFTools::FindFiles("  " + root + "/ ", kMediaFileFilter).size(), 3u);
  // The test is a substring test: a piece of a listed extension passes too.
  dir.Touch("f.M");
  EXPECT_EQ(TPFTools::FindFiles(root, kMediaFileFilter).size(), 4u);
}

TEST(PfToolsTest, FindFilesOnAMissingFolderOrEmptyTextFindsNothing) {
  test::TempDir dir;
  EXPECT_THAT(TPFTools::FindFiles(dir.Path() + "/missing", kMediaFileFilter), IsEmpty());
  EXPECT_THAT(TPFTools::FindFiles("", kMediaFileFilter), IsEmpty());
  // Touch returns the new file's path; a file given as the folder yields nothing.
  EXPECT_THAT(TPFTools::FindFiles(dir.Touch("file.mp4"), kMediaFileFilter), IsEmpty());
}

// The link in sub points back at the root, so following it would walk the same tree without end.
// Only the real a.avi is listed.
TEST(PfToolsTest, FindFilesDoesNotFollowALinkBackUpTheTree) {
  test::TempDir dir;
  dir.Touch("sub/a.avi");
  std::filesystem::create_directory_symlink(dir.Path(), dir.Path() + "/sub/loop");
  EXPECT_THAT(TPFTools::FindFiles(dir.Path(), kMediaFileFilter),
              ElementsAre(dir.Path() + "/sub/a.avi"));
}

}  // namespace
}  // namespace corvell
