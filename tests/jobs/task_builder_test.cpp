/*
 * Tests the builder that turns one media entry, with its profile and codec choices, into the input
 * and output options of an encode task. Each check starts from a fresh Fixture and changes a few
 * entry or profile fields. It then calls BuildOutputOptions or BuildInputOptions through a
 * TTaskBuildContext, which carries the source file, the output folder, an optional log sink and an
 * optional set of names already handed out. Output names come from the program random seed, so
 * tests that compare names reseed before each build. CutToBytes, CropBand and PartialOutputName
 * are also checked directly.
 */
#include "jobs/task_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "jobs/output_file.h"
#include "jobs/pf_tools.h"
#include "profiles/profile_entities.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

using ::testing::HasSubstr;
using ::testing::SizeIs;

// A profile with one video and one audio codec choice, and an entry that took its values.
struct Fixture {
  // Owns the codec choices through vectors of unique_ptr; video and audio below point into those
  // vectors.
  TProfile profile;
  TVideoCodc* video = nullptr;
  TAudioCodc* audio = nullptr;
  // Points back at profile and its codec choices, so a Fixture must stay where it was constructed
  // and must not be copied or moved.
  TMediaInfo entry;

  Fixture() {
    profile.Name = "MP4";
    profile.ExtName = "mp4";
    profile.VideoCodecs.push_back(std::make_unique<TVideoCodc>());
    profile.AudioCodecs.push_back(std::make_unique<TAudioCodc>());
    video = profile.VideoCodecs[0].get();
    audio = profile.AudioCodecs[0].get();
    video->Name = "MPEG-4";
    audio->Name = "AAC";
    entry.FileName = "clip.avi";
    entry.FilePath = "/v/clip.avi";
    // VideoSize is the source picture size and VSize the requested output size; crop shares and
    // kIgnoreMe sizes use the source size.
    entry.VideoSize = "720x576";
    entry.Profile = &profile;
    entry.VideoCodc = video;
    entry.AudioCodc = audio;
    entry.Ext = "mp4";
    entry.VCodec = "mpeg4";
    entry.VSize = "640x480";
    entry.VBitrate = "768K";
    entry.Aspect = "4:3";
    entry.FrameRate = "25";
    entry.ACodec = "aac";
    entry.ABitrate = "128K";
    entry.SampleRate = "44100";
    entry.Channels = "2";
    // Volume is a percentage: 100 gives AudioVolume 256, and the volume cases below all fit volume
    // * 256 / 100.
    entry.Volume = 100;
  }
};

// One table row: a name shown through SCOPED_TRACE, a change applied to a fresh Fixture, and the
// checks on the resulting output options.
struct BuilderCase {
  const char* name;
  std::function<void(Fixture&)> arrange;
  std::function<void(const TOutputOptions&)> check;
};

// Uses the entry's own path as the source file; when log is given, each line the builder logs is
// appended to it.
TOutputOptions Build(const TMediaInfo& entry, const std::string& folder = "/out",
                     std::vector<std::string>* log = nullptr) {
  TTaskBuildContext context;
  context.SourceFile = entry.FilePath;
  context.OutputDir = folder;
  if (log) context.Log = [log](const std::string& line) { log->push_back(line); };
  return BuildOutputOptions(entry, context);
}

