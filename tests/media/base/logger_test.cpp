/*
 * Tests the logger that turns library log callbacks and component messages into whole lines passed
 * to OnLog. Library text arrives in pieces through LibraryLogCallback and is held per thread until
 * a line feed; component messages go through Log and are filtered by the set level. LoggerTest
 * delivers on the calling thread and collects lines under a mutex, while the LoggerInstance tests
 * switch on delivery to the main thread and check when queued lines arrive there. Only one
 * application logger may exist at a time, and DefaultLogger otherwise falls back to an automatic
 * one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "media/base/ff_loader.h"
#include "media/base/ff_logger.h"
#include "media/base/ffapi.h"
#include "media/base/main_thread.h"
#include "support/wait.h"

namespace corvell {
namespace {

struct Line {
  // The thread id OnLog receives, used to tell two feeding threads apart.
  uint32_t thread;
  TLogLevel level;
  std::string text;
};

// Collects what the logger delivers.
class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With this false, OnLog runs on the thread that logs, so the tests see lines without pumping
    // the main thread.
    logger.TriggerEventInMainThread = false;
    logger.SetLogLevel(TLogLevel::llDebug);
    logger.OnLog = [this](const void*, uint32_t tid, TLogLevel level, const std::string& msg) {
      // Lines can arrive from a worker thread, so every access to lines goes through lock.
      std::lock_guard g(lock);
      lines.push_back({tid, level, msg});
    };
  }
  std::vector<std::string> Texts() {
    std::lock_guard g(lock);
    std::vector<std::string> out;
    for (auto& l : lines) out.push_back(l.text);
    return out;
  }
  TFFLogger logger;
  std::mutex lock;
  std::vector<Line> lines;
};

// Packs the variadic arguments into a va_list, the form LibraryLogCallback takes.
void Feed(void* context, int level, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  LibraryLogCallback(context, level, fmt, args);
  va_end(args);
}

TEST_F(LoggerTest, LibraryLinesJoinUntilTheirLineFeed) {
  Feed(nullptr, AV_LOG_INFO, "abc");
  // Text without a line feed stays pending.
  EXPECT_TRUE(Texts().empty());
  Feed(nullptr, AV_LOG_INFO, "%s\n", "def");
  EXPECT_EQ(Texts(), std::vector<std::string>{"abcdef"});

  Feed(nullptr, AV_LOG_INFO, "one\ntwo\nrest");
  // Each line feed ends a line; rest waits for the next feed.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"abcdef", "one", "two"}));
  Feed(nullptr, AV_LOG_INFO, "\n");
  EXPECT_EQ(Texts().back(), "rest");
}

TEST_F(LoggerTest, ContextPrefixComesFromTheFirstPartOfALine) {
  ASSERT_TRUE(FFLoader().Load(LibrarySet(TLibrary::libAVUtil)));
  logger.SetLogLevel(TLogLevel::llDebug);
  static AVClass cls = [] {
    AVClass c{};
    c.class_name = "tester";
    c.item_name = [](void*) { return "mov,mp4,m4a"; };
    c.version = LIBAVUTIL_VERSION_INT;
    return c;
  }();
  struct {
    const AVClass* c = &cls;
  } object;
  // Only the piece that starts a line gets the prefix [mov], which is the item name up to its
  // first comma; the later piece joins without one.
  Feed(&object, AV_LOG_INFO, "part ");
  Feed(&object, AV_LOG_INFO, "end\n");
  // The object's first name and no address.
  EXPECT_EQ(Texts(), std::vector<std::string>{"[mov] part end"});
}

TEST_F(LoggerTest, ThreadsKeepTheirOwnPendingText) {
  // step orders the threads so that both hold pending text before either one ends its line.
  std::atomic<int> step{0};
  Feed(nullptr, AV_LOG_INFO, "main-");
  std::thread other([&] {
    Feed(nullptr, AV_LOG_INFO, "other-");
    step = 1;
    while (step != 2) std::this_thread::yield();
    Feed(nullptr, AV_LOG_INFO, "end\n");
  });
  while (step != 1) std::this_thread::yield();
  Feed(nullptr, AV_LOG_INFO, "end\n");
  step = 2;
  other.join();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"main-end", "other-end"}));
  EXPECT_NE(lines[0].thread, lines[1].thread);
}

TEST_F(LoggerTest, LongMessagesAreCutToTheBuffer) {
  std::string huge(5000, 'x');
  Feed(nullptr, AV_LOG_INFO, "%s\n", huge.c_str());
  ASSERT_EQ(Texts().size(), 0u);  // the line feed fell beyond the buffer: still pending
  Feed(nullptr, AV_LOG_INFO, "\n");
  ASSERT_EQ(Texts().size(), 1u);
  // The kept text is 2047 x's, and the second line feed flushes it.
  EXPECT_EQ(Texts()[0], std::string(2047, 'x'));
}

TEST_F(LoggerTest, LevelTextsAndNumbers) {
  const std::vector<std::tuple<std::string, TLogLevel>> cases = {
      {"WARNING", TLogLevel::llWarning}, {"quiet", TLogLevel::llQuiet},
      {"Debug", TLogLevel::llDebug},     {"20", TLogLevel::llError},
      {"99", TLogLevel::llDebug},        {"-20", TLogLevel::llQuiet},
      {"-1", TLogLevel::llPanic},        {"32", TLogLevel::llInfo},
  };
  for (const auto& [text, level] : cases) {
    // Level names match regardless of case, and numbers map as listed, for example 20 to error and
    // 32 to info.
    logger.SetLogLevelText(text);
    EXPECT_EQ(logger.LogLevel(), level) << text;
  }
  // An unknown level name throws invalid_argument.
  EXPECT_THROW(logger.SetLogLevelText("loud"), std::invalid_argument);
  EXPECT_EQ(LogLevelToNumber(TLogLevel::llQuiet), -8);
  EXPECT_EQ(LogLevelToNumber(TLogLevel::llDebug), 48);
}

TEST_F(LoggerTest, ComponentMessagesAreFilteredByLevel) {
  logger.SetLogLevel(TLogLevel::llError);
  logger.Log(this, TLogLevel::llVerbose, "verbose");  // verbose passes unless quiet
  logger.Log(this, TLogLevel::llInfo, "info");
  logger.Log(this, TLogLevel::llError, "error");
  logger.SetLogLevel(TLogLevel::llQuiet);
  logger.Log(this, TLogLevel::llVerbose, "quiet verbose");
  logger.Log(this, TLogLevel::llError, "quiet error");
  // At error level the verbose message still passes and info is dropped; at quiet level nothing
  // passes.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"verbose", "error"}));
}

TEST(LoggerInstance, ApplicationLoggerReplacesTheOnDemandOne) {
  TFFLogger& automatic = DefaultLogger();
  EXPECT_TRUE(automatic.AutoCreated());
  {
    TFFLogger mine;
    // Constructing a logger makes it the default, and a second one throws logic_error while the
    // first exists.
    EXPECT_EQ(&DefaultLogger(), &mine);
    EXPECT_FALSE(mine.AutoCreated());
    EXPECT_THROW(TFFLogger second, std::logic_error);
  }
  // Once it is destroyed, the automatic logger is the default again.
  EXPECT_TRUE(DefaultLogger().AutoCreated());
}

TEST(LoggerInstance, DeliversOnTheMainThreadWhileItWaits) {
  TFFLogger logger;
  logger.SetLogLevel(TLogLevel::llInfo);
  logger.TriggerEventInMainThread = true;
  std::thread::id deliveredOn;
  logger.OnLog = [&](const void*, uint32_t, TLogLevel, const std::string&) {
    deliveredOn = std::this_thread::get_id();
  };
  std::atomic<bool> done{false};
  std::thread worker([&] {
    logger.Log(nullptr, TLogLevel::llError, "from worker");
    done = true;
  });
  // The test thread waits here until the worker's Log call returns, and the check below expects
  // the callback to have run on this thread during that wait.
  ASSERT_TRUE(test::WaitFor([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}

TEST(LoggerInstance, LibraryLinesFromOtherThreadsNeverWaitForTheMainThread) {
  TFFLogger logger;
  logger.SetLogLevel(TLogLevel::llInfo);
  logger.TriggerEventInMainThread = true;
  std::vector<std::string> got;
  logger.OnLog = [&](const void*, uint32_t, TLogLevel, const std::string& msg) {
    EXPECT_TRUE(IsMainThread());
    got.push_back(msg);
  };
  // The main thread does not run its queue while it waits here, as when it waits inside a
  // library call for that library's worker thread.
  std::thread worker([] { Feed(nullptr, AV_LOG_ERROR, "from a library thread\n"); });
  worker.join();
  // The worker finished while nothing was delivered, so the line was queued instead of waiting for
  // the main thread.
  EXPECT_TRUE(got.empty());
  // CheckSynchronize runs the queued delivery on the main thread.
  CheckSynchronize();
  EXPECT_EQ(got, std::vector<std::string>{"from a library thread"});
}

}  // namespace
}  // namespace corvell
