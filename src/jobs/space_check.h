#pragma once

// Whether the output folder's file system has room for a run: before a run starts, the outputs'
// estimated sizes are held against the space free there, and a shortage is said in the log
// (the run still starts: an output that does not fit fails with its own message, and the
// others may fit).
//
// Work kept from earlier conversions in pieces counts as written already: its pieces become
// part of the output. Such an output's join writes the whole output while its pieces are
// still on the disk, which takes the largest of those outputs once more.

#include <cstdint>
#include <map>
#include <string>

namespace corvell {

struct TSpaceNeed {
  int64_t Outputs = 0;  // the estimated bytes of every output
  int64_t Kept = 0;     // what the work folders of these outputs hold already
  int64_t Join = 0;     // the largest output joined from kept pieces
  int64_t Bytes() const;
};

// The bytes an unprivileged program may still write on the file system of `folder`; -1 unknown.
int64_t FreeBytes(const std::string& folder);

// The bytes held by each source's work folders in `folder`.
std::map<std::string, int64_t> KeptBytes(const std::string& folder);

// The log line for a run that needs more than `free` bytes in `folder`; empty when it fits.
std::string SpaceShortage(const std::string& folder, const TSpaceNeed& need, int64_t free);

}  // namespace corvell
