// The loads the player benchmark plays beside: two engine tasks in this process, or two other
// processes encoding. Apart from the player's code, since the engine's and the player's headers
// do not go into one file.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace corvell::bench {

// Two engine tasks converting the 1080p clip side by side in this process, again and again, on
// conversion threads at the priority the window's conversion list gives them (nice 10).
class TEngineLoad {
 public:
  TEngineLoad();
  ~TEngineLoad();

 private:
  std::string dir_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Two other processes (this program again, with --encode-load) each encoding the clip at the
// normal priority.
class TProcessLoad {
 public:
  TProcessLoad();
  ~TProcessLoad();

 private:
  std::vector<pid_t> children_;
};

// The child's side of TProcessLoad: encodes until SIGTERM. The process's exit status.
int EncodeLoad();

}  // namespace corvell::bench
