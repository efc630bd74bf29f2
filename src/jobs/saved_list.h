#pragma once

// The saved list: the entries of the conversion list that have not finished converting, with
// everything the user set up for them, in a file a person can read (XML with a version number).
// The file is written whole into a temporary file, synced and renamed over the old one, so that
// a crash or a power cut at any moment leaves either the old or the new list. The reader takes
// whatever it can from a damaged, truncated or newer file and names the rest.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jobs/media_info.h"

namespace corvell {

// The version this program writes. A newer file is read as far as this version knows it.
inline constexpr int kSavedListVersion = 1;

enum class TSavedState {
  New,         // never converted
  Stopped,     // its last run was stopped
  Failed,      // its last run failed
  Converting,  // converting when the list was saved
};

struct TSavedEntry {
  std::string Source;  // full path of the source file
  TSavedState State = TSavedState::New;
  // While converting: the partial file its task was writing (removed after a crash).
  std::string PartialOutput;
  // What the probe found, shown until the file is probed again; all empty when it was not
  // probed yet.
  std::string VideoSize, DurationText, FormatName, FileSizeText;
  // The profile by its catalogue id and the codec choices by their names; empty: none.
  std::string ProfileId, VideoChoice, AudioChoice;
  // The entry's own values, as the panes left them (an entry with a profile has them).
  std::optional<TEntryValues> Values;
  // The fields of Values (bit i for kEntryFields[i]) that the file does not give, or gives as no
  // value of that field: the entry takes its codec choice's value there.
  uint32_t ValuesLeftOut = 0;
  std::optional<TDurationEft> Trim;
  std::optional<TCropEft> Crop;
  std::optional<TWarterMarkEft> Watermark;

  bool operator==(const TSavedEntry&) const = default;
};

// The file's text for these entries, in their order.
std::string SavedListText(const std::vector<TSavedEntry>& entries);

struct TSavedListRead {
  std::vector<TSavedEntry> Entries;  // what could be read, in the file's order
  // What could not be read, one line each for the log.
  std::vector<std::string> Problems;
  // The file holds something this reader left out (damage, a newer version): it is worth
  // keeping beside the list before the next save replaces it.
  bool KeepCopy = false;
};

// Reads a saved list's text. Never throws; an empty text is an empty list.
TSavedListRead ParseSavedList(const std::string& text);

// The most a saved list may hold: several hundred thousand entries with everything set up. A
// bigger file is no list this program wrote, and reading it whole would cost the window its
// memory.
inline constexpr size_t kMaxSavedListBytes = size_t(256) << 20;

// Reads the file; a missing file is an empty list without problems. Only a regular file of at
// most `maxBytes` is read: anything else (a named pipe, which would hold the start until
// something writes into it; a link to a device that never ends) is named as a problem and kept.
TSavedListRead ReadSavedList(const std::string& path, size_t maxBytes = kMaxSavedListBytes);

// Writes `content` to `path` through `path` + ".tmp": written, synced, renamed over `path`, and
// the folder synced. False with the reason in `error`; `path` is then untouched.
bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error);

}  // namespace corvell
