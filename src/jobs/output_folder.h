#pragma once

// Where converted files go when the user has chosen nothing else, and the check that a folder
// can take them. Both front ends use it: the window at start-up and before each run, corvell-cli
// for its --out folder.

#include <string>

namespace corvell {

// "Video Converter" in the user's documents folder: $XDG_DOCUMENTS_DIR when the environment
// names one, else the folder the desktop names in ~/.config/user-dirs.dirs (a Chinese desktop
// calls it ~/文档), else ~/Documents.
std::string DefaultOutputFolder();

// Creates `folder` with its missing parents and checks that files can be written into it. False
// with the system's words for the cause in `reason` ("Permission denied", "Read-only file
// system", ...) when it cannot be used.
bool PrepareOutputFolder(const std::string& folder, std::string& reason);

// The one-line message that a run cannot use `folder` because of `reason`, in the program's
// language.
std::string OutputFolderMessage(const std::string& folder, const std::string& reason);

}  // namespace corvell
