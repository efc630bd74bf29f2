#pragma once

// A few worker threads for work that must not hold up the main thread (the list's probes). A job
// is handed to the first free worker; the caller decides the order by handing jobs over one at a
// time. The workers run at a lower scheduling priority than the window, log without waiting for
// the main thread (so the main thread may wait for them), and never call into the windows:
// a job hands its result to the main thread through the main-thread queue.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace corvell {

class TWorkerPool {
 public:
  // `threads` workers, at least one.
  explicit TWorkerPool(int threads);
  // Drops the jobs no worker has taken and waits for the running ones to end.
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  int Threads() const { return int(workers_.size()); }
  void Run(std::function<void()> job);
  // Drops the jobs no worker has taken yet.
  void DropQueued();

  // The number of workers for background work on this machine: one per core the process may
  // use, at most `most`.
  static int ThreadsFor(int most);

 private:
  void Work();

  // Guarded by lock_; the workers wait on wake_ for a job or the end.
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool ending_ = false;
  // Written by the constructor only.
  std::vector<std::thread> workers_;
};

}  // namespace corvell
