/*
 * Tests TPfDataService::Load, which reads a general.xml catalogue under AppDir plus "Profile/".
 * The catalogue lists categories; each category references profile files by href, and each
 * profile's vcodec and acodec children reference codec files by href. The loaded result lands in
 * General as categories in file order, each owning its profiles, which own their video and audio
 * codecs. Problems in a single entry are sent through OnLog with the full file path, and only that
 * entry is dropped. An unusable general.xml fails the whole load. Choice elements may override
 * values and item lists taken from their codec file.
 */
#include "profiles/pf_data_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profiles/temp_catalogue.h"

namespace corvell {
namespace {

using test::TempCatalogue;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Loads the catalogue of a temporary program folder and keeps what the loader logged.
struct LoadedCatalogue {
  // AppDir and OnLog are set before Load, so every message the loader emits during Load lands in
  // log.
  explicit LoadedCatalogue(const TempCatalogue& files) {
    service.AppDir = files.AppDir();
    service.OnLog = [this](const std::string& line) { log.push_back(line); };
    loaded = service.Load("Profile/", "general.xml");
  }

  // Each entry of Categories() pairs the category's name as Key with a pointer to the loaded
  // category.
  const TProfileAdp& Category(std::size_t index) const {
    return *service.General.Categories().at(index).Category;
  }
  const TProfile& Profile(std::size_t category, std::size_t index) const {
    return *Category(category).Profiles.at(index);
  }

