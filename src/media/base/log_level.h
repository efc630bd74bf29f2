#pragma once

namespace corvell {

// Severity of a log line, least verbose first.
enum class TLogLevel { llQuiet, llPanic, llFatal, llError, llWarning, llInfo, llVerbose, llDebug };

}  // namespace corvell
