#pragma once

// What the conversion list tests (and the list's window tests) plug into a TConversionList: an
// encoder that records what the list asks of it and raises the events the test scripts, and a
// log sink that keeps the lines.

#include <atomic>
#include <chrono>
#include <fstream>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "jobs/task_encoder.h"
#include "media/base/ff_loader.h"
#include "media/base/main_thread.h"
#include "profiles/pf_data_adapter.h"
#include "support/log_lines.h"

namespace corvell::test {

// An encoder that records what the list asks of it and raises the events the test scripts.
class ScriptedEncoder : public TTaskEncoder {
 public:
  struct Task {
    std::string input;
    TInputOptions in;
    std::string output;
    TOutputOptions out;
  };

  bool LibrariesLoaded() override { return FFLoader().Loaded(EncoderLibraries); }
  bool LoadLibraries(const std::string& folder) override {
    std::string error;
    return LoadLibrariesInto(EncoderLibraries, folder, error);
  }
  int AddTask(const std::string& file, const TInputOptions& options) override {
    if (working && !open) throw std::runtime_error("Cannot AddTask while working.");
    if (failOpen.count(file)) {
      lastError = "cannot open " + file;
      return -1;
    }
    tasks.push_back({file, options, {}, {}});
    return int(tasks.size()) - 1;
  }
  bool SetOutputFile(int index, const std::string& file, const TOutputOptions& options) override {
    if (failOutput) {
      lastError = outputError;
      return false;
    }
    tasks[size_t(index)].output = file;
    tasks[size_t(index)].out = options;
    // The engine makes the file when the output is set and writes it while the task runs; a
    // task that finishes has a file to show for it.
    if (writeOutputs) std::ofstream(file, std::ios::binary) << "scripted output";
    // The engine opens the output file when it is set.
    if (createOutputs) std::ofstream(file, std::ios::binary);
    return true;
  }
  void RemoveTask(int index) override {
    removed.push_back(index);
    tasks.erase(tasks.begin() + index);
  }
  void ClearTasks() override {
    if (working && !allDone) throw std::runtime_error("Cannot ClearTasks while working.");
    tasks.clear();
    working = allDone = open = false;
    ++clears;
  }
  bool Working() override { return working; }
  void BeginRun() override {
    if (working) throw std::runtime_error("Cannot StartTask while working.");
    working = open = true;
    ++runs;
  }
  void RunTask(int index) override { started.push_back(index); }
  void EndRun() override { open = false; }
  void Pause() override { calls.push_back("pause"); }
  void Resume() override { calls.push_back("resume"); }
  void Stop(bool wait) override {
    open = false;
    calls.push_back(wait ? "stop-wait" : "stop");
    if (whileStopping) whileStopping();
  }
  std::string LastError() override { return lastError; }

  void Progress(int task, int64_t current, int64_t total) {
    TTaskProgress p;
    p.TaskIndex = task;
    p.CurrentDuration = current;
    p.TotalDuration = total;
    OnProgress(p);
  }
  // Raised from another thread, as the engine does.
  void Terminate(int task, bool finished, bool failed = false, const std::string& message = "") {
    End({task, finished, failed, message});
  }
  void End(const TTaskEnd& end) {
    if (end.TaskIndex < 0) allDone = true;
    // Other calls may be queued for the main thread before this one (a probe's result, the
    // list keeper's): the queue is run until the notification has been delivered.
    std::atomic<bool> delivered{false};
    std::thread notifier([&] {
      OnTerminate(end);
      delivered = true;
    });
    while (!delivered) CheckSynchronize(std::chrono::milliseconds(10));
    notifier.join();
  }

  std::vector<Task> tasks;
  std::set<std::string> failOpen;
  bool failOutput = false;
  bool writeOutputs = true;
  std::string outputError = "no such encoder";
  bool working = false;
  // A run is open until the list says that no more tasks come (EndRun) or stops it.
  bool open = false;
  bool allDone = false;
  int clears = 0;
  int runs = 0;
  // The tasks run, in the order they were started; the tasks removed.
  std::vector<int> started, removed;
  std::vector<std::string> calls;
  std::string lastError;
  // SetOutputFile creates the (empty) output file, as the engine does.
  bool createOutputs = false;
  // Runs inside Stop, as the tasks' last events do while the engine stops them.
  std::function<void()> whileStopping;
};

}  // namespace corvell::test
