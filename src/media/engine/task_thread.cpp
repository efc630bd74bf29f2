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

// Each Linux thread has its own nice value. Lowering it is always allowed; raising it above the
// process's needs a privilege the program rarely has, and the thread then stays as it is.
void ApplyPriority(TThreadPriority priority) {
  const int increment = NiceIncrement(priority);
  if (increment == 0) return;
  const id_t self = id_t(::gettid());
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, self);
  if (errno != 0) return;
  ::setpriority(PRIO_PROCESS, self, std::clamp(current + increment, -20, 19));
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