TEST(TaskBuilderTest, OutputOptionsFollowTheEntryProfileAndContainerRules) {
  const std::vector<BuilderCase> cases = {
      {"plain entry", [](Fixture&) {},
       [](const TOutputOptions& o) {
         EXPECT_EQ(o.FrameSize, "640x480");
         EXPECT_EQ(o.FrameAspectRatio, "4:3");
         EXPECT_EQ(o.FrameRate, "25");
         // 768K is read as 768 * 1000.
         EXPECT_EQ(o.VideoBitrate, 768000);
         EXPECT_EQ(o.AudioBitrate, 128000);
         EXPECT_EQ(o.VideoCodec, "mpeg4");
         EXPECT_EQ(o.AudioCodec, "aac");
         EXPECT_EQ(o.AudioChannels, 2);
         EXPECT_EQ(o.AudioSampleRate, 44100);
         EXPECT_EQ(o.AudioVolume, 256);
         EXPECT_EQ(o.Target, 0);
         EXPECT_EQ(o.TargetNorm, 0);
         // With no container or profile rule, TargetNorm stays 0 while the fallback norm is 1, the
         // value the MPEG-1 case below calls PAL.
         EXPECT_EQ(o.TargetFallbackNorm, 1);
         // No handler draws on this entry's pictures: both hooks stay off.
         EXPECT_FALSE(o.VideoInputHook);
         EXPECT_FALSE(o.VideoOutputHook);
         EXPECT_FALSE(o.AudioHook);
         // -1 marks a crop band that is not set.
         EXPECT_EQ(o.CropTop, -1);
         EXPECT_EQ(o.RecordingTime, kNoTime);
         EXPECT_EQ(o.VideoPreset, "");
         EXPECT_EQ(o.VideoTag, "");
       }},
      {"ignore_me size takes the source size; crop top 10 of 576 is 56",
       [](Fixture& f) {
         f.entry.VSize = kIgnoreMe;
         f.entry.CropEft = std::make_unique<TCropEft>();
         f.entry.CropEft->Enabled = true;
         f.entry.CropEft->Top = 10;
       },
       [](const TOutputOptions& o) {
         // With kIgnoreMe the output takes the 720x576 source size; the crop top of 10 percent of
         // 576 is 57.6, rounded down to the even 56.
         EXPECT_EQ(o.FrameSize, "720x576");
         EXPECT_EQ(o.CropTop, 56);
         EXPECT_EQ(o.CropBottom, 0);
         EXPECT_EQ(o.CropLeft, 0);
       }},
      {"ignore_me aspect and rate stay unset",
       [](Fixture& f) { f.entry.Aspect = f.entry.FrameRate = kIgnoreMe; },
       [](const TOutputOptions& o) {
         EXPECT_EQ(o.FrameAspectRatio, "");
         EXPECT_EQ(o.FrameRate, "");
       }},
      {"K alone falls back to 200 and 64",
       [](Fixture& f) { f.entry.VBitrate = f.entry.ABitrate = "K"; },
       [](const TOutputOptions& o) {
         // A bitrate with no number before the K, or with no K suffix, falls back to 200K for
         // video and 64K for audio.
         EXPECT_EQ(o.VideoBitrate, 200000);
         EXPECT_EQ(o.AudioBitrate, 64000);
       }},
      {"a number without K falls back too",
       [](Fixture& f) { f.entry.VBitrate = f.entry.ABitrate = "1500"; },
       [](const TOutputOptions& o) {
         EXPECT_EQ(o.VideoBitrate, 200000);
         EXPECT_EQ(o.AudioBitrate, 64000);
       }},
      {"non-numeric channels and rate fall back",
       [](Fixture& f) {
         f.entry.Channels = "stereo";
         f.entry.SampleRate = "";
       },
       [](const TOutputOptions& o) {
         // A non-numeric channel count falls back to 2, and an empty sample rate falls back to
         // 22050.
         EXPECT_EQ(o.AudioChannels, 2);
         EXPECT_EQ(o.AudioSampleRate, 22050);
       }},
      {"volume 150", [](Fixture& f) { f.entry.Volume = 150; },
       [](const TOutputOptions& o) { EXPECT_EQ(o.AudioVolume, 384); }},
      {"volume 0", [](Fixture& f) { f.entry.Volume = 0; },
       [](const TOutputOptions& o) { EXPECT_EQ(o.AudioVolume, 0); }},
      {"libx264 takes its preset and keeps the entry's frame rate",
       [](Fixture& f) { f.entry.VCodec = "libx264"; },
       [](const TOutputOptions& o) {
         EXPECT_EQ(o.VideoCodec, "libx264");
         // libx264 gets the libx264-default preset and keeps the entry's 25; with no entry rate
         // the next case expects 30.
         EXPECT_EQ(o.VideoPreset, "libx264-default");
         EXPECT_EQ(o.FrameRate, "25");
       }},
      {"libx264 without a frame rate of the entry's takes 30",
       [](Fixture& f) {
         f.entry.VCodec = "libx264";
         f.entry.FrameRate = kIgnoreMe;
       },
       [](const TOutputOptions& o) { EXPECT_EQ(o.FrameRate, "30"); }},
      {"DivX profile tags the video",
       [](Fixture& f) {
         f.profile.Name = "DivX";
         f.entry.Ext = "avi";
       },
       [](const TOutputOptions& o) {
         EXPECT_EQ(o.VideoTag, "DIVX");
         EXPECT_EQ(o.FrameRate, "25");
       }},
      {"MPEG-2 into .mpg with the NTSC choice: the container rule wins for the norms",
       [](Fixture& f) {
         f.profile.Name = "MPEG-2";
         f.entry.Ext = "mpg";
         f.entry.FrameRate = "30000/1001";
         f.video->Name = "NTSC";
       },
       [](const TOutputOptions& o) {
         // The MPEG-2 profile writing .mpg gives a frame rate of 25 instead of the entry's
         // 30000/1001, and sets both norms to 2, the NTSC value, while Target stays 0.
         EXPECT_EQ(o.FrameRate, "25");
         EXPECT_EQ(o.TargetNorm, 2);
         EXPECT_EQ(o.TargetFallbackNorm, 2);
         EXPECT_EQ(o.Target, 0);
       }},
      {"MPEG-1 alone is PAL", [](Fixture& f) { f.profile.Name = "MPEG-1"; },
       [](const TOutputOptions& o) {
         EXPECT_EQ(o.FrameRate, "25");
         EXPECT_EQ(o.TargetNorm, 1);
         EXPECT_EQ(o.TargetFallbackNorm, 1);
       }},
      {".dvd with the PAL choice is a PAL DVD target",
       [](Fixture& f) {
         f.entry.Ext = "dvd";
         f.video->Name = "PAL";
       },
       [](const TOutputOptions& o) {
         // 3 is the DVD target, next to 1 for .vcd and 2 for .svcd; the DVD, VCD and SVCD profiles
         // writing .mpg pick the same targets.
         EXPECT_EQ(o.Target, 3);
         EXPECT_EQ(o.TargetNorm, 1);
         EXPECT_EQ(o.TargetFallbackNorm, 1);
       }},
      {".vcd and .svcd", [](Fixture& f) { f.entry.Ext = "vcd"; },
       [](const TOutputOptions& o) { EXPECT_EQ(o.Target, 1); }},
      {".svcd", [](Fixture& f) { f.entry.Ext = "svcd"; },
       [](const TOutputOptions& o) { EXPECT_EQ(o.Target, 2); }},
      {"the DVD profile writing .mpg with the NTSC choice is an NTSC DVD target",
       [](Fixture& f) {
         f.profile.Name = "DVD";
         f.entry.Ext = "mpg";
         f.video->Name = "NTSC";
       },
       [](const TOutputOptions& o) {
         EXPECT_EQ(o.Target, 3);
         EXPECT_EQ(o.TargetNorm, 2);
       }},
      {"the VCD profile writing .mpg",
       [](Fixture& f) {
         f.profile.Name = "VCD";
         f.entry.Ext = "mpg";
       },
       [](const TOutputOptions& o) { EXPECT_EQ(o.Target, 1); }},
      {"the SVCD profile writing .mpg",
       [](Fixture& f) {
         f.profile.Name = "SVCD";
         f.entry.Ext = "mpg";
       },
       [](const TOutputOptions& o) { EXPECT_EQ(o.Target, 2); }},
      {".flv with libx264 keeps the preset but drops the codec",
       [](Fixture& f) {
         f.entry.Ext = "flv";
         f.entry.VCodec = "libx264";
       },
       [](const TOutputOptions& o) {
         // .flv clears VideoCodec while keeping the libx264 preset and the entry's rate.
         EXPECT_EQ(o.VideoCodec, "");
         EXPECT_EQ(o.VideoPreset, "libx264-default");
         EXPECT_EQ(o.FrameRate, "25");
       }},
      {".rm leaves rate and audio codec to the container", [](Fixture& f) { f.entry.Ext = "rm"; },
       [](const TOutputOptions& o) {
         // .rm empties the frame rate and the audio codec but keeps the video codec.
         EXPECT_EQ(o.FrameRate, "");
         EXPECT_EQ(o.AudioCodec, "");
         EXPECT_EQ(o.VideoCodec, "mpeg4");
       }},
      {"applied trim sets the recording time",
       [](Fixture& f) {
         f.entry.DurationEft = std::make_unique<TDurationEft>();
         f.entry.DurationEft->Enabled = true;
         f.entry.DurationEft->StartTime = 5000000;
         f.entry.DurationEft->Duration = 10000000;
       },
       [](const TOutputOptions& o) { EXPECT_EQ(o.RecordingTime, 10000000); }},
      {"a trim that was never applied is ignored",
       [](Fixture& f) {
         f.entry.DurationEft = std::make_unique<TDurationEft>();
         // Enabled stays false, so a selection end alone does not trim.
         f.entry.DurationEft->SelEnd = 40;
       },
       [](const TOutputOptions& o) { EXPECT_EQ(o.RecordingTime, kNoTime); }},
      {"crop bands are shares of the source picture, not of the output size",
       [](Fixture& f) {
         f.entry.VideoSize = "1920x1080";
         f.entry.VSize = "640x480";
         f.entry.CropEft = std::make_unique<TCropEft>();
         f.entry.CropEft->Enabled = true;
         f.entry.CropEft->Left = f.entry.CropEft->Top = 10;
         f.entry.CropEft->Right = 5;
         f.entry.CropEft->Bottom = 12.5;
       },
       [](const TOutputOptions& o) {
         // Each band is a share of the 1920x1080 source: 10 percent of 1080 is 108, 10 percent of
         // 1920 is 192, 5 percent of 1920 is 96, and 12.5 percent of 1080 is 135.
         EXPECT_EQ(o.CropTop, 108);
         EXPECT_EQ(o.CropLeft, 192);
         EXPECT_EQ(o.CropRight, 96);
         EXPECT_EQ(o.CropBottom, 134);  // 135 made even
       }},
      {"a profile without video choices makes audio only, without subtitles",
       [](Fixture& f) { f.entry.VideoCodc = nullptr; },
       [](const TOutputOptions& o) {
         // An entry without a video codec choice turns off both the video and the subtitle
         // streams.
         EXPECT_TRUE(o.DisableVideo);
         EXPECT_TRUE(o.DisableSubtitle);
       }},
      {"a video choice keeps video and subtitles", [](Fixture&) {},
       [](const TOutputOptions& o) {
         EXPECT_FALSE(o.DisableVideo);
         EXPECT_FALSE(o.DisableSubtitle);
       }},
      {"MP4 and its kin carry text subtitles as timed text",
       [](Fixture& f) { f.entry.Ext = "mov"; },
       [](const TOutputOptions& o) { EXPECT_EQ(o.SubtitleCodec, "mov_text"); }},
      {"other containers keep their own subtitle codec", [](Fixture& f) { f.entry.Ext = "mkv"; },
       [](const TOutputOptions& o) { EXPECT_EQ(o.SubtitleCodec, ""); }},
      {"an audio profile in .m4a names no subtitle codec",
       [](Fixture& f) {
         // Without a video choice, .m4a gets no subtitle codec, unlike .mov.
         f.entry.Ext = "m4a";
         f.entry.VideoCodc = nullptr;
       },
       [](const TOutputOptions& o) { EXPECT_EQ(o.SubtitleCodec, ""); }},
      {"an applied watermark switches the output hook on, never the input hook",
       [](Fixture& f) {
         f.entry.WaterMarkEft = std::make_unique<TWarterMarkEft>();
         f.entry.WaterMarkEft->Enabled = true;
       },
       [](const TOutputOptions& o) {
         EXPECT_TRUE(o.VideoOutputHook);
         EXPECT_FALSE(o.VideoInputHook);
       }},
      {"a watermark that was never applied leaves the output hook off",
       [](Fixture& f) { f.entry.WaterMarkEft = std::make_unique<TWarterMarkEft>(); },
       [](const TOutputOptions& o) { EXPECT_FALSE(o.VideoOutputHook); }},
      {"libx264 with a level stays at that level in Main profile",
       [](Fixture& f) {
         f.entry.VCodec = "libx264";
         f.video->Level = "31";
       },
       [](const TOutputOptions& o) {
         EXPECT_EQ(o.VideoPreset, "libx264-default");
         // Level 31 on libx264 adds two options, each ended by the <CRLF> marker: flags2=-dct8x8,
         // then level=31.
         EXPECT_EQ(o.ExtOptions, "flags2=-dct8x8<CRLF>level=31<CRLF>");
       }},
      {"libx264 without a level keeps the preset alone",
       [](Fixture& f) { f.entry.VCodec = "libx264"; },
       [](const TOutputOptions& o) { EXPECT_EQ(o.ExtOptions, ""); }},
      {"a level on another codec adds nothing", [](Fixture& f) { f.video->Level = "31"; },
       [](const TOutputOptions& o) { EXPECT_EQ(o.ExtOptions, ""); }},
  };
  // Each case starts from a new Fixture, so no case's changes leak into the next one.
  for (const BuilderCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    c.arrange(f);
    c.check(Build(f.entry));
  }
}

