// Four 20-second 640x360 clips converted by the conversion list to the zAzi H.264 profile (at
// the clips' own size): all four at once, as a run converts its selection, against one after
// another. Wall time per run.
//
// A 30-second clip that already fits the zAzi H.264 720p profile, converted with the choice to
// copy what fits and without it; prints
//   copy: clip=NAME copied_s=X encoded_s=X ratio=X
// (the median of five copies, one encoding).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_helpers.h"
#include "fixtures/fixtures.h"
#include "jobs/conversion_list.h"
#include "media/base/main_thread.h"
#include "profiles/pf_data_adapter.h"

namespace corvell {
namespace {

using bench::FindProfile;
using bench::TempDir;

constexpr int kClips = 4;

class Quiet : public TLogSink {
 public:
  void AppendLine(const std::string& line) override { lines.push_back(line); }
  void SetText(const std::string&) override {}
  std::vector<std::string> lines;
};

// Converts the clips with `together` entries per run; false when anything failed.
bool ConvertClips(int together, std::string& error) {
  TempDir dir;
  const std::string clip = std::string(CORVELL_BENCH_FIXTURE_DIR) + "/" + test::kBench360p;
  std::vector<std::string> names;
  for (int i = 0; i < kClips; ++i) {
    names.push_back(dir.path + "/clip" + std::to_string(i) + ".mp4");
    std::filesystem::copy_file(clip, names.back());
  }
  Quiet quiet;
  TPfDataAdapter adapter(CORVELL_RUNTIME_DIR "/", &quiet);
  adapter.SetOutputDir(dir.path);
  const TProfile* profile = FindProfile(adapter, "zazi.h264.720p");
  if (!profile) {
    error = "no zAzi H.264 profile";
    return false;
  }
  TConversionList list(adapter, MakeEngineEncoder());
  if (list.AddFiles(names) != kClips) {
    error = "clips did not open";
    return false;
  }
  int finished = 0;
  list.OnRowEnded = [&](TListItem&, const TTaskEnd& end) { finished += end.Finished; };
  std::vector<TListItem*> rows;
  for (const auto& row : list.Rows()) rows.push_back(row.get());
  for (size_t first = 0; first < rows.size(); first += size_t(together)) {
    list.UnselectAll();
    for (size_t i = first; i < first + size_t(together) && i < rows.size(); ++i) {
      list.RowClicked(rows[i]->Key(), ssCtrl, &rows[i]->Info());
    }
    adapter.SetCurrentProfile(profile);
    for (const auto& [key, entry] : list.Selection()) entry->VSize = "640x360";
    list.ConvertSelected();
    while (list.Busy()) WaitRound(std::chrono::milliseconds(5));
  }
  if (finished != kClips) error = std::to_string(finished) + " of the clips finished";
  return finished == kClips;
}

void BM_FourClips(benchmark::State& state) {
  const int together = int(state.range(0));
  for (auto _ : state) {
    std::string error;
    if (!ConvertClips(together, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  state.SetLabel(together == kClips ? "all at once" : "one after another");
}

// Converts `clip` with the profile's own values; the seconds the run took, or a negative
// number with `error` set. With `copy`, both streams must have been copied.
double ConvertOnce(const std::string& clip, bool copy, std::string& error) {
  TempDir dir;
  Quiet log;
  TPfDataAdapter adapter(CORVELL_RUNTIME_DIR "/", &log);
  adapter.SetOutputDir(dir.path);
  const TProfile* profile = FindProfile(adapter, "zazi.h264.720p");
  TConversionList list(adapter, MakeEngineEncoder());
  if (!profile || list.AddFiles({clip}) != 1) {
    error = "no zAzi H.264 profile, or the clip did not open";
    return -1;
  }
  list.SetCopyFitting(copy);
  list.SelectAll();
  adapter.SetCurrentProfile(profile);
  bool finished = false;
  list.OnRowEnded = [&](TListItem&, const TTaskEnd& end) { finished = end.Finished; };
  const auto start = std::chrono::steady_clock::now();
  list.ConvertSelected();
  while (list.Busy()) WaitRound(std::chrono::milliseconds(1));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto copied = std::count_if(log.lines.begin(), log.lines.end(), [](const std::string& l) {
    return l.find("直接复制") != std::string::npos;
  });
  if (!finished || (copy && copied != 2)) {
    error = finished ? "the clip was not copied" : "the conversion did not finish";
    return -1;
  }
  return seconds;
}

void BM_CopyWhatFits(benchmark::State& state) {
  const std::string clip = std::string(CORVELL_BENCH_FIXTURE_DIR) + "/" + test::kBenchFits720pMkv;
  for (auto _ : state) {
    std::string error;
    std::vector<double> copies;
    for (int i = 0; i < 5; ++i) copies.push_back(ConvertOnce(clip, true, error));
    const double encoded = ConvertOnce(clip, false, error);
    std::sort(copies.begin(), copies.end());
    if (copies.front() < 0 || encoded < 0) {
      state.SkipWithError(error.c_str());
      return;
    }
    const double copied = copies[copies.size() / 2];
    std::printf("copy: clip=%s copied_s=%.3f encoded_s=%.3f ratio=%.1f\n", test::kBenchFits720pMkv,
                copied, encoded, encoded / copied);
    state.counters["copied_s"] = copied;
    state.counters["encoded_s"] = encoded;
    state.counters["ratio"] = encoded / copied;
  }
}

BENCHMARK(BM_CopyWhatFits)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

BENCHMARK(BM_FourClips)
    ->Arg(kClips)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace corvell
