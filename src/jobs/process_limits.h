#pragma once

// Limits of the process that a program converting whole folders must not keep at the system's
// cautious defaults.

namespace corvell {

// Raises the soft limit of open files to the hard limit, as media programs do: the default soft
// limit (often 1024) is far below what the system allows, and a list or a run of many files may
// need more open at once. Nothing changes when the soft limit is already there or cannot be read.
void RaiseOpenFileLimit();

}  // namespace corvell
