/*
 * Resolves corvell's state and config folders from the XDG variables, or below one root for tests,
 * each ending in "corvell/". It creates missing folders as owner-only.
 */
#include "jobs/state_paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace corvell {

namespace {

std::string XdgFolder(const char* variable, const char* fallbackBelowHome) {
  const char* value = std::getenv(variable);
  std::string folder;
  // A relative or empty value falls back to HOME. With HOME unset, the result is rooted at "/".
  if (value && value[0] == '/') {
    folder = value;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home ? home : "") + "/" + fallbackBelowHome;
  }
  // The folder is never empty here, because the fallback always adds text.
  if (folder.back() != '/') folder += '/';
  return folder + "corvell/";
}

}  // namespace

TStatePaths TStatePaths::FromEnvironment() {
  return {XdgFolder("XDG_STATE_HOME", ".local/state"), XdgFolder("XDG_CONFIG_HOME", ".config")};
}

TStatePaths TStatePaths::Below(const std::string& folder) {
  std::string root = folder;
  // An empty folder yields "/state/corvell/".
  if (root.empty() || root.back() != '/') root += '/';
  return {root + "state/corvell/", root + "config/corvell/"};
}

bool MakeFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // An existing folder keeps its permissions. Only newly created ones are restricted, and a failed
  // permission change still returns true.
  if (fs::is_directory(folder, ec)) return true;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) return false;
  // The list and the log name the user's files: only the user reads them.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  return true;
}

}  // namespace corvell
