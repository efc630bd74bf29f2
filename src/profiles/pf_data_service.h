#pragma once

#include <functional>
#include <string>

#include "profiles/profile_entities.h"

namespace corvell {

// Reads the catalogue files (general.xml, the profile files and the codec files they point at)
// into the entity tree of General. A file that cannot be read, or that lacks a required element
// or attribute, is reported through OnLog and only the category, profile or codec choice it
// belongs to is left out; the rest of the catalogue still loads.
class TPfDataService {
 public:
  using TLogProc = std::function<void(const std::string&)>;

  // AppDir := the current directory plus "/".
  TPfDataService();

  TPfDataService(const TPfDataService&) = delete;
  TPfDataService& operator=(const TPfDataService&) = delete;

  // Reads AppDir + Folder + File and everything it references (each href relative to
  // AppDir + Folder). Returns false, after logging why, when general.xml cannot be read or has
  // no catalog element; true otherwise, even when single entries had to be skipped.
  // Meant to be called once; nothing thrown inside escapes.
  bool Load(const std::string& Folder, const std::string& File);

  TGeneral General;
  std::string AppDir;
  TLogProc OnLog;  // receives one line per problem found while loading; may be empty
};

// The process's current directory followed by "/".
std::string CurrentDirWithSlash();

}  // namespace corvell
