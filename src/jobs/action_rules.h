#pragma once

// The main window's enabling rules for the commands that depend on the current entry and on the
// profile just chosen. The window only applies the result to its actions, so the rules can be
// checked without a display.

#include <optional>

namespace corvell {

class TMediaInfo;
class TProfile;

struct TItemActionState {
  // Remove and unselect.
  bool EntryActions = false;
  // Clip, effect and item property: they show what the probe found, so an entry whose file is
  // not probed yet waits for it.
  bool SourceActions = false;
  bool Convert = false;
};

// The commands' state when `current` (or none) became the current entry while the list is
// `busy` or not. An entry that is being converted counts as none; one not probed yet may be
// removed and converted (the conversion waits for the probe).
TItemActionState ItemActionState(const TMediaInfo* current, bool busy);

// Whether convert is enabled after `chosen` was picked; no value leaves it as it is (no current
// entry, or a run is active).
std::optional<bool> ConvertAfterProfilePicked(const TMediaInfo* current, const TProfile* chosen,
                                              bool busy);

}  // namespace corvell
