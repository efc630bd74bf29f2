#include "jobs/input_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace corvell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(InputPathsTest, FilesStandForThemselvesAndFoldersForTheirMediaFiles) {
  test::TempDir dir("input-paths");
  const std::string clip = dir.Touch("clip.mp4");
  const std::string inner = dir.Touch("media/deep/b.avi");
  dir.Touch("media/a.mkv");
  dir.Touch("media/notes.txt");
  dir.Touch("texts/readme.txt");
  ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);

  const std::vector<TInputPath> got =
      ExpandInputPaths({dir.File("media/deep/../../clip.mp4"), dir.File("media"), dir.File("texts"),
                        dir.File("pipe"), dir.File("gone.mp4"), ""});
  ASSERT_EQ(got.size(), 6u);

  EXPECT_EQ(got[0].Kind, TInputKind::File);
  EXPECT_EQ(got[0].Given, dir.File("media/deep/../../clip.mp4"));
  EXPECT_THAT(got[0].Files, ElementsAre(clip));  // without the ".." parts

  EXPECT_EQ(got[1].Kind, TInputKind::Folder);
  EXPECT_THAT(got[1].Files, ElementsAre(dir.File("media/a.mkv"), inner));

  EXPECT_EQ(got[2].Kind, TInputKind::Folder);
  EXPECT_THAT(got[2].Files, IsEmpty());

  EXPECT_EQ(got[3].Kind, TInputKind::Other);
  EXPECT_EQ(got[4].Kind, TInputKind::Missing);
  // An empty text is not the current folder.
  EXPECT_EQ(got[5].Kind, TInputKind::Missing);
  for (size_t i = 3; i < got.size(); ++i) EXPECT_THAT(got[i].Files, IsEmpty()) << i;
}

}  // namespace
}  // namespace corvell
