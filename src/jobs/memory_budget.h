#pragma once

// How many conversion tasks fit into the memory the program may still use. A run converts every
// task at once when they fit; when they do not, the encoder runs as many as fit and starts the
// others as running ones end, so that a large run is not killed by the system halfway through
// with every output left broken.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvell {

struct TMemoryFigures {
  int64_t Available = -1;      // the system's available memory in bytes; -1 unknown
  int64_t GroupHeadroom = -1;  // the control group's limit minus its usage; -1 no limit
  // The smaller of the two known figures; -1 when neither is known.
  int64_t Free() const;
};

// Reads MemAvailable from proc/meminfo and the memory limits of the process's control groups
// (cgroup v2 memory.max - memory.current, v1 memory.limit_in_bytes - memory.usage_in_bytes, the
// smallest headroom from the process's own group up to the hierarchy's root). `root` is put in
// front of every path: empty for the running system, a folder laid out like it in tests.
TMemoryFigures ReadMemoryFigures(const std::string& root = "");

// What one task is expected to need at its peak, in bytes: from its video codec (empty, "copy"
// or "ignore_me" without encoding), its output frame size and its source frame size (0 x 0 when
// unknown or without video).
int64_t TaskMemoryEstimate(const std::string& videoCodec, int outWidth, int outHeight,
                           int sourceWidth, int sourceHeight);

// The share of the free memory (percent) handed to the tasks: the list, its probes and the
// libraries grow as well, the page cache needs room, and the estimates are peaks of short runs.
// A long run grows beyond them as the memory of ended tasks comes back in pieces: 40 copies of a
// 15 s 720p clip in a 4 GB group, 11 at once (from a share of 80%), peaked 15% above their
// estimates, at the group's limit; 70% leaves room for that.
inline constexpr int64_t kTaskMemoryPercent = 70;

// Tasks that run at once per core: each encoder and decoder keeps a core busy with threads of
// its own, so more tasks than a few per core only share the cores and hold more memory.
inline constexpr int kTasksPerCore = 3;

struct TTaskLimit {
  int Tasks = 0;         // how many run at once
  bool Bounded = false;  // fewer than all of them: the rest wait
  int64_t Free = -1;     // the memory figure the limit was taken from
  int64_t PerTask = 0;   // the largest estimate of the run
};

// Hands the memory the allocator holds free back to the system: after rows or tasks are gone,
// so that the process's resident size follows what it still uses.
void ReturnFreeMemory();

class TMemoryBudget {
 public:
  using TFiguresSource = std::function<TMemoryFigures()>;

  TMemoryBudget();
  // Tests hand in their own figures.
  void SetSource(TFiguresSource source) { source_ = std::move(source); }
  // The most tasks that run at once, whatever the memory: kTasksPerCore for each core the
  // process may use unless set.
  int MostTasks() const { return mostTasks_; }
  void SetMostTasks(int tasks) { mostTasks_ = tasks < 1 ? 1 : tasks; }

  // The limit for a run whose tasks need `estimates` bytes each: all of them when their sum fits
  // the usable share of the free memory (or the free memory is unknown), else as many of the
  // largest ones as fit, and always at least one; never more than MostTasks.
  TTaskLimit LimitFor(const std::vector<int64_t>& estimates) const;
  // Whether one more task that needs `estimate` bytes fits the usable share of the memory free
  // now (the running tasks' share is taken already); true when nothing is known. Any thread.
  bool Fits(int64_t estimate) const;

 private:
  TFiguresSource source_;
  int mostTasks_;
};

}  // namespace corvell
