// The common ground of the whole-conversion tests: the encoding libraries loaded once per suite,
// and a temporary folder per test for the files it writes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "media/base/ff_loader.h"

namespace corvell::test {

class ConversionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(FFLoader().Load(EncoderLibraries)); }
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "corvell_conversion_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  // A path for `name` in the test's folder.
  std::string Out(const std::string& name) const {
    return (std::filesystem::path(dir_) / name).string();
  }

  std::string dir_;
};

}  // namespace corvell::test
