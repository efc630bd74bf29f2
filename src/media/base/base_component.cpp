/*
 * Holds the components' shared error state and helpers that turn library codes, microsecond times,
 * byte counts and tags into text. ErrorMessage's fallback "Error number N occurred" is exactly the
 * form NameSystemErrors recognises and extends with the system's description, so one text can pass
 * through both.
 */
#include "media/base/base_component.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "media/base/ff_logger.h"
#include "media/base/ffapi.h"

namespace corvell {

void TFFBaseComponent::ReportError(TLogLevel level, const std::string& msg) {
  // Stored before logging, so LastError already holds the message when the logger is called with
  // this component.
  lastError_ = msg;
  DefaultLogger().Log(this, level, msg);
}

std::string ErrorMessage(int code) {
  // The codes of the present libraries, grouped by what they mean to a user.
  switch (code) {
    case AVERROR(ENOENT):
      return "No such file or directory";
    case AVERROR(EIO):
      return "I/O error";
    case AVERROR(ENOMEM):
      return "Not enough memory";
    case AVERROR(EINVAL):
    case AVERROR_INVALIDDATA:
      return "Invalid data found when processing input";
    case AVERROR_EOF:
    case AVERROR(EPIPE):
      return "End of file";
    case AVERROR(EDOM):
      return "Number syntax expected in filename";
    case AVERROR(EILSEQ):
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_MUXER_NOT_FOUND:
      return "Unknown format";
    case AVERROR_PROTOCOL_NOT_FOUND:
    case AVERROR(EPROTONOSUPPORT):
      return "Unsupported network protocol";
    case AVERROR_PATCHWELCOME:
    case AVERROR(ENOSYS):
      return "Not yet implemented in FFmpeg";
    case AVERROR(ENAMETOOLONG):
      return "File name too long";
    case kNotRegularFileError:
      return "Not a regular file (a named pipe, socket, device or folder)";
    // The process or the system has no descriptor left: said plainly, so that the user learns
    // that nothing is wrong with the file.
    case AVERROR(EMFILE):
    case AVERROR(ENFILE):
      return "Too many open files";
    // Any other code, such as -28, becomes "Error number -28 occurred", which NameSystemErrors can
    // name later.
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "Error number %d occurred", code);
      return text;
    }
  }
}

std::string NameSystemErrors(const std::string& text) {
  static const std::string kBefore = "Error number -", kAfter = " occurred";
  std::string named;
  size_t done = 0, at;
  while ((at = text.find(kBefore, done)) != std::string::npos) {
    size_t p = at + kBefore.size();
    int code = 0;
    // Reads the digits after the minus; stopping once code passes 100000 keeps a long run of
    // digits from overflowing the int.
    while (p < text.size() && text[p] >= '0' && text[p] <= '9' && code < 100000) {
      code = code * 10 + (text[p++] - '0');
    }
    // Only digits followed by " occurred" count; "Error number -x" or a missing tail is copied
    // unchanged and the scan resumes after it.
    const bool whole = p > at + kBefore.size() && text.compare(p, kAfter.size(), kAfter) == 0;
    // strerrordesc_np gives null for numbers the system has no description for, so the libraries'
    // own tags gain nothing.
    const char* words = whole ? strerrordesc_np(code) : nullptr;
    const size_t end = whole ? p + kAfter.size() : p;
    named.append(text, done, end - done);
    const std::string added = words ? std::string(" (") + words + ")" : std::string();
    // Skips the words when the same " (words)" already follows, so a second pass over the text
    // adds nothing.
    if (!added.empty() && text.compare(end, added.size(), added) != 0) named += added;
    done = end;
  }
  return named.append(text, done);
}

std::string ErrorText(const std::string& name, int code) {
  return name + ": " + ErrorMessage(code);
}

std::string MediaTypeName(int type) {
  static const char* const kNames[] = {"Video", "Audio", "Data", "Subtitle", "Attachment"};
  return type >= 0 && type < 5 ? kNames[type] : "Unknown";
}

std::string Printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  // The first vsnprintf consumes args, so a copy is kept for the second, writing call.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string text;
  if (length > 0) {
    // One extra byte for the terminator vsnprintf writes, trimmed off afterwards; a zero or failed
    // length gives an empty string.
    text.resize(size_t(length) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, again);
    text.resize(size_t(length));
  }
  va_end(again);
  return text;
}

std::string TimeText(int64_t t) {
  if (t == kNoTime) return "N/A";
  return ClockText(t);
}

std::string ClockText(int64_t t) {
  // 3723004000 µs gives secs 3723 and "01:02:03.004"; %.2lld pads each field to at least two
  // digits, so hours may grow wider.
  int64_t secs = t / 1000000;
  char text[64];
  std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld.%.3lld", (long long)(secs / 60 / 60),
                (long long)((secs / 60) % 60), (long long)(secs % 60),
                (long long)((t % 1000000) * 1000 / 1000000));
  return text;
}

std::string SizeText(int64_t n) {
  char text[64];
  // The thresholds are strict: exactly 1024 prints "1024 Byte", while 1536 prints "1.50 KB".
  if (n > 1073741824)
    std::snprintf(text, sizeof text, "%.2f GB", double(n) / 1073741824.0);
  else if (n > 1048576)
    std::snprintf(text, sizeof text, "%.2f MB", double(n) / 1048576.0);
  else if (n > 1024)
    std::snprintf(text, sizeof text, "%.2f KB", double(n) / 1024.0);
  else
    std::snprintf(text, sizeof text, "%lld Byte", (long long)n);
  return text;
}

std::string TrimText(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string TagValue(const AVDictionary* tags, const std::string& key, const std::string& def) {
  if (!tags) return def;
  // Flags 0 make the key match ignore case; an entry whose value is null also yields def.
  const AVDictionaryEntry* e = av::av_dict_get(tags, key.c_str(), nullptr, 0);
  return e && e->value ? e->value : def;
}

int ReadWholeFile(const std::string& name, std::vector<char>& buffer, int64_t& size) {
  buffer.clear();
  size = 0;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return -1;
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  long length = std::ftell(f);
  if (length < 0 || std::fseek(f, 0, SEEK_SET) != 0) return -1;
  try {
    // One byte beyond the data for the terminating zero; a failed allocation returns -12 instead
    // of throwing.
    buffer.resize(size_t(length) + 1);
  } catch (const std::bad_alloc&) {
    return -12;
  }
  size_t got = std::fread(buffer.data(), 1, size_t(length), f);
  // A shorter read shrinks the buffer to what arrived; a 10-byte file gives 11 bytes and size 11.
  buffer.resize(got + 1);
  buffer[got] = '\0';
  size = int64_t(got) + 1;
  return 0;
}

double UnixToLocalDateTime(int64_t seconds) {
  tzset();
  // `timezone` is the standard-time offset west of UTC in seconds; daylight saving is not applied.
  double biasMinutes = double(::timezone) / 60.0;
  // 25569 is the day number of the Unix epoch on this scale; at UTC+1 timezone is -3600, so second
  // 0 becomes 25569.0417.
  return double(seconds) / 86400.0 + 25569.0 - biasMinutes / 1440.0;
}

}  // namespace corvell
