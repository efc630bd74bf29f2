// Time to read the shipped catalogue, as the program does once at start-up.

#include <benchmark/benchmark.h>

#include <string>

#include "profiles/pf_data_service.h"

namespace corvell {
namespace {

void BM_LoadShippedCatalogue(benchmark::State& state) {
  std::size_t profiles = 0;
  for (auto _ : state) {
    TPfDataService service;
    service.AppDir = CORVELL_SOURCE_DIR "/data/";
    if (!service.Load("Profile/", "general.xml")) {
      state.SkipWithError("the shipped catalogue did not load");
      return;
    }
    profiles = 0;
    for (const auto& entry : service.General.Categories()) {
      profiles += entry.Category->Profiles.size();
    }
    benchmark::DoNotOptimize(profiles);
  }
  state.counters["profiles"] = static_cast<double>(profiles);
}
BENCHMARK(BM_LoadShippedCatalogue)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvell
