#pragma once

#include <string>

#include "cli/cli_options.h"

namespace corvell::cli {

// The exit status of a run whose conversions all finished but that skipped a file that is no
// media (a failed conversion gives 1, bad arguments 2).
inline constexpr int kExitNotMedia = 3;

// The program folder: the working folder when it holds the catalogue, else the runtime folder
// of the build tree the binary lies in; always ending with "/".
std::string FindAppDir(const char* argv0);

int ListProfiles(const std::string& appDir);
int ShowInfo(const std::string& appDir, const std::string& file);
int Convert(const TCliOptions& options, const std::string& appDir, int argc, char** argv);

}  // namespace corvell::cli