TEST(TaskBuilderTest, InputOptionsTakeTheProbedFileAndOnlyAnAppliedTrimStart) {
  Fixture f;
  TTaskBuildContext context;
  context.SourceFile = "/v/clip.avi";
  context.ForcedFormat = "avi";
  TInputOptions in = BuildInputOptions(f.entry, context);
  EXPECT_EQ(in.FileName, "/v/clip.avi");
  // ForcedFormat passes unchanged into FileFormat.
  EXPECT_EQ(in.FileFormat, "avi");
  EXPECT_EQ(in.StartTime, kNoTime);

  f.entry.DurationEft = std::make_unique<TDurationEft>();
  f.entry.DurationEft->StartTime = 7000000;
  // A trim start counts only once the effect is Enabled.
  EXPECT_EQ(BuildInputOptions(f.entry, context).StartTime, kNoTime);
  f.entry.DurationEft->Enabled = true;
  EXPECT_EQ(BuildInputOptions(f.entry, context).StartTime, 7000000);
}

TEST(TaskBuilderTest, CropWithoutAUsableSourceSizeIsLeftOutWithOneLogLine) {
  // Covers an empty size, a non-numeric one, a width only, a height only and a negative width.
  for (const char* size : {"", "abc", "640x", "x480", "-4x8"}) {
    SCOPED_TRACE(size);
    Fixture f;
    f.entry.VideoSize = size;
    f.entry.CropEft = std::make_unique<TCropEft>();
    f.entry.CropEft->Top = 10;
    std::vector<std::string> log;
    const TOutputOptions o = Build(f.entry, "/out", &log);
    // Crop stays unset at -1, and the builder logs exactly one line, which names the source file.
    EXPECT_EQ(o.CropTop, -1);
    EXPECT_EQ(o.CropLeft, -1);
    ASSERT_THAT(log, SizeIs(1));
    EXPECT_THAT(log[0], HasSubstr("clip.avi"));
  }
}

