// A minute of 1280x720 H.264 converted by the conversion list to the zAzi H.264 720p profile:
// whole, in pieces of 10 s, and in pieces stopped at 90 % and resumed. Prints
//   pieces: clip=60s_720p whole_s=X pieces_s=X size_ratio=X resume_after_90pct_s=X
// (wall seconds of each run; the size ratio of the joined output to the whole run's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_helpers.h"
#include "jobs/conversion_list.h"
#include "jobs/piece_work.h"
#include "media/base/main_thread.h"
#include "profiles/pf_data_adapter.h"

namespace corvell {
namespace {

using bench::FindProfile;
using bench::TempDir;

// Written by `corvell_fixture_gen --bench`.
constexpr char kClip[] = "bench_720p_60s.mp4";

class Quiet : public TLogSink {
 public:
  void AppendLine(const std::string&) override {}
  void SetText(const std::string&) override {}
};

struct TFigures {
  double seconds = -1;
  bool finished = false;
  long long size = -1;  // of the output under its final name
};

// Converts the clip into `dir`; `stopAt` > 0 stops the run once that share of the output is
// converted.
TFigures Convert(const std::string& clip, const std::string& dir, double pieceSeconds, bool resume,
                 double stopAt) {
  TFigures f;
  Quiet quiet;
  TPfDataAdapter adapter(CORVELL_RUNTIME_DIR "/", &quiet);
  adapter.SetOutputDir(dir);
  const TProfile* profile = FindProfile(adapter, "zazi.h264.720p");
  TConversionList list(adapter, MakeEngineEncoder());
  if (!profile || list.AddFiles({clip}) != 1) return f;
  list.SetPieceSeconds(pieceSeconds);
  list.SetResume(resume);
  list.SelectAll();
  adapter.SetCurrentProfile(profile);
  bool stop = false;
  list.OnRowProgress = [&](TListItem&, const TTaskProgress& p) {
    if (stopAt > 0 && p.TotalDuration > 0 && p.CurrentDuration >= stopAt * p.TotalDuration)
      stop = true;
  };
  list.OnRowEnded = [&](TListItem&, const TTaskEnd& end) { f.finished = end.Finished; };
  const auto start = std::chrono::steady_clock::now();
  list.ConvertSelected();
  bool stopped = false;
  while (list.Busy()) {
    WaitRound(std::chrono::milliseconds(1));
    if (stop && !stopped) {
      stopped = true;
      list.StopAll(false);
    }
  }
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().filename().string()[0] != '.' && e.is_regular_file()) {
      f.size = static_cast<long long>(e.file_size());
    }
  }
  return f;
}

void BM_Pieces(benchmark::State& state) {
  const std::string clip = std::string(CORVELL_BENCH_FIXTURE_DIR) + "/" + kClip;
  for (auto _ : state) {
    TempDir whole, pieces, resumed;
    const TFigures w = Convert(clip, whole.path, 0, false, 0);
    const TFigures p = Convert(clip, pieces.path, double(kPieceSeconds), false, 0);
    const TFigures stopped = Convert(clip, resumed.path, double(kPieceSeconds), false, 0.9);
    const TFigures r = Convert(clip, resumed.path, double(kPieceSeconds), true, 0);
    if (!w.finished || !p.finished || stopped.finished || !r.finished || w.size <= 0) {
      state.SkipWithError("a conversion did not end as it should");
      return;
    }
    const double ratio = double(p.size) / double(w.size);
    std::printf(
        "pieces: clip=60s_720p whole_s=%.2f pieces_s=%.2f size_ratio=%.4f "
        "resume_after_90pct_s=%.2f\n",
        w.seconds, p.seconds, ratio, r.seconds);
    state.counters["whole_s"] = w.seconds;
    state.counters["pieces_s"] = p.seconds;
    state.counters["size_ratio"] = ratio;
    state.counters["resume_after_90pct_s"] = r.seconds;
  }
}

BENCHMARK(BM_Pieces)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace corvell
