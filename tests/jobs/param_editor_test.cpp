/*
 * Tests how one conversion entry's parameter lists are shown and edited. TChoiceLists pairs shown
 * texts with stored values, and QualityOf and QualityBitrate map bitrates to the quality choices
 * and back. ShowChoice builds a list's items and selection from an entry, and ChooseItem writes a
 * pick into the entry and returns pf flags naming what must be refilled. TParamEditor applies a
 * pick to the adapter's current entry and runs one callback per returned flag. Each TEST_F starts
 * from a TListItem given TwoCodecProfile, so Entry() begins with the H.264 and AAC defaults and is
 * changed directly before checking.
 */
#include "jobs/param_editor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "jobs/list_item.h"
#include "profiles/pf_data_adapter.h"

namespace corvell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A profile of two video and two audio codec choices with lists of every kind.
std::unique_ptr<TProfile> TwoCodecProfile() {
  // Where a list has item data it has the same length as its texts, so an index selects both;
  // bitrate and sample-rate lists have none and store their texts.
  auto profile = std::make_unique<TProfile>();
  profile->Name = "MP4";
  profile->FullName = "MP4 视频";
  profile->Desc = "H.264 视频";
  profile->ExtNames = {"mp4", "m4v"};
  profile->ExtName = "mp4";
  // Defaults name codecs by Name, while the entry's VCodec and ACodec later hold the Codec strings
  // such as "libx264".
  profile->DefaultVCodec = "H.264";
  profile->DefaultACodec = "AAC";
  profile->Metadata = std::make_unique<TMetadata>();

  auto h264 = std::make_unique<TVideoCodc>();
  h264->Name = "H.264";
  h264->Codec = "libx264";
  h264->SizeItems = {"原始尺寸", "640x480 (VGA)", "1280x720 (720p)"};
  // The entry stores these values and never the texts, so an entry's VSize must equal one of them
  // to be selected.
  h264->SizeItemData = {"ignore_me", "640x480", "1280x720"};
  // Each codec value sits at a known index: size 0, bitrate 1, frame rate 1, zoom 1 and aspect 0.
  // ListsShowTheEntryValues relies on these.
  h264->Size = "ignore_me";
  h264->BitrateItems = {"512K", "1000K", "2000K"};
  h264->Bitrate = "1000K";
  h264->FrameRateItems = {"23.976", "30"};
  h264->FrameRateItemData = {"24000/1001", "30"};
  h264->FrameRate = "30";
  h264->ZoomItems = {"拉伸", "黑边"};
  h264->ZoomItemData = {"0", "1"};
  h264->Zoom = "1";
  h264->AspectItems = {"自动", "4:3", "16:9"};
  h264->AspectItemData = {"ignore_me", "4:3", "16:9"};
  h264->Aspect = "ignore_me";

  // Shorter lists and values unlike H.264's make it visible which entry values a codec switch
  // resets; the one-item bitrate list makes quality read as low.
  auto mpeg4 = std::make_unique<TVideoCodc>();
  mpeg4->Name = "MPEG-4";
  mpeg4->Codec = "mpeg4";
  mpeg4->SizeItems = {"320x240 (QVGA)", "640x480 (VGA)"};
  mpeg4->SizeItemData = {"320x240", "640x480"};
  mpeg4->Size = "320x240";
  mpeg4->BitrateItems = {"768K"};
  mpeg4->Bitrate = "768K";
  mpeg4->FrameRateItems = {"25"};
  mpeg4->FrameRateItemData = {"25"};
  mpeg4->FrameRate = "25";
  mpeg4->ZoomItems = {"拉伸"};
  mpeg4->ZoomItemData = {"0"};
  mpeg4->Zoom = "0";
  mpeg4->AspectItems = {"4:3"};
  mpeg4->AspectItemData = {"4:3"};
  mpeg4->Aspect = "4:3";
  profile->VideoCodecs.push_back(std::move(h264));
  profile->VideoCodecs.push_back(std::move(mpeg4));

  auto aac = std::make_unique<TAudioCodc>();
  aac->Name = "AAC";
  aac->Codec = "aac";
  aac->BitrateItems = {"64K", "128K", "192K"};
  // The AAC defaults sit at bitrate index 1, sample rate index 0 and channels index 1.
  aac->Bitrate = "128K";
  aac->SampleRateItems = {"44100", "48000"};
  aac->SampleRate = "44100";
  aac->ChannelsItems = {"单声道", "立体声"};
  aac->ChannelsItemData = {"1", "2"};
  aac->Channels = "2";
  auto mp3 = std::make_unique<TAudioCodc>();
  mp3->Name = "MP3";
  mp3->Codec = "libmp3lame";
  mp3->BitrateItems = {"96K", "320K"};
  // "default" is not in BitrateItems; QualityOf still shows normal after switching to MP3, because
  // the entry's bitrate equals this codec's own.
  mp3->Bitrate = "default";
  mp3->SampleRateItems = {"32000"};
  mp3->SampleRate = "32000";
  mp3->ChannelsItems = {"单声道"};
  mp3->ChannelsItemData = {"1"};
  mp3->Channels = "1";
  profile->AudioCodecs.push_back(std::move(aac));
  profile->AudioCodecs.push_back(std::move(mp3));
  return profile;
}

