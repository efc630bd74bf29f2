#include "jobs/exit_deadline.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "media/base/main_thread.h"

namespace corvell {

struct TExitDeadline::TState {
  TEnd end;
  std::chrono::milliseconds grace;
  std::mutex lock;
  std::condition_variable wake;
  // Guarded by lock.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  int status = 0;
  std::function<void()> lastWords;
  bool disarmed = false;
  bool ended = false;  // the end was called: once only, whoever calls it
  std::thread thread;

  // Calls the end unless it was called (or the deadline disarmed) already.
  void End(int code) {
    {
      std::lock_guard g(lock);
      if (ended || disarmed) return;
      ended = true;
    }
    wake.notify_all();
    end(code);
  }
};

TExitDeadline::TExitDeadline(TEnd end, std::chrono::milliseconds grace)
    : state_(std::make_shared<TState>()) {
  state_->end = end ? std::move(end) : TEnd([](int status) { std::_Exit(status); });
  state_->grace = grace;
}

TExitDeadline::~TExitDeadline() {
  {
    std::lock_guard g(state_->lock);
    state_->disarmed = true;
  }
  state_->wake.notify_all();
  if (state_->thread.joinable()) state_->thread.join();
}

void TExitDeadline::Arm(std::chrono::milliseconds after, int status,
                        std::function<void()> lastWords) {
  {
    std::lock_guard g(state_->lock);
    state_->deadline = std::chrono::steady_clock::now() + after;
    state_->status = status;
    state_->lastWords = std::move(lastWords);
    if (!state_->thread.joinable()) state_->thread = std::thread([this] { Run(); });
  }
  state_->wake.notify_all();
}

void TExitDeadline::Run() {
  TState& s = *state_;
  std::unique_lock l(s.lock);
  // A later Arm moves the deadline: the wait starts again from the new one.
  for (;;) {
    const auto deadline = *s.deadline;
    if (s.wake.wait_until(l, deadline, [&] { return s.disarmed || *s.deadline != deadline; })) {
      if (s.disarmed) return;
      continue;
    }
    break;
  }
  const int status = s.status;
  std::function<void()> lastWords = std::move(s.lastWords);
  l.unlock();
  if (lastWords) {
    // The state outlives this object: the main thread may take the call after it is gone.
    PostToMainThread([state = state_, lastWords = std::move(lastWords), status] {
      {
        std::lock_guard g(state->lock);
        if (state->disarmed || state->ended) return;
      }
      lastWords();
      state->End(status);
    });
    l.lock();
    if (s.wake.wait_for(l, s.grace, [&] { return s.disarmed || s.ended; })) return;
    l.unlock();
  }
  s.End(status);
}

}  // namespace corvell
