// Stream maps choosing which input streams feed an output, and two-pass video encoding.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "conversion_test.h"
#include "fixtures/fixtures.h"
#include "media/base/ff_loader.h"
#include "media/engine/ffmpeg.h"
#include "output_probe.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using test::FixturePath;
using test::Options;
using Outcome = test::RunOutcome;

class MapsPass : public test::ConversionTest {
 protected:
  // Opens every input, sets the output options, adds the output and runs on this thread.
  static Outcome Run(const std::vector<std::string>& inputs, const std::string& out,
                     const Options& options) {
    TFFmpeg task;
    task.Reset();
    task.verbose = -1;
    std::vector<test::RunInput> opened;
    for (const std::string& in : inputs) opened.push_back({in, {}});
    return test::OpenAddRun(task, opened, out, options);
  }
};

TEST_F(MapsPass, MapsChooseTheInputStreamOfEachOutputStream) {
  // Two inputs with an audio stream each: the map alone decides whether the AAC of the first or
  // the MP3 of the second ends up in the output (both copied, so the codec tells them apart).
  const std::vector<std::string> inputs = {FixturePath(test::kH264Aac),
                                           FixturePath(test::kAudioMp3)};
  const struct {
    const char* audioMap;
    const char* audioCodec;
  } cases[] = {{"0:1", "aac"}, {"1:0", "mp3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.audioMap);
    const std::string file = Out(std::string("mapped_") + c.audioCodec + ".mkv");
    Outcome o = Run(inputs, file,
                    {{"vcodec", "copy"}, {"acodec", "copy"}, {"map", "0:0"}, {"map", c.audioMap}});
    ASSERT_EQ(o.outputs, 1) << o.errorText;
    ASSERT_TRUE(o.finished) << o.errorMessage;
    const test::FileFacts f = test::ProbeFile(file);
    ASSERT_EQ(f.streams.size(), 2u);
    ASSERT_NE(f.Video(), nullptr);
    EXPECT_EQ(f.Video()->codec, "h264");
    ASSERT_NE(f.Audio(), nullptr);
    EXPECT_EQ(f.Audio()->codec, c.audioCodec);
  }
}

TEST_F(MapsPass, MapsThatDoNotFitTheOutputFailTheRun) {
  const std::string source = FixturePath(test::kSubtitledMkv);
  const struct {
    const char* name;
    std::vector<const char*> maps;
    const char* message;
  } cases[] = {
      {"too few", {"0:0", "0:1"}, "Number of stream maps must match number of output streams"},
      {"too many",
       {"0:0", "0:1", "0:2", "0:0"},
       "Number of stream maps must match number of output streams"},
      {"no such stream", {"0:0", "0:1", "0:7"}, "Could not find input stream #0.7"},
      {"no such sync stream", {"0:0", "0:1", "0:2:3.0"}, "Could not find sync stream #3.0"},
      {"wrong media type",
       {"0:1", "0:0", "0:2"},
       "Codec type mismatch for mapping #0.1 (audio) -> #0.0 (video)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Options options = {{"vcodec", "mpeg4"}, {"acodec", "aac"}, {"scodec", "copy"}};
    for (const char* m : c.maps) options.push_back({"map", m});
    const std::string file = Out("unmapped.mkv");
    Outcome o = Run({source}, file, options);
    ASSERT_EQ(o.outputs, 1) << o.errorText;
    EXPECT_FALSE(o.finished);
    EXPECT_TRUE(o.failed);
    EXPECT_NE(o.errorMessage.find(c.message), std::string::npos) << o.errorMessage;
  }
}

TEST_F(MapsPass, MappedSubtitleTrackIsCarriedIntoMatroska) {
  const std::string source = FixturePath(test::kSubtitledMkv);
  const test::FileFacts in = test::ProbeFile(source);
  ASSERT_TRUE(in.opened);
  ASSERT_EQ(in.streams.size(), 3u);
  // The maps list the output's streams in their order: video, audio, subtitle.
  std::vector<int> order;
  for (int type : {0, 1, 3})
    for (size_t i = 0; i < in.streams.size(); ++i)
      if (in.streams[i].type == type) order.push_back(int(i));
  ASSERT_EQ(order.size(), 3u);
  for (const char* scodec : {"copy", "subrip"}) {
    SCOPED_TRACE(scodec);
    Options options = {{"vcodec", "mpeg4"}, {"acodec", "aac"}, {"scodec", scodec}};
    for (int i : order) options.push_back({"map", "0:" + std::to_string(i)});
    const std::string file = Out(std::string("subtitles_") + scodec + ".mkv");
    Outcome o = Run({source}, file, options);
    ASSERT_EQ(o.outputs, 1) << o.errorText;
    ASSERT_TRUE(o.finished) << o.errorMessage;
    const test::FileFacts f = test::ProbeFile(file);
    const test::StreamFacts* s = f.Find(3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->codec, "subrip");
    EXPECT_EQ(s->textPackets, int(std::size(test::kSubtitleCues)));
  }
}

TEST_F(MapsPass, DvbSubtitlesAreShownAndClearedAgain) {
  // Bitmap subtitles decoded and encoded again: each one shows at its start and is cleared by a
  // page without regions when its display time (the decoder's page time-out) is over, unless
  // the next one has replaced it by then.
  const struct {
    const char* name;
    std::vector<test::Cue> cues;
    size_t packets;
  } cases[] = {
      {"far apart", {{1.0, 2.5}, {60.0, 61.0}}, 4},
      {"close", {{1.0, 2.5}, {3.0, 4.0}}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = Out(std::string(c.name) + "_in.ts");
    ASSERT_TRUE(test::WriteDvbSubtitles(source, c.cues));
    const std::string file = Out(std::string(c.name) + "_out.ts");
    Outcome o = Run({source}, file, {{"scodec", "dvbsub"}});
    ASSERT_EQ(o.outputs, 1) << o.errorText;
    ASSERT_TRUE(o.finished) << o.errorMessage;
    const std::vector<double> in = test::PacketTimes(source, 3);
    const std::vector<double> out = test::PacketTimes(file, 3);
    ASSERT_EQ(in.size(), 2u);
    ASSERT_EQ(out.size(), c.packets) << ::testing::PrintToString(out);
    // The shows keep their distance; every clear comes after its show and before the next.
    const double shift = out[0] - in[0];
    const size_t second = c.packets == 4 ? 2 : 1;
    EXPECT_NEAR(out[second] - shift, c.cues[1].start, 0.01);
    for (size_t i = 1; i < out.size(); ++i) EXPECT_GT(out[i], out[i - 1]);
  }
}

TEST_F(MapsPass, TwoPassWritesTheLogThenEncodesFromIt) {
  const std::string source = FixturePath(test::kH264Aac);
  // libx264 writes its statistics itself, under the name it is given, with a header line.
  const struct {
    const char* codec;
    const char* decoded;
    const char* ext;
    int headerLines;
  } codecs[] = {{"mpeg4", "mpeg4", ".avi", 0}, {"libx264", "h264", ".mp4", 1}};
  for (const auto& c : codecs) {
    SCOPED_TRACE(c.codec);
    const std::string prefix = Out(std::string("stats_") + c.codec);
    const std::string log = prefix + "-0.log";
    const Options common = {
        {"vcodec", c.codec}, {"b", "200000"}, {"an", "1"}, {"passlogfile", prefix}};

    Options first = common;
    first.push_back({"pass", "1"});
    Outcome o = Run({source}, Out(std::string("pass1") + c.ext), first);
    ASSERT_TRUE(o.finished) << o.errorMessage;
    ASSERT_TRUE(fs::exists(log));
    // One line of statistics per picture.
    std::ifstream in(log);
    int lines = 0;
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) ++lines;
    EXPECT_EQ(lines, test::kClipSeconds * test::kFrameRate + c.headerLines);

    Options second = common;
    second.push_back({"pass", "2"});
    const std::string file = Out(std::string("pass2") + c.ext);
    o = Run({source}, file, second);
    ASSERT_TRUE(o.finished) << o.errorMessage;
    const test::FileFacts f = test::ProbeFile(file);
    ASSERT_NE(f.Video(), nullptr);
    EXPECT_EQ(f.Video()->codec, c.decoded);
    EXPECT_EQ(f.Video()->packets, test::kClipSeconds * test::kFrameRate);
    EXPECT_EQ(f.Audio(), nullptr);
  }
  // Nothing of either pass is left in the working folder.
  EXPECT_FALSE(fs::exists("x264_2pass.log"));
  EXPECT_FALSE(fs::exists("ffmpeg2pass-0.log"));
}

TEST_F(MapsPass, TwoPassLogProblemsFailTheRun) {
  const std::string source = FixturePath(test::kH264Aac);
  const std::string missing = Out("no_such_dir/stats");
  const struct {
    const char* pass;
    std::string message;
  } cases[] = {
      {"1", "Cannot write log file " + missing + "-0.log for pass-1 encoding"},
      {"2", "Error reading log file \"" + missing + "-0.log\" for pass-2 encoding"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pass);
    Outcome o = Run({source}, Out("pass.avi"),
                    {{"vcodec", "mpeg4"}, {"an", "1"}, {"passlogfile", missing}, {"pass", c.pass}});
    ASSERT_EQ(o.outputs, 1) << o.errorText;
    EXPECT_TRUE(o.failed);
    EXPECT_NE(o.errorMessage.find(c.message), std::string::npos) << o.errorMessage;
  }
}

}  // namespace
}  // namespace corvell
