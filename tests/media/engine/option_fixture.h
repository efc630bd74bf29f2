// Shared set-up of the option tests: loaded libraries, a reset task and the log lines it wrote.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "media/base/ff_loader.h"
#include "media/base/ff_logger.h"
#include "media/base/ffapi.h"
#include "media/engine/ffmpeg.h"

namespace corvell::test {

// Hooks the shared logger's OnLog callback in the constructor and keeps every line it receives as
// a (level, message) pair. lines_ is only touched under lock_, by the callback and by each query.
class LogCapture {
 public:
  LogCapture() {
    TFFLogger& logger = DefaultLogger();
    logger.TriggerEventInMainThread = false;
    // The level is set to info here, which is why tests that raise it to debug set it back to info
    // before they end.
    logger.SetLogLevel(TLogLevel::llInfo);
    logger.InstallLogCallback();
    logger.OnLog = [this](const void*, uint32_t, TLogLevel level, const std::string& msg) {
      std::lock_guard<std::mutex> g(lock_);
      lines_.push_back({level, msg});
    };
  }
  // The callback captures this, so it is removed before the capture goes away.
  ~LogCapture() { DefaultLogger().OnLog = nullptr; }

  // Matches the level exactly, not at-or-above, so a warning never shows up among the info texts.
  std::vector<std::string> Texts(TLogLevel level) {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<std::string> out;
    for (auto& l : lines_) {
      if (l.first == level) out.push_back(l.second);
    }
    return out;
  }
  bool Contains(const std::string& part) {
    std::lock_guard<std::mutex> g(lock_);
    for (auto& l : lines_) {
      if (l.second.find(part) != std::string::npos) return true;
    }
    return false;
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(lock_);
    return lines_.size();
  }
  void Clear() {
    std::lock_guard<std::mutex> g(lock_);
    lines_.clear();
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<TLogLevel, std::string>> lines_;
};

// Loads the encoder libraries once per suite and resets the task before each test. The member log
// is declared before task, so it is built first and destroyed last, and it sees every line the
// task logs.
class OptionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(FFLoader().Load(EncoderLibraries)) << FFLoader().LastError();
  }
  void SetUp() override { task.Reset(); }

  // The message of what SetOption raised, "" when it raised nothing.
  template <typename E = std::exception>
  std::string Failure(const std::string& name, const std::string& value) {
    // Only E is caught, so an exception of another type escapes and fails the test, which also
    // checks the exception's type.
    try {
      task.SetOption(name, value);
    } catch (const E& e) {
      return e.what();
    }
    return "";
  }

  LogCapture log;
  TFFmpeg task;
};

}  // namespace corvell::test
