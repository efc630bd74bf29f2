// Running calls on the main thread, and waiting on it without blocking it.
//
// A worker that must run something on the main thread (an event the application wants there)
// queues the call and blocks until the main thread has run it. The main thread runs the queue in
// every wait loop of the media components (CheckSynchronize), and the application learns through
// the wake-up hook that a call is waiting, so an idle event loop can run it too.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace corvell {

bool IsMainThread();
// Makes the calling thread the main thread (the thread that started the process is by default).
void SetMainThread();

// On the main thread: runs `call` at once. Elsewhere: queues it, wakes the main thread and waits
// until it has run. An exception thrown by `call` is raised again in the calling thread.
void CallInMainThread(const std::function<void()>& call);

// True on the main thread while it runs a call whose caller blocks until it has run (an event
// a worker raised there). Waiting there for workers to finish may never end: that caller, or a
// worker waiting for a lock it holds, cannot go on before the call returns.
bool IsRunningWaitedCall();

// Queues `call` for the main thread and returns at once (runs it at once on the main thread).
// For callers that must never block, such as the libraries' own threads: the main thread may be
// waiting for them inside a library call.
void PostToMainThread(std::function<void()> call);

// Runs every queued call (main thread only). Waits up to `timeout` for the first one when the
// queue is empty. Returns true when a call was run.
bool CheckSynchronize(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));

// Called each time a call is queued, from the queuing thread.
void SetMainThreadWakeup(std::function<void()> wakeup);
// The application's message pump (for Qt: processing pending events); nothing when unset.
void SetPumpMessagesHook(std::function<void()> pump);
void PumpMessages();

// One round of a main-thread wait loop: queued calls, then window messages.
void WaitRound(std::chrono::milliseconds timeout);

// No deadline for WaitUntil.
inline constexpr std::chrono::milliseconds kWaitForever = std::chrono::milliseconds::max();

// Waits until `done` holds, at most `limit`; true when it holds. For states that no condition
// variable announces to this thread: on the main thread each round runs the queued calls and
// pumps the window messages, because what is awaited may itself wait for the main thread;
// elsewhere a round rests. A round ends early at WakeWaiters (and on the main thread when a call
// is queued), otherwise after a few milliseconds, so a change nobody announces is still seen.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitForever);

// Ends the current round of every WaitUntil, which then looks at its predicate again. Called by
// whoever changes a state that someone may be waiting for.
void WakeWaiters();

// A manual-reset event: stays set until Reset, and releases every waiter while it is set. A wait
// on the main thread runs the main-thread queue meanwhile (what sets the event may itself wait
// for the main thread); elsewhere it blocks on a condition variable.
class TManualEvent {
 public:
  explicit TManualEvent(bool set = true) : set_(set) {}
  void Set();
  void Reset();
  bool IsSet() const;
  // True once set; false when `limit` passed first.
  bool Wait(std::chrono::milliseconds limit = kWaitForever) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cond_;
  bool set_;
};

}  // namespace corvell
