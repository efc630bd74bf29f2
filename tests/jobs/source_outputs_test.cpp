// Sources that once gave wrong outputs, converted the way the windows convert them: through the
// list, the task builder and the engine, with the shipped catalogue.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "jobs/conversion_list.h"
#include "media/base/main_thread.h"
#include "media/engine/output_probe.h"
#include "profiles/pf_data_adapter.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// What the first video stream of a file says about itself.
struct VideoFacts {
  bool found = false;
  std::string codec, pixFmt;
  int width = 0, height = 0, profile = -99, level = -99;
  AVRational sar{0, 1};
  AVRational rate{0, 1};     // the frame rate the file's headers give (r_frame_rate)
  AVRational average{0, 1};  // frames over their time (avg_frame_rate)
  bool rotated = false;      // carries a display matrix
  double duration = -1;      // seconds, as the stream states it; -1 unknown
  double ShownAspect() const {
    const double s = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
    return s * width / height;
  }
};

VideoFacts ReadVideo(const std::string& path) {
  VideoFacts facts;
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return facts;
  if (avformat_find_stream_info(ic, nullptr) >= 0) {
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
      const AVStream* st = ic->streams[i];
      const AVCodecParameters* par = st->codecpar;
      if (par->codec_type != AVMEDIA_TYPE_VIDEO) continue;
      facts.found = true;
      facts.codec = avcodec_get_name(par->codec_id);
      const char* pix = av_get_pix_fmt_name(AVPixelFormat(par->format));
      facts.pixFmt = pix ? pix : "";
      facts.width = par->width;
      facts.height = par->height;
      facts.profile = par->profile;
      facts.level = par->level;
      facts.sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
      facts.rate = st->r_frame_rate;
      facts.average = st->avg_frame_rate;
      if (st->duration != AV_NOPTS_VALUE)
        facts.duration = double(st->duration) * av_q2d(st->time_base);
      for (int k = 0; k < st->nb_side_data; ++k)
        if (st->side_data[k].type == AV_PKT_DATA_DISPLAYMATRIX) facts.rotated = true;
      break;
    }
  }
  avformat_close_input(&ic);
  return facts;
}

// The bounding box of the bright pixels of a luma plane.
struct Box {
  int x0, y0, x1, y1;  // half-open
  int Width() const { return x1 - x0; }
  int Height() const { return y1 - y0; }
};
Box BrightBox(const test::LumaPlane& luma) {
  Box box{luma.width, luma.height, 0, 0};
  for (int y = 0; y < luma.height; ++y) {
    for (int x = 0; x < luma.width; ++x) {
      if (luma.At(x, y) < 128) continue;
      box.x0 = std::min(box.x0, x);
      box.y0 = std::min(box.y0, y);
      box.x1 = std::max(box.x1, x + 1);
      box.y1 = std::max(box.y1, y + 1);
    }
  }
  return box;
}

struct Outcome {
  std::optional<TTaskEnd> end;
  std::string output;
  std::vector<std::string> log;
};

class SourceOutputsTest : public ::testing::Test {
 protected:
  SourceOutputsTest() : adapter_(CORVELL_RUNTIME_DIR "/", &log_) {
    adapter_.SetOutputDir(out_.Path());
  }

  const TProfile* Profile(const std::string& id) const {
    for (const auto& category : adapter_.Service().General.Categories())
      for (const auto& profile : category.Category->Profiles)
        if (profile->UniqueId == id) return profile.get();
    ADD_FAILURE() << "no profile " << id;
    return nullptr;
  }

  // Converts one source with a catalogue profile; `edit` changes the entry as the windows would
  // before the run starts.
  Outcome Convert(const std::string& source, const std::string& profileId,
                  const std::function<void(TMediaInfo&)>& edit = nullptr,
                  bool copyFitting = false) {
    TConversionList list(adapter_, MakeEngineEncoder(), nullptr);
    list.SetCopyFitting(copyFitting);
    Outcome outcome;
    EXPECT_EQ(list.AddFiles({source}), 1) << source;
    if (list.Rows().empty()) return outcome;
    list.SelectAll();
    adapter_.SetCurrentProfile(Profile(profileId));
    TListItem& row = *list.Rows().front();
    if (edit) edit(row.Info());
    list.OnTaskAdded = [&](TListItem&, int, const std::string& output) { outcome.output = output; };
    list.OnRowEnded = [&](TListItem&, const TTaskEnd& end) { outcome.end = end; };
    const size_t logged = log_.lines.size();
    list.ConvertSelected();
    EXPECT_TRUE(test::WaitFor([&] { return !list.Busy(); }, std::chrono::minutes(2)))
        << "the run did not end";
    outcome.log.assign(log_.lines.begin() + long(logged), log_.lines.end());
    return outcome;
  }