// Gives each test a fresh profile and row. profile_ is declared before row_, so the row, whose
// entry points at the profile's codecs, is destroyed first.
class ParamEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_ = TwoCodecProfile();
    // Fills the row's entry from the profile's defaults; the entry keeps pointers to codec objects
    // owned by profile_.
    row_.ApplyProfile(profile_.get());
  }
  TMediaInfo& Entry() { return row_.Info(); }

  std::unique_ptr<TProfile> profile_;
  TListItem row_;
};

// IndexOf searches only the values. ValueAt points into the values, or returns null outside 0 to
// size-1. Built from one list, the texts serve as values.
TEST(ChoiceListsTest, ValuesSelectTheirTextsAndTextsStoreTheirValues) {
  const TChoiceLists sizes({"原始尺寸", "640x480 (VGA)"}, {"ignore_me", "640x480"});
  EXPECT_EQ(sizes.IndexOf("640x480"), 1);
  EXPECT_EQ(sizes.IndexOf("640x480 (VGA)"), -1);  // a text is no value
  EXPECT_EQ(sizes.IndexOf("800x600"), -1);
  ASSERT_NE(sizes.ValueAt(0), nullptr);
  EXPECT_EQ(*sizes.ValueAt(0), "ignore_me");
  EXPECT_EQ(sizes.ValueAt(2), nullptr);
  EXPECT_EQ(sizes.ValueAt(-1), nullptr);

  const TChoiceLists rates({"64K", "128K"});
  EXPECT_EQ(rates.IndexOf("128K"), 1);
  EXPECT_EQ(*rates.ValueAt(1), "128K");

  // Lists of different lengths (a damaged catalogue) pair only what both have.
  const TChoiceLists uneven({"a", "b", "c"}, {"1", "2"});
  // Three texts and two values pair only indexes 0 and 1, so index 2 has no value.
  EXPECT_EQ(uneven.ValueAt(2), nullptr);
  const TChoiceLists uneven2({"a"}, {"1", "2"});
  // Value "2" has no text beside it, so it cannot be selected.
  EXPECT_EQ(uneven2.IndexOf("2"), -1);
  EXPECT_EQ(TChoiceLists().IndexOf(""), -1);
}

// Across the cases, index 0 of the list reads as low, the last item as high, and a bitrate equal
// to the codec's own as normal; anything else is custom. The one-item case shows that low is
// checked first.
TEST(QualityTest, MappingBothWays) {
  const TStringList three = {"512K", "1000K", "2000K"};
  const TStringList one = {"768K"};
  struct Case {
    TStringList bitrates;
    std::string own, bitrate;
    TQuality shown;
  };
  const std::vector<Case> cases = {
      {three, "1000K", "512K", qlLow},
      {three, "1000K", "2000K", qlHigh},
      {three, "1000K", "1000K", qlNormal},
      {three, "512K", "1000K", qlCustom},
      {one, "768K", "768K", qlLow},  // a one-item list: index 0 is low
      {three, "default", "default", qlNormal},
      {three, "1000K", "default", qlCustom},  // "default" is normal only for a "default" codec
      {three, "3000K", "3000K", qlNormal},    // not in the list: compared with the codec's own
      {three, "1000K", "3000K", qlCustom},
  };
  for (const Case& c : cases) {
    // The streamed bitrate and own value name the failing case.
    EXPECT_EQ(QualityOf(c.bitrates, c.bitrate, c.own), c.shown) << c.bitrate << " own " << c.own;
  }

  // High stores the last item and low the first. Normal stores the literal "default" whatever the
  // list holds, and custom stores nothing.
  EXPECT_EQ(QualityBitrate(qlHigh, three), "2000K");
  EXPECT_EQ(QualityBitrate(qlNormal, three), "default");
  EXPECT_EQ(QualityBitrate(qlLow, three), "512K");
  EXPECT_EQ(QualityBitrate(qlCustom, three), std::nullopt);
  EXPECT_EQ(QualityBitrate(qlHigh, one), "768K");
  // An empty list has no first item, so even low yields nothing.
  EXPECT_EQ(QualityBitrate(qlLow, {}), std::nullopt);
}

