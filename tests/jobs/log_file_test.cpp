/*
 * Checks the timestamped log file. Each appended text is split at its line breaks, and every piece
 * is written with its own date and time stamp. A reopened file is appended to, and a size limit
 * moves older lines into a ".1" file. A session joined to the profile adapter copies the adapter's
 * log lines into its file.
 */
#include "jobs/log_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jobs/app_session.h"
#include "jobs/scripted_encoder.h"
#include "profiles/pf_data_adapter.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Returns the file's lines without their line ends; a file that cannot be opened gives an empty
// list.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A full-match pattern for the stamp: date, time, then one space, so a line that holds nothing but
// a stamp still matches.
constexpr char kStamp[] = R"(20[0-9][0-9]-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] )";

TEST(LogFileTest, EveryLineIsDatedAndEveryLineOfATextGetsItsOwnDate) {
  test::TempDir dir;
  TLogFile log(dir.File("corvell.log"));
  ASSERT_TRUE(log.IsOpen());
  log.AppendLine("***文件打开失败: x");
  log.AppendLine("");
  // Both \r\n and \n split the text, and the trailing line break adds no empty line, so these
  // three calls give four lines, one of them the stamp alone.
  log.AppendLine("first\r\nsecond\n");
  const std::vector<std::string> lines = Lines(log.Path());
  ASSERT_EQ(lines.size(), 4u);
  const std::string stamp = kStamp;
  EXPECT_THAT(lines, ElementsAre(MatchesRegex(stamp + "\\*\\*\\*.*: x"), MatchesRegex(stamp),
                                 MatchesRegex(stamp + "first"), MatchesRegex(stamp + "second")));

  // A second run appends.
  TLogFile again(dir.File("corvell.log"));
  again.AppendLine("more");
  EXPECT_EQ(Lines(log.Path()).size(), 5u);
}

TEST(LogFileTest, RotatingKeepsTheFileUnderItsLimitAndTheNewestLines) {
  test::TempDir dir;
  constexpr int64_t kLimit = 200;
  TLogFile log(dir.File("corvell.log"), kLimit);
  // A fixed clock gives every stamp the same length, so each appended line has a steady size
  // against the 200-byte limit.
  log.Now = [] { return std::time_t(1700000000); };
  for (int i = 0; i < 40; ++i) {
    log.AppendLine("line " + std::to_string(i));
    EXPECT_LE(std::filesystem::file_size(log.Path()), uintmax_t(kLimit));
  }
  const std::vector<std::string> current = Lines(log.Path());
  const std::vector<std::string> older = Lines(log.Path() + ".1");
  ASSERT_FALSE(current.empty());
  ASSERT_FALSE(older.empty());
  EXPECT_THAT(current.back(), MatchesRegex(std::string(kStamp) + "line 39"));
  // The older file ends where the current one begins; what came before is gone.
  const int firstKept = std::stoi(older.front().substr(older.front().rfind(' ') + 1));
  const int lastOld = std::stoi(older.back().substr(older.back().rfind(' ') + 1));
  const int firstNew = std::stoi(current.front().substr(current.front().rfind(' ') + 1));
  EXPECT_EQ(lastOld + 1, firstNew);
  EXPECT_GT(firstKept, 0);
}

TEST(LogFileTest, TheAdaptersLogReachesTheBoxAndTheFileAndAMissingFolderWritesNothing) {
  test::TempDir dir;
  TAppSession session(TStatePaths::Below(dir.Path()));
  ASSERT_NE(session.LogFile(), nullptr);
  EXPECT_EQ(session.LogFile()->Path(), dir.Path() + "/state/corvell/corvell.log");
  test::LogLines box;
  TPfDataAdapter adapter(CORVELL_RUNTIME_DIR "/", &box);
  // Between Join and Leave the adapter's lines also go to the session's file; the box gets every
  // line either way.
  session.Join(adapter);
  adapter.Log("a line");
  session.Leave(adapter);
  adapter.Log("after");
  EXPECT_THAT(box.lines, ElementsAre("a line", "after"));
  const std::vector<std::string> lines = Lines(session.LogFile()->Path());
  ASSERT_EQ(lines.size(), 2u);  // where the run begins, and the line
  EXPECT_THAT(lines[1], MatchesRegex(std::string(kStamp) + "a line"));

  // A log whose folder does not exist stays closed, and appending to it must be harmless.
  TLogFile nowhere(dir.File("missing/corvell.log"));
  EXPECT_FALSE(nowhere.IsOpen());
  nowhere.AppendLine("dropped");
}

}  // namespace
}  // namespace corvell
