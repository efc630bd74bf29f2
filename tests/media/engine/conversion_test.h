// The common ground of the whole-conversion tests: the encoding libraries loaded once per suite,
// a temporary folder per test for the files it writes, and one task's open-add-run sequence.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "media/base/ff_loader.h"
#include "media/engine/ffmpeg.h"
#include "support/temp_dir.h"

namespace corvell::test {

using Options = std::vector<std::pair<std::string, std::string>>;

// An input of a task and the options set just before it is opened.
struct RunInput {
  std::string path;
  Options options;
};

// What the steps of one task gave.
struct RunOutcome {
  bool opened = false;    // every input was opened
  int outputs = -1;       // what adding the output returned; -1 too when that step was not reached
  std::string errorText;  // of the open or add step that failed
  int terminations = 0;
  bool finished = false, failed = false;
  std::string errorMessage;  // of the run
};

// Drives a reset `task` as the encoder does, on this thread: each input opened after its own
// options, the output options set and `out` added (the inputs joined into it with `join`), then
// `beforeStart` binds callbacks and flags, and the task runs. Stops at the first step that fails.
inline RunOutcome OpenAddRun(TFFmpeg& task, const std::vector<RunInput>& inputs,
                             const std::string& out, const Options& outOpts,
                             const std::function<void(TFFmpeg&)>& beforeStart = {},
                             bool join = false) {
  RunOutcome r;
  for (const RunInput& in : inputs) {
    for (const auto& [n, v] : in.options) task.SetOption(n, v);
    if (!task.OpenInput(in.path)) {
      r.errorText = task.errorText;
      return r;
    }
  }
  r.opened = true;
  for (const auto& [n, v] : outOpts) task.SetOption(n, v);
  r.outputs = task.AddOutput(out, join);
  if (r.outputs < 0) {
    r.errorText = task.errorText;
    return r;
  }
  task.OnTerminate = [&r](TCustomFFmpeg* t) {
    ++r.terminations;
    r.finished = t->finished;
    r.failed = t->error;
    r.errorMessage = t->errorMessage;
  };
  if (beforeStart) beforeStart(task);
  task.Start(false);
  task.OnTerminate = nullptr;
  return r;
}

class ConversionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(FFLoader().Load(EncoderLibraries)); }
  // A path for `name` in the test's folder.
  std::string Out(const std::string& name) const { return dir_.File(name); }

  TempDir dir_{"corvell-conversion"};
};

}  // namespace corvell::test
