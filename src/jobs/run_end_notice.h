#pragma once

// What the desktop is told when a conversion run ends while the user looks elsewhere: how many
// of the run's entries finished, failed and were stopped. The decision and the texts live here,
// without a display, so that the main window only forwards them to the desktop.

#include <optional>
#include <string>

namespace corvell {

// The entries of one run by how they ended. An entry whose task could not even be added counts
// as failed: the user chose it for the run and it did not convert.
struct TRunCounts {
  int Finished = 0;
  int Failed = 0;
  int Stopped = 0;

  bool operator==(const TRunCounts&) const = default;
};

struct TRunEndNotice {
  std::string Summary;  // the notification's title
  std::string Body;     // the counts
};

// The notice for a run that has just ended, in the program's language; none while the main
// window is the active window (its rows already show every entry's end) or when the run had no
// entries.
std::optional<TRunEndNotice> RunEndNotice(const TRunCounts& counts, bool mainWindowActive);

}  // namespace corvell
