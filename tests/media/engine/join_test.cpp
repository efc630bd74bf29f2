// Several inputs concatenated into one output: one time line across the inputs, progress that
// names the input being read. Pieces of a video joined by stream copy.
#include <gtest/gtest.h>
#include <stdlib.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "conversion_test.h"
#include "fixtures/fixtures.h"
#include "media/base/ff_loader.h"
#include "media/engine/ffmpeg.h"
#include "media/engine/piece_join.h"
#include "output_probe.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using test::FixturePath;
using test::Options;

// Per stream of a written file: where each packet starts and ends (seconds) in file order.
struct PacketTimes {
  int type = -1;
  std::vector<double> dts, pts, end;
};

std::vector<PacketTimes> ReadPacketTimes(const std::string& path) {
  std::vector<PacketTimes> result;
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return result;
  if (avformat_find_stream_info(ctx, nullptr) >= 0) {
    result.resize(ctx->nb_streams);
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
      result[i].type = ctx->streams[i]->codecpar->codec_type;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ctx, pkt) >= 0) {
      const AVRational tb = ctx->streams[pkt->stream_index]->time_base;
      PacketTimes& p = result[size_t(pkt->stream_index)];
      p.dts.push_back(double(pkt->dts) * av_q2d(tb));
      p.pts.push_back(double(pkt->pts) * av_q2d(tb));
      p.end.push_back(double(pkt->pts + pkt->duration) * av_q2d(tb));
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
  }
  avformat_close_input(&ctx);
  return result;
}

struct JoinRun : test::RunOutcome {
  std::vector<std::pair<int, int64_t>> reports;  // file index, total duration
};

class TranscodeJoin : public test::ConversionTest {
 protected:
  // The inputs joined into one output.
  JoinRun Run(const std::vector<std::string>& inputs, const std::string& out,
              const Options& outOpts) {
    JoinRun r;
    TFFmpeg task;
    task.Reset();
    task.verbose = -1;
    task.progressInterval = 0;  // a report after every packet
    std::vector<test::RunInput> opened;
    for (const std::string& in : inputs) opened.push_back({in, {}});
    static_cast<test::RunOutcome&>(r) = test::OpenAddRun(
        task, opened, out, outOpts,
        [&r](TFFmpeg& t) {
          t.OnProgress = [&r](TCustomFFmpeg*, int fileIndex, int64_t total, int64_t, int64_t, float,
                              float, int, int) { r.reports.emplace_back(fileIndex, total); };
        },
        true);
    return r;
  }
};

const Options kMp4 = {{"vcodec", "libx264"}, {"s", "320x240"}, {"r", "25"},     {"b", "800000"},
                      {"acodec", "aac"},     {"ab", "128000"}, {"ar", "44100"}, {"ac", "2"}};

