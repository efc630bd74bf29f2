// Figures of the desktop program, off screen: the main window built and shown (the splash's
// fixed delays left out), 100 fixture files added through the window, and the memory the window
// holds with 100 rows. Run from the runtime folder:
//   cd build/default/runtime && ../bench/app/corvell_app_bench
//
// The long lists (BM_List*) need the benchmark clips (cmake --build --preset default --target
// corvell_bench_fixtures) and print one line each:
//   list: files=N kind=K first_rows_ms=X listed_s=X probed_s=X click_ms_max=X
//         select_all_remove_ms=X rss_mb=X open_files=N saved_list_write_ms=X
//         restart_answer_ms=X rss_empty_mb=X
// first_rows: from the add until the first rows are in the list; listed: until every row is;
// probed: until every row shows what its probe found;
// click: the longest time a press on a row, due every 100 ms while rows are listed and probed,
// waited for the window and was handled; select_all_remove: select all and remove the selection;
// rss and open files with the list full (rss_empty_mb: the window before the add);
// saved_list_write: the keeper's thread making the saved list's text and writing it, with the
// list full; restart_answer: the program ended and started again with that saved list, from the
// start until the window is shown and its event loop answers (the restored rows fill in behind;
// select all and remove are measured on this window). CORVELL_LIST_FILES=N makes every list N
// files long.
// BM_CliManyFiles prints the wall time and peak resident memory of one corvell-cli call converting
// 300 small clips (CORVELL_CLI_FILES=N for another count). BM_CliStopsManyWaiting prints how soon
// one call on 10 000 short MP3s (CORVELL_CLI_STOP_FILES=N) starts its first conversion, the
// partial files it holds then and how long a SIGTERM takes to end it.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "app/skin.h"
#include "app/video_list_frame.h"
#include "fixtures/fixtures.h"
#include "jobs/app_session.h"
#include "jobs/list/list_model.h"
#include "jobs/list_keeper.h"
#include "jobs/state_paths.h"

extern char** environ;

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

std::unique_ptr<TMainApp> ShownWindow(TAppSession* session = nullptr) {
  auto window = std::make_unique<TMainApp>(AppDir(), nullptr, session);
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
  return window;
}

// Every row of the window's list shows what its probe found.
void WaitUntilProbed(TMainApp& window) {
  while (window.List().ProbesPending() > 0) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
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
    WaitUntilProbed(*window);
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
    WaitUntilProbed(*window);
    const long full = ResidentKb();
    state.counters["window_MB"] = double(empty - before) / 1024;
    state.counters["hundred_rows_MB"] = double(full - empty) / 1024;
    state.counters["process_MB"] = double(full) / 1024;
  }
}
BENCHMARK(BM_MemoryWithHundredRows)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- long lists ------------------------------------------------------------------------------

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int OpenFiles() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

int CountFromEnvironment(const char* name, int fallback) {
  const char* value = std::getenv(name);
  const int count = value ? std::atoi(value) : 0;
  return count > 0 ? count : fallback;
}

std::string BenchFixture(const char* name) {
  return std::string(CORVELL_BINARY_DIR) + "/bench-fixtures/" + name;
}

// `count` names in a fresh folder of the build tree, each a hard link of the next source in
// turn (a copy where the file system refuses links).
// `first`, when given, stands in for the first of them.
QStringList LinkedFiles(const QTemporaryDir& dir, const std::vector<std::string>& sources,
                        int count, const std::string& first = {}) {
  QStringList files;
  for (int i = 0; i < count; ++i) {
    const fs::path source = i == 0 && !first.empty() ? first : sources[size_t(i) % sources.size()];
    const fs::path link =
        fs::path(dir.path().toStdString()) / (std::to_string(i) + "_" + source.filename().string());
    std::error_code ec;
    fs::create_hard_link(source, link, ec);
    if (ec) fs::copy_file(source, link);
    files << QString::fromStdString(link.string());
  }
  return files;
}

