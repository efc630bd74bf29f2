// Real-time playback of the benchmark clips onto a surface that converts every picture to its
// place on the screen as the windows' video panel does, with the dummy sound output: pictures
// shown and dropped, the largest gap between the video and the audio clock when a picture is
// shown, the time to the first picture, CPU per second played and peak memory; each clip quiet,
// beside two engine tasks converting the 1080p clip in this process (at the priority the window
// gives them), and beside two other processes encoding it at the normal priority. After each
// row comes its summary line:
//   player: clip=NAME load=LOAD shown=N dropped=N drift_max_ms=X first_picture_ms=X cpu_per_s=X
//   peak_mb=X load_avg=X
// Then the drag: a paused clip is sought 50 times, back and forth, as a hand dragging the slider
// does; from each move to the first picture of that place on the surface (the key picture
// before it) and to the picture at the very place:
//   drag: clip=NAME first_median_ms=X first_worst_ms=X exact_median_ms=X exact_worst_ms=X
//   load_avg=X
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/media/player/player_load.h"
#include "bench/process_figures.h"
#include "fixtures/fixtures.h"
#include "media/base/base_component.h"
#include "media/base/ff_loader.h"
#include "media/player/ff_play.h"

namespace {

using corvell::Printf;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string BenchClip(const char* name) {
  return std::string(CORVELL_BINARY_DIR) + "/bench-fixtures/" + name;
}

// The one-minute load average, as the machine stood when a figure was taken.
double LoadAverage() {
  double load = -1;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

// Converts each picture into a bitmap of its rectangle's size, the window's own cost of showing
// it, and keeps nothing else. Counts the pictures.
class TConvertingSurface : public corvell::TVideoSurface {
 public:
  TConvertingSurface(int width, int height) : size_{width, height} {}
  corvell::TSize TargetSize() const override { return size_; }
  void ShowPicture(const corvell::TYUVPicture& picture,
                   const corvell::TPictureRect& rect) override {
    converter_.Convert(picture, rect.width, rect.height, bitmap_);
    ++pictures_;
  }
  void Clear() override {}
  int64_t Pictures() const { return pictures_; }

 private:
  corvell::TSize size_;
  corvell::TPictureConverter converter_;
  corvell::TBitmap bitmap_{0, 0, 24};
  std::atomic<int64_t> pictures_{0};
};

enum class TLoad { none, twoEncodes, twoProcesses };
const char* LoadName(TLoad load) {
  switch (load) {
    case TLoad::none:
      return "none";
    case TLoad::twoEncodes:
      return "two-encodes";
    case TLoad::twoProcesses:
      return "two-processes";
  }
  return "?";
}

struct Figures {
  corvell::TPlaybackStats stats;
  double cpuPerSecond = 0;
  double peakMb = 0;
  double loadAverage = 0;
};

void BM_PlayInRealTime(benchmark::State& state, const char* clip, int width, int height,
                       TLoad load) {
  const std::string path = BenchClip(clip);
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("missing clip: build the corvell_bench_fixtures target");
    return;
  }
  Figures last;
  for (auto _ : state) {
    corvell::TVUVeruzi player;
    if (!player.LoadLibraries("")) {
      state.SkipWithError(player.LastError().c_str());
      return;
    }
    std::unique_ptr<corvell::bench::TEngineLoad> engines;
    std::unique_ptr<corvell::bench::TProcessLoad> processes;
    if (load == TLoad::twoEncodes) engines = std::make_unique<corvell::bench::TEngineLoad>();
    if (load == TLoad::twoProcesses) processes = std::make_unique<corvell::bench::TProcessLoad>();
    if (load != TLoad::none) std::this_thread::sleep_for(2s);  // the load under way first
    std::atomic<bool> ended{false};
    player.TriggerEventInMainThread = false;
    player.OnState = [&](const void*, corvell::TPlayState s) {
      if (s == corvell::TPlayState::psEnd) ended = true;
    };
    TConvertingSurface surface(width, height);
    corvell::bench::ResetPeak();
    const double cpu0 = corvell::bench::CpuSeconds();
    const auto t0 = Clock::now();
    if (!player.Open(path, &surface)) {
      state.SkipWithError(player.LastError().c_str());
      return;
    }
    while (!ended) std::this_thread::sleep_for(20ms);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    last.stats = player.Stats();
    last.cpuPerSecond = (corvell::bench::CpuSeconds() - cpu0) / wall;
    last.peakMb = corvell::bench::PeakMegabytesSinceReset();
    last.loadAverage = LoadAverage();
    player.Stop(true);
  }
  state.counters["shown"] = double(last.stats.shown);
  state.counters["dropped"] = double(last.stats.dropped);
  state.counters["drift_max_ms"] = last.stats.driftMaxMs;
  state.counters["first_picture_ms"] = last.stats.firstPictureMs;
  state.counters["cpu_per_s"] = last.cpuPerSecond;
  state.counters["peak_mb"] = last.peakMb;
  state.counters["load_avg"] = last.loadAverage;
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A hand dragging the slider of a paused clip: 50 moves, each the other way from the last (the
// second half of the clip, then the first), each waiting for its picture before the next.
void BM_Drag(benchmark::State& state, const char* clip, int width, int height) {
  const std::string path = BenchClip(clip);
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("missing clip: build the corvell_bench_fixtures target");
    return;
  }
  std::vector<double> first, exact;
  for (auto _ : state) {
    corvell::TVUVeruzi player;
    if (!player.LoadLibraries("")) {
      state.SkipWithError(player.LastError().c_str());
      return;
    }
    std::atomic<bool> paused{false};
    std::mutex m;
    int64_t position = corvell::kNoTime;
    int64_t duration = 0;
    player.TriggerEventInMainThread = false;
    player.OnFileOpen = [&](const void*, int64_t d, int, int, int&, int&) { duration = d; };
    player.OnState = [&](const void*, corvell::TPlayState s) {
      if (s == corvell::TPlayState::psPause) paused = true;
    };
    player.OnPosition = [&](const void*, int64_t pts) {
      std::lock_guard lock(m);
      position = pts;
    };
    TConvertingSurface surface(width, height);
    if (!player.Open(path, &surface, true)) {
      state.SkipWithError(player.LastError().c_str());
      return;
    }
    while (!paused) std::this_thread::sleep_for(1ms);
    uint32_t seed = 12345;
    const auto waitFor = [](const auto& done) {
      const auto limit = Clock::now() + 20s;
      while (!done() && Clock::now() < limit) std::this_thread::sleep_for(1ms);
      return done();
    };
    for (int k = 0; k < 50; ++k) {
      seed = seed * 1664525u + 1013904223u;
      const double r = double(seed >> 8) / double(1u << 24);
      const double at = k % 2 == 0 ? 0.55 + 0.4 * r : 0.05 + 0.4 * r;
      const int64_t target = int64_t(at * double(duration));
      const int64_t before = surface.Pictures();
      const auto t0 = Clock::now();
      player.Seek(0, false, target);
      const bool shown = waitFor([&] { return surface.Pictures() > before; });
      const auto t1 = Clock::now();
      const bool there = waitFor([&] {
        std::lock_guard lock(m);
        return position != corvell::kNoTime && std::llabs(position - target) < 40'000;
      });
      const auto t2 = Clock::now();
      if (!shown || !there) {
        state.SkipWithError("a move's picture did not come");
        return;
      }
      first.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      exact.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    }
    player.Stop(true);
  }
  state.counters["first_median_ms"] = Median(first);
  state.counters["first_worst_ms"] = *std::max_element(first.begin(), first.end());
  state.counters["exact_median_ms"] = Median(exact);
  state.counters["exact_worst_ms"] = *std::max_element(exact.begin(), exact.end());
  state.counters["load_avg"] = LoadAverage();
}

// The table row of each run, then its summary line.
class TPlayerReporter : public benchmark::ConsoleReporter {
 public:
  TPlayerReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto value = [&](const char* name) {
        const auto it = run.counters.find(name);
        return it == run.counters.end() ? 0.0 : double(it->second);
      };
      // "BM_NAME/CLIP/WxH[/LOAD]/...": the clip with its surface's size, and the load.
      std::vector<std::string> parts;
      std::string name = run.benchmark_name();
      for (size_t at = 0; at != std::string::npos;) {
        const size_t next = name.find('/', at);
        parts.push_back(name.substr(at, next == std::string::npos ? next : next - at));
        at = next == std::string::npos ? next : next + 1;
      }
      if (parts.size() < 3) continue;
      const std::string clip = parts[1] + "@" + parts[2];
      if (parts[0] == "BM_Drag") {
        GetOutputStream() << Printf(
            "drag: clip=%s first_median_ms=%.0f first_worst_ms=%.0f exact_median_ms=%.0f "
            "exact_worst_ms=%.0f load_avg=%.2f\n",
            clip.c_str(), value("first_median_ms"), value("first_worst_ms"),
            value("exact_median_ms"), value("exact_worst_ms"), value("load_avg"));
        continue;
      }
      GetOutputStream() << Printf(
          "player: clip=%s load=%s shown=%.0f dropped=%.0f drift_max_ms=%.1f "
          "first_picture_ms=%.1f cpu_per_s=%.3f peak_mb=%.1f load_avg=%.2f\n",
          clip.c_str(), parts.size() > 3 ? parts[3].c_str() : "none", value("shown"),
          value("dropped"), value("drift_max_ms"), value("first_picture_ms"), value("cpu_per_s"),
          value("peak_mb"), value("load_avg"));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--encode-load") == 0) return corvell::bench::EncodeLoad();
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (!corvell::FFLoader().Load(corvell::EncoderLibraries)) {
    std::fprintf(stderr, "%s\n", corvell::FFLoader().LastError().c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  struct Clip {
    const char* name;
    int width, height;
  };
  const Clip clips[] = {
      Clip{corvell::test::kBench720p, 1280, 720}, Clip{corvell::test::kBench1080p, 1920, 1080},
      Clip{corvell::test::kBench4kHevc, 1920, 1080}, Clip{corvell::test::kBench4kHevc, 640, 360}};
  for (TLoad load : {TLoad::none, TLoad::twoEncodes, TLoad::twoProcesses}) {
    for (const Clip& c : clips) {
      benchmark::RegisterBenchmark(
          Printf("BM_PlayInRealTime/%s/%dx%d/%s", c.name, c.width, c.height, LoadName(load))
              .c_str(),
          BM_PlayInRealTime, c.name, c.width, c.height, load)
          ->Iterations(1)
          ->UseRealTime()
          ->Unit(benchmark::kSecond);
    }
  }
  for (const Clip& c :
       {Clip{corvell::test::kBench1080p, 640, 360}, Clip{corvell::test::kBench4kHevc, 640, 360}}) {
    benchmark::RegisterBenchmark(Printf("BM_Drag/%s/%dx%d", c.name, c.width, c.height).c_str(),
                                 BM_Drag, c.name, c.width, c.height)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
  }
  TPlayerReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
