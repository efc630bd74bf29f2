// The log lines of a run that a person reads: each entry's start, and its end as finished (with
// the output's name, duration, size and the time taken), failed (why, in plain words) or stopped.
#include "jobs/run_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "jobs/conversion_list.h"
#include "jobs/list_item.h"
#include "jobs/output_folder.h"
#include "jobs/pf_tools.h"
#include "jobs/scripted_encoder.h"
#include "profiles/pf_data_adapter.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

TEST(RunLogTest, OneLineAtEachStartAndAtEachFinishFailureAndStop) {
  test::LogLines log;
  test::TempDir out;
  TPfDataAdapter adapter(CORVELL_RUNTIME_DIR "/", &log);
  adapter.SetOutputDir(out.Path());
  auto owned = std::make_unique<test::ScriptedEncoder>();
  test::ScriptedEncoder& encoder = *owned;
  TConversionList list(adapter, std::move(owned), nullptr);
  TRunLog runLog(list, adapter);
  TRunLog::TClock::time_point now{};
  runLog.Now = [&now] { return now; };

  const std::vector<std::string> files(3, test::FixturePath(test::kH264Aac));
  ASSERT_EQ(list.AddFiles(files), 3);
  const TProfile* profile = nullptr;
  for (const auto& category : adapter.Service().General.Categories()) {
    for (const auto& p : category.Category->Profiles) {
      if (p->UniqueId == "zazi.h264.720p") profile = p.get();
    }
  }
  ASSERT_NE(profile, nullptr);
  for (const auto& row : list.Rows()) row->ApplyProfile(profile);
  list.SelectAll();
  const size_t before = log.lines.size();
  list.ConvertSelected();
  ASSERT_EQ(list.Running().size(), 3u);
  // The outputs' names in task order.
  std::vector<std::string> outputs;
  for (const auto& [task, row] : list.Running()) {
    outputs.push_back(std::filesystem::path(row->OutputFile()).filename().string());
  }
  // The finished task wrote 3000 bytes.
  std::ofstream(list.Running().at(0)->PartialOutput()) << std::string(3000, 'x');

  now += std::chrono::seconds(65);
  encoder.End({0, true, false, "", 12'000'000, 12'000'000});
  encoder.End({1, false, true, "av_interleaved_write_frame(): Error number -28 occurred", -1, -1});
  encoder.Terminate(2, false);
  encoder.Terminate(-1, true);

  std::vector<std::string> ours;
  for (size_t i = before; i < log.lines.size(); ++i) {
    if (log.lines[i].find("h264_aac.mp4: ") != std::string::npos) ours.push_back(log.lines[i]);
  }
  const std::string file = "h264_aac.mp4";
  const std::string full = FailureInPlainWords("Error number -28 occurred", out.Path() + "/x");
  // The space left is measured again when the line is made, and other programs write meanwhile:
  // the line is compared up to the figure.
  const std::string fullUpToSpace = full.substr(0, full.find("剩余空间"));
  ASSERT_EQ(ours.size(), 6u);
  EXPECT_THAT(std::vector<std::string>(ours.begin(), ours.begin() + 3),
              UnorderedElementsAre(file + ": 开始转换, 输出文件 " + outputs[0],
                                   file + ": 开始转换, 输出文件 " + outputs[1],
                                   file + ": 开始转换, 输出文件 " + outputs[2]));
  EXPECT_THAT(std::vector<std::string>(ours.begin() + 3, ours.end()),
              ElementsAre(file + ": 转换完成, 输出文件 " + outputs[0] + " (时长 00:00:12, 大小 " +
                              TPFTools::FormatSize(3000) + ", 用时 00:01:05)",
                          StartsWith("***" + file + ": 转换失败: " + fullUpToSpace),
                          file + ": 已终止 (用时 00:01:05)"));
  // The full folder in plain words: the folder and what is left in it, not the error number.
  EXPECT_THAT(full, HasSubstr(out.Path()));
  EXPECT_THAT(full, HasSubstr("剩余空间"));
  EXPECT_THAT(full, Not(HasSubstr("-28")));
}

TEST(RunLogTest, OnlyAFullFolderChangesAFailuresWords) {
  test::TempDir out;
  const std::string output = out.Path() + "/clip.mp4";
  for (const char* full :
       {"av_write_trailer(): Error number -28 occurred", "write failed: No space left on device",
        "av_interleaved_write_frame(): Error number -122 occurred"}) {
    const std::string words = FailureInPlainWords(full, output);
    EXPECT_THAT(words, HasSubstr("\"" + out.Path() + "\" 已满")) << full;
  }
  // Other failures keep their words, with the system's name for an error number.
  EXPECT_EQ(FailureInPlainWords("Video encoding failed", output), "Video encoding failed");
  EXPECT_THAT(FailureInPlainWords("open: Error number -13 occurred", output),
              HasSubstr("Permission denied"));
  // Without an output there is no folder to name.
  EXPECT_THAT(FailureInPlainWords("Error number -28 occurred", ""), HasSubstr("-28"));
}

TEST(RunLogTest, TheProgramsLinesAreDated) {
  EXPECT_THAT(ProgramStartLine("2.0.1"),
              ::testing::MatchesRegex("corvell 2\\.0\\.1 启动, [0-9]{4}-[0-9]{2}-[0-9]{2} "
                                      "[0-9]{2}:[0-9]{2}:[0-9]{2}"));
  EXPECT_THAT(ProgramEndLine("2.0.1"), HasSubstr("corvell 2.0.1 结束, "));
}

}  // namespace
}  // namespace corvell
