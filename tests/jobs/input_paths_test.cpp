/*
 * Checks how ExpandInputPaths sorts the given paths into files, folders, other entries and missing
 * ones, which files of a folder it takes and which it leaves out. It also checks how LeftOutLines
 * reports what was left out. WalkInputPathsBackwards must hand over the same files in reverse
 * order and describe each path as the forward walk does. Each test builds a real tree in a
 * TempDir, with fifos, sockets and symlinks, so the kinds of entry are the file system's own.
 */
#include "jobs/input_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/pipes_and_sockets.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// There is one result per given path, in the given order. A file keeps its given text but is
// listed normalized. A folder lists its media files from all depths, and a folder without media is
// still a Folder. A fifo is Other, and a missing path or an empty text is Missing.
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
  // Files come sorted by path, so media/a.mkv precedes media/deep/b.avi; notes.txt is dropped for
  // its name.
  EXPECT_THAT(got[1].Files, ElementsAre(dir.File("media/a.mkv"), inner));

  EXPECT_EQ(got[2].Kind, TInputKind::Folder);
  EXPECT_THAT(got[2].Files, IsEmpty());

  EXPECT_EQ(got[3].Kind, TInputKind::Other);
  EXPECT_EQ(got[4].Kind, TInputKind::Missing);
  // An empty text is not the current folder.
  EXPECT_EQ(got[5].Kind, TInputKind::Missing);
  for (size_t i = 3; i < got.size(); ++i) EXPECT_THAT(got[i].Files, IsEmpty()) << i;
}

// Within a folder, only regular files with media names are taken, and a symlink to a regular file
// counts as one. Media-named entries of any other kind go to NotFiles; other names are not
// mentioned at all.
TEST(InputPathsTest, OnlyRegularFilesAreTakenAndWhatIsLeftOutIsSaid) {
  test::TempDir dir("input-paths");
  const std::string clip = dir.Touch("media/clip.mp4");
  ASSERT_TRUE(test::MakeFifo(dir.File("media/fifo.mp4")));
  std::filesystem::create_directories(dir.File("media/deep"));
  const test::BoundSocket socket(dir.File("media/deep/socket.mkv"));
  ASSERT_TRUE(socket.Bound());
  std::filesystem::create_symlink("/dev/null", dir.File("media/null.mp3"));
  std::filesystem::create_symlink(dir.File("media/gone"), dir.File("media/dead.avi"));
  std::filesystem::create_symlink(clip, dir.File("media/link.mp4"));  // a file: taken
  ASSERT_TRUE(test::MakeFifo(dir.File("media/fifo.txt")));            // no media name: not said
  ASSERT_TRUE(test::MakeFifo(dir.File("named.mp4")));

  const std::vector<TInputPath> got =
      ExpandInputPaths({dir.File("media"), dir.File("named.mp4"), dir.File("gone.mp4")});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].Kind, TInputKind::Folder);
  // The dangling link and the link to /dev/null have media names but lead to no regular file, so
  // they land in NotFiles, sorted by path.
  EXPECT_THAT(got[0].Files, ElementsAre(clip, dir.File("media/link.mp4")));
  EXPECT_THAT(got[0].NotFiles,
              ElementsAre(dir.File("media/dead.avi"), dir.File("media/deep/socket.mkv"),
                          dir.File("media/fifo.mp4"), dir.File("media/null.mp3")));
  EXPECT_EQ(got[1].Kind, TInputKind::Other);
  EXPECT_THAT(got[1].Files, IsEmpty());

  // One line each, naming the path and what it is.
  const std::vector<std::string> lines = LeftOutLines(got);
  // Six lines: the folder's four NotFiles, then the fifo given by name, then the missing path, in
  // the order of the inputs.
  ASSERT_EQ(lines.size(), 6u);
  const std::vector<std::pair<std::string, std::string>> said = {
      {dir.File("media/dead.avi"), "不存在文件的链接"},
      {dir.File("media/deep/socket.mkv"), "套接字"},
      {dir.File("media/fifo.mp4"), "命名管道"},
      {dir.File("media/null.mp3"), "设备"},
      {dir.File("named.mp4"), "命名管道"},
      {dir.File("gone.mp4"), "不存在"},
  };
  for (size_t i = 0; i < said.size(); ++i) {
    // Each line carries the path between "***" and ": ", then the text for its kind.
    EXPECT_THAT(lines[i], HasSubstr("***" + said[i].first + ": ")) << i;
    EXPECT_THAT(lines[i], HasSubstr(said[i].second)) << i;
  }
}

// Every file the forward expansion finds reaches the callback, last one first, and the returned
// descriptions match the forward ones.
TEST(InputPathsTest, AWalkBackwardsHandsOverTheFilesInTheReverseOrderAsItFindsThem) {
  test::TempDir dir("input-paths");
  for (const char* name :
       {"lib/b/2.mp3", "lib/b/1.flac", "lib/a.wav", "lib/c/d/e.ogg", "lib/c/0.mp3", "lib/z.mp4",
        "lib/notes.txt", "single.mkv", "more/x.avi"}) {
    dir.Touch(name);
  }
  ASSERT_TRUE(test::MakeFifo(dir.File("lib/c/fifo.mp4")));
  ASSERT_TRUE(test::MakeFifo(dir.File("lib/fifo.wav")));
  const std::vector<std::string> paths = {dir.File("lib"), dir.File("single.mkv"),
                                          dir.File("gone.mp4"), dir.File("more")};

  const std::vector<TInputPath> forward = ExpandInputPaths(paths);
  std::vector<std::string> all;
  for (const TInputPath& input : forward)
    all.insert(all.end(), input.Files.begin(), input.Files.end());
  // Six media files under lib plus single.mkv and more/x.avi; notes.txt and the two fifos are not
  // counted.
  ASSERT_EQ(all.size(), 8u);

  std::vector<std::string> found;
  const std::vector<TInputPath> walked =
      WalkInputPathsBackwards(paths, [&](const std::string& file) { found.push_back(file); });
  EXPECT_EQ(found, std::vector<std::string>(all.rbegin(), all.rend()));
  // What the paths were is told as the forward walk tells it.
  ASSERT_EQ(walked.size(), forward.size());
  for (size_t i = 0; i < walked.size(); ++i) {
    EXPECT_EQ(walked[i].Kind, forward[i].Kind) << i;
    EXPECT_EQ(walked[i].Path, forward[i].Path) << i;
    EXPECT_EQ(walked[i].Files, forward[i].Files) << i;
    EXPECT_EQ(walked[i].NotFiles, forward[i].NotFiles) << i;
  }
}

}  // namespace
}  // namespace corvell
