// Waiting in tests for something that happens on other threads: always with a deadline, so that
// a fault fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "media/base/main_thread.h"

namespace corvell::test {

// Long enough for anything that is not broken, on a loaded machine and under the sanitizers.
inline constexpr std::chrono::milliseconds kGenerousWait{60000};

// Waits until `done` holds; false when `limit` passed first. On the main thread the main-thread
// queue runs meanwhile, as in the components' own waits (events raised there arrive).
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = kGenerousWait) {
  return WaitUntil(done, limit);
}

// The same without running the main-thread queue: for tests that look at what happens before
// the main thread has run what is queued for it.
inline bool WaitWithoutQueue(const std::function<bool()>& done,
                             std::chrono::milliseconds limit = kGenerousWait) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::yield();
  }
  return true;
}

}  // namespace corvell::test
