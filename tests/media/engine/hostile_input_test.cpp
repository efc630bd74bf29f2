// Whole conversions of damaged media: every run ends, once, with a finished file or an error
// text, and the source is never touched. Under the sanitizers this also checks that no damage
// makes the engine read or write out of bounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "conversion_test.h"
#include "fixtures/damage.h"
#include "fixtures/fixtures.h"
#include "media/engine/ffmpeg.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class HostileInput : public test::ConversionTest {};

TEST_F(HostileInput, DamagedFilesConvertOrFailCleanly) {
  const char* sources[] = {test::kH264Aac,      test::kMpeg4Mp3Avi,  test::kMpeg2Mp2Mpg,
                           test::kFlvVideo,     test::kSubtitledMkv, test::kAudioMp3,
                           test::kSurround51Ac3};
  // CORVELL_DAMAGE_SEED picks other damage, for a longer hunt by hand.
  const char* seed = std::getenv("CORVELL_DAMAGE_SEED");
  std::mt19937 random(seed ? unsigned(std::strtoul(seed, nullptr, 10)) : 20261212u);
  int runs = 0, finishedRuns = 0;
  for (const char* name : sources) {
    const std::string source = test::FixturePath(name);
    const std::vector<char> original = ReadAll(source);
    ASSERT_FALSE(original.empty()) << name;
    // Three kinds of damage: scattered bytes, a garbage stretch, and the file cut short.
    for (int round = 0; round < 9; ++round) {
      const int kind = round % 3;
      SCOPED_TRACE(std::string(name) + " damage " + std::to_string(round));
      std::vector<char> bytes = original;
      test::Damage(bytes, kind, random);
      const std::string damaged = Out(std::string("damaged_") + std::to_string(round) + "_" + name);
      {
        std::ofstream out(damaged, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
      }
      const std::string file = Out(std::string("out_") + std::to_string(round) + ".avi");
      TFFmpeg task;
      task.Reset();
      task.verbose = -1;
      const test::RunOutcome r = test::OpenAddRun(
          task, {{damaged, {}}}, file,
          {{"vcodec", "mpeg4"}, {"s", "160x120"}, {"acodec", "mp2"}, {"ac", "2"}, {"t", "3"}});
      if (r.outputs < 0) {
        // Refused at once, as it was opened or as the output was added: with a reason.
        EXPECT_FALSE(r.errorText.empty());
        continue;
      }
      ++runs;
      finishedRuns += r.finished ? 1 : 0;
      EXPECT_EQ(r.terminations, 1);
      if (r.finished) {
        EXPECT_TRUE(fs::exists(file));
      } else {
        EXPECT_FALSE(r.errorMessage.empty());
        // A failed run leaves no empty file behind.
        EXPECT_FALSE(fs::exists(file) && fs::file_size(file) == 0);
      }
    }
    EXPECT_EQ(ReadAll(source), original) << name;
  }
  // Most damage still leaves something to convert: the runs themselves were exercised.
  EXPECT_GT(runs, 30);
  EXPECT_GT(finishedRuns, 0);
}

}  // namespace
}  // namespace corvell