// Presses rows spread over the list every 100 ms while `busy` holds: the longest time from when a
// press was due until the window had handled it (a press waits while the window is busy).
double ClickWhile(TMainApp& window, const std::function<bool()>& busy) {
  using Clock = std::chrono::steady_clock;
  TVideoListFrm& frame = *window.VideoListFrame();
  double longest = 0;
  int k = 0;
  while (busy()) {
    const auto due = Clock::now() + std::chrono::milliseconds(100);
    bool pressed = false;
    QTimer::singleShot(100, &window, [&] {
      pressed = true;
      const int rows = frame.Model().rowCount();
      if (rows == 0) return;
      const int row = int(int64_t(rows) * (1 + k++ % 5) / 6);
      frame.View()->scrollTo(frame.Model().index(row));
      const QRect rect = frame.View()->AreaRect(row, TRowArea::Row);
      QTest::mouseClick(frame.View()->viewport(), Qt::LeftButton, {},
                        QPoint(rect.x() + 200, rect.center().y()));
      longest = std::max(longest, std::chrono::duration<double>(Clock::now() - due).count());
    });
    while (!pressed) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return longest;
}

// Adds the files through the window and prints the list line.
void RunListCase(benchmark::State& state, const char* kind, const std::vector<std::string>& sources,
                 int count, const std::string& first = {}) {
  std::vector<std::string> all = sources;
  if (!first.empty()) all.push_back(first);
  for (const std::string& source : all) {
    if (!fs::exists(source)) {
      state.SkipWithError("missing benchmark clip: build corvell_bench_fixtures");
      return;
    }
  }
  QTemporaryDir dir(QString::fromStdString(std::string(CORVELL_BINARY_DIR) + "/bench-list-XXXXXX"));
  const QStringList files = LinkedFiles(dir, sources, count, first);
  for (auto _ : state) {
    // The saved list, settings and log of a program of its own.
    QTemporaryDir stateDir;
    auto session = std::make_unique<TAppSession>(TStatePaths::Below(stateDir.path().toStdString()));
    std::unique_ptr<TMainApp> window = ShownWindow(session.get());
    QApplication::processEvents();
    const TListModel& model = window->VideoListFrame()->Model();
    const long before = ResidentKb();
    const auto start = std::chrono::steady_clock::now();
    window->AddPaths(files);
    while (model.rowCount() == 0 && window->Adding()) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    }
    const double firstRows = Seconds(start);
    double click = ClickWhile(*window, [&] { return window->Adding(); });
    QApplication::processEvents();  // the rows laid out and drawn
    const double listed = Seconds(start);
    click =
        std::max(click, ClickWhile(*window, [&] { return window->List().ProbesPending() > 0; }));
    const double probed = Seconds(start);
    QApplication::processEvents();
    const long full = ResidentKb();
    const int open = OpenFiles();
    const size_t rows = window->List().Rows().size();

    // Two changes, each until the keeper has written it: the second write's entries were taken
    // with the list full.
    TListKeeper& keeper = *window->Keeper();
    for (bool down : {true, false}) {
      const int writes = keeper.Writes();
      TListItem* row = window->List().Rows()[down ? 0 : 1].get();
      if (down) window->List().MoveDown(row);
      if (!down) window->List().MoveUp(row);
      while (keeper.Writes() <= writes) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
      }
    }
    const double written = keeper.LastWriteMilliseconds();

    // The program ends (the list is saved) and starts again.
    window.reset();
    session.reset();
    const auto restarting = std::chrono::steady_clock::now();
    session = std::make_unique<TAppSession>(TStatePaths::Below(stateDir.path().toStdString()));
    window = ShownWindow(session.get());
    bool answered = false;
    QTimer::singleShot(0, window.get(), [&answered] { answered = true; });
    while (!answered) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    const double restarted = Seconds(restarting);
    const size_t restored = window->List().Rows().size();

    const auto removing = std::chrono::steady_clock::now();
    window->List().SelectAll();
    window->List().RemoveSelected();
    QApplication::processEvents();
    const double removed = Seconds(removing);
    std::printf(
        "list: files=%d kind=%s first_rows_ms=%.0f listed_s=%.2f probed_s=%.2f click_ms_max=%.0f "
        "select_all_remove_ms=%.0f rss_mb=%.0f open_files=%d saved_list_write_ms=%.0f "
        "restart_answer_ms=%.0f rss_empty_mb=%.0f\n",
        int(rows), kind, firstRows * 1000, listed, probed, click * 1000, removed * 1000,
        double(full) / 1024, open, written, restarted * 1000, double(before) / 1024);
    std::fflush(stdout);
    if (int(rows) != count) state.SkipWithError("not every file was listed");
    if (restored != rows) state.SkipWithError("the saved list did not come back whole");
    // The rows still waiting for their probe go without being probed.
    window->List().CancelProbes();
  }
}