// folder/clip.avi_(new)_ + four letters A..y + .mp4
bool IsOutputName(const std::string& name, const std::string& folder) {
  const std::string head = folder + "/clip.avi_(new)_";
  // The name must be the folder, the source file name with its extension, _(new)_, four letters
  // and .mp4; the 8 counts the four letters plus .mp4.
  if (name.size() != head.size() + 8 || name.compare(0, head.size(), head) != 0) return false;
  if (name.compare(head.size() + 4, 4, ".mp4") != 0) return false;
  for (size_t i = head.size(); i < head.size() + 4; ++i) {
    const char c = name[i];
    // Letters run from A to Z and from a to y, so z is rejected.
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'y'))) return false;
  }
  return true;
}

TEST(TaskBuilderTest, OutputNamesAreRepeatableAndNeverHitAnExistingFile) {
  test::TempDir dir;
  Fixture f;
  // Reseeding before each build repeats the four letters, and a trailing slash on the folder still
  // gives the same full name.
  SetProgramRandomSeed(kProgramRandomSeed);
  const std::string first = Build(f.entry, dir.Path()).FileName;
  EXPECT_TRUE(IsOutputName(first, dir.Path())) << first;
  SetProgramRandomSeed(kProgramRandomSeed);
  EXPECT_EQ(Build(f.entry, dir.Path() + "/").FileName, first);

  // A second run of the program starts the same sequence, but the first run's result is there.
  dir.Touch(first.substr(dir.Path().size() + 1));
  // With the first name now present on disk, the same seed must give a different name.
  SetProgramRandomSeed(kProgramRandomSeed);
  const std::string second = Build(f.entry, dir.Path()).FileName;
  EXPECT_NE(second, first);
  EXPECT_TRUE(IsOutputName(second, dir.Path())) << second;

  // A name whose output is still being written (by this or another corvell) is taken as well.
  dir.Clear();
  // Only the partial-output name of first exists now, yet the builder still skips to the same
  // second name it chose when the finished file existed.
  dir.Touch(PartialOutputName(first).substr(dir.Path().size() + 1));
  SetProgramRandomSeed(kProgramRandomSeed);
  EXPECT_EQ(Build(f.entry, dir.Path()).FileName, second);

  // Names handed out earlier in the same run count as taken too.
  std::set<std::string> reserved;
  TTaskBuildContext context;
  context.SourceFile = f.entry.FilePath;
  context.OutputDir = dir.Path();
  // Reserved collects the names handed out in this run; the builder adds each name it picks and
  // skips any already in the set.
  context.Reserved = &reserved;
  SetProgramRandomSeed(kProgramRandomSeed);
  const std::string a = BuildOutputOptions(f.entry, context).FileName;
  SetProgramRandomSeed(kProgramRandomSeed);
  const std::string b = BuildOutputOptions(f.entry, context).FileName;
  // Both builds use the same seed, yet the second avoids the first name, and the set ends up
  // holding both.
  EXPECT_NE(a, b);
  EXPECT_EQ(reserved.size(), 2u);
}

