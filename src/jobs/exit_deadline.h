#pragma once

// The last resort of a program asked to end (Exit, SIGTERM): a thread stuck in a call that never
// returns (a read from a hung network drive, say) would keep the process from ever ending, so
// once the end has begun a deadline is set, and when it passes the process ends without waiting
// for what is stuck. What must not be lost (the saved list) is written first, on the main thread,
// when the main thread still takes calls.

#include <chrono>
#include <functional>
#include <memory>

namespace corvell {

class TExitDeadline {
 public:
  // Ends the process with a status; std::_Exit unless a test gives its own.
  using TEnd = std::function<void(int status)>;
  static constexpr std::chrono::milliseconds kLastWordsGrace{2000};

  // `grace`: how long the last words may take on the main thread before the process ends anyway.
  explicit TExitDeadline(TEnd end = nullptr, std::chrono::milliseconds grace = kLastWordsGrace);
  // Disarms: a program that got this far ends by itself.
  ~TExitDeadline();
  TExitDeadline(const TExitDeadline&) = delete;
  TExitDeadline& operator=(const TExitDeadline&) = delete;

  // From now on the process ends with `status` `after` from now at the latest; a later Arm
  // replaces the deadline. `lastWords`, when given, runs first on the main thread; the process
  // ends when it has run, or `grace` after it was asked for when the main thread does not run it.
  void Arm(std::chrono::milliseconds after, int status, std::function<void()> lastWords = nullptr);

 private:
  struct TState;
  void Run();

  std::shared_ptr<TState> state_;
};

}  // namespace corvell