  static void Trim(TMediaInfo& e, int64_t from, int64_t to) {
    e.DurationEft = std::make_unique<TDurationEft>();
    e.DurationEft->Enabled = true;
    e.DurationEft->StartTime = from;
    e.DurationEft->Duration = to - from;
  }

  test::TempDir out_;
  test::LogLines log_;
  TPfDataAdapter adapter_;
};

// The hidden files beside an output: what a task writes before its output gets its name.
std::vector<std::string> HiddenFilesBeside(const std::string& output) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(fs::path(output).parent_path()))
    if (entry.path().filename().string().front() == '.') files.push_back(entry.path().string());
  return files;
}

void ExpectFinished(const Outcome& o) {
  ASSERT_TRUE(o.end.has_value());
  EXPECT_TRUE(o.end->Finished) << o.end->ErrorMessage;
  EXPECT_TRUE(fs::exists(o.output)) << o.output;
  EXPECT_THAT(HiddenFilesBeside(o.output), IsEmpty());
}

void ExpectFailedWithoutFile(const Outcome& o) {
  ASSERT_TRUE(o.end.has_value());
  EXPECT_TRUE(o.end->Failed);
  EXPECT_FALSE(o.end->Finished);
  EXPECT_FALSE(o.output.empty());
  EXPECT_FALSE(fs::exists(o.output)) << o.output;
  EXPECT_THAT(HiddenFilesBeside(o.output), IsEmpty());
}

TEST_F(SourceOutputsTest, ATrimThatStartsAfterTheEndFailsNamingBothTimesAndLeavesNoFile) {
  const Outcome o = Convert(test::FixturePath(test::kH264Aac), "zazi.h264.720p",
                            [](TMediaInfo& e) { Trim(e, 20'000'000, 30'000'000); });
  ExpectFailedWithoutFile(o);
  ASSERT_TRUE(o.end.has_value());
  EXPECT_THAT(o.end->ErrorMessage, HasSubstr("00:00:20.000"));
  EXPECT_THAT(o.end->ErrorMessage, HasSubstr("00:00:02"));
}

TEST_F(SourceOutputsTest, AConversionIntoAFullFileSystemFailsAndLeavesNoFile) {
  // Writing past this size fails as on a full disk (EFBIG instead of a signal).
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 16 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const Outcome o = Convert(test::FixturePath(test::kH264Aac), "video.mp4",
                            [](TMediaInfo& e) { e.VBitrate = "1500K"; });
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  ExpectFailedWithoutFile(o);
}

