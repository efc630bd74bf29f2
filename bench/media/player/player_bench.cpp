// Real-time playback of the benchmark clips onto a surface that converts every picture to its
// place on the screen as the windows' video panel does, with the dummy sound output: pictures
// shown and dropped, the largest gap between the video and the audio clock when
// a picture is shown, the time to the first picture, CPU per second played and peak memory.
// After each clip's table row comes its summary line:
//   player: clip=NAME shown=N dropped=N drift_max_ms=X first_picture_ms=X cpu_per_s=X peak_mb=X
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_figures.h"
#include "fixtures/fixtures.h"
#include "media/base/base_component.h"
#include "media/base/ff_loader.h"
#include "media/player/ff_play.h"

namespace {

using corvell::Printf;

// Converts each picture into a bitmap of its rectangle's size, the window's own cost of showing
// it, and keeps nothing else.
class TConvertingSurface : public corvell::TVideoSurface {
 public:
  TConvertingSurface(int width, int height) : size_{width, height} {}
  corvell::TSize TargetSize() const override { return size_; }
  void ShowPicture(const corvell::TYUVPicture& picture,
                   const corvell::TPictureRect& rect) override {
    converter_.Convert(picture, rect.width, rect.height, bitmap_);
  }
  void Clear() override {}

 private:
  corvell::TSize size_;
  corvell::TPictureConverter converter_;
  corvell::TBitmap bitmap_{0, 0, 24};
};

struct Figures {
  corvell::TPlaybackStats stats;
  double cpuPerSecond = 0;
  double peakMb = 0;
};

void BM_PlayInRealTime(benchmark::State& state, const char* clip, int width, int height) {
  const std::string path = std::string(CORVELL_BINARY_DIR) + "/bench-fixtures/" + clip;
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
    std::atomic<bool> ended{false};
    player.TriggerEventInMainThread = false;
    player.OnState = [&](const void*, corvell::TPlayState s) {
      if (s == corvell::TPlayState::psEnd) ended = true;
    };
    TConvertingSurface surface(width, height);
    corvell::bench::ResetPeak();
    const double cpu0 = corvell::bench::CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    if (!player.Open(path, &surface)) {
      state.SkipWithError(player.LastError().c_str());
      return;
    }
    while (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    last.stats = player.Stats();
    last.cpuPerSecond = (corvell::bench::CpuSeconds() - cpu0) / wall;
    last.peakMb = corvell::bench::PeakMegabytesSinceReset();
    player.Stop(true);
  }
  state.counters["shown"] = double(last.stats.shown);
  state.counters["dropped"] = double(last.stats.dropped);
  state.counters["drift_max_ms"] = last.stats.driftMaxMs;
  state.counters["first_picture_ms"] = last.stats.firstPictureMs;
  state.counters["cpu_per_s"] = last.cpuPerSecond;
  state.counters["peak_mb"] = last.peakMb;
}

// The table row of each clip, then its summary line.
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
      std::string clip = run.benchmark_name();
      // The clip and the surface's size: "BM_PlayInRealTime/NAME/WxH/...".
      clip = clip.substr(clip.find('/') + 1);
      const size_t name = clip.find('/');
      clip =
          clip.substr(0, name) + "@" + clip.substr(name + 1, clip.find('/', name + 1) - name - 1);
      GetOutputStream() << Printf(
          "player: clip=%s shown=%.0f dropped=%.0f drift_max_ms=%.1f first_picture_ms=%.1f "
          "cpu_per_s=%.3f peak_mb=%.1f\n",
          clip.c_str(), value("shown"), value("dropped"), value("drift_max_ms"),
          value("first_picture_ms"), value("cpu_per_s"), value("peak_mb"));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  struct Clip {
    const char* name;
    int width, height;
  };
  for (const Clip& c :
       {Clip{corvell::test::kBench720p, 1280, 720}, Clip{corvell::test::kBench1080p, 1920, 1080},
        Clip{corvell::test::kBench4kHevc, 1920, 1080},
        Clip{corvell::test::kBench4kHevc, 640, 360}}) {
    benchmark::RegisterBenchmark(
        Printf("BM_PlayInRealTime/%s/%dx%d", c.name, c.width, c.height).c_str(), BM_PlayInRealTime,
        c.name, c.width, c.height)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
  }
  TPlayerReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
