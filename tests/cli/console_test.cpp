#include "cli/console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace corvell::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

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

TEST(ConsoleTest, PlainOutputPrintsEachTenthOnceAndLogLinesFollowTheLevel) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  TConsole console(out, err, false, 80);
  console.SetMaxLevel(4);
  console.SetEntries({"a.mp4"});
  TEntryProgress p;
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
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 4);
  EXPECT_THAT(printed, HasSubstr("a.mp4: finished"));
  const std::string logged = Read(err);
  EXPECT_THAT(logged, Not(HasSubstr("chatter")));
  EXPECT_THAT(logged, HasSubstr("#12.3: an error\n"));
  EXPECT_THAT(logged, HasSubstr("***文件打开失败: x\n"));
  std::fclose(out);
  std::fclose(err);
}

}  // namespace
}  // namespace corvell::cli
