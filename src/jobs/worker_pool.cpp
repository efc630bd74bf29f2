/*
 * Starts a fixed set of threads that take queued jobs in arrival order from one deque under one
 * mutex; the destructor raises ending_, wakes every worker and joins them.
 */
#include "jobs/worker_pool.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "media/base/ff_logger.h"

namespace corvell {

namespace {

// Below the window's threads, so that a click still gets its answer while every core probes.
constexpr int kWorkerNice = 5;

}  // namespace

TWorkerPool::TWorkerPool(int threads) {
  const int count = std::max(1, threads);
  workers_.reserve(size_t(count));
  // Workers start at once; lock_, wake_, jobs_ and ending_ are declared before workers_, so they
  // are built before any worker reads them.
  for (int i = 0; i < count; ++i) workers_.emplace_back([this] { Work(); });
}

TWorkerPool::~TWorkerPool() {
  {
    std::lock_guard g(lock_);
    ending_ = true;
    // Queued jobs are dropped here; a worker already inside a job finishes it before the join
    // returns.
    jobs_.clear();
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

int TWorkerPool::ThreadsFor(int most) {
  cpu_set_t set;
  CPU_ZERO(&set);
  int cores = int(std::thread::hardware_concurrency());
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
  // The affinity mask gives the cores this process may use; with most 4 on 8 cores the answer is
  // 4, and a zero count still yields 1.
  return std::clamp(cores, 1, std::max(1, most));
}

void TWorkerPool::Run(std::function<void()> job) {
  {
    std::lock_guard g(lock_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void TWorkerPool::DropQueued() {
  std::lock_guard g(lock_);
  jobs_.clear();
}

void TWorkerPool::Work() {
  // Linux gives each thread its own nice value.
  setpriority(PRIO_PROCESS, pid_t(gettid()), kWorkerNice);
  const TLogWithoutWaiting noWaiting;
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock g(lock_);
      wake_.wait(g, [this] { return ending_ || !jobs_.empty(); });
      if (ending_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs outside the lock, so the other workers keep taking jobs meanwhile.
    job();
  }
}

}  // namespace corvell