TEST_F(ParamEditorTest, ListsShowTheEntryValues) {
  Entry().VSize = "640x480";
  // VideoSize and QuickSize read the same field and lists; the views are compared whole, items and
  // selection together.
  const TChoiceView size = ShowChoice(TParamList::VideoSize, &Entry());
  EXPECT_THAT(size.Items, ElementsAre("原始尺寸", "640x480 (VGA)", "1280x720 (720p)"));
  EXPECT_EQ(size.Selected, 1);
  EXPECT_EQ(ShowChoice(TParamList::QuickSize, &Entry()), size);

  Entry().VSize = "800x600";  // not in the list: no selection
  EXPECT_EQ(ShowChoice(TParamList::VideoSize, &Entry()).Selected, -1);

  Entry().Aspect = "";  // empty aspect: the first item
  EXPECT_EQ(ShowChoice(TParamList::QuickAspect, &Entry()).Selected, 0);
  EXPECT_EQ(ShowChoice(TParamList::Aspect, &Entry()).Selected, 0);
  Entry().Aspect = "16:9";
  EXPECT_EQ(ShowChoice(TParamList::Aspect, &Entry()).Selected, 2);

  // The remaining lists show the defaults ApplyProfile put in the entry: "30", "1", "1000K", then
  // AAC's "128K", "44100" and "2".
  EXPECT_EQ(ShowChoice(TParamList::FrameRate, &Entry()).Selected, 1);
  EXPECT_EQ(ShowChoice(TParamList::Zoom, &Entry()).Selected, 1);
  EXPECT_EQ(ShowChoice(TParamList::VideoBitrate, &Entry()).Selected, 1);
  // A quality view's Selected is a TQuality value. It is normal here because VBitrate "1000K"
  // equals H.264's own bitrate.
  EXPECT_EQ(ShowChoice(TParamList::QuickVideoQuality, &Entry()).Selected, qlNormal);
  EXPECT_EQ(ShowChoice(TParamList::AudioBitrate, &Entry()).Selected, 1);
  EXPECT_EQ(ShowChoice(TParamList::SampleRate, &Entry()).Selected, 0);
  EXPECT_EQ(ShowChoice(TParamList::Channels, &Entry()).Selected, 1);
  EXPECT_EQ(ShowChoice(TParamList::Volume, &Entry()).Selected, 3);  // 100%
  // Extension lists the profile's ExtNames; ExtName "mp4" sits at index 0.
  EXPECT_THAT(ShowChoice(TParamList::Extension, &Entry()).Items, ElementsAre("mp4", "m4v"));
  EXPECT_EQ(ShowChoice(TParamList::Extension, &Entry()).Selected, 0);
  EXPECT_THAT(ShowChoice(TParamList::VideoCodec, &Entry()).Items, ElementsAre("H.264", "MPEG-4"));
  EXPECT_EQ(ShowChoice(TParamList::VideoCodec, &Entry()).Selected, 0);
  EXPECT_EQ(ShowChoice(TParamList::AudioCodec, &Entry()).Selected, 0);
}

// Both a null entry and an entry without a profile leave the codec-based lists empty. The quality
// and volume lists keep their fixed texts and default selections.
TEST_F(ParamEditorTest, ClearedListsAreEmptyExceptQualitiesAndVolume) {
  TMediaInfo noProfile;
  const TMediaInfo* cleared[] = {nullptr, &noProfile};
  for (const TMediaInfo* entry : cleared) {
    EXPECT_THAT(ShowChoice(TParamList::QuickSize, entry).Items, IsEmpty());
    EXPECT_THAT(ShowChoice(TParamList::VideoCodec, entry).Items, IsEmpty());
    EXPECT_THAT(ShowChoice(TParamList::Extension, entry).Items, IsEmpty());
    const TChoiceView quality = ShowChoice(TParamList::QuickAudioQuality, entry);
    EXPECT_EQ(quality.Items, kQualityTexts);
    EXPECT_EQ(quality.Selected, qlNormal);
    const TChoiceView volume = ShowChoice(TParamList::Volume, entry);
    // The volume index is looked up rather than fixed, so only the shown "100%" is pinned.
    EXPECT_EQ(volume.Items[size_t(volume.Selected)], "100%");
    EXPECT_FALSE(PaneStateOf(entry).Filled);
  }
  // On an entry without a profile ChooseItem takes no choice: it returns pfNone and Volume stays
  // 0.
  EXPECT_EQ(ChooseItem(TParamList::Volume, noProfile, 0), pfNone);
  EXPECT_EQ(noProfile.Volume, 0);
}

