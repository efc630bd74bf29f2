#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace corvell::testing {

// A program folder in /tmp with a "Profile" folder that a test fills with catalogue files.
class TempCatalogue {
 public:
  TempCatalogue() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvell-profiles-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
  }
  ~TempCatalogue() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempCatalogue(const TempCatalogue&) = delete;
  TempCatalogue& operator=(const TempCatalogue&) = delete;

  // Writes a file below the catalogue folder (AppDir() + "Profile/").
  void Write(const std::string& relative, const std::string& content) const {
    const std::filesystem::path path = root_ / "Profile" / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  std::string AppDir() const { return root_.string() + "/"; }
  std::string CatalogueDir() const { return AppDir() + "Profile/"; }

 private:
  std::filesystem::path root_;
};

}  // namespace corvell::testing
