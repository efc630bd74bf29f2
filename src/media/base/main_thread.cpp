#include "media/base/main_thread.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace corvell {
namespace {

struct PendingCall {
  std::function<void()> call;
  bool waited = false;  // the caller blocks until it has run
  std::exception_ptr error;
  bool done = false;
};

struct Queue {
  std::mutex lock;
  std::condition_variable queued;    // the main thread waits for work
  std::condition_variable finished;  // callers wait for their call
  std::deque<std::shared_ptr<PendingCall>> calls;
  std::function<void()> wakeup;
  std::function<void()> pump;
  std::thread::id mainThread = std::this_thread::get_id();
  // Calls the main thread is running now while their callers wait (nested calls count up).
  int runningWaited = 0;
  // Counts the WakeWaiters calls: a WaitUntil round ends when it moves.
  uint64_t wakes = 0;
};

// How long a WaitUntil round lasts when nothing wakes it.
constexpr std::chrono::milliseconds kWaitRound(10);

Queue& TheQueue() {
  static Queue q;
  return q;
}

// The queue is first touched during static initialisation, on the thread that starts the process.
[[maybe_unused]] const bool kMainThreadNoted = (TheQueue(), true);

}  // namespace

bool IsMainThread() {
  return std::this_thread::get_id() == TheQueue().mainThread;
}

void SetMainThread() {
  std::lock_guard g(TheQueue().lock);
  TheQueue().mainThread = std::this_thread::get_id();
}

namespace {

// Queues a call for the main thread and wakes it.
std::shared_ptr<PendingCall> Enqueue(std::function<void()> call, bool waited) {
  Queue& q = TheQueue();
  auto pending = std::make_shared<PendingCall>();
  pending->call = std::move(call);
  pending->waited = waited;
  std::function<void()> wakeup;
  {
    std::lock_guard g(q.lock);
    q.calls.push_back(pending);
    wakeup = q.wakeup;
  }
  q.queued.notify_all();
  if (wakeup) wakeup();
  return pending;
}

}  // namespace

void CallInMainThread(const std::function<void()>& call) {
  if (IsMainThread()) {
    call();
    return;
  }
  std::shared_ptr<PendingCall> pending = Enqueue(call, true);
  Queue& q = TheQueue();
  std::unique_lock g(q.lock);
  q.finished.wait(g, [&] { return pending->done; });
  if (pending->error) std::rethrow_exception(pending->error);
}

bool IsRunningWaitedCall() {
  Queue& q = TheQueue();
  std::lock_guard g(q.lock);
  return IsMainThread() && q.runningWaited > 0;
}

void PostToMainThread(std::function<void()> call) {
  if (IsMainThread()) {
    call();
    return;
  }
  Enqueue(std::move(call), false);  // nobody waits: an error it raises is dropped
}

bool CheckSynchronize(std::chrono::milliseconds timeout) {
  Queue& q = TheQueue();
  std::unique_lock g(q.lock);
  if (q.calls.empty() && timeout.count() > 0) {
    q.queued.wait_for(g, timeout, [&] { return !q.calls.empty(); });
  }
  bool ran = false;
  while (!q.calls.empty()) {
    std::shared_ptr<PendingCall> next = q.calls.front();
    q.calls.pop_front();
    if (next->waited) ++q.runningWaited;
    g.unlock();
    try {
      next->call();
    } catch (...) {
      next->error = std::current_exception();
    }
    g.lock();
    if (next->waited) --q.runningWaited;
    next->done = true;
    q.finished.notify_all();
    ran = true;
  }
  return ran;
}

void SetMainThreadWakeup(std::function<void()> wakeup) {
  std::lock_guard g(TheQueue().lock);
  TheQueue().wakeup = std::move(wakeup);
}

void SetPumpMessagesHook(std::function<void()> pump) {
  std::lock_guard g(TheQueue().lock);
  TheQueue().pump = std::move(pump);
}

void PumpMessages() {
  std::function<void()> pump;
  {
    std::lock_guard g(TheQueue().lock);
    pump = TheQueue().pump;
  }
  if (pump) pump();
}

void WaitRound(std::chrono::milliseconds timeout) {
  CheckSynchronize(timeout);
  PumpMessages();
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const bool forever = limit == kWaitForever;
  const Clock::time_point deadline = forever ? Clock::time_point::max() : Clock::now() + limit;
  Queue& q = TheQueue();
  const bool main = IsMainThread();
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard g(q.lock);
      seen = q.wakes;  // taken before the look, so that a wake during it is not missed
    }
    if (done()) return true;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return false;
    const auto round = forever ? kWaitRound : std::min<Clock::duration>(kWaitRound, deadline - now);
    {
      std::unique_lock g(q.lock);
      q.queued.wait_for(g, round, [&] { return q.wakes != seen || (main && !q.calls.empty()); });
    }
    if (main) WaitRound(std::chrono::milliseconds(0));
  }
}

void WakeWaiters() {
  Queue& q = TheQueue();
  {
    std::lock_guard g(q.lock);
    ++q.wakes;
  }
  q.queued.notify_all();
}

void TManualEvent::Set() {
  {
    std::lock_guard g(mutex_);
    set_ = true;
  }
  cond_.notify_all();
  WakeWaiters();
}

void TManualEvent::Reset() {
  std::lock_guard g(mutex_);
  set_ = false;
}

bool TManualEvent::IsSet() const {
  std::lock_guard g(mutex_);
  return set_;
}

bool TManualEvent::Wait(std::chrono::milliseconds limit) const {
  std::unique_lock g(mutex_);
  if (IsMainThread()) {
    // The event comes first, the queue between rounds: the thread that sets the event often
    // queues its end events just before, and a handler run while the event is on its way may
    // tear down what is being waited for (the end of a run clears the encoder's tasks).
    using Clock = std::chrono::steady_clock;
    const bool forever = limit == kWaitForever;
    const Clock::time_point deadline = forever ? Clock::time_point::max() : Clock::now() + limit;
    for (;;) {
      const Clock::time_point now = Clock::now();
      const auto round =
          forever ? kWaitRound : std::min<Clock::duration>(kWaitRound, deadline - now);
      if (cond_.wait_for(g, round, [this] { return set_; })) return true;
      if (Clock::now() >= deadline) return false;
      g.unlock();
      WaitRound(std::chrono::milliseconds(0));
      g.lock();
    }
  }
  if (limit == kWaitForever) {
    cond_.wait(g, [this] { return set_; });
    return true;
  }
  return cond_.wait_for(g, limit, [this] { return set_; });
}

}  // namespace corvell
