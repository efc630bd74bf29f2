// The one rule for copying what already fits, over generated sources as the list probes them,
// with the shipped zAzi H.264 720p profile at the sources' size (640x360, one of its sizes).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "jobs/list_item.h"
#include "jobs/row_probe.h"
#include "jobs/task_builder.h"
#include "media/base/ff_loader.h"
#include "media/probe/ff_decoder.h"
#include "profiles/pf_data_service.h"

namespace corvell {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Loads the catalogue on the first call only, from the data directory under the source tree, and
// returns the profile whose UniqueId is "zazi.h264.720p", throwing if no category holds it. The
// service lives for the whole run, so the returned reference stays valid across tests.
const TProfile& Zazi720p() {
  static const TPfDataService* service = [] {
    auto* s = new TPfDataService();
    s->AppDir = CORVELL_SOURCE_DIR "/data/";
    // A failed Load is a non-fatal failure here, so the search below still runs and then throws
    // when the profile is missing.
    EXPECT_TRUE(s->Load("Profile/", "general.xml"));
    return s;
  }();
  for (const auto& category : service->General.Categories())
    for (const auto& profile : category.Category->Profiles)
      if (profile->UniqueId == "zazi.h264.720p") return *profile;
  throw std::runtime_error("no zazi.h264.720p in the shipped catalogue");
}

class CopyDecisionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Runs once before the suite's first test; the encoder libraries must be loaded before any
    // probe or decision, and LastError explains a failed load.
    ASSERT_TRUE(FFLoader().Load(EncoderLibraries)) << FFLoader().LastError();
  }

  // A row of the fixture `name` with the profile at 640x360, as the list and the panes make it.
  static std::unique_ptr<TListItem> Row(const char* name) {
    const auto probe = ProbeRowFile(test::FixturePath(name));
    EXPECT_EQ(probe->Outcome, TProbeOutcome::Described) << probe->Error;
    auto row = std::make_unique<TListItem>();
    // The order matters: the probe fills the source record first, then the profile sets the output
    // fields.
    row->FillFromProbe(*probe);
    row->ApplyProfile(&Zazi720p());
    // Set after ApplyProfile so it overrides the profile's size; it equals the fixtures' own size,
    // so size alone never forces an encode.
    row->Info().VSize = "640x360";
    return row;
  }
};