// Each pick stores the item data at its index, or the text where a list has none, into the entry's
// own field; the later checks show the codecs and profile keep their values.
TEST_F(ParamEditorTest, ChoicesWriteTheEntryNeverTheProfile) {
  ChooseItem(TParamList::VideoSize, Entry(), 2);
  EXPECT_EQ(Entry().VSize, "1280x720");
  ChooseItem(TParamList::QuickAspect, Entry(), 1);
  EXPECT_EQ(Entry().Aspect, "4:3");
  ChooseItem(TParamList::FrameRate, Entry(), 0);
  // The stored value is the item data "24000/1001", not the shown "23.976".
  EXPECT_EQ(Entry().FrameRate, "24000/1001");
  ChooseItem(TParamList::Zoom, Entry(), 0);
  EXPECT_EQ(Entry().Zoom, "0");
  ChooseItem(TParamList::VideoBitrate, Entry(), 2);
  EXPECT_EQ(Entry().VBitrate, "2000K");
  ChooseItem(TParamList::Channels, Entry(), 0);
  EXPECT_EQ(Entry().Channels, "1");
  ChooseItem(TParamList::SampleRate, Entry(), 1);
  EXPECT_EQ(Entry().SampleRate, "48000");
  ChooseItem(TParamList::Extension, Entry(), 1);
  EXPECT_EQ(Entry().Ext, "m4v");
  // Low takes AAC's first bitrate, "64K".
  ChooseItem(TParamList::QuickAudioQuality, Entry(), qlLow);
  EXPECT_EQ(Entry().ABitrate, "64K");
  ChooseItem(TParamList::QuickVideoQuality, Entry(), qlNormal);
  EXPECT_EQ(Entry().VBitrate, "default");
  ChooseItem(TParamList::QuickVideoQuality, Entry(), qlCustom);  // stores nothing
  EXPECT_EQ(Entry().VBitrate, "default");
  // Volume index 4 stores 150.
  ChooseItem(TParamList::Volume, Entry(), 4);
  EXPECT_EQ(Entry().Volume, 150);

  // Choices live only in the entry: H.264's Size and Bitrate, AAC's Bitrate and the profile's
  // ExtName are unchanged.
  const TVideoCodc& h264 = *profile_->VideoCodecs[0];
  EXPECT_EQ(h264.Size, "ignore_me");
  EXPECT_EQ(h264.Bitrate, "1000K");
  EXPECT_EQ(profile_->AudioCodecs[0]->Bitrate, "128K");
  EXPECT_EQ(profile_->ExtName, "mp4");

  // Outside the lists nothing is written.
  EXPECT_EQ(ChooseItem(TParamList::VideoSize, Entry(), 3), pfNone);
  // Index -1 is out of range for any list, and 4 is no quality index.
  EXPECT_EQ(ChooseItem(TParamList::VideoCodec, Entry(), -1), pfNone);
  EXPECT_EQ(ChooseItem(TParamList::QuickVideoQuality, Entry(), 4), pfNone);
  // VSize still holds the last choice that was taken.
  EXPECT_EQ(Entry().VSize, "1280x720");
}

// Only digits directly before "%" count; no digits, or any other character among them, gives
// kDefaultVolume instead of a partial number.
TEST(VolumeTest, PercentTexts) {
  EXPECT_EQ(VolumeFromText("150%"), 150);
  EXPECT_EQ(VolumeFromText("0%"), 0);
  EXPECT_EQ(VolumeFromText("loud%"), kDefaultVolume);
  EXPECT_EQ(VolumeFromText("%"), kDefaultVolume);
  EXPECT_EQ(VolumeFromText("15x%"), kDefaultVolume);
}

