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

// A task's failure in words a user reads: when the output's folder filled up (the libraries'
// "Error number -28", the system's "No space left on device", or a disk quota), one plain
// sentence that names the folder of `outputFile` and the space left in it; any other failure
// keeps its words, the libraries' error numbers named with the system's words.
std::string FailureInPlainWords(const std::string& error, const std::string& outputFile);

}  // namespace corvell