// An output folder removed while a task writes into it: the engine goes on writing into a file
// that no name reaches any more, and ends without an error. The entry fails, saying what
// happened, instead of showing a finished output that exists nowhere.
TEST_F(SourceOutputsTest, AnOutputFolderRemovedWhileATaskWritesFailsTheEntry) {
  const std::string folder = out_.Path() + "/removed";
  adapter_.SetOutputDir(folder);
  TConversionList list(adapter_, MakeEngineEncoder(), nullptr);
  ASSERT_EQ(list.AddFiles({test::FixturePath(test::kLongH264Aac)}), 1);
  list.SelectAll();
  adapter_.SetCurrentProfile(Profile("zazi.h264.480p"));
  std::optional<TTaskEnd> end;
  std::vector<std::string> boxes;
  bool removed = false;
  list.OnRowProgress = [&](TListItem&, const TTaskProgress& p) {
    // The task is writing: its folder goes, as under `rm -r` or an unmount.
    if (!removed && p.CurrentDuration > 0) removed = fs::remove_all(folder) > 0;
  };
  list.OnRowEnded = [&](TListItem&, const TTaskEnd& e) { end = e; };
  list.OnTaskFailed = [&](const std::string& text) { boxes.push_back(text); };
  list.ConvertSelected();
  ASSERT_TRUE(test::WaitFor([&] { return !list.Busy(); }, std::chrono::minutes(2)));
  ASSERT_TRUE(removed) << "the folder was not removed while the task wrote";
  ASSERT_TRUE(end.has_value());
  EXPECT_FALSE(end->Finished);
  EXPECT_TRUE(end->Failed);
  EXPECT_THAT(end->ErrorMessage, HasSubstr(folder));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_THAT(boxes[0], HasSubstr("输出文件夹 " + folder + " 在转换中被删除或卸载"));
  const TListItem& row = *list.Rows().front();
  EXPECT_EQ(row.RunResult(), TRunResult::Failed);
  EXPECT_NE(row.View().Statu, "转换完成");
  EXPECT_EQ(list.RunCounts().Finished, 0);
  EXPECT_EQ(list.RunCounts().Failed, 1);
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(SourceOutputsTest, TenBitAnd444SourcesBecomeMainProfile420ForTheTablet) {
  for (const char* source : {test::kTenBitMkv, test::kYuv444Mkv}) {
    SCOPED_TRACE(source);
    const Outcome o = Convert(test::FixturePath(source), "zazi.h264.720p");
    ExpectFinished(o);
    const VideoFacts v = ReadVideo(o.output);
    EXPECT_EQ(v.codec, "h264");
    EXPECT_EQ(v.profile, FF_PROFILE_H264_MAIN);
    EXPECT_EQ(v.pixFmt, "yuv420p");
  }
}

// The crop of both crop tests: 10 % off the left and the right of a wide picture.
void CropTenPercentLeftAndRight(TMediaInfo& e) {
  e.CropEft = std::make_unique<TCropEft>();
  e.CropEft->Enabled = true;
  e.CropEft->Left = 10;
  e.CropEft->Right = 10;
}

TEST_F(SourceOutputsTest, AnUnequalCropToFlvKeepsTheSquareSquareInsideBlackBars) {
  const Outcome o =
      Convert(test::FixturePath(test::kWideSquareMp4), "video.flv", CropTenPercentLeftAndRight);
  ExpectFinished(o);
  const VideoFacts v = ReadVideo(o.output);
  EXPECT_EQ(v.width, 320);
  EXPECT_EQ(v.height, 240);
  const test::LumaPlane luma = test::DecodeLuma(o.output, 2);
  ASSERT_EQ(luma.width, 320);
  const Box square = BrightBox(luma);
  ASSERT_GT(square.Width(), 0);
  // Square pixels in FLV: the box itself must be square.
  EXPECT_NEAR(double(square.Width()) / square.Height(), 1.0, 0.03)
      << square.Width() << "x" << square.Height();
  // Black above and below the picture, not grey stretched content.
  EXPECT_LT(luma.At(160, 2), 40);
  EXPECT_LT(luma.At(160, 237), 40);
}

TEST_F(SourceOutputsTest, ACropWithUnequalMarginsKeepsTheShownAspectWhereThePixelAspectIsKept) {
  const Outcome o =
      Convert(test::FixturePath(test::kWideSquareMp4), "video.mp4", CropTenPercentLeftAndRight);
  ExpectFinished(o);
  const VideoFacts v = ReadVideo(o.output);
  const int keptW = test::kWideWidth - 2 * 32;  // 10 % of 320, made even
  EXPECT_NEAR(v.ShownAspect(), double(keptW) / test::kWideHeight, 0.03);
}

TEST_F(SourceOutputsTest, APictureStoredOnItsSideComesOutUpright) {
  const Outcome o = Convert(test::FixturePath(test::kRotated90Mp4), "zazi.h264.720p");
  ExpectFinished(o);
  const VideoFacts v = ReadVideo(o.output);
  EXPECT_FALSE(v.rotated);
  EXPECT_LT(v.ShownAspect(), 1.0) << v.width << "x" << v.height << " sar " << v.sar.num << "/"
                                  << v.sar.den;
  // Turned clockwise, the stored top-left corner is shown top-right.
  const test::LumaPlane luma = test::DecodeLuma(o.output, 1);
  ASSERT_GT(luma.width, 0);
  EXPECT_GT(luma.At(luma.width * 9 / 10, luma.height / 20), 200);
  EXPECT_LT(luma.At(luma.width / 10, luma.height / 20), 40);
  EXPECT_LT(luma.At(luma.width * 9 / 10, luma.height * 19 / 20), 40);
}

TEST_F(SourceOutputsTest, ACropOfAPictureStoredOnItsSideTakesItsMarginsFromTheUprightPicture) {
  // 10 % off the top and the bottom of the picture as shown: 720 x 1280 keeps 720 x 1024.
  const Outcome o = Convert(test::FixturePath(test::kRotated90Mp4), "video.mp4", [](TMediaInfo& e) {
    EXPECT_EQ(e.VideoSize,
              std::to_string(test::kRotatedHeight) + "x" + std::to_string(test::kRotatedWidth));
    e.CropEft = std::make_unique<TCropEft>();
    e.CropEft->Enabled = true;
    e.CropEft->Top = 10;
    e.CropEft->Bottom = 10;
  });
  ExpectFinished(o);
  const VideoFacts v = ReadVideo(o.output);
  EXPECT_FALSE(v.rotated);
  const double kept = double(test::kRotatedHeight) / (test::kRotatedWidth * 8 / 10);
  EXPECT_NEAR(v.ShownAspect(), kept, 0.03 * kept)
      << v.width << "x" << v.height << " sar " << v.sar.num << "/" << v.sar.den;
}

TEST_F(SourceOutputsTest, SubRipBecomesTimedTextInMp4AndNothingInAnAudioProfile) {
  const Outcome video = Convert(test::FixturePath(test::kSubtitledMkv), "video.mp4");
  ExpectFinished(video);
  const test::FileFacts facts = test::ProbeFile(video.output);
  const test::StreamFacts* text = facts.Find(AVMEDIA_TYPE_SUBTITLE);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->codec, "mov_text");
  EXPECT_GT(text->textPackets, 0);

  const Outcome audio = Convert(test::FixturePath(test::kSubtitledMkv), "zazi.aac");
  ExpectFinished(audio);
  const test::FileFacts sound = test::ProbeFile(audio.output);
  ASSERT_EQ(sound.streams.size(), 1u);
  EXPECT_EQ(sound.streams[0].type, AVMEDIA_TYPE_AUDIO);
}

