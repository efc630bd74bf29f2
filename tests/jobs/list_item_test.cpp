/*
 * Checks the list row and its helpers. These cover fitting a picture into a cell with bands,
 * reading the frame size from a probe report's video stream line, and filling a row from a report
 * or a probe. They also cover applying a profile's default choices, estimating the output size
 * from bit rates and trim, and the texts and flags each conversion state shows. Each test calls
 * TListItem methods and then checks its Info() entry and View() texts. TwoChoiceProfile builds a
 * small profile in memory, so no catalogue is loaded.
 */
#include "jobs/list_item.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "profiles/profile_entities.h"

namespace corvell {
namespace {

using ::testing::ElementsAre;

TEST(ListItemTest, LetterboxKeepsThePictureProportions) {
  TRect drawn;
  // 1280x720 into 62x41: full width, bands of 3 rows.
  ASSERT_TRUE(LetterboxRect(1280, 720, {0, 0, 62, 41}, drawn));
  // The picture is 62 x 720 / 1280, about 34.9 rows tall, which leaves bands of 3 rows: top 3,
  // bottom 38. Rects are left, top, right, bottom.
  EXPECT_EQ(drawn, (TRect{0, 3, 62, 38}));
  // A tall picture fills the height and gets bands left and right; the target's origin counts.
  ASSERT_TRUE(LetterboxRect(100, 200, {10, 20, 110, 120}, drawn));
  // A height of 100 gives a width of 50, and (100 - 50) / 2 = 25 on each side, shifted by the left
  // edge of 10: 35 to 85.
  EXPECT_EQ(drawn, (TRect{35, 20, 85, 120}));
  // A band of exactly half a pixel rounds to even: (41 - 40) / 2 = 0.5 -> 0.
  ASSERT_TRUE(LetterboxRect(62, 40, {0, 0, 62, 41}, drawn));
  EXPECT_EQ(drawn, (TRect{0, 0, 62, 41}));
  // A zero source side, or a target with no width (left equal to right), gives false.
  EXPECT_FALSE(LetterboxRect(0, 720, {0, 0, 62, 41}, drawn));
  EXPECT_FALSE(LetterboxRect(1280, 720, {5, 5, 5, 41}, drawn));
}

// The size is the WxH token on a Video stream line, however many codec words come before it; an
// Audio line gives an empty text.
TEST(ListItemTest, FrameSizeComesFromTheVideoStreamLine) {
  EXPECT_EQ(VideoSizeFromReport("Stream #0, 1/25: Video: mpeg4, yuv420p, 320x240, 25 fps\r\n"),
            "320x240");
  // Codec texts with more words still give the size.
  EXPECT_EQ(VideoSizeFromReport("Stream #0, 1/12800: Video: h264 (High) (avc1 / 0x31637661), "
                                "yuv420p(tv, progressive), 1280x720 [SAR 1:1 DAR 16:9]\r\n"),
            "1280x720");
  EXPECT_EQ(VideoSizeFromReport("Stream #0, 1/44100: Audio: mp3, 44100 Hz, stereo\r\n"), "");
}

// A report in the CRLF "Key: value" form that FillFromReport reads.
const char kReport[] =
    "File Name: /media/in/clip.final.mp4\r\n"
    "Format Name: mov,mp4,m4a,3gp,3g2,mj2\r\n"
    "Format Long Name: QuickTime / MOV\r\n"
    "File Size: 1.21 MB\r\n"
    "Duration: 00:01:00.000\r\n"
    "Stream #0, 1/12800: Video: h264, yuv420p, 1280x720, 25 fps, Duration: 00:01:00.000\r\n"
    "Stream #1, 1/44100: Audio: aac, 44100 Hz, stereo, Duration: 00:01:00.000\r\n";

TEST(ListItemTest, FillFromReportSetsTheEntryAndTheTexts) {
  TListItem row;
  int changes = 0;
  row.OnChanged = [&](TListItem&) { ++changes; };
  // The duration argument (in microseconds, going by the 60000000 -> 00:01:00 of the probe test)
  // gives the length: 61500000 shows as 00:01:01.
  row.FillFromReport("/media/in/clip.final.mp4", kReport, 61500000);
  const TMediaInfo& e = row.Info();
  EXPECT_EQ(e.FileName, "clip.final.mp4");
  EXPECT_EQ(e.FilePath, "/media/in/clip.final.mp4");
  // FormatName and FileSizeText keep the blank that follows the colon.
  EXPECT_EQ(e.FormatName, " mov,mp4,m4a,3gp,3g2,mj2");
  EXPECT_EQ(e.FileSizeText, " 1.21 MB");
  EXPECT_EQ(e.VideoSize, "1280x720");
  EXPECT_EQ(e.DurationText, "00:01:01");
  EXPECT_EQ(e.InfoText, kReport);
  EXPECT_EQ(row.View().SourceName, "clip.final.mp4");
  EXPECT_EQ(row.View().Ext, "mp4");
  EXPECT_EQ(row.View().Length, "00:01:01");
  EXPECT_GT(changes, 0);

  TListItem audio;
  // A name without an extension and a duration of -1 leave VideoSize, DurationText and Ext empty,
  // and Length shows the unknown text.
  audio.FillFromReport("/a/song", "Format Name: mp3\r\nStream #0: Audio: mp3\r\n", -1);
  EXPECT_EQ(audio.Info().VideoSize, "");
  EXPECT_EQ(audio.Info().DurationText, "");
  EXPECT_EQ(audio.View().Length, "[未知]");
  EXPECT_EQ(audio.View().Ext, "");
}

// A profile with two video and two audio choices.
struct TwoChoiceProfile {
  TProfile profile;
  // V1 is 640x480 at 1000K and V2 320x240 at 500K; A1 is 128K and A2 64K. The arguments name the
  // default choices.
  TwoChoiceProfile(const std::string& defaultVideo, const std::string& defaultAudio) {
    profile.Name = "P";
    profile.FullName = "Full P";
    profile.Desc = "Desc P";
    profile.ExtName = "mp4";
    profile.DefaultVCodec = defaultVideo;
    profile.DefaultACodec = defaultAudio;
    for (const char* name : {"V1", "V2"}) {
      auto v = std::make_unique<TVideoCodc>();
      v->Name = name;
      v->Codec = std::string("codec-") + name;
      v->Size = std::string(name) == "V1" ? "640x480" : "320x240";
      v->Bitrate = std::string(name) == "V1" ? "1000K" : "500K";
      v->Aspect = "4:3";
      v->FrameRate = "25";
      v->Zoom = "z";
      profile.VideoCodecs.push_back(std::move(v));
    }
    for (const char* name : {"A1", "A2"}) {
      auto a = std::make_unique<TAudioCodc>();
      a->Name = name;
      a->Codec = std::string("acodec-") + name;
      a->Bitrate = std::string(name) == "A1" ? "128K" : "64K";
      a->SampleRate = "44100";
      a->Channels = "2";
      profile.AudioCodecs.push_back(std::move(a));
    }
  }
};

TEST(ListItemTest, ApplyProfileCopiesTheDefaultChoicesAndEstimates) {
  TwoChoiceProfile p("V1", "A1");
  TListItem row;
  row.FillFromReport("/in/a.avi", kReport, 60000000);
  row.ApplyProfile(&p.profile);
  const TMediaInfo& e = row.Info();
  EXPECT_EQ(e.Profile, &p.profile);
  EXPECT_EQ(e.VideoCodc, p.profile.VideoCodecs[0].get());
  EXPECT_EQ(e.VCodec, "codec-V1");
  EXPECT_EQ(e.VSize, "640x480");
  EXPECT_EQ(e.VBitrate, "1000K");
  EXPECT_EQ(e.ACodec, "acodec-A1");
  EXPECT_EQ(e.ABitrate, "128K");
  EXPECT_EQ(e.Volume, 100);
  EXPECT_EQ(e.Ext, "mp4");
  EXPECT_EQ(row.View().ProfileName, "Full P");
  EXPECT_EQ(row.View().ProfileHint, "Desc P\nFull P");
  // (125 + 16) x 60 x 1024 bytes.
  EXPECT_EQ(row.View().SizeC, "8.26MB");
  // 8663040 / (1024 x 1024) is about 8.26, the SizeC text above.
  EXPECT_EQ(row.EstimateSize(), 8663040);

  // A profile whose default video choice matches nothing leaves the video half as it was.
  TwoChoiceProfile other("nothing", "A2");
  // The audio half still follows the new profile's A2.
  row.ApplyProfile(&other.profile);
  EXPECT_EQ(e.Profile, &other.profile);
  EXPECT_EQ(e.VCodec, "codec-V1");
  EXPECT_EQ(e.VideoCodc, p.profile.VideoCodecs[0].get());
  EXPECT_EQ(e.ACodec, "acodec-A2");
}

TEST(ListItemTest, APendingRowKeepsItsEntrysValuesWhenTheProbeFillsItIn) {
  // A row listed before its probe (or restored with its saved values) shows the file's name and
  // extension, and waits.
  TwoChoiceProfile p("V1", "A1");
  TListItem row;
  row.ListPending("/in/clip.final.mp4");
  EXPECT_TRUE(row.ProbePending());
  EXPECT_EQ(row.Info().FileName, "clip.final.mp4");
  EXPECT_EQ(row.View().SourceName, "clip.final.mp4");
  EXPECT_EQ(row.View().Ext, "mp4");
  EXPECT_EQ(row.View().Length, "[未知]");
  row.ApplyProfile(&p.profile);
  TMediaInfo& e = row.Info();
  e.VSize = "320x240";
  e.Volume = 80;
  // These values are set while the probe is pending, to show that FillFromProbe keeps them.
  e.DurationEft = std::make_unique<TDurationEft>();
  EXPECT_EQ(row.View().SizeC, "");  // no duration yet

  TRowProbe probe;
  probe.Outcome = TProbeOutcome::Described;
  probe.Record.FileName = "/in/clip.final.mp4";
  probe.Record.InfoText = kReport;
  probe.Record.Info.Duration = 60000000;
  probe.Record.VideoStreamCount = 1;
  probe.Thumbnail.SetSize(54, 41, 24);
  // The probe fills in the source's duration, video size and thumbnail, but leaves the profile,
  // VSize, Volume and DurationEft as they were set.
  row.FillFromProbe(probe);
  EXPECT_FALSE(row.ProbePending());
  EXPECT_EQ(e.DurationText, "00:01:00");
  EXPECT_EQ(e.VideoSize, "1280x720");
  EXPECT_EQ(e.Profile, &p.profile);
  EXPECT_EQ(e.VSize, "320x240");
  EXPECT_EQ(e.Volume, 80);
  EXPECT_NE(e.DurationEft, nullptr);
  EXPECT_TRUE(row.View().HasThumbnail);
  EXPECT_EQ(row.Thumbnail().Width(), 54);
  // The size is estimated against the duration now known: (125 + 16) x 60 x 1024 bytes.
  EXPECT_EQ(row.View().SizeC, "8.26MB");
}

TEST(ListItemTest, EstimateSizeFollowsTrimAndBitrateTexts) {
  TwoChoiceProfile p("V2", "A1");
  TListItem row;
  row.FillFromReport("/in/a.avi", kReport, 60000000);
  row.ApplyProfile(&p.profile);
  TMediaInfo& e = row.Info();

  e.VBitrate = "1000K";
  e.ABitrate = "128K";
  e.DurationEft = std::make_unique<TDurationEft>();
  e.DurationEft->Duration = 30000000;
  // Not applied: the whole source counts.
  EXPECT_EQ(row.EstimateSize(), 8663040);
  e.DurationEft->Enabled = true;
  // An enabled trim of 30 s out of the 60 s source halves the estimate.
  EXPECT_EQ(row.EstimateSize(), 8663040 / 2);
  e.DurationEft->Duration = 0;
  // A zero trim length gives 0, and SizeC shows nothing instead of 0.
  EXPECT_EQ(row.EstimateSize(), 0);
  EXPECT_EQ(row.View().SizeC, "");
  e.DurationEft.reset();

  // "default" takes the bitrate of the choice the profile walk stopped at, and stays replaced.
  e.VBitrate = kDefault;
  e.ABitrate = kDefault;
  // 500 / 8 truncates to 62, so (62 + 16) x 60 x 1024 = 4792320 bytes.
  EXPECT_EQ(row.EstimateSize(), (500 / 8 + 128 / 8) * 60 * 1024);
  EXPECT_EQ(e.VBitrate, "500K");
  EXPECT_EQ(e.ABitrate, "128K");

  // A video bitrate without a number before its K counts as nothing; audio falls back to 192.
  e.VBitrate = "K";
  e.ABitrate = "fast";
  // With the video counted as 0 and the audio at 192, this is 24 x 60 x 1024.
  EXPECT_EQ(row.EstimateSize(), (192 / 8) * 60 * 1024);
  e.VBitrate = "1500";
  // A number with no K counts as nothing as well.
  EXPECT_EQ(row.EstimateSize(), (192 / 8) * 60 * 1024);
}

TEST(ListItemTest, SetStateShowsTheStateTextsAndFlags) {
  TListItem row;
  std::vector<std::string> messages;
  row.OnMessage = [&](const std::string& m) { messages.push_back(m); };
  TMediaInfo& e = row.Info();

  row.SetState(rsConverting, 42);
  EXPECT_EQ(row.View().Statu, "转换中...");
  EXPECT_TRUE(row.View().GaugeVisible);
  EXPECT_EQ(row.View().GaugePercent, 42);
  EXPECT_FALSE(row.View().ProfileEnabled);
  EXPECT_TRUE(e.Converting);

  row.SetState(rsPaused, 0);
  EXPECT_EQ(row.View().Statu, "暂停中");
  // Pausing keeps the last gauge percent instead of resetting it.
  EXPECT_EQ(row.View().GaugePercent, 42);
  row.SetState(rsResumed, 0);
  EXPECT_EQ(row.View().Statu, "转换中...");
  EXPECT_TRUE(e.Converting);

  // Stopping is set on the entry before rsStopping; rsStopped then clears both Converting and
  // Stopping.
  e.Stopping = true;
  row.SetState(rsStopping, 0);
  EXPECT_EQ(row.View().Statu, "正在终止...");
  EXPECT_FALSE(row.View().GaugeVisible);
  EXPECT_TRUE(e.Stopping);
  row.SetState(rsStopped, 0);
  EXPECT_EQ(row.View().Statu, "已终止");
  EXPECT_FALSE(e.Converting);
  EXPECT_FALSE(e.Stopping);
  EXPECT_TRUE(row.View().ProfileEnabled);

  row.SetState(rsConverting, 99);
  row.SetState(rsFinished, 100);
  EXPECT_EQ(row.View().Statu, "转换完成");
  EXPECT_FALSE(row.View().GaugeVisible);
  EXPECT_FALSE(e.Converting);

  // A task that waits for memory: shown as waiting, and its entry is held like a converting one.
  row.SetState(rsWaiting, 0);
  EXPECT_EQ(row.View().Statu, "等待中");
  EXPECT_FALSE(row.View().GaugeVisible);
  EXPECT_FALSE(row.View().ProfileEnabled);
  EXPECT_TRUE(e.Converting);
  row.SetState(rsFinished, 100);

  EXPECT_TRUE(messages.empty());
  // An unknown state code only sends the error message once, and the shown state text stays as it
  // was.
  row.SetState(7, 0);
  EXPECT_THAT(messages, ElementsAre("发生错误!"));
  EXPECT_EQ(row.View().Statu, "转换完成");
}

}  // namespace
}  // namespace corvell