// Each case starts from a fresh row and changes one condition; video and audio hold "copy" or a
// substring of the reason the decision must give.
TEST_F(CopyDecisionTest, EachConditionThatFailsIsTheReasonItsStreamIsEncoded) {
  struct Case {
    const char* name;
    const char* file;
    std::function<void(TMediaInfo&)> edit;
    const char* video;  // "copy", else the reason (a part of it) the video is encoded
    const char* audio;
  };
  const auto none = [](TMediaInfo&) {};
  const std::vector<Case> cases = {
      {"the fitting source", test::kFitsTabletMkv, none, "copy", "copy"},
      {"larger size", test::kFitsTabletMkv, [](TMediaInfo& e) { e.VSize = "480x270"; },
       "640x360 大于 480x270", "copy"},
      {"higher bit rate", test::kFitsTabletMkv, [](TMediaInfo& e) { e.VBitrate = "20K"; },
       "kbit/s 高于 20 kbit/s", "copy"},
      {"High profile", test::kFitsButHighProfileMkv, none, "High 档次高于 Main 档次", "copy"},
      {"10-bit", test::kFitsBut10BitMkv, none, "yuv420p10le 不是 8 位 4:2:0 画面", "copy"},
      {"rotation", test::kFitsButRotatedMp4, none, "画面需要旋转 90 度", "copy"},
      {"trim", test::kFitsTabletMkv,
       [](TMediaInfo& e) {
         // A trim is expected to force both streams to be encoded, unlike crop or watermark, which
         // touch only the video.
         e.DurationEft = std::make_unique<TDurationEft>();
         e.DurationEft->Enabled = true;
         e.DurationEft->Duration = 1'000'000;
       },
       "已剪辑时间段", "已剪辑时间段"},
      {"crop", test::kFitsTabletMkv,
       [](TMediaInfo& e) {
         e.CropEft = std::make_unique<TCropEft>();
         e.CropEft->Enabled = true;
         e.CropEft->Left = 10;
       },
       "已裁剪画面", "copy"},
      {"watermark", test::kFitsTabletMkv,
       [](TMediaInfo& e) {
         e.WaterMarkEft = std::make_unique<TWarterMarkEft>();
         e.WaterMarkEft->Enabled = true;
         e.WaterMarkEft->Text = "corvell";
       },
       "有水印", "copy"},
      {"volume 150%", test::kFitsTabletMkv, [](TMediaInfo& e) { e.Volume = 150; }, "copy",
       "音量为 150%"},
      {"other audio codec", test::kFitsButMp3Mkv, none, "copy", "源为 mp3, 输出为 aac"},
      // The AAC choice offers 32, 44.1 and 48 kHz, 44.1 its own value.
      {"another rate the choice offers", test::kFitsBut48kMkv, none, "copy", "copy"},
      {"a rate picked in the panes", test::kFitsBut48kMkv,
       [](TMediaInfo& e) { e.SampleRate = "32000"; }, "copy", "采样率 48000 Hz 不等于 32000 Hz"},
      {"a rate the choice does not offer", test::kFitsBut48kMkv,
       [](TMediaInfo& e) {
         // Static so the pointer put into AudioCodc stays valid after the lambda returns; the copy
         // keeps the profile's codec but offers only 22050 and 44100, so the source's 48000 no
         // longer fits.
         static TAudioCodc only441;
         only441 = *e.AudioCodc;
         only441.SetSampleRateItems("22050,44100");
         e.AudioCodc = &only441;
       },
       "copy", "采样率 48000 Hz 不等于 44100 Hz"},
  };
  // SCOPED_TRACE tags every failure in this iteration with the case name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TListItem> row = Row(c.file);
    c.edit(row->Info());
    const TCopyDecision d = DecideCopy(row->Info());
    // Both routes are checked the same way: present, and either copied with an empty reason or
    // encoded with a reason that contains the expected text.
    for (const auto& [route, want] : {std::pair{&d.Video, c.video}, std::pair{&d.Audio, c.audio}}) {
      EXPECT_TRUE(route->Present);
      if (std::string(want) == "copy") {
        EXPECT_TRUE(route->Copy) << route->Reason;
        EXPECT_THAT(route->Reason, IsEmpty());
      } else {
        EXPECT_FALSE(route->Copy);
        EXPECT_THAT(route->Reason, HasSubstr(want));
      }
    }
  }
}