  TPfDataService service;
  std::vector<std::string> log;
  bool loaded = false;
};

// Builds a catalogue with one category "c" (icon "0", viewname "C") whose body is the given
// reference elements.
std::string OneCategory(const std::string& references) {
  return "<general><name>n</name><catalog><category name=\"c\" icon=\"0\" viewname=\"C\">" +
         references + "</category></catalog></general>";
}

// Builds a profile with every required element filled in, unique_id "id-" plus the name, and the
// given body placed after ext_name. For example, ProfileFile("", "one") yields unique_id "id-one"
// and name "one".
std::string ProfileFile(const std::string& body, const std::string& name = "P") {
  return "<profile unique_id=\"id-" + name + "\"><name>" + name +
         "</name><full_name>F</full_name><desc>D</desc><icon>I</icon><catalog>c</catalog>"
         "<ext_name items=\"mp4\">mp4</ext_name>" +
         body + "</profile>";
}

TEST(PfDataServiceTest, ReadsEveryFieldOfTheFourFileKinds) {
  TempCatalogue files;
  // The names of category, reference and choice elements are not examined.
  files.Write("general.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<general>
  <name>测试目录</name>
  <catalog>
    <category name="zAzi" icon="0" viewname="zAzi 平板">
      <profile href="zazi/mp4.xml"/>
      <anything href="zazi/audio.xml"/>
    </category>
    <whatever name="empty" icon="2" viewname="空"/>
  </catalog>
</general>)");
  files.Write("zazi/mp4.xml", R"(<profile unique_id="zazi-mp4">
  <name>MP4</name>
  <full_name>zAzi MP4 视频</full_name>
  <desc>适合平板</desc>
  <icon>mp4</icon>
  <catalog>zAzi</catalog>
  <ext_name items='"m p4",m4v'>mp4</ext_name>
  <vcodec default="MPEG-4">
    <choice href="codec/h264.xml" name="H.264"/>
    <other href="codec/mpeg4.xml" name="MPEG-4"/>
  </vcodec>
  <acodec default="AAC"><c href="codec/aac.xml" name="AAC"/></acodec>
  <metadata><title>ignored</title></metadata>
</profile>)");
  files.Write("zazi/audio.xml",
              ProfileFile(R"(<acodec default="AAC"><c href="codec/aac.xml" name="AAC"/></acodec>)",
                          "Audio"));
  files.Write("codec/h264.xml", R"(<codecs><vcodec>
  <codec>libx264</codec>
  <size items='"高清 1280x720",640x480' item_data="1280x720,640x480">1280x720</size>
  <bitrate items="512K,1000K">1000K</bitrate>
  <frame_rate items="25,29.97" item_data="25,30000/1001">25</frame_rate>
  <zoom items="拉伸,保持比例" item_data="stretch,keep">keep</zoom>
  <aspect items="自动,4:3" item_data="ignore_me,4:3">ignore_me</aspect>
  <level items="30,31">31</level>
  <same_quality>1</same_quality>
  <pass>yes</pass>
</vcodec></codecs>)");
  // Only the required element; an empty same_quality means false.
  files.Write("codec/mpeg4.xml",
              "<x><vcodec><codec>mpeg4</codec><same_quality></same_quality><pass> </pass>"
              "</vcodec></x>");
  files.Write("codec/aac.xml", R"(<x><acodec>
  <codec>aac</codec>
  <bitrate items="96K,128K">128K</bitrate>
  <sample_rate items="44100,48000">44100</sample_rate>
  <channels items="单声道,立体声" item_data="1,2">2</channels>
  <cbrorvbr items="CBR,VBR">CBR</cbrorvbr>
  <vbrquality items="1,2,3">2</vbrquality>
</acodec></x>)");

  LoadedCatalogue catalogue(files);
  ASSERT_TRUE(catalogue.loaded);
  // A catalogue with every element valid leaves nothing in the log.
  EXPECT_THAT(catalogue.log, IsEmpty());
  const TGeneral& general = catalogue.service.General;
  EXPECT_EQ(general.Name, "测试目录");
  ASSERT_EQ(general.Categories().size(), 2u);
  EXPECT_EQ(general.Categories()[0].Key, "zAzi");
  EXPECT_EQ(catalogue.Category(0).Icon, "0");
  EXPECT_EQ(catalogue.Category(0).ViewName, "zAzi 平板");
  EXPECT_EQ(catalogue.Category(1).Name, "empty");
  EXPECT_THAT(catalogue.Category(1).Profiles, IsEmpty());
  ASSERT_EQ(catalogue.Category(0).Profiles.size(), 2u);

  const TProfile& mp4 = catalogue.Profile(0, 0);
  EXPECT_EQ(mp4.UniqueId, "zazi-mp4");
  EXPECT_EQ(mp4.Name, "MP4");
  EXPECT_EQ(mp4.FullName, "zAzi MP4 视频");
  EXPECT_EQ(mp4.Desc, "适合平板");
  EXPECT_EQ(mp4.Icon, "mp4");
  EXPECT_EQ(mp4.Catalog, "zAzi");
  EXPECT_EQ(mp4.ExtName, "mp4");
  EXPECT_THAT(mp4.ExtNames, ElementsAre("m p4", "m4v"));
  EXPECT_EQ(mp4.DefaultVCodec, "MPEG-4");
  EXPECT_EQ(mp4.DefaultACodec, "AAC");
  // A metadata element only has to be present for Metadata to be set; its contents are not checked
  // here.
  EXPECT_NE(mp4.Metadata, nullptr);
  ASSERT_EQ(mp4.VideoCodecs.size(), 2u);
  ASSERT_EQ(mp4.AudioCodecs.size(), 1u);
  // "MPEG-4" is the name of the second choice, so DefaultVideoCodec resolves by name to
  // VideoCodecs[1] rather than to the first entry.
  EXPECT_EQ(mp4.DefaultVideoCodec(), mp4.VideoCodecs[1].get());

  const TVideoCodc& h264 = *mp4.VideoCodecs[0];
  EXPECT_EQ(h264.Name, "H.264");
  EXPECT_EQ(h264.Codec, "libx264");
  EXPECT_THAT(h264.SizeItems, ElementsAre("高清 1280x720", "640x480"));
  EXPECT_THAT(h264.SizeItemData, ElementsAre("1280x720", "640x480"));
  EXPECT_EQ(h264.Size, "1280x720");
  // Without an override, each value and its Def counterpart both take the element's text from the
  // codec file.
  EXPECT_EQ(h264.DefSize, "1280x720");
  EXPECT_THAT(h264.BitrateItems, ElementsAre("512K", "1000K"));
  EXPECT_EQ(h264.Bitrate, "1000K");
  EXPECT_EQ(h264.DefBitrate, "1000K");
  EXPECT_THAT(h264.FrameRateItems, ElementsAre("25", "29.97"));
  EXPECT_THAT(h264.FrameRateItemData, ElementsAre("25", "30000/1001"));
  EXPECT_EQ(h264.FrameRate, "25");
  EXPECT_EQ(h264.DefFrameRate, "25");
  EXPECT_THAT(h264.ZoomItems, ElementsAre("拉伸", "保持比例"));
  EXPECT_THAT(h264.ZoomItemData, ElementsAre("stretch", "keep"));
  EXPECT_EQ(h264.Zoom, "keep");
  EXPECT_THAT(h264.AspectItemData, ElementsAre("ignore_me", "4:3"));
  // Values are kept exactly as written even when they look like placeholders; "ignore_me" is
  // stored unchanged.
  EXPECT_EQ(h264.Aspect, "ignore_me");
  EXPECT_THAT(h264.LevelItems, ElementsAre("30", "31"));
  EXPECT_EQ(h264.Level, "31");
  // Here "1" and "yes" both read as true, while the empty and blank elements of mpeg4.xml read as
  // false.
  EXPECT_TRUE(h264.SameQuality);
  EXPECT_TRUE(h264.Pass);

  const TVideoCodc& mpeg4 = *mp4.VideoCodecs[1];
  EXPECT_EQ(mpeg4.Codec, "mpeg4");
  EXPECT_FALSE(mpeg4.SameQuality);
  EXPECT_FALSE(mpeg4.Pass);
  // Only <codec> is required in a codec file; every other element that is absent leaves an empty
  // list and an empty value.
  EXPECT_THAT(mpeg4.SizeItems, IsEmpty());
  EXPECT_THAT(mpeg4.SizeItemData, IsEmpty());
  EXPECT_THAT(mpeg4.BitrateItems, IsEmpty());
  EXPECT_THAT(mpeg4.FrameRateItemData, IsEmpty());
  EXPECT_THAT(mpeg4.AspectItems, IsEmpty());
  EXPECT_EQ(mpeg4.Size, "");
  EXPECT_EQ(mpeg4.Bitrate, "");
  EXPECT_EQ(mpeg4.FrameRate, "");
  EXPECT_EQ(mpeg4.Aspect, "");
  EXPECT_EQ(mpeg4.Level, "");

  const TAudioCodc& aac = *mp4.AudioCodecs[0];
  EXPECT_EQ(aac.Name, "AAC");
  EXPECT_EQ(aac.Codec, "aac");
  EXPECT_THAT(aac.BitrateItems, ElementsAre("96K", "128K"));
  EXPECT_EQ(aac.Bitrate, "128K");
  EXPECT_EQ(aac.DefBitrate, "128K");
  EXPECT_THAT(aac.SampleRateItems, ElementsAre("44100", "48000"));
  EXPECT_EQ(aac.SampleRate, "44100");
  EXPECT_EQ(aac.DefSampleRate, "44100");
  EXPECT_THAT(aac.ChannelsItems, ElementsAre("单声道", "立体声"));
  EXPECT_THAT(aac.ChannelsItemData, ElementsAre("1", "2"));
  EXPECT_EQ(aac.Channels, "2");
  EXPECT_EQ(aac.DefChannels, "2");
  EXPECT_THAT(aac.CbrOrVbrItems, ElementsAre("CBR", "VBR"));
  EXPECT_EQ(aac.CbrOrVbr, "CBR");
  EXPECT_THAT(aac.VbrQualityItems, ElementsAre("1", "2", "3"));
  EXPECT_EQ(aac.VbrQuality, "2");

  // A profile without vcodec and metadata elements.
  const TProfile& audio = catalogue.Profile(0, 1);
  EXPECT_EQ(audio.Name, "Audio");
  EXPECT_THAT(audio.VideoCodecs, IsEmpty());
  EXPECT_EQ(audio.DefaultVCodec, "");
  // With no video choices, DefaultVideoCodec returns null even though DefaultVCodec is simply
  // empty.
  EXPECT_EQ(audio.DefaultVideoCodec(), nullptr);
  EXPECT_EQ(audio.Metadata, nullptr);
  ASSERT_EQ(audio.AudioCodecs.size(), 1u);
  EXPECT_EQ(audio.AudioCodecs[0]->Bitrate, "128K");
}

// English texts are optional attributes beside the Chinese ones. The English display takes them
// where given and not empty, the Chinese text otherwise; the Chinese display never takes them.
TEST(PfDataServiceTest, EnglishTextsAreOptionalAndFallBackToTheChineseOnes) {
  TempCatalogue files;
  files.Write("general.xml", R"(<general><name>n</name><catalog>
  <category name="en" icon="0" viewname="平板" viewname_en="Tablet">
    <p href="all.xml"/><p href="some.xml"/>
  </category>
  <category name="zh" icon="1" viewname="音频"><p href="none.xml"/></category>
  <category name="blank" icon="2" viewname="空白" viewname_en=""/>
</catalog></general>)");
  files.Write("all.xml", R"(<profile unique_id="all">
  <name en="Tablet MP4">平板 MP4</name>
  <full_name en="Tablet H.264 video">平板 H.264 视频</full_name>
  <desc en="H.264 and AAC, up to 1280x720">H.264 与 AAC, 最大 1280x720</desc>
  <icon>i</icon><catalog>en</catalog><ext_name items="mp4">mp4</ext_name>
</profile>)");
  files.Write("some.xml", R"(<profile unique_id="some">
  <name>MP3</name><full_name en="MP3 audio">MP3 音频</full_name><desc en="">MP3 文件</desc>
  <icon>i</icon><catalog>en</catalog><ext_name items="mp3">mp3</ext_name>
</profile>)");
  files.Write("none.xml", ProfileFile("", "无"));

  LoadedCatalogue catalogue(files);
  ASSERT_TRUE(catalogue.loaded);
  EXPECT_THAT(catalogue.log, IsEmpty());
  ASSERT_EQ(catalogue.service.General.Categories().size(), 3u);
  EXPECT_EQ(catalogue.Category(0).ViewNameEn, "Tablet");
  EXPECT_EQ(catalogue.Category(0).DisplayViewName(true), "Tablet");
  EXPECT_EQ(catalogue.Category(0).DisplayViewName(false), "平板");
  EXPECT_EQ(catalogue.Category(1).DisplayViewName(true), "音频");
  // An English attribute that is present but empty counts as absent, so the Chinese text is shown.
  EXPECT_EQ(catalogue.Category(2).DisplayViewName(true), "空白");

  struct Expected {
    const TProfile& profile;
    std::string name, fullName, desc;        // Chinese
    std::string nameEn, fullNameEn, descEn;  // as the English display shows them
  };
  const Expected cases[] = {
      {catalogue.Profile(0, 0), "平板 MP4", "平板 H.264 视频", "H.264 与 AAC, 最大 1280x720",
       "Tablet MP4", "Tablet H.264 video", "H.264 and AAC, up to 1280x720"},
      {catalogue.Profile(0, 1), "MP3", "MP3 音频", "MP3 文件", "MP3", "MP3 audio", "MP3 文件"},
      {catalogue.Profile(1, 0), "无", "F", "D", "无", "F", "D"},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.profile.UniqueId);
    EXPECT_EQ(c.profile.DisplayName(false), c.name);
    EXPECT_EQ(c.profile.DisplayFullName(false), c.fullName);
    EXPECT_EQ(c.profile.DisplayDesc(false), c.desc);
    EXPECT_EQ(c.profile.DisplayName(true), c.nameEn);
    EXPECT_EQ(c.profile.DisplayFullName(true), c.fullNameEn);
    EXPECT_EQ(c.profile.DisplayDesc(true), c.descEn);
  }
  // The Chinese fields keep the element's text, not the attribute.
  EXPECT_EQ(catalogue.Profile(0, 0).Name, "平板 MP4");
  // NameEn keeps the attribute itself, separately from the element text held in Name.
  EXPECT_EQ(catalogue.Profile(0, 0).NameEn, "Tablet MP4");
}

TEST(PfDataServiceTest, ProfileOverridesTakeTheirOwnListsOnlyWhenComplete) {
  TempCatalogue files;
  files.Write("general.xml", OneCategory(R"(<p href="p.xml"/>)"));
  files.Write("p.xml", ProfileFile(R"(
<vcodec default="own">
  <k href="codec/full.xml" name="own">
    <size items="A,B" item_data="1x1,2x2">2x2</size>
    <bitrate items="1K,2K">2K</bitrate>
    <frame_rate items="only items">15</frame_rate>
  </k>
  <k href="codec/full.xml" name="plain"/>
  <k href="codec/bare.xml" name="bare">
    <codec>mpeg4</codec>
    <size items="A">9x9</size>
    <bitrate>700K</bitrate>
  </k>
</vcodec>
<acodec default="a">
  <k href="codec/audio.xml" name="a">
    <bitrate items="8K">8K</bitrate>
    <sample_rate>22050</sample_rate>
  </k>
</acodec>)"));
  files.Write("codec/full.xml", R"(<x><vcodec><codec>libx264</codec>
    <size items="S,M" item_data="320x240,640x480">320x240</size>
    <bitrate items="500K,900K">500K</bitrate>
    <frame_rate items="r25,r30" item_data="25,30">25</frame_rate></vcodec></x>)");
  files.Write("codec/bare.xml", "<x><vcodec><codec>flv</codec></vcodec></x>");
  files.Write("codec/audio.xml", R"(<x><acodec><codec>aac</codec>
    <bitrate items="64K,128K">64K</bitrate>
    <sample_rate items="44100,48000">48000</sample_rate></acodec></x>)");

  LoadedCatalogue catalogue(files);
  ASSERT_TRUE(catalogue.loaded);
  EXPECT_THAT(catalogue.log, IsEmpty());
  const TProfile& profile = catalogue.Profile(0, 0);
  ASSERT_EQ(profile.VideoCodecs.size(), 3u);

  // Complete overrides bring their own lists; the codec file's default stays unused.
  const TVideoCodc& own = *profile.VideoCodecs[0];
  EXPECT_EQ(own.Codec, "libx264");
  EXPECT_THAT(own.SizeItems, ElementsAre("A", "B"));
  EXPECT_THAT(own.SizeItemData, ElementsAre("1x1", "2x2"));
  EXPECT_EQ(own.Size, "2x2");
  // Once a choice overrides a value, its Def field stays empty even though the codec file has a
  // default.
  EXPECT_EQ(own.DefSize, "");
  EXPECT_THAT(own.BitrateItems, ElementsAre("1K", "2K"));
  // Bitrate has only an items list, so items alone make this override complete.
  EXPECT_EQ(own.Bitrate, "2K");
  EXPECT_EQ(own.DefBitrate, "");
  // A frame-rate override with items but no item_data takes both lists from the codec file.
  EXPECT_THAT(own.FrameRateItems, ElementsAre("r25", "r30"));
  EXPECT_THAT(own.FrameRateItemData, ElementsAre("25", "30"));
  // Frame rate needs both items and item_data. This override is therefore incomplete: the lists
  // come from the codec file while the value 15 still applies.
  EXPECT_EQ(own.FrameRate, "15");
  EXPECT_EQ(own.DefFrameRate, "");

  // The same codec file read for another choice still gives its own values.
  const TVideoCodc& plain = *profile.VideoCodecs[1];
  EXPECT_THAT(plain.SizeItems, ElementsAre("S", "M"));
  // Reading full.xml again for a second choice gives its own values, unaffected by the first
  // choice's overrides.
  EXPECT_EQ(plain.Size, "320x240");
  EXPECT_EQ(plain.DefSize, "320x240");
  EXPECT_EQ(plain.Bitrate, "500K");
  EXPECT_EQ(plain.DefFrameRate, "25");

  // Overrides of a codec file that has no such element: only the values, no lists.
  const TVideoCodc& bare = *profile.VideoCodecs[2];
  // A <codec> override replaces the file's "flv" with "mpeg4".
  EXPECT_EQ(bare.Codec, "mpeg4");
  EXPECT_THAT(bare.SizeItems, IsEmpty());
  EXPECT_THAT(bare.SizeItemData, IsEmpty());
  // The size override has items but no item_data, and bare.xml has no size element to supply
  // lists, so only the value 9x9 remains.
  EXPECT_EQ(bare.Size, "9x9");
  EXPECT_EQ(bare.DefSize, "");
  EXPECT_THAT(bare.BitrateItems, IsEmpty());
  EXPECT_EQ(bare.Bitrate, "700K");

  ASSERT_EQ(profile.AudioCodecs.size(), 1u);
  const TAudioCodc& audio = *profile.AudioCodecs[0];
  EXPECT_THAT(audio.BitrateItems, ElementsAre("8K"));
  EXPECT_EQ(audio.Bitrate, "8K");
  EXPECT_EQ(audio.DefBitrate, "");
  EXPECT_THAT(audio.SampleRateItems, ElementsAre("44100", "48000"));
  // The sample_rate override carries no items, so the codec file's lists stay while the value and
  // an empty default come from the override.
  EXPECT_EQ(audio.SampleRate, "22050");
  EXPECT_EQ(audio.DefSampleRate, "");
}

TEST(PfDataServiceTest, BrokenEntriesAreLoggedAndSkippedAlone) {
  TempCatalogue files;
  files.Write("general.xml", R"(<general><name>n</name><catalog>
  <category name="a" icon="0" viewname="A">
    <p href="broken.xml"/>
    <p href="missing.xml"/>
    <p href="no_full_name.xml"/>
    <p reference="without href"/>
    <p href="sub/good.xml"/>
  </category>
  <category name="b" icon="1"><p href="sub/good.xml"/></category>
  <category name="c" icon="2" viewname="C"/>
</catalog></general>)");
  files.Write("broken.xml", "<profile unique_id=\"x\"><name>broken</name>");
  files.Write("no_full_name.xml",
              "<profile unique_id=\"x\"><name>n</name><desc>d</desc><icon>i</icon>"
              "<catalog>c</catalog><ext_name items=\"mp4\">mp4</ext_name></profile>");
  files.Write("sub/good.xml", ProfileFile(R"(
<vcodec default="ok">
  <k href="codec/nocodec.xml" name="no codec"/>
  <k href="codec/nocodec.xml" name="overridden"><codec>mpeg4</codec></k>
  <k href="codec/absent.xml" name="absent file"/>
  <k href="codec/ok.xml"/>
  <k href="codec/ok.xml" name="ok"/>
  <k href="codec/bad_size.xml" name="size without item_data"/>
</vcodec>
<acodec default="a">
  <k href="codec/ok.xml" name="video file as audio"/>
  <k href="codec/audio.xml" name="a"/>
</acodec>)",
                                          "good"));
  files.Write("codec/nocodec.xml", R"(<x><vcodec><size items="S" item_data="1x1">1x1</size>
                                      </vcodec></x>)");
  files.Write("codec/ok.xml", "<x><vcodec><codec>libx264</codec></vcodec></x>");
  files.Write("codec/bad_size.xml",
              "<x><vcodec><codec>mpeg4</codec><size items=\"S\">1x1</size></vcodec></x>");
  files.Write("codec/audio.xml", "<x><acodec><codec>aac</codec></acodec></x>");

  LoadedCatalogue catalogue(files);
  // Failed entries never fail the load as a whole; the load reports success despite them.
  ASSERT_TRUE(catalogue.loaded);

  // Category b lacks viewname; a and c load.
  ASSERT_EQ(catalogue.service.General.Categories().size(), 2u);
  EXPECT_EQ(catalogue.Category(0).Name, "a");
  EXPECT_EQ(catalogue.Category(1).Name, "c");
  // Of the five references, only sub/good.xml loads: one file is malformed, one is absent, one
  // lacks <full_name>, and one has no href.
  ASSERT_EQ(catalogue.Category(0).Profiles.size(), 1u);
  const TProfile& good = catalogue.Profile(0, 0);
  EXPECT_EQ(good.Name, "good");
  ASSERT_EQ(good.VideoCodecs.size(), 2u);
  // The "no codec" choice is dropped because nocodec.xml lacks <codec>, while "overridden"
  // survives by supplying its own. That shows <codec> is checked after the overrides are applied;
  // the size 1x1 still comes from the file.
  EXPECT_EQ(good.VideoCodecs[0]->Name, "overridden");
  EXPECT_EQ(good.VideoCodecs[0]->Codec, "mpeg4");
  EXPECT_EQ(good.VideoCodecs[0]->Size, "1x1");
  // The unnamed choice and the one whose size has items without item_data are both dropped,
  // leaving "ok".
  EXPECT_EQ(good.VideoCodecs[1]->Name, "ok");
  ASSERT_EQ(good.AudioCodecs.size(), 1u);
  // ok.xml has no <acodec> element, so it cannot back an audio choice and only "a" remains.
  EXPECT_EQ(good.AudioCodecs[0]->Name, "a");

  // Codec hrefs inside sub/good.xml resolve against the catalogue folder, not the profile's own
  // folder, as the expected paths below show.
  const std::string dir = files.CatalogueDir();
  const auto& log = catalogue.log;
  EXPECT_THAT(log, Contains(AllOf(HasSubstr(dir + "broken.xml"), HasSubstr("profile skipped"))));
  EXPECT_THAT(log, Contains(AllOf(HasSubstr(dir + "missing.xml"), HasSubstr("not found"))));
  EXPECT_THAT(log, Contains(AllOf(HasSubstr(dir + "no_full_name.xml"), HasSubstr("<full_name>"),
                                  HasSubstr("profile skipped"))));
  EXPECT_THAT(log, Contains(AllOf(HasSubstr(dir + "general.xml"), HasSubstr("\"href\""),
                                  HasSubstr("profile skipped"))));
  EXPECT_THAT(log, Contains(AllOf(HasSubstr(dir + "general.xml"), HasSubstr("\"viewname\""),
                                  HasSubstr("category skipped"))));
  EXPECT_THAT(log, Contains(AllOf(HasSubstr(dir + "codec/nocodec.xml"), HasSubstr("<codec>"),
                                  HasSubstr("\"no codec\""), HasSubstr(dir + "sub/good.xml"))));
  EXPECT_THAT(log,
              Contains(AllOf(HasSubstr(dir + "codec/absent.xml"), HasSubstr("\"absent file\""))));
  EXPECT_THAT(log, Contains(AllOf(HasSubstr(dir + "sub/good.xml"), HasSubstr("\"name\""),
                                  HasSubstr("video codec choice"))));
  EXPECT_THAT(log,
              Contains(AllOf(HasSubstr(dir + "codec/bad_size.xml"), HasSubstr("\"item_data\""))));
  EXPECT_THAT(log, Contains(AllOf(HasSubstr(dir + "codec/ok.xml"), HasSubstr("<acodec>"),
                                  HasSubstr("audio codec choice"))));
  // One line per dropped entry: three profile files, the href-less reference, category b, and five
  // codec choices make ten.
  EXPECT_EQ(log.size(), 10u);
}

TEST(PfDataServiceTest, UnusableGeneralFileFailsTheLoad) {
  struct Case {
    const char* name;
    const char* general;  // null: no general.xml at all
    const char* logged;
  };
  for (const Case& c : {Case{"missing", nullptr, "not found"},
                        Case{"malformed", "<general><catalog>", "cannot be read"},
                        Case{"no catalog", "<general><name>n</name></general>", "<catalog>"}}) {
    SCOPED_TRACE(c.name);
    TempCatalogue files;
    // A null text means general.xml is not written at all.
    if (c.general) files.Write("general.xml", c.general);
    LoadedCatalogue catalogue(files);
    // A fresh TempCatalogue per case keeps files from one case out of the next.
    EXPECT_FALSE(catalogue.loaded);
    EXPECT_THAT(catalogue.service.General.Categories(), IsEmpty());
    // Each failure yields exactly one message naming general.xml. The malformed text also lacks
    // <name>, but reading stops before that is checked.
    ASSERT_EQ(catalogue.log.size(), 1u);
    EXPECT_THAT(catalogue.log[0],
                AllOf(HasSubstr(files.CatalogueDir() + "general.xml"), HasSubstr(c.logged)));
  }
}

TEST(PfDataServiceTest, EmptyCatalogueAndMissingNameStillLoad) {
  TempCatalogue files;
  files.Write("general.xml", "<general><catalog/></general>");
  LoadedCatalogue catalogue(files);
  EXPECT_TRUE(catalogue.loaded);
  EXPECT_THAT(catalogue.service.General.Categories(), IsEmpty());
  // A missing <name> is logged, and here Name comes back as "general" while the load still
  // succeeds.
  EXPECT_EQ(catalogue.service.General.Name, "general");
  EXPECT_THAT(catalogue.log, ElementsAre(HasSubstr("<name>")));
}

TEST(PfDataServiceTest, DuplicateCategoryNamesKeepBothInFileOrder) {
  TempCatalogue files;
  files.Write("general.xml", R"(<general><name>n</name><catalog>
    <category name="same" icon="0" viewname="first"><p href="one.xml"/></category>
    <category name="same" icon="1" viewname="second"><p href="two.xml"/></category>
  </catalog></general>)");
  files.Write("one.xml", ProfileFile("", "one"));
  files.Write("two.xml", ProfileFile("", "two"));

  LoadedCatalogue catalogue(files);
  ASSERT_TRUE(catalogue.loaded);
  ASSERT_EQ(catalogue.service.General.Categories().size(), 2u);
  EXPECT_EQ(catalogue.Profile(1, 0).Name, "two");
  // FindCategory returns the first category with a matching name, so the second "same" is
  // reachable only through Categories().
  const TProfileAdp* found = catalogue.service.General.FindCategory("same");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->ViewName, "first");
  EXPECT_EQ(found->Profiles.at(0)->Name, "one");
}

}  // namespace
}  // namespace corvell
