// Four 20-second 640x360 clips converted by the conversion list to the zAzi H.264 profile (at
// the clips' own size): all four at once, as a run converts its selection, against one after
// another. Wall time per run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "jobs/conversion_list.h"
#include "media/base/main_thread.h"
#include "profiles/pf_data_adapter.h"

namespace corvell {
namespace {

constexpr int kClips = 4;

class Quiet : public TLogSink {
 public:
  void AppendLine(const std::string&) override {}
  void SetText(const std::string&) override {}
};

struct TempDir {
  TempDir() {
    char pattern[] = "/tmp/corvell_jobs_bench_XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

const TProfile* FindProfile(const TPfDataAdapter& adapter, const std::string& id) {
  for (const auto& category : adapter.Service().General.Categories()) {
    for (const auto& profile : category.Category->Profiles) {
      if (profile->UniqueId == id) return profile.get();
    }
  }
  return nullptr;
}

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

BENCHMARK(BM_FourClips)
    ->Arg(kClips)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace corvell
