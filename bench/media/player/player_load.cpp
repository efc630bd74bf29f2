/*
 * Produces background conversion load for the player benchmark, either inside this process or in
 * separate processes. TEngineLoad runs a worker thread that converts the bench clip with its own
 * encoder. TProcessLoad respawns this executable with --encode-load, and EncodeLoad is that
 * child's side. Both paths go through Convert, which queues a batch, starts it, waits for the
 * batch's end report, clears the tasks and repeats until its stop flag is set.
 */
#include "bench/media/player/player_load.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "fixtures/fixtures.h"
#include "media/base/ff_loader.h"
#include "media/base/main_thread.h"
#include "media/engine/ff_encoder.h"

extern char** environ;

namespace corvell::bench {

namespace {

using namespace std::chrono_literals;

std::string LoadClip() {
  return std::string(CORVELL_BINARY_DIR) + "/bench-fixtures/" + test::kBench1080p;
}

// The conversions of the 1080p clip to H.264 720p with AAC, `tasks` at a time, again and again
// until stopped.
void Convert(TFFEncoder& encoder, const std::string& dir, int tasks, int limit,
             const std::atomic<bool>& stop) {
  // Set from OnTerminate, possibly on another thread; only a report with a negative task index
  // sets it, and the loop treats that as the end of the whole batch.
  std::atomic<bool> ended{false};
  encoder.SetTriggerEventInMainThread(false);
  encoder.OnTerminate = [&](TCustomEncoder*, const TTerminateInfo& info) {
    if (info.TaskIndex < 0) ended = true;
  };
  TOutputOptions o;
  o.VideoCodec = "libx264";
  o.FrameSize = "1280x720";
  o.AudioCodec = "aac";
  while (!stop) {
    // Reset per round so the previous batch's end report cannot cut this round's wait short.
    ended = false;
    for (int i = 0; i < tasks; ++i) {
      // With tasks = 2 the outputs are dir/load0.mp4 and dir/load1.mp4, the same names every
      // round.
      const int task = encoder.AddTask(LoadClip());
      if (task < 0 ||
          encoder.SetOutputFile(task, dir + "/load" + std::to_string(i) + ".mp4", o) < 0) {
        std::fprintf(stderr, "load: %s\n", encoder.LastError().c_str());
        return;
      }
    }
    encoder.StartTask(limit);
    // On the main thread (the child process) the waits run the main-thread queue, which the
    // tasks' log lines wait for.
    while (!ended && !stop) WaitRound(20ms);
    // A stop that arrives mid-batch cancels the batch, and the next loop still waits for its end
    // report so ClearTasks never runs on live tasks.
    if (!ended) encoder.Stop(true);
    while (!ended) WaitRound(5ms);
    encoder.ClearTasks();
  }
  // The handler captures the local `ended` by reference, so it is detached before that local goes
  // away.
  encoder.OnTerminate = nullptr;
}

// Written by the SIGTERM handler in EncodeLoad and polled by Convert.
std::atomic<bool> loadStop{false};

}  // namespace

TEngineLoad::TEngineLoad() {
  char pattern[] = "/tmp/corvell_player_load_XXXXXX";
  if (mkdtemp(pattern)) dir_ = pattern;
  thread_ = std::thread([this] {
    TFFEncoder encoder;
    encoder.SetThreadPriority(TThreadPriority::tpLowest);
    Convert(encoder, dir_, 2, 2, stop_);
  });
}

TEngineLoad::~TEngineLoad() {
  // Stop first, then join, so the encoder on the thread is destroyed before its output folder is
  // removed.
  stop_ = true;
  thread_.join();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

TProcessLoad::TProcessLoad() {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (int i = 0; i < 2; ++i) {
    char arg0[] = "player_bench", arg1[] = "--encode-load";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) == 0)
      children_.push_back(pid);
  }
}

TProcessLoad::~TProcessLoad() {
  // Signals every child before waiting on any, so they shut down side by side.
  for (pid_t pid : children_) kill(pid, SIGTERM);
  for (pid_t pid : children_) waitpid(pid, nullptr, 0);
}

int EncodeLoad() {
  signal(SIGTERM, [](int) { loadStop = true; });
  if (!FFLoader().Load(EncoderLibraries)) return 1;
  char pattern[] = "/tmp/corvell_player_child_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  {
    TFFEncoder encoder;
    // One task at a time, on a conversion thread at the normal priority.
    Convert(encoder, pattern, 1, 1, loadStop);
  }
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
  return 0;
}

}  // namespace corvell::bench
