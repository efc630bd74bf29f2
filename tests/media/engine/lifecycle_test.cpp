#include <gtest/gtest.h>

#include "media/base/ff_loader.h"
#include "media/engine/ffmpeg.h"

namespace corvell {
namespace {

class TaskLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FFLoader().Load(EncoderLibraries)) << FFLoader().LastError();
  }
};

TEST_F(TaskLifecycle, StartWithoutFilesFailsThroughTheTerminationNotification) {
  struct Case {
    int inputs, outputs;
    const char* message;
  } cases[] = {
      {1, 0, "At least one output file must be specified"},
      {0, 1, "At least one input file must be specified"},
  };
  for (const Case& c : cases) {
    TFFmpeg task;
    task.Reset();
    task.inputCount = c.inputs;
    task.outputCount = c.outputs;
    int calls = 0;
    task.OnTerminate = [&](TCustomFFmpeg* t) {
      ++calls;
      EXPECT_EQ(t, &task);
      EXPECT_FALSE(t->running);
    };
    EXPECT_EQ(task.Start(true), nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(task.error);
    EXPECT_TRUE(task.terminated);
    EXPECT_EQ(task.errorMessage, c.message);
    // A terminated task ignores both Start and Stop.
    EXPECT_EQ(task.Start(true), nullptr);
    task.Stop(true);
    EXPECT_EQ(calls, 1);
  }
}

}  // namespace
}  // namespace corvell