TEST_F(SourceOutputsTest, AnOddSizeIsRoundedDownToEvenWithOneLogLine) {
  const Outcome o = Convert(test::FixturePath(test::kH264Aac), "video.mp4",
                            [](TMediaInfo& e) { e.VSize = "641x481"; });
  ExpectFinished(o);
  const VideoFacts v = ReadVideo(o.output);
  EXPECT_EQ(v.width, 640);
  EXPECT_EQ(v.height, 480);
  int lines = 0;
  for (const std::string& line : o.log)
    if (line.find("641x481") != std::string::npos && line.find("640x480") != std::string::npos)
      ++lines;
  EXPECT_EQ(lines, 1);
}

TEST_F(SourceOutputsTest, TheTabletMpeg4ProfileWritesALevelThatAllowsItsPictureSize) {
  const Outcome o = Convert(test::FixturePath(test::kH264Aac), "zazi.mpeg4.480p");
  ExpectFinished(o);
  const VideoFacts v = ReadVideo(o.output);
  EXPECT_EQ(v.codec, "mpeg4");
  EXPECT_EQ(v.width, 640);
  EXPECT_EQ(v.height, 480);
  EXPECT_EQ(v.profile, FF_PROFILE_MPEG4_SIMPLE);
  // Simple profile level 4a (written 4) is the first that allows 640x480; 5 and 6 do too.
  EXPECT_GE(v.level, 4);
  EXPECT_LE(v.level, 6);
}

TEST_F(SourceOutputsTest, TheFrameRateChosenForAnH264ProfileIsTheOutputs) {
  for (const char* rate : {"25", "30"}) {
    SCOPED_TRACE(rate);
    const Outcome o = Convert(test::FixturePath(test::kH264Aac), "zazi.h264.720p",
                              [rate](TMediaInfo& e) { e.FrameRate = rate; });
    ExpectFinished(o);
    const test::FileFacts facts = test::ProbeFile(o.output);
    ASSERT_NE(facts.Video(), nullptr);
    EXPECT_NEAR(facts.Video()->frameRate, std::stod(rate), 0.1);
  }
}

