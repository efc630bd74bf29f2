/*
 * Checks where the default output folder lands from HOME, XDG_CONFIG_HOME, XDG_DOCUMENTS_DIR and
 * the desktop's user-dirs.dirs file. Also checks which reasons PrepareOutputFolder gives when it
 * cannot create or write a folder. ScopedEnv changes the environment for a scope so each test sees
 * only the variables it sets.
 */
#include "jobs/output_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable (or removes it) until the test ends.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    // The old value is copied before setenv or unsetenv can change it; the destructor puts it
    // back, or removes the variable if there was none.
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Not copyable, so each change is undone exactly once.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(OutputFolderTest, TheDefaultIsVideoConverterInTheDocumentsFolderTheDesktopNames) {
  test::TempDir home;
  // Pointing HOME and the config folder into a temporary folder keeps the real account's
  // user-dirs.dirs out of the result.
  ScopedEnv homeVar("HOME", home.Path());
  ScopedEnv config("XDG_CONFIG_HOME", home.Path() + "/.config");
  {
    // A fresh account: no user-dirs.dirs, no Documents.
    ScopedEnv documents("XDG_DOCUMENTS_DIR", std::nullopt);
    EXPECT_EQ(DefaultOutputFolder(), home.Path() + "/Documents/Video Converter");

    // A Chinese desktop names its documents folder 文档.
    fs::create_directories(home.Path() + "/.config");
    // $HOME in the file stands for the home folder, so the documents line yields the home path
    // followed by /文档.
    std::ofstream(home.Path() + "/.config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                              "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n"
                                                              "XDG_DOCUMENTS_DIR=\"$HOME/文档\"\n";
    EXPECT_EQ(DefaultOutputFolder(), home.Path() + "/文档/Video Converter");
  }
  // A documents folder the environment names comes first.
  ScopedEnv documents("XDG_DOCUMENTS_DIR", "/data/docs/");
  EXPECT_EQ(DefaultOutputFolder(), "/data/docs/Video Converter");
}

TEST(OutputFolderTest, PreparingCreatesMissingParentsOrSaysWhyItCannot) {
  test::TempDir dir;
  std::string reason;
  const std::string deep = dir.Path() + "/文档/a/Video Converter";
  EXPECT_TRUE(PrepareOutputFolder(deep, reason)) << reason;
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(PrepareOutputFolder(deep, reason)) << "an existing folder is fine";

  const std::string file = dir.Touch("file");
  struct Case {
    std::string folder;
    const char* reason;
  };
  // The reasons are the system's error texts, for a plain file, a folder below a file, and the
  // empty path.
  const Case cases[] = {
      {file, "Not a directory"},
      {file + "/Video Converter", "Not a directory"},
      {"", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    reason.clear();
    EXPECT_FALSE(PrepareOutputFolder(c.folder, reason));
    EXPECT_EQ(reason, c.reason);
  }

  // A folder without write rights (which the superuser has everywhere).
  if (geteuid() != 0) {
    const std::string locked = dir.Path() + "/locked";
    fs::create_directory(locked);
    // Read and execute only; the mode is restored at the end so the temporary folder can be
    // removed.
    chmod(locked.c_str(), 0555);
    EXPECT_FALSE(PrepareOutputFolder(locked, reason));
    EXPECT_EQ(reason, "Permission denied");
    EXPECT_FALSE(PrepareOutputFolder(locked + "/Video Converter", reason));
    EXPECT_EQ(reason, "Permission denied");
    chmod(locked.c_str(), 0755);
  }
}

}  // namespace
}  // namespace corvell
