/*
 * Checks how a final output name maps to its hidden partial name, which names count as partial,
 * and a rename that refuses to overwrite. RegularFileSize reports -1 for missing files and
 * folders.
 */
#include "jobs/output_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace corvell {
namespace {

TEST(OutputFileTest, PartialNamesAreHiddenKeepTheExtensionAndAreRecognised) {
  struct Case {
    const char* final;
    const char* partial;
  };
  for (const Case& c : {
           // A dot goes before the base name and ".part" before the last extension. A name ending
           // in a dot keeps its empty extension, and one without an extension just gains ".part".
           Case{"/out/clip.avi_(new)_KQZD.mp4", "/out/.clip.avi_(new)_KQZD.part.mp4"},
           Case{"/out/clip_(new)_KQZD.", "/out/.clip_(new)_KQZD.part."},
           Case{"/out/clip_(new)_KQZD", "/out/.clip_(new)_KQZD.part"},
           Case{"rel_(new)_AAAA.mkv", ".rel_(new)_AAAA.part.mkv"},
       }) {
    SCOPED_TRACE(c.final);
    EXPECT_EQ(PartialOutputName(c.final), c.partial);
    EXPECT_TRUE(IsPartialOutputName(c.partial));
    EXPECT_FALSE(IsPartialOutputName(c.final));
  }
  // Whatever a saved list claims, only names of that form count as partial outputs.
  for (const char* other :
       {"/home/u/thesis.odt", "/home/u/.bashrc", "/out/.clip.part.mp4", "/out/.x_(new)_A.mp4",
        "/out/.part", "/", "", "/out/x_(new)_A.part.mp4", "/out/.x_(new)_A.part/sub.mp4"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(IsPartialOutputName(other));
  }
}

TEST(OutputFileTest, RenamingNeverReplacesAFile) {
  test::TempDir dir;
  const std::string from = dir.Touch(".a_(new)_AAAA.part.mp4", "new");
  const std::string taken = dir.Touch("a_(new)_AAAA.mp4", "old");
  std::string error;
  // The taken name keeps its 3 bytes and the source stays, so a failed rename loses nothing.
  EXPECT_FALSE(RenameNoReplace(from, taken, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(RegularFileSize(taken), 3);
  EXPECT_EQ(RegularFileSize(from), 3);

  const std::string free = dir.File("a_(new)_BBBB.mp4");
  EXPECT_TRUE(RenameNoReplace(from, free, error)) << error;
  EXPECT_EQ(RegularFileSize(from), -1);
  EXPECT_EQ(RegularFileSize(free), 3);
  EXPECT_EQ(RegularFileSize(dir.Path()), -1);  // a folder is no file
}

}  // namespace
}  // namespace corvell
