/*
 * Checks where TAppSettings keeps its file and that its CopyFitting choice is written at once and
 * read back by new instances. ScopedConfigHome points XDG_CONFIG_HOME and HOME at a temporary
 * folder for one scope and puts them back afterwards.
 */
#include "jobs/app_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QString>
#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace corvell {
namespace {

// Points XDG_CONFIG_HOME (and HOME) at a folder of the test for its lifetime.
class ScopedConfigHome {
 public:
  // Both variables are saved before either is set, so the destructor can restore them. An empty
  // value unsets the variable.
  ScopedConfigHome(const std::string& config, const std::string& home) {
    Save("XDG_CONFIG_HOME", savedConfig_);
    Save("HOME", savedHome_);
    Set("XDG_CONFIG_HOME", config);
    Set("HOME", home);
  }
  ~ScopedConfigHome() {
    Restore("XDG_CONFIG_HOME", savedConfig_);
    Restore("HOME", savedHome_);
  }

 private:
  static void Save(const char* name, std::optional<std::string>& into) {
    // A variable that was unset leaves the optional empty, so Restore unsets it again.
    if (const char* v = getenv(name)) into = v;
  }
  static void Set(const char* name, const std::string& value) {
    if (value.empty()) {
      unsetenv(name);
    } else {
      setenv(name, value.c_str(), 1);
    }
  }
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::optional<std::string> savedConfig_, savedHome_;
};

TEST(AppSettingsTest, TheSettingsFileFollowsXdgConfigHomeElseTheHomeConfigFolder) {
  test::TempDir dir;
  {
    ScopedConfigHome env(dir.File("config"), dir.File("home"));
    EXPECT_EQ(TAppSettings::DefaultFileName().toStdString(),
              dir.File("config/corvell/corvell.conf"));
  }
  {
    // The empty config argument unsets XDG_CONFIG_HOME, so the file falls back to HOME/.config.
    ScopedConfigHome env("", dir.File("home"));
    EXPECT_EQ(TAppSettings::DefaultFileName().toStdString(),
              dir.File("home/.config/corvell/corvell.conf"));
  }
}

TEST(AppSettingsTest, CopyFittingIsOffUntilChosenAndComesBackInTheNextRun) {
  test::TempDir dir;
  ScopedConfigHome env(dir.File("config"), dir.File("home"));
  const std::string file = dir.File("config/corvell/corvell.conf");
  {
    TAppSettings settings;
    EXPECT_FALSE(settings.CopyFitting());
    settings.SetCopyFitting(true);
    // Written at once, folders included, not only when the program ends.
    EXPECT_TRUE(std::filesystem::exists(file));
    // A reader given the explicit path sees the value, so the default name and this path are the
    // same file.
    EXPECT_TRUE(TAppSettings(QString::fromStdString(file)).CopyFitting());
  }
  // Each new TAppSettings reads the file again, so the choice outlives the instance that made it.
  EXPECT_TRUE(TAppSettings().CopyFitting());
  TAppSettings().SetCopyFitting(false);
  EXPECT_FALSE(TAppSettings().CopyFitting());
}

TEST(AppSettingsTest, AFileThatIsNotSettingsReadsAsTheDefaults) {
  test::TempDir dir;
  // The explicit length 6 keeps the leading NUL byte in the file's content.
  const std::string file = dir.Touch("corvell.conf", std::string("\x00\xff[[[=\n", 6));
  EXPECT_FALSE(TAppSettings(QString::fromStdString(file)).CopyFitting());
}

}  // namespace
}  // namespace corvell
