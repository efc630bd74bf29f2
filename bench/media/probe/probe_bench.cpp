// What adding a file to the conversion list costs the probe: open the file, describe it, decode
// the first picture and convert it into a 24-bit bitmap for the thumbnail.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "fixtures/fixtures.h"
#include "media/base/ff_loader.h"
#include "media/probe/ff_decoder.h"

namespace {

std::string BenchClip(const char* name) {
  return std::string(CORVELL_BINARY_DIR) + "/bench-fixtures/" + name;
}

void BM_OpenDescribeFirstPicture(benchmark::State& state, const char* clip) {
  const std::string path = BenchClip(clip);
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("missing clip: build the corvell_bench_fixtures target");
    return;
  }
  if (!corvell::FFLoader().Load(corvell::EncoderLibraries)) {
    state.SkipWithError(corvell::FFLoader().LastError().c_str());
    return;
  }
  corvell::TBitmap bitmap;
  size_t reportBytes = 0;
  for (auto _ : state) {
    corvell::TFFDecoder probe;
    if (!probe.OpenFile(path)) {
      state.SkipWithError(probe.LastError().c_str());
      return;
    }
    reportBytes = probe.GetFileInfoText().size();
    if (!probe.Decode() || !probe.CopyToBitmap(bitmap)) {
      state.SkipWithError(probe.LastError().c_str());
      return;
    }
    benchmark::DoNotOptimize(bitmap.Bits());
  }
  state.counters["width"] = bitmap.Width();
  state.counters["height"] = bitmap.Height();
  state.counters["report_bytes"] = double(reportBytes);
}

BENCHMARK_CAPTURE(BM_OpenDescribeFirstPicture, h264_1280x720, corvell::test::kBench720p)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenDescribeFirstPicture, h264_640x360, corvell::test::kBench360p)
    ->Unit(benchmark::kMillisecond);

}  // namespace