TEST_F(SourceOutputsTest, ASourceThatEndsEarlyFinishesSayingHowMuchWasConverted) {
  // Its index promises four seconds; the data ends after about two.
  const Outcome cut = Convert(test::FixturePath(test::kTruncatedMp4), "zazi.h264.480p");
  ExpectFinished(cut);
  ASSERT_TRUE(cut.end.has_value());
  EXPECT_NEAR(double(cut.end->SourceDuration), test::kTruncatedSourceSeconds * 1e6, 0.1e6);
  EXPECT_GT(cut.end->ConvertedDuration, 0);
  EXPECT_LT(cut.end->ConvertedDuration, cut.end->SourceDuration - 1'000'000);
  const std::string note = EarlyEndNote(*cut.end);
  EXPECT_THAT(note, HasSubstr("(共 00:00:04)"));
  int lines = 0;
  for (const std::string& line : cut.log) {
    if (line == "truncated.mp4: 转换完成, " + note) ++lines;
  }
  EXPECT_EQ(lines, 1);

  // A whole source is converted to its end and says nothing of it.
  const Outcome whole = Convert(test::FixturePath(test::kH264Aac), "zazi.h264.480p");
  ExpectFinished(whole);
  ASSERT_TRUE(whole.end.has_value());
  EXPECT_NEAR(double(whole.end->ConvertedDuration), double(whole.end->SourceDuration), 0.2e6);
  EXPECT_EQ(EarlyEndNote(*whole.end), "");
  for (const std::string& line : whole.log)
    EXPECT_THAT(line, ::testing::Not(HasSubstr("只转换了")));
}

TEST_F(SourceOutputsTest, ALongCjkSourceNameIsCutBetweenCharactersToFitTheFileSystem) {
  const std::string source = test::FixturePath(test::LongCjkName());
  ASSERT_EQ(fs::path(source).filename().string().size(), 244u);
  const Outcome o = Convert(source, "video.mp4");
  ExpectFinished(o);
  const std::string name = fs::path(o.output).filename().string();
  EXPECT_LE(name.size(), 255u);
  const size_t tail = name.find("_(new)_");
  ASSERT_NE(tail, std::string::npos);
  // Only whole three-byte characters of the source name are left.
  EXPECT_EQ(tail % 3, 0u);
  EXPECT_EQ(name.compare(0, 3, "\xE8\xA7\x86"), 0);
  EXPECT_EQ(name.compare(tail - 3, 3, "\xE8\xA7\x86"), 0);
}

}  // namespace
}  // namespace corvell

namespace corvell {
namespace {

// What the zAzi tablet plays, as its profiles promise: MP4 with H.264 Baseline or Main up to
// level 3.1, at most 1280x720 and 30 frames a second, 8-bit 4:2:0 upright pictures, and AAC-LC
// sound at 48 kHz at most, one or two channels. Empty when the file is all that; else what is not.
std::string WhatTheTabletDoesNotPlay(const std::string& path) {
  std::string problems;
  const auto note = [&](const std::string& text) { problems += text + "; "; };
  const VideoFacts v = ReadVideo(path);
  const test::FileFacts facts = test::ProbeFile(path);
  if (facts.format.find("mp4") == std::string::npos) note("container " + facts.format);
  if (v.codec != "h264") note("video " + v.codec);
  if (v.profile != FF_PROFILE_H264_MAIN && v.profile != FF_PROFILE_H264_BASELINE &&
      v.profile != FF_PROFILE_H264_CONSTRAINED_BASELINE)
    note("profile " + std::to_string(v.profile));
  if (v.level < 0 || v.level > 31) note("level " + std::to_string(v.level));
  if (v.width > 1280 || v.height > 720)
    note("size " + std::to_string(v.width) + "x" + std::to_string(v.height));
  if (v.pixFmt != "yuv420p" && v.pixFmt != "yuvj420p") note("pictures " + v.pixFmt);
  if (v.rotated) note("turned pictures");
  const test::StreamFacts* video = facts.Video();
  if (!video || video->frameRate > 30.01) note("frame rate");
  const test::StreamFacts* audio = facts.Audio();
  if (!audio || audio->codec != "aac" || audio->sampleRate > 48000 || audio->channels < 1 ||
      audio->channels > 2)
    note("sound");
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) >= 0 &&
      avformat_find_stream_info(ic, nullptr) >= 0) {
    const int a = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (a < 0 || ic->streams[a]->codecpar->profile != FF_PROFILE_AAC_LOW) note("AAC profile");
  }
  avformat_close_input(&ic);
  return problems;
}