void BM_List1080p(benchmark::State& state) {
  RunListCase(state, "1080p", {BenchFixture(test::kBench1080p)},
              CountFromEnvironment("CORVELL_LIST_FILES", 10000));
}
BENCHMARK(BM_List1080p)->Unit(benchmark::kSecond)->Iterations(1);

// The fixture set's kinds and two larger clips in turn; the first file is a 12000 x 12000
// picture.
void BM_ListMixed(benchmark::State& state) {
  std::vector<std::string> sources{BenchFixture(test::kBench720p), BenchFixture(test::kBench360p)};
  for (const char* clip : {test::kH264Aac, test::kMpeg4Mp3Avi, test::kMpeg2Mp2Mpg, test::kFlvVideo,
                           test::kSubtitledMkv, test::kAudioMp3, test::kAudioWav,
                           test::kSurround51Mp4, test::kOddSizeMp4, test::kStillPng}) {
    sources.push_back(std::string(CORVELL_FIXTURE_DIR) + "/" + clip);
  }
  RunListCase(state, "mixed", sources, CountFromEnvironment("CORVELL_LIST_FILES", 1000),
              BenchFixture(test::kBenchHugePng));
}
BENCHMARK(BM_ListMixed)->Unit(benchmark::kSecond)->Iterations(1);

// A music library: hard links of one audio file, probed to the end.
void BM_ListAudio(benchmark::State& state) {
  RunListCase(state, "audio", {std::string(CORVELL_FIXTURE_DIR) + "/" + test::kAudioMp3},
              CountFromEnvironment("CORVELL_LIST_FILES", 10000));
}
BENCHMARK(BM_ListAudio)->Unit(benchmark::kSecond)->Iterations(1);

// The same at a hundred thousand files.
void BM_ListAudioLong(benchmark::State& state) {
  RunListCase(state, "audio", {std::string(CORVELL_FIXTURE_DIR) + "/" + test::kAudioMp3},
              CountFromEnvironment("CORVELL_LIST_LONG_FILES", 100000));
}
BENCHMARK(BM_ListAudioLong)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ExitDuringFourConversions(benchmark::State& state) {
  const std::string clip = BenchFixture(test::kBench1080p);
  if (!fs::exists(clip)) {
    state.SkipWithError("missing benchmark clip: build corvell_bench_fixtures");
    return;
  }
  QTemporaryDir dir(QString::fromStdString(std::string(CORVELL_BINARY_DIR) + "/bench-exit-XXXXXX"));
  const QStringList files = LinkedFiles(dir, {clip}, 4);
  // The outputs go to "Video Converter" in this documents folder; settings and the kept list
  // stay out of the user's own.
  for (const char* name : {"XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
    setenv(name, (dir.path() + "/" + name).toUtf8().constData(), 1);
  }
  for (auto _ : state) {
    std::unique_ptr<TMainApp> window = ShownWindow();
    window->AddPaths(files);
    WaitUntilProbed(*window);
    window->actSelectAll->trigger();
    // As the picker does when a profile is clicked.
    window->Adapter().SetCurrentProfile(window->Adapter().FindProfile("zazi.h264.720p"));
    if (!window->actConvert->isEnabled()) {
      state.SkipWithError("the profile was not applied");
      return;
    }
    window->actConvert->trigger();
    // Every row well under way.
    auto lowest = [&window] {
      int percent = 100;
      for (const auto& row : window->List().Rows()) {
        percent = std::min(percent, row->View().GaugePercent);
      }
      return percent;
    };
    while (lowest() < 20) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const int tasks = window->List().ConvertingTasks();
    const int percent = lowest();
    const auto start = std::chrono::steady_clock::now();
    window->actExit->trigger();
    while (window->isVisible()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const double closed = Seconds(start);
    window.reset();  // what the program does after its window closed, before it ends
    const double ended = Seconds(start);
    int outputs = 0;
    for ([[maybe_unused]] const auto& entry :
         fs::directory_iterator(dir.path().toStdString() + "/XDG_DOCUMENTS_DIR/Video Converter")) {
      ++outputs;
    }
    std::printf(
        "exit: tasks=%d percent_at_exit=%d exit_to_closed_s=%.2f exit_to_deleted_s=%.2f "
        "outputs=%d\n",
        tasks, percent, closed, ended, outputs);
    std::fflush(stdout);
  }
  for (const char* name : {"XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
    unsetenv(name);
}
BENCHMARK(BM_ExitDuringFourConversions)->Unit(benchmark::kSecond)->Iterations(1);

// One corvell-cli call converting small clips: wall time and the child's peak resident memory.
void BM_CliManyFiles(benchmark::State& state) {
  const int count = CountFromEnvironment("CORVELL_CLI_FILES", 300);
  QTemporaryDir dir(QString::fromStdString(std::string(CORVELL_BINARY_DIR) + "/bench-cli-XXXXXX"));
  const QStringList files =
      LinkedFiles(dir, {std::string(CORVELL_FIXTURE_DIR) + "/" + test::kH264Aac}, count);
  const std::string cli = std::string(CORVELL_BINARY_DIR) + "/src/cli/corvell-cli";
  const std::string out = dir.path().toStdString() + "/out";
  for (auto _ : state) {
    std::vector<std::string> args{cli, "--profile", "zazi.h264.720p", "-q", "--out", out};
    for (const QString& file : files) args.push_back(file.toStdString());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, cli.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("corvell-cli could not be started");
      return;
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double wall = Seconds(start);
    int outputs = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out)) ++outputs;
    std::printf("cli: files=%d outputs=%d exit=%d wall_s=%.1f peak_rss_mb=%.0f\n", count, outputs,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1, wall, double(usage.ru_maxrss) / 1024);
    std::fflush(stdout);
  }
}
BENCHMARK(BM_CliManyFiles)->Unit(benchmark::kSecond)->Iterations(1);

// Hidden files in a folder: the partial outputs of tasks that have not ended.
int HiddenFiles(const std::string& folder) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().front() == '.') ++count;
  }
  return count;
}

