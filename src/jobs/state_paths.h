#pragma once

// Where corvell keeps what it remembers between runs, following the XDG base directories: the
// saved list and the log under the state folder, the settings under the configuration folder.

#include <string>

namespace corvell {

struct TStatePaths {
  std::string StateDir;   // ends with "/"
  std::string ConfigDir;  // ends with "/"

  // $XDG_STATE_HOME/corvell/ (default ~/.local/state/corvell/) and $XDG_CONFIG_HOME/corvell/
  // (default ~/.config/corvell/); a variable that is empty or not an absolute path is ignored,
  // as the XDG rules say.
  static TStatePaths FromEnvironment();
  // Both folders below one folder (tests).
  static TStatePaths Below(const std::string& folder);

  std::string ListFile() const { return StateDir + "list.xml"; }
  std::string LogFile() const { return StateDir + "corvell.log"; }
  std::string SettingsFile() const { return ConfigDir + "corvell.conf"; }
};

// Creates the folder and its missing parents (the folder itself readable by the user only);
// false when it is not a folder afterwards.
bool MakeFolder(const std::string& folder);

}  // namespace corvell
