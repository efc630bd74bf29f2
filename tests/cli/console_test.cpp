#include "cli/console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace corvell::cli {
namespace {

using ::testing::HasSubstr;

std::string Read(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  return text;
}

TEST(ConsoleTest, ProgressLinesShowBarPercentSpeedAndTimeLeft) {
  TEntryProgress p;
  p.State = TEntryState::Converting;
  p.Percent = 50;
  p.Speed = 2.5;
  p.SecondsLeft = 3725;
  EXPECT_EQ(ProgressLine("clip.mp4", p, 0),
            "clip.mp4: [##########----------]  50%  2.5x  01:02:05 left");
  // Chinese characters take two terminal columns: the padding makes up for them, so the line
  // fills exactly the width like one with as many columns of Latin letters.
  const std::string wide = ProgressLine("视频.mp4", p, 80);
  const std::string latin = ProgressLine("abcd.mp4", p, 80);
  EXPECT_EQ(latin.size(), 80u);
  EXPECT_EQ(wide.substr(std::string("视频.mp4").size()), latin.substr(8));
  EXPECT_THAT(wide, ::testing::EndsWith("01:02:05 left"));
  // A long name is cut at a character boundary to leave room for the bar.
  const std::string cut =
      ProgressLine(std::string(30, 'x') + "视频视频视频视频视频视频视频视频", p, 80);
  EXPECT_THAT(cut, ::testing::EndsWith("01:02:05 left"));
  EXPECT_EQ(cut.find("\xE8\xA7 "), std::string::npos);
  p.State = TEntryState::Failed;
  EXPECT_EQ(ProgressLine("a", p, 0), "a: FAILED");
}

TEST(ConsoleTest, ProgressLinesShowElapsedTimeAndOutputSize) {
  TEntryProgress p;
  p.State = TEntryState::Converting;
  p.Percent = 50;
  p.Speed = 2.5;
  p.SecondsLeft = 4;
  p.Elapsed = 3;
  p.Bytes = 1536 * 1024;
  EXPECT_EQ(ProgressLine("clip.mp4", p, 0),
            "clip.mp4: [##########----------]  50%  2.5x  1.50MB  00:00:03 elapsed  00:00:04 left");
  // The numbers come first, then up to 20 columns of the name, then the bar, as short as it
  // must be; no line is ever wider than the terminal.
  for (int width : {100, 80, 60, 40}) {
    SCOPED_TRACE(width);
    const std::string line = ProgressLine("a rather long file name.mp4", p, width);
    EXPECT_EQ(line.size(), size_t(width));
    if (width >= 80) {
      EXPECT_THAT(line, ::testing::EndsWith("00:00:03 elapsed  00:00:04 left"));
    }
    EXPECT_EQ(line.find('[') != std::string::npos, width == 100) << line;
  }
  EXPECT_THAT(ProgressLine("clip.mp4", p, 80), HasSubstr("[########--------]  50%"));
  p.State = TEntryState::Finished;
  p.Bytes = 100;
  EXPECT_EQ(ProgressLine("a", p, 0), "a: finished  100B  00:00:03 elapsed");
}

TEST(ConsoleTest, LogLinesAreShownAsCorvellsOwn) {
  struct Case {
    const char* line;
    int maxLevel;
    const char* shown;  // nullptr: hidden
  };
  const Case cases[] = {
      // A library line: no thread and level, no address, the format's first name.
      {"#4711.3: [mov,mp4,m4a,3gp,3g2,mj2 @ 00005581B2C3D4E0]moov atom not found", 4,
       "corvell-cli: [mov] moov atom not found"},
      {"#12.4: [h264 @ 00007F00DEADBEEF] non-existing PPS 0 referenced", 4,
       "corvell-cli: [h264] non-existing PPS 0 referenced"},
      {"#12.3: [libx264 @ 00007F00DEADBEEF] ", 4, "corvell-cli: [libx264]"},
      // Brackets that are not the logger's prefix stay as they are.
      {"#12.3: [a @ xyz] not an address", 4, "corvell-cli: [a @ xyz] not an address"},
      {"#12.3: av_interleaved_write_frame(): Error number -28 occurred", 4,
       "corvell-cli: av_interleaved_write_frame(): Error number -28 occurred (No space left on "
       "device)"},
      {"***文件打开失败: x", 4, "corvell-cli: ***文件打开失败: x"},
      {"#12.6: verbose chatter", 4, nullptr},
      {"#12.4: a warning", 3, nullptr},
      {"#12.1: even a panic", 0, nullptr},
      // The list's log spaces its failures with empty lines; a terminal needs none.
      {"", 4, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string shown;
    EXPECT_EQ(PresentLogLine(c.line, c.maxLevel, shown), c.shown != nullptr);
    if (c.shown) {
      EXPECT_EQ(shown, c.shown);
    }
  }
}

TEST(ConsoleTest, PlainOutputPrintsEachTenthOnceAndLogLinesFollowTheLevel) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  TConsole console(out, err, false, 80);
  console.SetMaxLevel(4);
  console.SetEntries({"a.mp4"});
  TEntryProgress p;
  // Told to wait for memory: said once.
  console.Update(0, p);
  console.Update(0, p);
  p.State = TEntryState::Converting;
  for (int percent : {1, 5, 12, 19, 25}) {
    p.Percent = percent;
    console.Update(0, p);
  }
  p.State = TEntryState::Finished;
  console.Update(0, p);
  console.AppendLine("#12.6: verbose chatter");
  console.AppendLine("#12.3: an error");
  console.AppendLine("***文件打开失败: x");
  const std::string printed = Read(out);
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 5);
  EXPECT_THAT(printed, ::testing::StartsWith("a.mp4: waiting\n"));
  EXPECT_THAT(printed, HasSubstr("a.mp4: finished"));
  const std::string logged = Read(err);
  EXPECT_EQ(logged, "corvell-cli: an error\ncorvell-cli: ***文件打开失败: x\n");
  std::fclose(out);
  std::fclose(err);
}

TEST(ConsoleTest, QuietShowsNoProgress) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  TConsole console(out, err, true, 80);
  console.SetQuiet(true);
  console.SetEntries({"a.mp4"});
  TEntryProgress p;
  p.State = TEntryState::Converting;
  p.Percent = 40;
  console.Update(0, p);
  console.Report("skipped x");
  console.Close();
  console.Print("summary");
  EXPECT_EQ(Read(out), "summary\n");
  EXPECT_EQ(Read(err), "corvell-cli: skipped x\n");
  std::fclose(out);
  std::fclose(err);
}

}  // namespace
}  // namespace corvell::cli
