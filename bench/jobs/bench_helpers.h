#pragma once

// What the job benchmarks share: a temporary folder that goes with its owner, and a profile
// found by its id.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "profiles/pf_data_adapter.h"

namespace corvell::bench {

struct TempDir {
  TempDir() {
    char pattern[] = "/tmp/corvell_bench_XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
};

// The catalogue's profile with that id; null when there is none.
inline const TProfile* FindProfile(const TPfDataAdapter& adapter, const std::string& id) {
  for (const auto& category : adapter.Service().General.Categories()) {
    for (const auto& profile : category.Category->Profiles) {
      if (profile->UniqueId == id) return profile.get();
    }
  }
  return nullptr;
}

}  // namespace corvell::bench