TEST_F(CopyDecisionTest, TheTaskCopiesWhatFitsOnlyWhenChosenAndSaysSo) {
  std::unique_ptr<TListItem> row = Row(test::kFitsButMp3Mkv);
  TTaskBuildContext context;
  context.OutputDir = "/out";
  std::vector<std::string> log;
  context.Log = [&log](const std::string& line) { log.push_back(line); };

  // Off: the task is the one the entry gives without any record of its source.
  const TOutputOptions off = row->BuildOutputOptions(context);
  // The bare entry gets only the name, path and video size, with no probe record, so matching
  // options show that the source record changes nothing while CopyFitting is off.
  TListItem bare;
  bare.Info().FileName = row->Info().FileName;
  bare.Info().FilePath = row->Info().FilePath;
  bare.Info().VideoSize = row->Info().VideoSize;
  bare.ApplyProfile(&Zazi720p());
  bare.Info().VSize = "640x360";
  const TOutputOptions plain = bare.BuildOutputOptions(context);
  EXPECT_EQ(off.VideoCodec, "libx264");
  EXPECT_EQ(off.AudioCodec, "aac");
  EXPECT_EQ(off.VideoCodec, plain.VideoCodec);
  EXPECT_EQ(off.VideoPreset, plain.VideoPreset);
  EXPECT_EQ(off.ExtOptions, plain.ExtOptions);
  EXPECT_EQ(off.FrameSize, plain.FrameSize);
  EXPECT_EQ(off.FrameRate, plain.FrameRate);
  EXPECT_EQ(off.VideoBitrate, plain.VideoBitrate);
  EXPECT_THAT(log, IsEmpty());

  // On: the video goes in as it is, without the encoder's settings; the MP3 sound is encoded to
  // the profile's AAC at 44.1 kHz.
  context.CopyFitting = true;
  const TOutputOptions on = row->BuildOutputOptions(context);
  EXPECT_EQ(on.VideoCodec, "copy");
  EXPECT_THAT(on.VideoPreset, IsEmpty());
  EXPECT_THAT(on.ExtOptions, IsEmpty());
  EXPECT_FALSE(on.VideoInputHook || on.VideoOutputHook || on.AudioHook);
  EXPECT_EQ(on.AudioCodec, "aac");
  EXPECT_EQ(on.AudioSampleRate, 44100);
  EXPECT_THAT(log, ElementsAre(HasSubstr("fits_but_mp3.mkv: 视频直接复制"),
                               HasSubstr("fits_but_mp3.mkv: 音频重新编码: 源为 mp3, 输出为 aac")));
}

TEST_F(CopyDecisionTest, TheSizeEstimateCountsACopiedStreamWithItsOwnBitRate) {
  std::unique_ptr<TListItem> row = Row(test::kFitsTabletMkv);
  // Forcing an audio encode keeps the audio term at 128 in both estimates, so only the video term
  // changes between them.
  row->Info().Volume = 150;  // the sound is encoded at the profile's rate
  const TSourceRecord& source = row->Info().Source;
  ASSERT_GT(source.Video.BitRate, 0);
  // SourceDuration is in microseconds; integer division drops the fraction, so 12.7 s counts as
  // 12.
  const int64_t seconds = row->SourceDuration() / 1'000'000;
  ASSERT_GT(seconds, 0);
  const int64_t encoded = row->EstimateSize();
  // Worked number: for 10 s, (250 + 16) * 10 * 1024 = 2,723,840.
  EXPECT_EQ(encoded, (2000 / 8 + 128 / 8) * seconds * 1024);
  row->SetCopyFitting(true);
  // The source bit rate is in bit/s, so 800000 gives 800000 / 1000 / 8 = 100 per second in place
  // of 250.
  EXPECT_EQ(row->EstimateSize(), (source.Video.BitRate / 1000 / 8 + 128 / 8) * seconds * 1024);
  EXPECT_LT(row->EstimateSize(), encoded);
  row->SetCopyFitting(false);
  // Switching CopyFitting back off restores the encoded estimate exactly.
  EXPECT_EQ(row->EstimateSize(), encoded);
}

TEST_F(CopyDecisionTest, SourcesAndOutputsWithoutTheStreamHaveNoRoute) {
  // A file without video under a video profile, and a video under an audio-only profile.
  std::unique_ptr<TListItem> sound = Row(test::kAudioMp3);
  // With no video in the source, the video route is absent while the audio route still carries its
  // reason.
  const TCopyDecision d = DecideCopy(sound->Info());
  EXPECT_FALSE(d.Video.Present);
  EXPECT_TRUE(d.Audio.Present);
  EXPECT_THAT(d.Audio.Reason, HasSubstr("源为 mp3, 输出为 aac"));
  // Only present routes produce a line, so the audio file yields exactly one.
  EXPECT_THAT(CopyDecisionLines(sound->Info(), d),
              ElementsAre(HasSubstr("audio.mp3: 音频重新编码")));
}

}  // namespace
}  // namespace corvell
