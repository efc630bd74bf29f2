// The conversion thread of an engine task, with its pause gate.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "media/base/main_thread.h"

namespace corvell {

// Priority of conversion threads: each becomes a nice increment over the main thread's value
// (tpNormal none, tpIdle the lowest), and the threads the codecs start inside the conversion
// inherit it; raising a thread above the process's nice value needs a privilege, and without it
// the thread keeps the process's.
enum class TThreadPriority {
  tpIdle,
  tpLowest,
  tpLower,
  tpNormal,
  tpHigher,
  tpHighest,
  tpTimeCritical
};

// A conversion thread. It is created suspended: the body runs after the first Resume. Suspend
// closes a gate that the body passes between packets (WaitWhileSuspended), so a suspended run
// stops at its next packet boundary.
class TConvertThread {
 public:
  TConvertThread(std::function<void()> body, TThreadPriority priority);
  ~TConvertThread();
  TConvertThread(const TConvertThread&) = delete;
  TConvertThread& operator=(const TConvertThread&) = delete;

  void Resume();
  void Suspend();
  bool Suspended() const { return suspended_.load(); }
  // True while the body waits at the gate: a suspended run has come to rest there.
  bool Held() const { return held_.load(); }
  TThreadPriority Priority() const { return priority_; }
  // Called by the body: blocks while the thread is suspended.
  void WaitWhileSuspended();
  bool IsCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }
  // Waits for the body to end (detaches instead when called from the thread itself).
  void Join();

 private:
  std::function<void()> body_;
  TThreadPriority priority_;
  std::atomic<bool> suspended_{true};
  std::atomic<bool> held_{false};
  std::mutex m_;
  std::condition_variable cv_;
  std::thread thread_;
};

}  // namespace corvell
