#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

namespace corvell {

// Severity of a log line, least verbose first.
enum class TLogLevel { llQuiet, llPanic, llFatal, llError, llWarning, llInfo, llVerbose, llDebug };

// The levels' names, in the order of the levels: how settings and command lines spell them.
inline constexpr std::string_view kLogLevelNames[] = {"quiet",   "panic", "fatal",   "error",
                                                      "warning", "info",  "verbose", "debug"};
static_assert(std::size(kLogLevelNames) == size_t(TLogLevel::llDebug) + 1);

inline std::string_view LogLevelName(TLogLevel level) {
  return kLogLevelNames[size_t(level)];
}

// The level a name spells exactly (in lower case); none for any other text.
inline std::optional<TLogLevel> LogLevelFromName(std::string_view name) {
  for (size_t i = 0; i < std::size(kLogLevelNames); ++i) {
    if (kLogLevelNames[i] == name) return TLogLevel(i);
  }
  return std::nullopt;
}

}  // namespace corvell
