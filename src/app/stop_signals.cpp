#include "app/stop_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <iterator>

namespace corvell {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The handler's end and the notifier's end of the socket pair.
int g_writeEnd = -1;
int g_readEnd = -1;
// The first signal caught; 0 while none.
std::atomic<int> g_caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "used inside a signal handler");

extern "C" void OnStopSignal(int signal) {
  int none = 0;
  if (!g_caught.compare_exchange_strong(none, signal)) {
    // Asked again while the first request is handled: end now.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
  errno = saved;
}

}  // namespace

TStopSignals::TStopSignals(QObject* parent) : QObject(parent) {
  int ends[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) return;
  g_writeEnd = ends[0];
  g_readEnd = ends[1];
  g_caught = 0;
  notifier_ = new QSocketNotifier(g_readEnd, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TStopSignals::ReadSignals);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls of the other threads go on as if nothing happened.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

TStopSignals::~TStopSignals() {
  if (!notifier_) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  delete notifier_;
  ::close(g_writeEnd);
  ::close(g_readEnd);
  g_writeEnd = g_readEnd = -1;
}

void TStopSignals::ReadSignals() {
  unsigned char byte = 0;
  while (::read(g_readEnd, &byte, 1) == 1) emit received(byte);
}

}  // namespace corvell
