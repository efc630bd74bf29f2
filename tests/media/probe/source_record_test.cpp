// The probe's record of the streams a conversion takes, checked against what the generated files
// hold and against the packets read back with the libraries.
extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "media/probe/ff_decoder.h"
#include "media/probe/source_record.h"
#include "probe_test_util.h"

namespace corvell {
namespace {

using test::FixturePath;

class SourceRecordTest : public ::testing::Test {
 protected:
  // The libraries are loaded once for the whole suite rather than before each test.
  static void SetUpTestSuite() { test::LoadMediaLibraries(); }
};

// Bits per second of each stream over all its packets (first time to last time plus duration).
std::map<int, double> PacketRates(const std::string& path) {
  // Rates are bytes times 8e6 divided by the span in microseconds. For example, 50000 bytes over
  // 2000000 µs give 50000·8e6/2e6 = 200000 b/s. Packets without any timestamp still add their
  // bytes but do not widen the span. The map is empty if the file cannot be opened.
  std::map<int, double> rates;
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return rates;
  std::map<int, int64_t> bytes, first, end;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(ic, pkt) >= 0) {
    const int i = pkt->stream_index;
    const AVRational tb = ic->streams[i]->time_base;
    bytes[i] += pkt->size;
    // When pts is missing, dts is used instead.
    const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (ts == AV_NOPTS_VALUE) {
      av_packet_unref(pkt);
      continue;
    }
    const int64_t at = av_rescale_q(ts, tb, AV_TIME_BASE_Q);
    const int64_t until = at + av_rescale_q(pkt->duration, tb, AV_TIME_BASE_Q);
    first[i] = first.count(i) ? std::min(first[i], at) : at;
    end[i] = end.count(i) ? std::max(end[i], until) : until;
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  for (const auto& [i, b] : bytes) rates[i] = double(b) * 8e6 / double(end[i] - first[i]);
  avformat_close_input(&ic);
  return rates;
}

// The record is returned by value, so it outlives the probe that made it.
TSourceRecord RecordOf(const std::string& name) {
  TFFDecoder probe;
  EXPECT_TRUE(probe.OpenFile(FixturePath(name))) << probe.LastError();
  return probe.SourceRecord();
}

TEST_F(SourceRecordTest, DescribesTheVideoAndSoundAConversionTakes) {
  struct Case {
    const char* file;
    const char* videoCodec;
    const char* profile;
    const char* pixelFormat;
    bool yuv420With8Bits;
    int rotation;
    const char* audioCodec;
    const char* audioProfile;
    int sampleRate;
  };
  const Case cases[] = {
      {test::kFitsTabletMkv, "h264", "Main", "yuv420p", true, 0, "aac", "LC", 44100},
      {test::kFitsButHighProfileMkv, "h264", "High", "yuv420p", true, 0, "aac", "LC", 44100},
      {test::kFitsBut10BitMkv, "h264", "High 10", "yuv420p10le", false, 0, "aac", "LC", 44100},
      {test::kFitsButRotatedMp4, "h264", "Main", "yuv420p", true, 90, "aac", "LC", 44100},
      {test::kFitsButMp3Mkv, "h264", "Main", "yuv420p", true, 0, "mp3", "", 44100},
      {test::kFitsBut48kMkv, "h264", "Main", "yuv420p", true, 0, "aac", "LC", 48000},
      {test::kYuv444Mkv, "ffv1", "", "yuv444p", false, 0, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const TSourceRecord r = RecordOf(c.file);
    const TVideoRecord& v = r.Video;
    ASSERT_TRUE(v.Present());
    EXPECT_EQ(v.Codec, c.videoCodec);
    EXPECT_EQ(v.Profile, c.profile);
    EXPECT_EQ(v.PixelFormat, c.pixelFormat);
    EXPECT_EQ(v.Yuv420With8Bits, c.yuv420With8Bits);
    // Rotation is reported separately; width and height stay as stored.
    EXPECT_EQ(v.Rotation, c.rotation);
    EXPECT_EQ(v.FrameRate(), test::kFrameRate);
    if (std::string(c.videoCodec) == "h264") {
      // Stored as it was written, before any turn.
      EXPECT_EQ(v.Width, test::kFitWidth);
      EXPECT_EQ(v.Height, test::kFitHeight);
      EXPECT_GT(v.Level, 0);
      EXPECT_LE(v.Level, 31);
    }
    // The lossless file has no audio, so its audio record is absent, with an empty codec and zero
    // rate and channels.
    EXPECT_EQ(r.Audio.Present(), c.sampleRate > 0);
    EXPECT_EQ(r.Audio.Codec, c.audioCodec);
    EXPECT_EQ(r.Audio.Profile, c.audioProfile);
    EXPECT_EQ(r.Audio.SampleRate, c.sampleRate);
    EXPECT_EQ(r.Audio.Channels, c.sampleRate > 0 ? 2 : 0);
  }
  // An audio file has no video record.
  const TSourceRecord sound = RecordOf(test::kAudioMp3);
  EXPECT_FALSE(sound.Video.Present());
  EXPECT_EQ(sound.Audio.Codec, "mp3");
}

TEST_F(SourceRecordTest, BitRatesAreTheStatedOnesElseMeasuredFromThePackets) {
  // MP4 and AVI state them (or the libraries work them out from the index); Matroska and MPEG
  // program streams leave some unknown, and a short file is read whole.
  for (const char* name : {test::kFitsTabletMkv, test::kFitsButMp3Mkv, test::kH264Aac,
                           test::kMpeg2Mp2Mpg, test::kSubtitledMkv}) {
    SCOPED_TRACE(name);
    const TSourceRecord r = RecordOf(name);
    const std::map<int, double> rates = PacketRates(FixturePath(name));
    ASSERT_TRUE(rates.count(r.Video.Index) && rates.count(r.Audio.Index));
    // Each stated or measured rate must lie within 5% of the rate counted over all packets.
    EXPECT_NEAR(double(r.Video.BitRate), rates.at(r.Video.Index), 0.05 * rates.at(r.Video.Index));
    EXPECT_NEAR(double(r.Audio.BitRate), rates.at(r.Audio.Index), 0.05 * rates.at(r.Audio.Index));
  }
}

TEST_F(SourceRecordTest, OverTheBeginningOfALongerFileThePicturesTakeWhatTheSoundLeaves) {
  const std::string path = FixturePath(test::kFitsTabletMkv);
  AVFormatContext* ic = nullptr;
  ASSERT_GE(avformat_open_input(&ic, path.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(ic, nullptr), 0);
  // Describing alone leaves both rates of this file negative, meaning unknown.
  TSourceRecord r = DescribeSource(ic);
  ASSERT_LT(r.Video.BitRate, 0);
  ASSERT_LT(r.Audio.BitRate, 0);
  // Half a second of the two.
  MeasureBitRates(r, ic, path, 500'000);
  const std::map<int, double> rates = PacketRates(path);
  const double audio = rates.at(r.Audio.Index);
  EXPECT_NEAR(double(r.Audio.BitRate), audio, 0.1 * audio);
  EXPECT_EQ(r.Video.BitRate, ic->bit_rate - r.Audio.BitRate);
  avformat_close_input(&ic);
}

// Measuring rates reads packets, so this checks that the file is back at its start and the first
// decoded picture has pts 0.
TEST_F(SourceRecordTest, TheFileStaysAtItsStartForTheThumbnail) {
  TFFDecoder probe;
  ASSERT_TRUE(probe.OpenFile(FixturePath(test::kFitsTabletMkv)));
  ASSERT_GT(probe.SourceRecord().Video.BitRate, 0);
  ASSERT_TRUE(probe.Decode(-1));
  EXPECT_EQ(probe.FramePTS(), 0);
}

}  // namespace
}  // namespace corvell
