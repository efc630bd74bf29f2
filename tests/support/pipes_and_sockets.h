// Files that are not files, for the tests of everything that opens what a user names: a named
// pipe nobody writes into (opening it for reading waits for a writer), a socket, a device.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace corvell::test {

inline bool MakeFifo(const std::string& path) {
  return ::mkfifo(path.c_str(), 0600) == 0;
}

// A Unix socket bound to a path; the path stays a socket while the object lives.
class BoundSocket {
 public:
  explicit BoundSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~BoundSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  bool Bound() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Watches a named pipe while a test has something open what it names. A reader stuck in the
// pipe's open is released after `limit` by opening the pipe for writing, so that the test fails
// (Released) instead of hanging.
class PipeWatch {
 public:
  explicit PipeWatch(std::string fifo, std::chrono::milliseconds limit = std::chrono::seconds(20))
      : fifo_(std::move(fifo)), thread_([this, limit] { Watch(limit); }) {}
  ~PipeWatch() {
    {
      std::lock_guard g(lock_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  PipeWatch(const PipeWatch&) = delete;
  PipeWatch& operator=(const PipeWatch&) = delete;

  // A reader had to be released.
  bool Released() const { return released_; }

 private:
  void Watch(std::chrono::milliseconds limit) {
    std::unique_lock l(lock_);
    if (wake_.wait_for(l, limit, [this] { return done_; })) return;
    // Opens at once only when a reader waits in the pipe's open; that reader then sees the end
    // of the pipe.
    const int writer = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) return;
    released_ = true;
    ::close(writer);
  }

  std::string fifo_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool done_ = false;
  std::atomic<bool> released_{false};
  std::thread thread_;
};

}  // namespace corvell::test
