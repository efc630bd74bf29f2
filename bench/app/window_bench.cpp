// Figures of the desktop program, off screen: the main window built and shown (the splash's
// fixed delays left out), 100 fixture files added through the window, and the memory the window
// holds with 100 rows. Run from the runtime folder:
//   cd build/default/runtime && ../bench/app/corvell_app_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/main_app.h"
#include "app/skin.h"
#include "fixtures/fixtures.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

std::string AppDir() {
  return QDir::currentPath().toStdString() + "/";
}

// Resident memory of the process, kB.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    long value = 0;
    if (key == "VmRSS:" && status >> value) return value;
    status.ignore(256, '\n');
  }
  return 0;
}

// 100 files cycled from the fixture set's media clips, as links in a temporary folder.
QStringList HundredFiles(const QTemporaryDir& dir) {
  const char* const clips[] = {test::kH264Aac,  test::kMpeg4Mp3Avi,   test::kMpeg2Mp2Mpg,
                               test::kFlvVideo, test::kSubtitledMkv,  test::kAudioMp3,
                               test::kAudioWav, test::kSurround51Mp4, test::kOddSizeMp4,
                               test::kStillPng};
  QStringList files;
  for (int i = 0; i < 100; ++i) {
    const std::string source = std::string(CORVELL_FIXTURE_DIR) + "/" + clips[i % 10];
    const std::string link = dir.path().toStdString() + "/" + std::to_string(i) + "_" +
                             fs::path(source).filename().string();
    fs::create_symlink(source, link);
    files << QString::fromStdString(link);
  }
  return files;
}

std::unique_ptr<TMainApp> ShownWindow() {
  auto window = std::make_unique<TMainApp>(AppDir());
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
  return window;
}

void BM_StartUpToWindowShown(benchmark::State& state) {
  for (auto _ : state) {
    LoadSkin(QDir::currentPath() + QStringLiteral("/Skin/"));
    std::unique_ptr<TMainApp> window = ShownWindow();
    if (!window) state.SkipWithError("the window was not shown");
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpToWindowShown)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AddHundredFiles(benchmark::State& state) {
  QTemporaryDir dir;
  const QStringList files = HundredFiles(dir);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TMainApp> window = ShownWindow();
    state.ResumeTiming();
    window->AddPaths(files);
    QApplication::processEvents();
    state.PauseTiming();
    if (window->List().Rows().size() != 100) state.SkipWithError("not every file was added");
    window.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AddHundredFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MemoryWithHundredRows(benchmark::State& state) {
  QTemporaryDir dir;
  const QStringList files = HundredFiles(dir);
  for (auto _ : state) {
    const long before = ResidentKb();
    std::unique_ptr<TMainApp> window = ShownWindow();
    const long empty = ResidentKb();
    window->AddPaths(files);
    QApplication::processEvents();
    const long full = ResidentKb();
    state.counters["window_MB"] = double(empty - before) / 1024;
    state.counters["hundred_rows_MB"] = double(full - empty) / 1024;
    state.counters["process_MB"] = double(full) / 1024;
  }
}
BENCHMARK(BM_MemoryWithHundredRows)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace corvell

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