// One corvell-cli call on a folder of short MP3s, stopped with SIGTERM as soon as its first
// conversion reports progress: how long that took, how many partial files the output folder
// held then, how long the stop took and the peak resident memory.
void BM_CliStopsManyWaiting(benchmark::State& state) {
  const int count = CountFromEnvironment("CORVELL_CLI_STOP_FILES", 10000);
  QTemporaryDir inputs(
      QString::fromStdString(std::string(CORVELL_BINARY_DIR) + "/bench-cli-stop-XXXXXX"));
  LinkedFiles(inputs, {std::string(CORVELL_FIXTURE_DIR) + "/" + test::kAudioMp3}, count);
  QTemporaryDir outputs(
      QString::fromStdString(std::string(CORVELL_BINARY_DIR) + "/bench-cli-out-XXXXXX"));
  const std::string cli = std::string(CORVELL_BINARY_DIR) + "/src/cli/corvell-cli";
  const std::string out = outputs.path().toStdString();
  for (auto _ : state) {
    std::vector<std::string> args{cli,     "--profile", "zazi.mp3",
                                  "--out", out,         inputs.path().toStdString()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, cli.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
      close(pipeFds[0]);
      state.SkipWithError("corvell-cli could not be started");
      return;
    }
    // Progress lines carry a percentage; the first one is the first conversion going.
    FILE* lines = fdopen(pipeFds[0], "r");
    char* line = nullptr;
    size_t size = 0;
    double firstStarted = -1;
    while (getline(&line, &size, lines) >= 0) {
      if (std::strchr(line, '%')) {
        firstStarted = Seconds(start);
        break;
      }
    }
    const int partial = HiddenFiles(out);
    const auto stopped = std::chrono::steady_clock::now();
    kill(child, SIGTERM);
    // The rest of its output is read, so that the program never waits on a full pipe.
    while (getline(&line, &size, lines) >= 0) {
    }
    std::free(line);
    std::fclose(lines);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    std::printf(
        "cli_stop: files=%d first_started_s=%.1f partial_files=%d stop_s=%.1f exit=%d "
        "peak_rss_mb=%.0f\n",
        count, firstStarted, partial, Seconds(stopped),
        WIFEXITED(status) ? WEXITSTATUS(status) : -1, double(usage.ru_maxrss) / 1024);
    std::fflush(stdout);
  }
}
BENCHMARK(BM_CliStopsManyWaiting)->Unit(benchmark::kSecond)->Iterations(1);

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
