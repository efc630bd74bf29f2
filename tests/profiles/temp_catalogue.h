#pragma once

#include <string>

#include "support/temp_dir.h"

namespace corvell::test {

// A program folder in a temporary folder with a "Profile" folder that a test fills with
// catalogue files.
class TempCatalogue {
 public:
  // Writes a file below the catalogue folder (AppDir() + "Profile/").
  void Write(const std::string& relative, const std::string& content) const {
    dir_.Touch("Profile/" + relative, content);
  }

  std::string AppDir() const { return dir_.Path() + "/"; }
  std::string CatalogueDir() const { return AppDir() + "Profile/"; }

 private:
  TempDir dir_{"corvell-profiles"};
};

}  // namespace corvell::test
