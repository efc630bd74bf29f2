#include "media/engine/task_thread.h"

namespace corvell {

void TManualEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(m_);
    signalled_ = true;
  }
  cv_.notify_all();
}

void TManualEvent::Reset() {
  std::lock_guard<std::mutex> lock(m_);
  signalled_ = false;
}

bool TManualEvent::IsSet() const {
  std::lock_guard<std::mutex> lock(m_);
  return signalled_;
}

bool TManualEvent::WaitFor(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_);
  return cv_.wait_for(lock, timeout, [this] { return signalled_; });
}

void TManualEvent::Wait() const {
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait(lock, [this] { return signalled_; });
}

TConvertThread::TConvertThread(std::function<void()> body, TThreadPriority priority)
    : body_(std::move(body)), priority_(priority) {
  thread_ = std::thread([this] {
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
  cv_.wait(lock, [this] { return !suspended_.load(); });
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
