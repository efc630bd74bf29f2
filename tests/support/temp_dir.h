// The tests' one temporary folder: a fresh folder of its own in the system's temporary folder for
// the files one test writes, removed with everything in it when the object goes. Its name is
// unique, so tests that run at the same time (other test programs, other checkouts) never share
// one.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace corvell::test {

class TempDir {
 public:
  // `prefix` starts the folder's name, to tell whose folder a leftover was.
  explicit TempDir(const std::string& prefix = "corvell") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "cannot create a temporary folder " << pattern;
      return;
    }
    root_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path() const { return root_.string(); }
  const std::filesystem::path& Root() const { return root_; }

  // The path of `relative` below the folder; nothing is created.
  std::string File(const std::string& relative) const { return (root_ / relative).string(); }

  // Writes a file (and the folders on its way) below the folder; returns its path.
  std::string Touch(const std::string& relative, const std::string& content = "x") const {
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  // Removes everything inside the folder; the folder stays.
  void Clear() const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(root_, ignored)) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }

 private:
  std::filesystem::path root_;
};

}  // namespace corvell::test
