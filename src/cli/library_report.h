#pragma once

#include <string>

namespace corvell {

// Which media libraries were found, from where, and their versions; loads them on the way.
// Returns false when some library of the encoder or player set could not be loaded.
bool LibraryReport(std::string& text);

}  // namespace corvell