TEST(TaskBuilderTest, OddFrameSizesAreRoundedDownToEvenWithOneLogLine) {
  struct Case {
    const char* vsize;
    const char* source;
    const char* expected;
    size_t lines;
  };
  // An odd requested size, or an odd source size taken through kIgnoreMe, is rounded down to even
  // and logged once; an even requested size ignores the odd source and logs nothing.
  for (const Case& c :
       {Case{"641x481", "720x576", "640x480", 1}, Case{kIgnoreMe, "321x241", "320x240", 1},
        Case{"640x480", "321x241", "640x480", 0}}) {
    SCOPED_TRACE(c.vsize);
    Fixture f;
    f.entry.VSize = c.vsize;
    f.entry.VideoSize = c.source;
    std::vector<std::string> log;
    EXPECT_EQ(Build(f.entry, "/out", &log).FrameSize, c.expected);
    ASSERT_THAT(log, SizeIs(c.lines));
    if (c.lines) {
      // The log line contains the rounded size.
      EXPECT_THAT(log[0], HasSubstr(c.expected));
    }
  }
}

TEST(TaskBuilderTest, LongSourceNamesAreCutBetweenCharactersSoTheOutputNameFits) {
  std::string cjk;
  // 300 bytes of three-byte UTF-8 sequences, longer than the 255-byte name limit checked below.
  for (int i = 0; i < 100; ++i) cjk += "\xE8\xA7\x86";  // 300 bytes
  Fixture f;
  f.entry.FilePath = "/v/" + cjk + ".mkv";
  const std::string name = Build(f.entry).FileName.substr(5);  // after "/out/"
  // The name it is written under while the task runs fits too.
  EXPECT_LE(PartialOutputName(name).size(), 255u);
  const size_t tail = name.find("_(new)_");
  ASSERT_NE(tail, std::string::npos);
  // 234 is a multiple of 3, so the cut falls between whole characters.
  EXPECT_EQ(tail, 234u);  // 255 - "." - "_(new)_XXXX" - ".part" - ".mp4"
  // The kept head is the first 234 bytes of the source name, so the source's .mkv extension is cut
  // off.
  EXPECT_EQ(name.compare(0, tail, cjk, 0, tail), 0);

  // A name that fits is kept whole; a cut never splits a character.
  EXPECT_EQ(CutToBytes("clip.avi", 255), "clip.avi");
  // A limit of 3 cannot hold the a plus the three-byte sequence after it, so only the a is kept; a
  // limit of 4 holds all of it.
  EXPECT_EQ(CutToBytes("a\xE8\xA7\x86", 3), "a");
  EXPECT_EQ(CutToBytes("a\xE8\xA7\x86", 4), "a\xE8\xA7\x86");
  // Two two-byte sequences with a limit of 3 keep only the first one.
  EXPECT_EQ(CutToBytes("\xC3\xBC\xC3\xBC", 3), "\xC3\xBC");
}

TEST(TaskBuilderTest, CropBandsAreEvenShares) {
  // 10 percent of 576 is 57.6, rounded down to the even 56; 100 percent of 101 is 101, rounded
  // down to 100.
  EXPECT_EQ(CropBand(576, 10), 56);
  EXPECT_EQ(CropBand(101, 100), 100);
}

}  // namespace
}  // namespace corvell
