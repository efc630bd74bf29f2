/*
 * Derives which entry commands are enabled from the current entry's conversion, probe and profile
 * state and from whether the list is busy.
 */
#include "jobs/action_rules.h"

#include "jobs/media_info.h"

namespace corvell {

TItemActionState ItemActionState(const TMediaInfo* current, bool busy) {
  if (!current || current->Converting) return {};
  return {true, !current->ProbePending, current->Profile != nullptr && !busy};
}

std::optional<bool> ConvertAfterProfilePicked(const TMediaInfo* current, const TProfile* chosen,
                                              bool busy) {
  if (!current || busy) return std::nullopt;
  // Enabled only when the picked profile is the one the entry now holds.
  return current->Profile == chosen;
}

}  // namespace corvell
