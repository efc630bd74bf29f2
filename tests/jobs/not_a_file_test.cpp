// What the conversion list and its keeper do with names of things that are no files: a named
// pipe (which would hold whoever opens it until something writes into it), a socket, a device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "jobs/conversion_list.h"
#include "jobs/list_keeper.h"
#include "jobs/scripted_encoder.h"
#include "profiles/pf_data_adapter.h"
#include "support/log_lines.h"
#include "support/pipes_and_sockets.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace corvell {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;

// Each test gets a named pipe called fifo.mp4 in a temporary folder, which is also the output
// folder, and a profile adapter that logs into log_.
class NotAFileTest : public ::testing::Test {
 protected:
  NotAFileTest() : adapter_(CORVELL_RUNTIME_DIR "/", &log_) {
    EXPECT_TRUE(test::MakeFifo(fifo_));
    adapter_.SetOutputDir(dir_.Path());
  }

  // A list on the scripted encoder; with background set it probes in the background, so callers
  // must wait for ProbesPending to reach 0.
  std::unique_ptr<TConversionList> NewList(bool background) {
    auto list =
        std::make_unique<TConversionList>(adapter_, std::make_unique<test::ScriptedEncoder>());
    if (background) list->UseBackgroundProbes(2);
    return list;
  }

  test::TempDir dir_{"not-a-file"};
  // Declared after dir_ so the folder exists when the name is built; log_ likewise comes before
  // adapter_, which is given its address.
  const std::string fifo_ = dir_.File("fifo.mp4");
  test::LogLines log_;
  TPfDataAdapter adapter_;
};

TEST_F(NotAFileTest, APipeAddedToTheListIsLeftOutWithItsNameWhetherProbedAtOnceOrBehind) {
  const test::PipeWatch watch(fifo_);
  // Both probing paths must reject the pipe the same way, and the watch must not report Released
  // after either.
  for (bool background : {false, true}) {
    SCOPED_TRACE(background ? "background probes" : "probes at once");
    log_.lines.clear();
    auto list = NewList(background);
    list->AddFiles({test::FixturePath(test::kH264Aac), fifo_});
    // With background probes the rows appear later, so the check waits until none are pending.
    ASSERT_TRUE(test::WaitFor([&] { return list->ProbesPending() == 0; }));
    ASSERT_EQ(list->Rows().size(), 1u);
    EXPECT_EQ(list->Rows()[0]->Info().FileName, test::kH264Aac);
    EXPECT_THAT(log_.lines, Contains(AllOf(HasSubstr(fifo_), HasSubstr("Not a regular file"))));
  }
  EXPECT_FALSE(watch.Released());
}

TEST_F(NotAFileTest, ASavedEntryWhosePathIsNowAPipeComesBackFailedAndSaysWhatItIs) {
  TSavedEntry pipe;
  pipe.Source = fifo_;
  pipe.ProfileId = "zazi.h264.720p";
  TSavedEntry clip;
  clip.Source = test::FixturePath(test::kH264Aac);
  std::string error;
  const std::string listFile = dir_.File("list.xml");
  // A saved list naming the pipe with a profile, and a plain clip, written where the keeper will
  // read it.
  ASSERT_TRUE(WriteFileAtomically(listFile, SavedListText({pipe, clip}), error)) << error;

  const test::PipeWatch watch(fifo_);
  auto list = NewList(true);
  TListKeeper keeper(*list, adapter_, listFile);
  // Restore counts both entries; the pipe's row ends with a probe error rather than staying
  // pending.
  ASSERT_EQ(keeper.Restore(), 2);
  ASSERT_TRUE(test::WaitFor([&] { return list->ProbesPending() == 0; }));
  ASSERT_EQ(list->Rows().size(), 2u);
  const TListItem& row = *list->Rows()[0];
  EXPECT_FALSE(row.ProbePending());
  EXPECT_EQ(row.View().ProbeError,
            fifo_ + ": Not a regular file (a named pipe, socket, device or folder)");
  EXPECT_THAT(log_.lines, Contains(AllOf(HasSubstr(fifo_), HasSubstr("命名管道"))));
  // The user set it up: it stays in the list, and in the saved list.
  EXPECT_EQ(keeper.Entries().front().Source, fifo_);
  EXPECT_FALSE(list->Rows()[1]->ProbePending());
  EXPECT_FALSE(watch.Released());
}

TEST_F(NotAFileTest, ASavedListThatIsNoFileIsSetAsideSaidAndReplacedAtOnce) {
  const std::string listFile = dir_.File("list.xml");
  for (const std::string& target : {std::string("/dev/zero"), fifo_}) {
    SCOPED_TRACE(target);
    // Leftovers of the previous target are removed first, since create_symlink fails on an
    // existing path.
    std::filesystem::remove(listFile);
    std::filesystem::remove(listFile + ".bad");
    std::filesystem::create_symlink(target, listFile);
    const test::PipeWatch watch(fifo_);
    log_.lines.clear();
    auto list = NewList(true);
    {
      TListKeeper keeper(*list, adapter_, listFile);
      EXPECT_EQ(keeper.Restore(), 0);
    }
    EXPECT_FALSE(watch.Released());
    EXPECT_THAT(log_.lines, Contains(HasSubstr(listFile + ".bad")));
    EXPECT_THAT(log_.lines, Contains(HasSubstr("不是普通文件")));
    // The link itself is what was set aside; the list is a file again.
    EXPECT_TRUE(std::filesystem::is_symlink(listFile + ".bad"));
    // symlink_status looks at the path itself, so this shows a regular file replaced the link
    // rather than following it.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(listFile)));
    EXPECT_THAT(ReadSavedList(listFile).Problems, ::testing::IsEmpty());
  }
}

}  // namespace
}  // namespace corvell
