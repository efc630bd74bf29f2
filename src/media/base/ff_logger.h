// One logger gathers the media libraries' own output and the components' messages and hands
// each to the application as a complete line.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "media/base/base_component.h"
#include "media/base/log_level.h"

namespace corvell {

// The libraries' numeric levels: llQuiet -8, llPanic 0, ... llDebug 48.
int LogLevelToNumber(TLogLevel level);
TLogLevel NumberToLogLevel(int n);

// Sender, thread id, level, message.
using TLogEvent = std::function<void(const void* sender, uint32_t threadId, TLogLevel level,
                                     const std::string& msg)>;

uint32_t CurrentThreadId();

class TFFLogger : public TFFBaseComponent {
 public:
  // Replaces a logger that was created on demand; a second application logger is a
  // programming error (std::logic_error "Allow creating only one instance of TFFLogger.").
  TFFLogger();
  ~TFFLogger() override;

  TLogLevel LogLevel() const { return logLevel_; }
  void SetLogLevel(TLogLevel level);
  // The libraries' own lines pass up to this level, apart from the components' messages (until
  // it is set they follow LogLevel()).
  void SetLibraryLogLevel(TLogLevel level);
  // "quiet" ... "debug" (any case) or a decimal library level. A non-number raises
  // std::invalid_argument.
  void SetLogLevelText(const std::string& text);

  bool TriggerEventInMainThread = true;
  TLogEvent OnLog;

  void Log(const void* sender, TLogLevel level, const std::string& msg);
  void LogFmt(const void* sender, TLogLevel level, const char* fmt, ...)
      __attribute__((format(printf, 4, 5)));

  // Installs the library log callback and applies the level (once the utility library is bound).
  void InstallLogCallback();

  bool AutoCreated() const { return autoCreated_; }

 private:
  friend TFFLogger& DefaultLogger();
  friend void LibraryLogCallback(void* context, int level, const char* fmt, va_list args);
  struct AutoTag {};
  explicit TFFLogger(AutoTag);
  void ApplyLevel();
  // `mayBlock` false: a thread that must not wait for the main thread posts the event instead.
  void Deliver(const void* sender, uint32_t threadId, TLogLevel level, const std::string& msg,
               bool mayBlock = true);

  TLogLevel logLevel_ = TLogLevel::llInfo;
  std::optional<TLogLevel> libraryLevel_;
  bool autoCreated_ = false;
};

// The single logger; created on demand when the application has placed none.
TFFLogger& DefaultLogger();

// Removes the library log callback (the utility library is about to be unloaded).
void UninstallLogCallback();

// While it lives, collects on its thread the error lines of the libraries, whatever the log level
// lets through: a failed library call's own reason for a message of ours.
class TLibraryErrorCapture {
 public:
  TLibraryErrorCapture();
  ~TLibraryErrorCapture();
  TLibraryErrorCapture(const TLibraryErrorCapture&) = delete;
  TLibraryErrorCapture& operator=(const TLibraryErrorCapture&) = delete;
  // The lines collected so far, joined by "; "; empty when there were none.
  const std::string& Text() const { return text_; }

 private:
  friend void LibraryLogCallback(void* context, int level, const char* fmt, va_list args);
  TLibraryErrorCapture* outer_;
  std::string text_;
};

// While it lives, messages logged on its thread are handed to the main thread without waiting
// for it to run them (in order, after what was queued before). For worker threads that the main
// thread may wait for: a worker blocked on the main thread while the main thread joins it would
// freeze both.
class TLogWithoutWaiting {
 public:
  TLogWithoutWaiting();
  ~TLogWithoutWaiting();
  TLogWithoutWaiting(const TLogWithoutWaiting&) = delete;
  TLogWithoutWaiting& operator=(const TLogWithoutWaiting&) = delete;

 private:
  bool outer_;
};

// The callback the utility library calls; exposed so tests can feed it lines directly.
void LibraryLogCallback(void* context, int level, const char* fmt, va_list args);

}  // namespace corvell
