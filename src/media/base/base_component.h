// Small shared pieces of the media layer: the components' common base, and the texts for
// library error codes, media types, times and sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/base/log_level.h"

struct AVDictionary;

namespace corvell {

// The libraries' "no time" value.
constexpr int64_t kNoTime = INT64_MIN;

class TFFBaseComponent {
 public:
  virtual ~TFFBaseComponent() = default;

  std::string About;
  const std::string& Version() const { return version_; }
  const std::string& LastError() const { return lastError_; }

 protected:
  // A component's failure: written to the logger and kept as LastError.
  void ReportError(TLogLevel level, const std::string& msg);
  void SetLastError(const std::string& msg) { lastError_ = msg; }
  std::string version_;

 private:
  std::string lastError_;
};

// The code OpenInputFile gives for a source that exists but is no regular file (a named pipe, a
// socket, a device, a folder). A tag like the libraries' own codes, far from the system's.
inline constexpr int kNotRegularFileError = -int('N' | 'R' << 8 | 'E' << 16 | 'G' << 24);

// name + ": " + the message of a library error code.
std::string ErrorText(const std::string& name, int code);
// Only the message of a library error code.
std::string ErrorMessage(int code);
// Adds the system's own words to every "Error number -28 occurred" in `text`: "Error number -28
// occurred (No space left on device)". The libraries' codes are negated system error numbers;
// their own codes (tags far out of that range) and texts already named come back as they are,
// so a text may pass through here more than once.
std::string NameSystemErrors(const std::string& text);
// "Video", "Audio", "Data", "Subtitle", "Attachment" or "Unknown".
std::string MediaTypeName(int type);
// printf into a string of whatever length the text needs.
std::string Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Microseconds as "hh:mm:ss.mmm", "N/A" for kNoTime.
std::string TimeText(int64_t microseconds);
// The same arithmetic for every value, with no "N/A" case.
std::string ClockText(int64_t microseconds);
// "1.00 KB" and so on; small and negative sizes in bytes.
std::string SizeText(int64_t bytes);
// The text without leading and trailing blanks, tabs and line breaks.
std::string TrimText(const std::string& s);
// Value of the first tag with that key, else `def`.
std::string TagValue(const AVDictionary* tags, const std::string& key, const std::string& def = "");

// The whole file with a zero byte after its data (`size` counts it). Returns 0, -1 when the
// file cannot be opened or read, -12 when memory runs out.
int ReadWholeFile(const std::string& name, std::vector<char>& buffer, int64_t& size);

// Seconds since 1970 as a day number counted from 1899-12-30, in local standard time.
double UnixToLocalDateTime(int64_t seconds);

}  // namespace corvell
