// Options that look at an opened input: the automatic television norm and the input's probe.
#include <gtest/gtest.h>

#include "fixtures/fixtures.h"
#include "media/engine/option_fixture.h"
#include "media/probe/ff_decoder.h"

namespace corvell {
namespace {

using test::OptionTest;

TEST_F(OptionTest, AutomaticNormLooksAtTheOpenedInputs) {
  ASSERT_TRUE(task.OpenInput(test::FixturePath(test::kH264Aac))) << task.errorText;
  task.SetOption("target", "vcd");  // the input's rate: 25
  EXPECT_EQ(task.frameHeight, 288);

  // An option rate of no norm: the inputs' video streams decide before the fallback.
  task.SetOption("r", "10");
  task.SetOption("target", "dvd");
  EXPECT_EQ(task.frameHeight, 576);
  EXPECT_TRUE(log.Contains("Assuming PAL for target."));
}

TEST_F(OptionTest, InputProbeLetsGoWhenTheTaskClosesItsFiles) {
  ASSERT_TRUE(task.OpenInput(test::FixturePath(test::kH264Aac))) << task.errorText;
  TFFDecoder* probe = task.ProbeFor(0);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(task.ProbeFor(0), probe);
  probe->AttachContext(task.inputFiles[0]);
  EXPECT_TRUE(probe->Opened());
  EXPECT_EQ(probe->VideoStreamCount(), 1);
  task.CloseAll();
  EXPECT_FALSE(probe->Opened());
  EXPECT_THROW(task.ProbeFor(kMaxFiles), FFmpegException);
}

}  // namespace
}  // namespace corvell
