#include "media/engine/task_thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace corvell {

namespace {

// The nice increment of a priority (tpNormal 0, tpIdle 19, tpTimeCritical -20).
int NiceIncrement(TThreadPriority priority) {
  switch (priority) {
    case TThreadPriority::tpIdle:
      return 19;
    case TThreadPriority::tpLowest:
      return 10;
    case TThreadPriority::tpLower:
      return 5;
    case TThreadPriority::tpNormal:
      return 0;
    case TThreadPriority::tpHigher:
      return -5;
    case TThreadPriority::tpHighest:
      return -10;
    case TThreadPriority::tpTimeCritical:
      return -20;
  }
  return 0;
}

// Each Linux thread has its own nice value, and a new thread starts with its creator's. The
// increment counts from the main thread's value, not from the creator's: the next task of a run
// is started from the thread of the task that just ended, and counting from that one would push
// every later task another step down. Lowering is always allowed; raising above the process's
// needs a privilege the program rarely has, and the thread then stays as it is.
void ApplyPriority(TThreadPriority priority) {
  const id_t self = id_t(::gettid());
  errno = 0;
  const int base = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
  if (errno != 0) return;
  const int wanted = std::clamp(base + NiceIncrement(priority), -20, 19);
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, self);
  if (errno != 0 || current == wanted) return;
  ::setpriority(PRIO_PROCESS, self, wanted);
}

}  // namespace

TConvertThread::TConvertThread(std::function<void()> body, TThreadPriority priority)
    : body_(std::move(body)), priority_(priority) {
  thread_ = std::thread([this] {
    ApplyPriority(priority_);
    WaitWhileSuspended();
    body_();
  });
}

TConvertThread::~TConvertThread() {
  Resume();
  Join();
}

void TConvertThread::Resume() {
  {
    std::lock_guard<std::mutex> lock(m_);
    suspended_ = false;
  }
  cv_.notify_all();
}

void TConvertThread::Suspend() {
  std::lock_guard<std::mutex> lock(m_);
  suspended_ = true;
}

void TConvertThread::WaitWhileSuspended() {
  std::unique_lock<std::mutex> lock(m_);
  if (!suspended_) return;
  held_ = true;
  cv_.wait(lock, [this] { return !suspended_.load(); });
  held_ = false;
}

void TConvertThread::Join() {
  if (!thread_.joinable()) return;
  if (IsCurrent()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

}  // namespace corvell