bool SamePackets(const std::vector<test::PacketFact>& a, const std::vector<test::PacketFact>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].size != b[i].size || a[i].checksum != b[i].checksum) return false;
  }
  return true;
}

bool Logged(const Outcome& o, const std::string& text) {
  for (const std::string& line : o.log)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

void AtTheSourceSize(TMediaInfo& e) {
  e.VSize = std::to_string(test::kFitWidth) + "x" + std::to_string(test::kFitHeight);
}

TEST_F(SourceOutputsTest, ACopyOfWhatFitsHoldsTheSourcePacketsAndPlaysFromItsStart) {
  const std::string source = test::FixturePath(test::kFitsTabletMkv);
  const Outcome copied = Convert(source, "zazi.h264.720p", AtTheSourceSize, true);
  ExpectFinished(copied);
  EXPECT_TRUE(Logged(copied, "fits_tablet.mkv: 视频直接复制"));
  EXPECT_TRUE(Logged(copied, "fits_tablet.mkv: 音频直接复制"));
  for (const int type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
    SCOPED_TRACE(type);
    const std::vector<test::PacketFact> in = test::Packets(source, type);
    ASSERT_FALSE(in.empty());
    EXPECT_TRUE(SamePackets(test::Packets(copied.output, type), in));
  }
  EXPECT_EQ(WhatTheTabletDoesNotPlay(copied.output), "");

  // It starts where the source starts, with the source's first picture, and lasts as long.
  const double frame = 1.0 / test::kFrameRate;
  const test::FileFacts in = test::ProbeFile(source), out = test::ProbeFile(copied.output);
  ASSERT_TRUE(in.Video() && out.Video() && in.Audio() && out.Audio());
  EXPECT_NEAR(out.Audio()->start, 0, 0.001);
  EXPECT_NEAR(out.Video()->start, in.Video()->start, 0.001);
  EXPECT_LT(out.Video()->start, frame);
  EXPECT_NEAR(out.Video()->duration, in.Video()->duration, frame);
  // As the file states it: the source (Matroska) for the whole file, the output for its video.
  AVFormatContext* ic = nullptr;
  ASSERT_GE(avformat_open_input(&ic, source.c_str(), nullptr, nullptr), 0);
  const double sourceSeconds = double(ic->duration) / AV_TIME_BASE;
  avformat_close_input(&ic);
  EXPECT_NEAR(ReadVideo(copied.output).duration, sourceSeconds, frame);
  // The headers give the source's frame rate: the first pictures, which the source stores
  // without a decoding time, are as far apart as the rest.
  const VideoFacts inRate = ReadVideo(source), outRate = ReadVideo(copied.output);
  EXPECT_EQ(av_cmp_q(outRate.rate, inRate.rate), 0);
  EXPECT_EQ(av_cmp_q(outRate.average, inRate.average), 0)
      << outRate.average.num << "/" << outRate.average.den;
  const test::LumaPlane first = test::DecodeLuma(copied.output, 0);
  ASSERT_GT(first.width, 0);
  EXPECT_EQ(test::ReadFrameIndex(first.pixels.data(), first.width, first.width, first.height), 0);

  // Without the choice the same entry is encoded as before, and nothing is said about copying.
  const Outcome encoded = Convert(source, "zazi.h264.720p", AtTheSourceSize, false);
  ExpectFinished(encoded);
  EXPECT_FALSE(Logged(encoded, "直接复制") || Logged(encoded, "重新编码"));
  EXPECT_FALSE(SamePackets(test::Packets(encoded.output, AVMEDIA_TYPE_VIDEO),
                           test::Packets(source, AVMEDIA_TYPE_VIDEO)));
  EXPECT_EQ(WhatTheTabletDoesNotPlay(encoded.output), "");
}

// The sound is copied when its rate is one the profile's AAC choice offers (48 kHz), and encoded
// to the choice's rate when its codec differs; the video is copied either way.
TEST_F(SourceOutputsTest, TheVideoIsCopiedWhileTheSoundIsCopiedOrEncodedToTheProfilesRate) {
  struct Case {
    const char* source;
    bool soundCopied;
    int rate;
  };
  for (const Case& c : {Case{test::kFitsBut48kMkv, true, test::kFit48kSampleRate},
                        Case{test::kFitsButMp3Mkv, false, 44100}}) {
    SCOPED_TRACE(c.source);
    const std::string source = test::FixturePath(c.source);
    const Outcome o = Convert(source, "zazi.h264.720p", AtTheSourceSize, true);
    ExpectFinished(o);
    EXPECT_TRUE(SamePackets(test::Packets(o.output, AVMEDIA_TYPE_VIDEO),
                            test::Packets(source, AVMEDIA_TYPE_VIDEO)));
    EXPECT_EQ(SamePackets(test::Packets(o.output, AVMEDIA_TYPE_AUDIO),
                          test::Packets(source, AVMEDIA_TYPE_AUDIO)),
              c.soundCopied);
    const test::FileFacts facts = test::ProbeFile(o.output);
    ASSERT_NE(facts.Audio(), nullptr);
    EXPECT_EQ(facts.Audio()->sampleRate, c.rate);
    EXPECT_NEAR(facts.Audio()->duration, test::ProbeFile(source).Audio()->duration, 0.05);
    EXPECT_EQ(WhatTheTabletDoesNotPlay(o.output), "");
  }
}

// A run longer than the tasks that fit at once, on the engine: every row converts in its turn,
// and a stop while most rows wait ends them all at once, leaving no file for a row that never
// started.
TEST_F(SourceOutputsTest, ALongRunConvertsEachRowInItsTurnAndAStopLeavesNoFileBehind) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "to the end");
    out_.Clear();
    TConversionList list(adapter_, MakeEngineEncoder(), nullptr);
    list.MemoryBudget().SetMostTasks(2);
    const int rows = stop ? 12 : 5;
    ASSERT_EQ(
        list.AddFiles(std::vector<std::string>(size_t(rows), test::FixturePath(test::kAudioWav))),
        rows);
    list.SelectAll();
    adapter_.SetCurrentProfile(Profile("zazi.mp3"));
    std::vector<int> tasksAtOnce;
    list.OnTaskAdded = [&](TListItem&, int, const std::string&) {
      tasksAtOnce.push_back(list.ConvertingTasks());
    };
    list.ConvertSelected();
    ASSERT_TRUE(list.Busy());
    // Only the tasks that convert have been made.
    EXPECT_EQ(list.Running().size(), 2u);
    EXPECT_EQ(list.Waiting().size(), size_t(rows - 2));
    if (stop) list.StopAll();
    EXPECT_TRUE(test::WaitFor([&] { return !list.Busy(); }, std::chrono::minutes(2)));
    int made = 0;
    for (const auto& row : list.Rows()) {
      if (!row->OutputFile().empty()) ++made;
      EXPECT_EQ(row->PartialOutput(), "");
    }
    std::vector<std::string> hidden;
    int outputs = 0;
    for (const auto& entry : fs::directory_iterator(out_.Path())) {
      if (entry.path().filename().string().front() == '.') {
        hidden.push_back(entry.path().string());
      } else {
        ++outputs;
      }
    }
    EXPECT_THAT(hidden, IsEmpty());
    // Never more than two tasks at once.
    for (const int converting : tasksAtOnce) EXPECT_LE(converting, 2);
    if (stop) {
      EXPECT_EQ(made, 2) << "only the rows that had started have an output name";
      EXPECT_EQ(list.RunCounts().Stopped + list.RunCounts().Finished, rows);
      EXPECT_LE(outputs, 2);
    } else {
      EXPECT_EQ(made, rows);
      EXPECT_EQ(list.RunCounts(), (TRunCounts{rows, 0, 0}));
      EXPECT_EQ(outputs, rows);
    }
  }
}

}  // namespace
}  // namespace corvell
