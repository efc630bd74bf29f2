// Whole conversions through the encoder component on the 20 s 640x360 benchmark clip:
//  - two tasks one after another (StartTask(0) on this thread, StartTask(1) on conversion
//    threads) against two tasks side by side (StartTask(2));
//  - one task run straight against the same task paused for one second in the middle, with the
//    process CPU time spent while it was paused.
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "fixtures/fixtures.h"
#include "media/base/ff_loader.h"
#include "media/base/main_thread.h"
#include "media/engine/ff_encoder.h"

namespace corvell {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string Clip() {
  return std::string(CORVELL_BENCH_FIXTURE_DIR) + "/" + test::kBench360p;
}

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct TempDir {
  TempDir() {
    char pattern[] = "/tmp/corvell_encoder_bench_XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

// One encoder with `tasks` conversions of the clip to MPEG-4 video and AAC audio.
struct Run {
  explicit Run(int tasks) {
    encoder.OnTerminate = [this](TCustomEncoder*, const TTerminateInfo& info) {
      if (info.TaskIndex < 0) ended = true;
      if (info.Failed) failed = true;
    };
    TOutputOptions o;
    o.VideoCodec = "mpeg4";
    o.VideoBitrate = 800000;
    o.AudioCodec = "aac";
    for (int i = 0; i < tasks; ++i) {
      const int task = encoder.AddTask(Clip());
      if (task < 0 ||
          encoder.SetOutputFile(task, dir.path + "/out" + std::to_string(i) + ".mp4", o) < 0) {
        error = encoder.LastError();
        return;
      }
    }
  }
  void WaitForEnd() {
    while (!ended) WaitRound(5ms);
  }
  TempDir dir;
  std::atomic<bool> ended{false};
  std::atomic<bool> failed{false};
  std::string error;
  TFFEncoder encoder;  // last: destroyed first, while the flags its handler sets still exist
};

bool Ready(benchmark::State& state) {
  if (!FFLoader().Load(EncoderLibraries)) {
    state.SkipWithError(FFLoader().LastError().c_str());
    return false;
  }
  if (!std::filesystem::exists(Clip())) {
    state.SkipWithError("benchmark clip missing: build corvell_bench_fixtures");
    return false;
  }
  return true;
}

// Arg 0: the two tasks one after another on this thread; arg 1: one after another on conversion
// threads; arg 2: both at once.
void BM_TwoTasks(benchmark::State& state) {
  if (!Ready(state)) return;
  const int limit = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Run run(2);
    if (!run.error.empty()) {
      state.SkipWithError(run.error.c_str());
      return;
    }
    state.ResumeTiming();
    run.encoder.StartTask(limit);
    run.WaitForEnd();
    if (run.failed) state.SkipWithError("a conversion failed");
  }
}
BENCHMARK(BM_TwoTasks)
    ->ArgName("limit")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arg 0: straight through; arg 1000: paused for that many milliseconds once a quarter of the
// frames are done. Counters: process CPU seconds for the whole run, and CPU milliseconds spent
// while paused (after a 100 ms grace for the packet in hand).
void BM_PauseOneTask(benchmark::State& state) {
  if (!Ready(state)) return;
  const auto pause = std::chrono::milliseconds(state.range(0));
  double cpu = 0, pausedCpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Run run(1);
    if (!run.error.empty()) {
      state.SkipWithError(run.error.c_str());
      return;
    }
    std::atomic<int> frames{0};
    run.encoder.SetTriggerEventInMainThread(false);
    run.encoder.OnProgress = [&](TCustomEncoder*, const TProgressInfo& info) {
      frames = info.FrameNumber;
    };
    run.encoder.SetProgressInterval(100);
    const double cpu0 = ProcessCpuSeconds();
    state.ResumeTiming();
    run.encoder.StartTask(1);
    if (pause.count() > 0) {
      // 20 s at 25 frames/s: a quarter is 125 frames.
      while (frames < 125 && !run.ended) std::this_thread::sleep_for(1ms);
      run.encoder.Pause();
      std::this_thread::sleep_for(100ms);
      const double p0 = ProcessCpuSeconds();
      std::this_thread::sleep_for(pause - 100ms);
      pausedCpu += ProcessCpuSeconds() - p0;
      run.encoder.Resume();
    }
    run.WaitForEnd();
    cpu += ProcessCpuSeconds() - cpu0;
    if (run.failed) state.SkipWithError("a conversion failed");
  }
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  state.counters["paused_cpu_ms"] =
      benchmark::Counter(pausedCpu * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PauseOneTask)
    ->ArgName("pause_ms")
    ->Arg(0)
    ->Arg(1000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace corvell
