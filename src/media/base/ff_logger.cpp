#include "media/base/ff_logger.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "media/base/ffapi.h"
#include "media/base/main_thread.h"

namespace corvell {
namespace {

std::mutex gInstanceLock;
TFFLogger* gInstance = nullptr;
std::unique_ptr<TFFLogger> gAutoLogger;

// The level the library callback filters by, as a library number.
std::atomic<int> gLibraryThreshold{AV_LOG_INFO};

// Text of each thread whose last library message did not end its line.
struct PendingLines {
  std::mutex lock;
  std::unordered_map<uint32_t, std::string> byThread;
};
PendingLines& Pending() {
  static PendingLines p;
  return p;
}

constexpr size_t kLineBuffer = 2048;

thread_local TLibraryErrorCapture* tErrorCapture = nullptr;
// Set while a TLogWithoutWaiting lives on the thread.
thread_local bool tLogWithoutWaiting = false;

}  // namespace

int LogLevelToNumber(TLogLevel level) {
  return (int(level) - 1) * 8;
}

TLogLevel NumberToLogLevel(int n) {
  return TLogLevel(std::clamp(n / 8 + 1, 0, int(TLogLevel::llDebug)));
}

uint32_t CurrentThreadId() {
  return uint32_t(::syscall(SYS_gettid));
}

TFFLogger::TFFLogger() {
  // An on-demand logger gives way to the application's; it is destroyed once the lock is free.
  std::unique_ptr<TFFLogger> replaced;
  {
    std::lock_guard g(gInstanceLock);
    if (gInstance && gInstance->autoCreated_) {
      replaced = std::move(gAutoLogger);
      gInstance = nullptr;
    }
    if (gInstance) throw std::logic_error("Allow creating only one instance of TFFLogger.");
    logLevel_ = NumberToLogLevel(gLibraryThreshold.load());
    gInstance = this;
  }
}

TFFLogger::TFFLogger(AutoTag) : autoCreated_(true) {
  logLevel_ = NumberToLogLevel(gLibraryThreshold.load());
}

TFFLogger::~TFFLogger() {
  std::lock_guard g(gInstanceLock);
  if (gInstance == this) gInstance = nullptr;
}

TFFLogger& DefaultLogger() {
  std::lock_guard g(gInstanceLock);
  if (!gInstance) {
    gAutoLogger.reset(new TFFLogger(TFFLogger::AutoTag{}));
    gInstance = gAutoLogger.get();
  }
  return *gInstance;
}

void TFFLogger::SetLogLevel(TLogLevel level) {
  if (level == logLevel_) return;
  logLevel_ = level;
  ApplyLevel();
}

void TFFLogger::SetLibraryLogLevel(TLogLevel level) {
  libraryLevel_ = level;
  ApplyLevel();
}

void TFFLogger::ApplyLevel() {
  if (!av::av_log_set_level) return;  // applied by InstallLogCallback once the library is bound
  gLibraryThreshold = LogLevelToNumber(libraryLevel_.value_or(logLevel_));
  av::av_log_set_level(gLibraryThreshold);
}

void TFFLogger::SetLogLevelText(const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (const std::optional<TLogLevel> named = LogLevelFromName(lower)) {
    SetLogLevel(*named);
    return;
  }
  size_t used = 0;
  int n = std::stoi(text, &used);  // raises std::invalid_argument / std::out_of_range
  if (used != text.size())
    throw std::invalid_argument("'" + text + "' is not a valid integer value");
  SetLogLevel(NumberToLogLevel(n));
}

void TFFLogger::InstallLogCallback() {
  av::av_log_set_callback(&LibraryLogCallback);
  gLibraryThreshold = LogLevelToNumber(libraryLevel_.value_or(logLevel_));
  av::av_log_set_level(gLibraryThreshold);
}

void UninstallLogCallback() {
  if (av::av_log_set_callback && av::av_log_default_callback)
    av::av_log_set_callback(av::av_log_default_callback);
}

void TFFLogger::Log(const void* sender, TLogLevel level, const std::string& msg) {
  if (!OnLog) return;
  // Verbose component messages pass whenever logging is on at all.
  bool pass =
      level <= logLevel_ || (level == TLogLevel::llVerbose && logLevel_ != TLogLevel::llQuiet);
  if (!pass) return;
  Deliver(sender, CurrentThreadId(), level, msg);
}

void TFFLogger::LogFmt(const void* sender, TLogLevel level, const char* fmt, ...) {
  char buffer[kLineBuffer];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  Log(sender, level, buffer);
}

void TFFLogger::Deliver(const void* sender, uint32_t threadId, TLogLevel level,
                        const std::string& msg, bool mayBlock) {
  TLogEvent handler = OnLog;
  if (!handler) return;
  if (!TriggerEventInMainThread || IsMainThread()) {
    handler(sender, threadId, level, msg);
  } else if (mayBlock && !tLogWithoutWaiting) {
    CallInMainThread([&] { handler(sender, threadId, level, msg); });
  } else {
    PostToMainThread([=] { handler(sender, threadId, level, msg); });
  }
}

TLogWithoutWaiting::TLogWithoutWaiting() : outer_(tLogWithoutWaiting) {
  tLogWithoutWaiting = true;
}

TLogWithoutWaiting::~TLogWithoutWaiting() {
  tLogWithoutWaiting = outer_;
}

TLibraryErrorCapture::TLibraryErrorCapture() : outer_(tErrorCapture) {
  tErrorCapture = this;
}

TLibraryErrorCapture::~TLibraryErrorCapture() {
  tErrorCapture = outer_;
}

void LibraryLogCallback(void* context, int level, const char* fmt, va_list args) {
  if (tErrorCapture && level <= AV_LOG_ERROR) {
    va_list copy;
    va_copy(copy, args);
    char line[kLineBuffer] = {};
    std::vsnprintf(line, sizeof line, fmt ? fmt : "", copy);
    va_end(copy);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
      text.pop_back();
    if (!text.empty()) {
      std::string& all = tErrorCapture->text_;
      all += (all.empty() ? "" : "; ") + text;
    }
  }
  if (level > gLibraryThreshold.load()) return;
  char prefix[256] = "";
  if (context) {
    // The object's first name ("mov" of "mov,mp4,m4a,..."); its address means nothing to a
    // person reading the log.
    AVClass* cls = *static_cast<AVClass**>(context);
    const char* name = cls && cls->item_name ? cls->item_name(context) : nullptr;
    const std::string_view shown = name ? std::string_view(name) : std::string_view("NULL");
    const std::string_view first = shown.substr(0, shown.find(','));
    std::snprintf(prefix, sizeof prefix, "[%.*s] ", int(first.size()), first.data());
  }
  // Bounded: a longer message is cut to the buffer, never written past it.
  char message[kLineBuffer] = {};
  std::vsnprintf(message, sizeof message, fmt ? fmt : "", args);

  uint32_t tid = CurrentThreadId();
  std::vector<std::string> lines;
  {
    PendingLines& p = Pending();
    std::lock_guard g(p.lock);
    std::string& text = p.byThread[tid];
    if (text.empty())
      text = std::string(prefix) + message;
    else
      text += message;
    size_t nl;
    while ((nl = text.find('\n')) != std::string::npos) {
      lines.push_back(text.substr(0, nl));
      text.erase(0, nl + 1);
    }
    if (text.empty()) p.byThread.erase(tid);
  }
  if (lines.empty()) return;
  TFFLogger& logger = DefaultLogger();
  for (const std::string& line : lines) {
    // Library lines were filtered above by the library threshold. They never wait for the main
    // thread: a library's worker thread logs while the main thread may be waiting for it inside
    // a decode call, and waiting here would freeze both.
    logger.Deliver(&logger, tid, NumberToLogLevel(level), line, false);
  }
}

}  // namespace corvell