// Three inputs of 2 s (two of them the same file): one output whose streams run on from one
// input to the next without a step back, lasting as long as the inputs together.
TEST_F(TranscodeJoin, ThreeInputsMakeOneContinuousOutput) {
  const std::string file = Out("joined.mp4");
  const std::vector<std::string> inputs = {
      FixturePath(test::kH264Aac), FixturePath(test::kNonAsciiName), FixturePath(test::kH264Aac)};
  // The clips' sound runs a little past their last picture.
  double audioSum = 0;
  for (const std::string& in : inputs) {
    test::FileFacts f = test::ProbeFile(in);
    ASSERT_TRUE(f.opened && f.Audio()) << in;
    audioSum += f.Audio()->duration;
  }
  JoinRun r = Run(inputs, file, kMp4);
  ASSERT_EQ(r.outputs, 3) << r.errorText;
  ASSERT_TRUE(r.finished) << r.errorMessage;
  EXPECT_FALSE(r.failed);

  const double total = 3.0 * test::kClipSeconds;
  const double frame = 1.0 / test::kFrameRate;
  test::FileFacts facts = test::ProbeFile(file);
  ASSERT_TRUE(facts.opened);
  ASSERT_NE(facts.Video(), nullptr);
  ASSERT_NE(facts.Audio(), nullptr);
  EXPECT_NEAR(facts.Video()->duration, total, frame);
  EXPECT_NEAR(facts.Audio()->duration, audioSum, 0.05);
  EXPECT_NEAR(facts.Video()->packets, 3 * test::kClipSeconds * test::kFrameRate, 1);

  for (const PacketTimes& s : ReadPacketTimes(file)) {
    ASSERT_FALSE(s.dts.empty());
    for (size_t i = 1; i < s.dts.size(); ++i)
      ASSERT_GT(s.dts[i], s.dts[i - 1]) << "stream type " << s.type << " packet " << i;
    if (s.type == AVMEDIA_TYPE_AUDIO) {
      // Audio packets follow each other without overlap or gap.
      for (size_t i = 1; i < s.pts.size(); ++i)
        ASSERT_NEAR(s.pts[i], s.end[i - 1], 1e-3) << "audio packet " << i;
    } else {
      // Pictures come in coding order; in display order they are one frame apart.
      std::vector<double> pts = s.pts;
      std::sort(pts.begin(), pts.end());
      for (size_t i = 1; i < pts.size(); ++i)
        ASSERT_NEAR(pts[i] - pts[i - 1], frame, 1e-3) << "picture " << i;
    }
  }

  // Each input's first picture follows the previous input's last one.
  for (int part = 0; part < 3; ++part) {
    const int at = part * test::kClipSeconds * test::kFrameRate;
    for (int index : {0, 1}) {
      test::LumaPlane luma = test::DecodeLuma(file, at + index);
      ASSERT_EQ(luma.width, test::kVideoWidth) << "picture " << at + index;
      EXPECT_EQ(test::ReadFrameIndex(luma.pixels.data(), luma.width, luma.width, luma.height),
                index)
          << "picture " << at + index;
    }
  }

  // Progress names the input being read, each in turn, then ends with the final report; the
  // total is the sum of the inputs.
  ASSERT_FALSE(r.reports.empty());
  EXPECT_EQ(r.reports.back().first, -1);
  std::vector<int> order;
  for (const auto& [index, totalUs] : r.reports) {
    EXPECT_NEAR(double(totalUs), total * 1e6, 0.1e6);
    if (index >= 0 && (order.empty() || order.back() != index)) order.push_back(index);
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

// Every input must offer each of the output's streams: a joined input without pictures fails
// the run before anything is written.
TEST_F(TranscodeJoin, AnInputWithoutAStreamTheOutputNeedsFailsTheRun) {
  const std::string file = Out("joined.mp4");
  JoinRun r = Run({FixturePath(test::kH264Aac), FixturePath(test::kAudioMp3)}, file, kMp4);
  ASSERT_EQ(r.outputs, 2) << r.errorText;
  EXPECT_FALSE(r.finished);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.errorMessage, "Could not find input stream matching output stream #1.0 (video)");
  EXPECT_FALSE(fs::exists(file));
}

// A piece cut short after two pictures (as a stop leaves it) is coded without the others'
// reordering delay: joined before the piece that goes on from there, the decoding times still
// rise from packet to packet and every picture is there once.
TEST_F(TranscodeJoin, AShortPieceWithoutReorderingJoinsBeforeAPieceWithIt) {
  const Options video = {{"vcodec", "libx264"}, {"s", "320x240"}, {"r", "25"}, {"an", "1"}};
  const std::string source = FixturePath(test::kH264Aac);
  const std::string first = Out("first.mp4"), second = Out("second.mp4");
  Options two = video;
  two.emplace_back("vframes", "2");
  for (const auto& [input, out, opts] :
       {std::tuple{test::RunInput{source, {}}, first, two},
        std::tuple{test::RunInput{source, {{"ss", "0.08"}}}, second, video}}) {
    TFFmpeg task;
    task.Reset();
    task.verbose = -1;
    ASSERT_TRUE(test::OpenAddRun(task, {input}, out, opts).finished) << out;
  }
  const int frames = CountVideoFrames(first) + CountVideoFrames(second);
  ASSERT_EQ(CountVideoFrames(first), 2);

  const std::string joined = Out("joined.mp4");
  std::string error;
  ASSERT_TRUE(JoinPieces({{first, 0}, {second, 80000}}, "", joined, error)) << error;
  EXPECT_EQ(CountVideoFrames(joined), frames);
  const std::vector<PacketTimes> times = ReadPacketTimes(joined);
  ASSERT_EQ(times.size(), 1u);
  EXPECT_TRUE(std::is_sorted(times[0].dts.begin(), times[0].dts.end(), std::less_equal<double>()))
      << ::testing::PrintToString(times[0].dts);
  std::vector<double> pts = times[0].pts;
  std::sort(pts.begin(), pts.end());
  EXPECT_EQ(std::adjacent_find(pts.begin(), pts.end()), pts.end()) << "a picture twice";
}

}  // namespace
}  // namespace corvell