// A codec pick points the entry at the new codec, copies its Codec string and resets every value
// that depends on the codec, including the size and aspect set just before.
TEST_F(ParamEditorTest, CodecChangesResetTheirDependentValues) {
  Entry().VSize = "1280x720";
  Entry().Aspect = "16:9";
  ASSERT_EQ(ChooseItem(TParamList::VideoCodec, Entry(), 1),
            unsigned(pfVideoPage | pfQuickPane | pfRefreshEstimates));
  const TVideoCodc& mpeg4 = *profile_->VideoCodecs[1];
  EXPECT_EQ(Entry().VideoCodc, &mpeg4);
  EXPECT_EQ(Entry().VCodec, "mpeg4");
  EXPECT_EQ(Entry().VSize, "320x240");
  EXPECT_EQ(Entry().Aspect, "4:3");
  EXPECT_EQ(Entry().VBitrate, "768K");
  EXPECT_EQ(Entry().FrameRate, "25");
  EXPECT_EQ(Entry().Zoom, "0");
  // The lists follow the new codec, and the codec list shows the entry's choice.
  EXPECT_THAT(ShowChoice(TParamList::QuickSize, &Entry()).Items,
              ElementsAre("320x240 (QVGA)", "640x480 (VGA)"));
  // Index 0, because VSize was reset to MPEG-4's "320x240".
  EXPECT_EQ(ShowChoice(TParamList::QuickSize, &Entry()).Selected, 0);
  EXPECT_EQ(ShowChoice(TParamList::QuickVideoQuality, &Entry()).Selected, qlLow);  // one item
  // The codec list follows the entry's codec pointer, now the second codec.
  EXPECT_EQ(ShowChoice(TParamList::VideoCodec, &Entry()).Selected, 1);

  // A volume unlike the default, to show that the audio codec change leaves it alone.
  Entry().Volume = 200;
  ASSERT_EQ(ChooseItem(TParamList::AudioCodec, Entry(), 1),
            unsigned(pfAudioPage | pfQuickPane | pfRefreshEstimates));
  EXPECT_EQ(Entry().ACodec, "libmp3lame");
  // MP3's own "default" is copied even though its bitrate list lacks it.
  EXPECT_EQ(Entry().ABitrate, "default");
  EXPECT_EQ(Entry().SampleRate, "32000");
  EXPECT_EQ(Entry().Channels, "1");
  EXPECT_EQ(Entry().Volume, 200);  // the volume is no codec value
  EXPECT_EQ(ShowChoice(TParamList::QuickAudioQuality, &Entry()).Selected, qlNormal);
}

// Choose works on the adapter's current entry, returns ChooseItem's flags and runs one callback
// for each flag set.
TEST_F(ParamEditorTest, WhatFollowsEachChange) {
  struct Case {
    TParamList list;
    int index;
    unsigned follow;
  };
  const std::vector<Case> cases = {
      {TParamList::QuickSize, 1, pfRefreshEstimates | pfVideoPage},
      {TParamList::QuickVideoQuality, qlHigh, pfRefreshEstimates | pfVideoPage},
      {TParamList::QuickAudioQuality, qlHigh, pfRefreshEstimates | pfAudioPage},
      {TParamList::QuickAspect, 1, pfVideoPage},
      {TParamList::Extension, 1, pfRefreshEstimates},
      {TParamList::VideoSize, 1, pfQuickPane | pfRefreshEstimates},
      {TParamList::VideoBitrate, 0, pfQuickPane | pfRefreshEstimates},
      {TParamList::FrameRate, 0, pfNone},
      {TParamList::Zoom, 0, pfNone},
      {TParamList::Aspect, 2, pfQuickPane},
      {TParamList::SampleRate, 1, pfNone},
      {TParamList::AudioBitrate, 0, pfQuickPane | pfRefreshEstimates},
      {TParamList::Channels, 0, pfNone},
      {TParamList::Volume, 0, pfNone},
  };
  // The adapter here only holds the current entry.
  TPfDataAdapter adapter("/nonexistent/");
  TParamEditor editor(adapter);
  std::vector<std::string> ran;
  editor.RefreshEstimates = [&] { ran.push_back("estimates"); };
  editor.FillQuickPane = [&] { ran.push_back("quick"); };
  editor.FillVideoPage = [&] { ran.push_back("video"); };
  editor.FillAudioPage = [&] { ran.push_back("audio"); };
  EXPECT_EQ(editor.Choose(TParamList::VideoSize, 1), pfNone);  // no current entry
  adapter.SetCurrentItem(&Entry());
  // Each index lies inside its list under the H.264 and AAC defaults, so each pick is taken. Frame
  // rate, zoom, sample rate, channels and volume affect nothing shown elsewhere.
  for (const Case& c : cases) {
    ran.clear();
    EXPECT_EQ(editor.Choose(c.list, c.index), c.follow) << int(c.list);
    // The number of callbacks run equals the number of bits set in the flags.
    EXPECT_EQ(ran.size(), size_t(__builtin_popcount(c.follow))) << int(c.list);
  }
  ran.clear();
  editor.Choose(TParamList::VideoCodec, 1);
  // With several flags the order is fixed: the page first, then the quick pane, then the
  // estimates.
  EXPECT_THAT(ran, ElementsAre("video", "quick", "estimates"));
  adapter.SetCurrentItem(nullptr);
}

