/*
 * Checks how FindAppDir picks the data folder from a working folder and a program folder. Each
 * case builds a small tree under a temporary root and names the folder expected back, with its
 * trailing slash. A candidate counts only when it holds Profile/general.xml. The working folder
 * wins when it qualifies. Otherwise the cases expect the program folder itself, share/corvell
 * under the program folder's parent, or runtime two levels above the program. With nothing found,
 * or with no program folder given, the working folder comes back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "profiles/pf_data_adapter.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

class AppDirTest : public ::testing::Test {
 protected:
  // Makes the folders (relative to the root); one ending in "/Profile" gets a catalogue.
  void Make(const std::vector<std::string>& dirs) {
    for (const std::string& dir : dirs) {
      fs::create_directories(root_.Root() / dir);
      // Only a path whose last part is exactly "Profile" gets general.xml. So "work/Profile/audio"
      // leaves work/Profile without a catalogue, and the working folder must be passed over.
      if (fs::path(dir).filename() == "Profile") root_.Touch(dir + "/general.xml", "<x/>");
    }
  }
  std::string At(const std::string& relative) const { return root_.File(relative); }

  // Owns the temporary root for the fixture's life; Clear empties it between cases.
  test::TempDir root_{"corvell-appdir"};
};

TEST_F(AppDirTest, TheWorkingFolderThenTheProgramsThenTheBuildTreeThenTheInstall) {
  struct Case {
    const char* name;
    std::vector<std::string> dirs;
    const char* working;
    const char* program;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"the working folder holds the data",
       {"work/Profile", "prefix/bin", "prefix/share/corvell/Profile"},
       "work",
       "prefix/bin",
       "work/"},
      {"started from the home folder: the installed data",
       {"home", "prefix/bin", "prefix/share/corvell/Profile"},
       "home",
       "prefix/bin",
       "prefix/share/corvell/"},
      {"a Profile folder without a catalogue does not count",
       {"work/Profile/audio", "prefix/bin", "prefix/share/corvell/Profile"},
       "work",
       "prefix/bin",
       "prefix/share/corvell/"},
      {"the data beside the program",
       {"home", "app/Profile", "app/share/corvell/Profile"},
       "home",
       "app",
       "app/"},
      {"a program in the build tree",
       {"home", "build/src/cli", "build/runtime/Profile"},
       "home",
       "build/src/cli",
       "build/runtime/"},
      {"nothing anywhere: the working folder",
       {"home", "prefix/bin"},
       "home",
       "prefix/bin",
       "home/"},
      {"no program folder known", {"home"}, "home", "", "home/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty root, or folders made by an earlier case could satisfy a
    // later one.
    root_.Clear();
    Make(c.dirs);
    // An empty program text means no program folder is passed at all, rather than the root folder.
    const std::string program = *c.program ? At(c.program) : std::string();
    EXPECT_EQ(FindAppDir(At(c.working), program), At(c.expected));
  }
}

}  // namespace
}  // namespace corvell
