// The saved list at the scale of a music library: 100 000 entries of one-file-each audio rows
// with a profile, as the desktop program keeps them. Prints one line:
//   saved_list: entries=N restore_ms=X snapshot_ms=X text_ms=X write_ms=X keeper_ms=X
//               window_cpu_ms=X keeper_write_ms=X bytes=N
// restore: a list keeper bringing the entries back into an empty list (their files are gone, so
// nothing is probed); snapshot: taking the entries from the list (the window's thread); text:
// making the file's text; write: writing it safely (synced, renamed); keeper: a change of the
// list until the keeper has written it, and the processor time the window's thread spent on it
// meanwhile; keeper_write: the keeper's thread making the text and writing it (medians of five
// where repeated).
#include <benchmark/benchmark.h>
#include <time.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_helpers.h"
#include "jobs/conversion_list.h"
#include "jobs/list_keeper.h"
#include "jobs/saved_list.h"
#include "media/base/main_thread.h"
#include "profiles/pf_data_adapter.h"

namespace corvell {
namespace {

using bench::TempDir;

constexpr int kEntries = 100000;

class Quiet : public TLogSink {
 public:
  void AppendLine(const std::string&) override {}
  void SetText(const std::string&) override {}
};

double MillisecondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Processor time of the calling thread.
double ThreadCpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs the event loop, where the keeper's writes start, and the main-thread queue until `done`
// holds or a minute has passed.
bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    WaitRound(std::chrono::milliseconds(1));
  }
  return true;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// What a library of songs leaves in the list: probed, given the MP3 profile.
std::vector<TSavedEntry> SongEntries(const std::string& folder) {
  std::vector<TSavedEntry> entries(kEntries);
  for (int i = 0; i < kEntries; ++i) {
    TSavedEntry& e = entries[size_t(i)];
    e.Source = folder + "/Artist " + std::to_string(i / 1000) + "/Album " +
               std::to_string(i / 10 % 100) + "/" + std::to_string(i % 10) + " track " +
               std::to_string(i) + ".flac";
    e.DurationText = "00:03:21";
    e.FormatName = "flac";
    e.FileSizeText = "24.61MB";
    e.ProfileId = "audio.mp3";
    e.AudioChoice = "MP3";
    TEntryValues v;
    v.Ext = "mp3";
    v.ACodec = "libmp3lame";
    v.ABitrate = "192K";
    v.SampleRate = "44100";
    v.Channels = "2";
    v.Volume = 100;
    e.Values = v;
  }
  return entries;
}

void BM_SavedList(benchmark::State& state) {
  int argc = 1;
  char name[] = "corvell_saved_list_bench";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  for (auto _ : state) {
    TempDir dir;
    const std::string listFile = dir.path + "/list.xml";
    std::string error;
    if (!WriteFileAtomically(listFile, SavedListText(SongEntries(dir.path + "/gone")), error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    Quiet quiet;
    TPfDataAdapter adapter(CORVELL_RUNTIME_DIR "/", &quiet);
    TConversionList list(adapter, MakeEngineEncoder());
    list.UseBackgroundProbes(2);
    int writes = 0;
    const TListKeeper::TWrite counted = [&writes](const std::string& path, const std::string& text,
                                                  std::string& why) {
      const bool written = WriteFileAtomically(path, text, why);
      ++writes;
      return written;
    };
    auto keeper = std::make_unique<TListKeeper>(list, adapter, listFile, counted,
                                                std::chrono::milliseconds(0));
    int restored = 0;
    const double restoreMs = MillisecondsOf([&] { restored = keeper->Restore(); });
    if (restored != kEntries) {
      state.SkipWithError("the entries did not come back");
      return;
    }
    WaitFor([&] { return writes > 0; });

    std::vector<double> snapshot, text, write, kept, windowCpu, keeperWrite;
    size_t bytes = 0;
    for (int round = 0; round < 5; ++round) {
      std::vector<TSavedEntry> entries;
      snapshot.push_back(MillisecondsOf([&] { entries = keeper->Entries(); }));
      std::string saved;
      text.push_back(MillisecondsOf([&] { saved = SavedListText(entries); }));
      bytes = saved.size();
      write.push_back(MillisecondsOf([&] { WriteFileAtomically(listFile, saved, error); }));
      // A change of one row, until the keeper has it on the disk.
      const int before = writes;
      const double cpu = ThreadCpuMilliseconds();
      kept.push_back(MillisecondsOf([&] {
        list.MoveDown(list.Rows().front().get());
        WaitFor([&] { return writes > before; });
      }));
      windowCpu.push_back(ThreadCpuMilliseconds() - cpu);
      keeperWrite.push_back(keeper->LastWriteMilliseconds());
    }
    std::printf(
        "saved_list: entries=%d restore_ms=%.0f snapshot_ms=%.0f text_ms=%.0f write_ms=%.0f "
        "keeper_ms=%.0f window_cpu_ms=%.0f keeper_write_ms=%.0f bytes=%zu\n",
        kEntries, restoreMs, Median(snapshot), Median(text), Median(write), Median(kept),
        Median(windowCpu), Median(keeperWrite), bytes);
    keeper.reset();
  }
}
BENCHMARK(BM_SavedList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace corvell