// A converting entry's pane is filled but disabled. ShowChoice still reports its values, while
// ChooseItem refuses every pick, codec changes included.
TEST_F(ParamEditorTest, ConvertingEntriesShowTheirValuesButTakeNoChoice) {
  Entry().Converting = true;
  const TPaneState state = PaneStateOf(&Entry());
  EXPECT_TRUE(state.Filled);
  EXPECT_FALSE(state.Enabled);
  EXPECT_TRUE(state.TagPage);
  EXPECT_EQ(ShowChoice(TParamList::AudioBitrate, &Entry()).Selected, 1);
  EXPECT_EQ(ChooseItem(TParamList::AudioBitrate, Entry(), 0), pfNone);
  EXPECT_EQ(Entry().ABitrate, "128K");
  EXPECT_EQ(ChooseItem(TParamList::VideoCodec, Entry(), 1), pfNone);
  EXPECT_EQ(Entry().VCodec, "libx264");
}

// With no video codecs, the video lists are empty and a video quality pick does nothing. The same
// test also checks the description and time texts.
TEST_F(ParamEditorTest, AudioOnlyProfilesHaveNoVideoLists) {
  TProfile audio;
  audio.ExtNames = {"mp3"};
  audio.ExtName = "mp3";
  audio.FullName = "MP3 音频";
  audio.Desc = "只有音频";
  auto mp3 = std::make_unique<TAudioCodc>();
  mp3->Name = "MP3";
  mp3->BitrateItems = {"128K"};
  mp3->Bitrate = "128K";
  audio.AudioCodecs.push_back(std::move(mp3));
  audio.DefaultACodec = "MP3";
  TListItem row;
  row.ApplyProfile(&audio);
  EXPECT_THAT(ShowChoice(TParamList::QuickVideoQuality, &row.Info()).Items, IsEmpty());
  EXPECT_THAT(ShowChoice(TParamList::VideoSize, &row.Info()).Items, IsEmpty());
  EXPECT_THAT(ShowChoice(TParamList::VideoCodec, &row.Info()).Items, IsEmpty());
  EXPECT_EQ(ChooseItem(TParamList::QuickVideoQuality, row.Info(), qlHigh), pfNone);
  EXPECT_FALSE(PaneStateOf(&row.Info()).TagPage);
  // The description is FullName with the extension as "(.mp3)", then a dashed rule, then Desc, one
  // per line.
  EXPECT_EQ(ProfileDescription(audio), "MP3 音频(.mp3)\n-------------------------------\n只有音频");
  TMediaInfo timed;
  // With no duration text, the end reads as zero.
  EXPECT_EQ(EndTimeText(timed), "00:00:00");
  timed.DurationText = "01:02:03";
  EXPECT_EQ(StartTimeText(timed), "00:00:00");
  EXPECT_EQ(EndTimeText(timed), "01:02:03");
  // A trim shows once it is applied; marks that were not leave the whole file.
  timed.DurationEft = std::make_unique<TDurationEft>();
  *timed.DurationEft = {false, 2'000'000, 20, 10'000'000, 120};
  EXPECT_EQ(StartTimeText(timed), "00:00:00");
  EXPECT_EQ(EndTimeText(timed), "01:02:03");
  timed.DurationEft->Enabled = true;
  // Once enabled, the start reads 2,000,000 µs as 00:00:02, and the end is that start plus
  // 10,000,000 µs, 00:00:12. Neither text shows the other two numbers.
  EXPECT_EQ(StartTimeText(timed), "00:00:02");
  EXPECT_EQ(EndTimeText(timed), "00:00:12");
}

}  // namespace
}  // namespace corvell
