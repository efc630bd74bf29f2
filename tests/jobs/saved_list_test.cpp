/*
 * Tests the saved conversion list. SavedListText turns TSavedEntry values into XML text,
 * WriteFileAtomically puts that text in place through a ".tmp" file, and ReadSavedList and
 * ParseSavedList read it back into a TSavedListRead of entries, problem lines and a KeepCopy flag.
 * Entries() builds a fixed set of entries of several kinds, and round trips are compared against
 * it. The other tests cut, damage or replace the text or the file and check three things: the
 * usable entries still come back, each bad piece is named in Problems, and KeepCopy is set
 * whenever anything was damaged or refused.
 */
#include "jobs/saved_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "jobs/entry_values.h"
#include "support/pipes_and_sockets.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Reads the whole file in binary mode, so the text compared is byte for byte what was written.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Overwrites the file in binary mode; used to plant a cut temporary file or a plain list beside
// the list.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A value for every field, so the text of each field appears in the written list and a field lost
// on reading shows up as a difference.
TEntryValues SomeValues() {
  TEntryValues v;
  v.Ext = "mp4";
  v.VCodec = "libx264";
  v.VSize = "1280x720";
  v.VBitrate = "1500K";
  v.Aspect = "ignore_me";
  v.FrameRate = "30";
  v.Zoom = "1";
  v.ACodec = "aac";
  v.ABitrate = "128K";
  v.SampleRate = "44100";
  v.Channels = "2";
  v.Volume = 150;
  return v;
}

// Entries of every kind, with texts that XML and a careless writer get wrong.
std::vector<TSavedEntry> Entries() {
  // The source holds a quote, angle brackets, an ampersand, a tab and non-ASCII text, so attribute
  // escaping must bring each of them back unchanged.
  TSavedEntry video;
  video.Source = "/home/u/旅行 \"best\" <1> & more\tcut.mp4";
  video.State = TSavedState::Converting;
  video.PartialOutput = "/out/.旅行.mp4_(new)_AbCd.part.mp4";
  video.VideoSize = "1920x1080";
  video.DurationText = "00:01:02";
  video.FormatName = "QuickTime / MOV";
  video.FileSizeText = "12.00MB";
  video.ProfileId = "zazi.h264.720p";
  video.VideoChoice = "H.264 720p";
  video.AudioChoice = "AAC";
  video.Values = SomeValues();
  // Read as start 1'500'000 with sel-start 12 and duration 4'250'000 with sel-end 57, the same
  // order the released-layout test checks against its attributes.
  video.Trim = TDurationEft{true, 1'500'000, 12, 4'250'000, 57};
  // 1/3 and 99.6 - 1/3 have no short decimal form, so the writer must keep enough digits for the
  // long doubles to compare equal after reading.
  video.Crop = TCropEft{true, 10.125L, 1.0L / 3, 0, 99.6L - 1.0L / 3};
  TWarterMarkEft mark;
  mark.Enabled = true;
  // Leading and trailing spaces and a newline must survive the attribute untrimmed.
  mark.Text = "  © corvell\nline two ";
  mark.Left = 5.5L;
  mark.Top = 95;
  mark.FontName = "Noto Sans CJK SC";
  mark.FontSize = 24;
  // 0x00FF8000 is 16744448, the color written in the released-layout test below.
  mark.FontColor = 0x00FF8000;
  mark.FontStyle = fsBold | fsItalic;
  video.Watermark = mark;

  TSavedEntry audio;
  audio.Source = "/music/song.flac";
  audio.State = TSavedState::Failed;
  audio.DurationText = "00:03:10";
  audio.FormatName = "raw FLAC";
  audio.FileSizeText = "20.00MB";
  audio.ProfileId = "audio.mp3";
  audio.AudioChoice = "MP3";
  audio.Values = SomeValues();
  // An empty VCodec must read back as an empty field, not as one left out.
  audio.Values->VCodec.clear();
  audio.Trim = TDurationEft{false, 0, 0, 0, 30};  // marks set, never applied

  TSavedEntry rotated;
  rotated.Source = "/phone/VID_0001.mp4";
  rotated.State = TSavedState::Stopped;
  rotated.VideoSize = "1080x1920";  // upright
  rotated.ProfileId = "video.mp4";
  rotated.Values = SomeValues();
  // Kept though disabled; top 25 plus bottom 25 leaves half the picture, so the reader's
  // no-picture check passes it.
  rotated.Crop = TCropEft{false, 0, 25, 0, 25};

  TSavedEntry unprobed;  // listed, not probed yet, a profile already picked
  unprobed.Source = "/new/clip.mkv";
  unprobed.ProfileId = "zazi.h264.480p";
  unprobed.Values = SomeValues();

  // Only a source: Values, Trim, Crop and Watermark stay empty, and the reader must not fill them
  // in.
  TSavedEntry bare;  // nothing but the file
  bare.Source = "/x/y.avi";
  return {video, audio, rotated, unprobed, bare};
}

TEST(SavedListTest, EveryKindOfEntryComesBackEqualInOrder) {
  test::TempDir dir;
  const std::string path = dir.File("list.xml");
  std::string error;
  // The entries are compared in order, so both writing and reading must keep list order.
  ASSERT_TRUE(WriteFileAtomically(path, SavedListText(Entries()), error)) << error;
  // A successful write leaves no temporary file behind.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  const TSavedListRead read = ReadSavedList(path);
  EXPECT_THAT(read.Problems, IsEmpty());
  EXPECT_FALSE(read.KeepCopy);
  ASSERT_THAT(read.Entries, SizeIs(Entries().size()));
  for (size_t i = 0; i < Entries().size(); ++i) {
    SCOPED_TRACE(Entries()[i].Source);
    EXPECT_TRUE(read.Entries[i] == Entries()[i]);
  }
  // A person can read it: the version, the paths and the texts as they are.
  const std::string text = ReadText(path);
  // The attributes are written in a fixed order, source before state, since the checks match whole
  // substrings.
  EXPECT_THAT(text, HasSubstr("<corvell-list version=\"1\">"));
  EXPECT_THAT(text, HasSubstr("source=\"/music/song.flac\" state=\"failed\""));

  // A missing file is an empty list, nothing to complain about.
  const TSavedListRead none = ReadSavedList(dir.File("none.xml"));
  EXPECT_THAT(none.Entries, IsEmpty());
  EXPECT_THAT(none.Problems, IsEmpty());
  EXPECT_FALSE(none.KeepCopy);
}

// The text is written without a document; it must be laid out as an XML library lays out the
// same document, and escape what the library's reader reads back.
TEST(SavedListTest, TheTextIsWhatAnXmlLibraryWritesOfIt) {
  // Includes the empty list, so a list with no entries must also match the library's layout.
  for (const std::vector<TSavedEntry>& entries : {Entries(), std::vector<TSavedEntry>{}}) {
    const std::string text = SavedListText(entries);
    pugi::xml_document doc;
    ASSERT_TRUE(
        doc.load_buffer(text.data(), text.size(),
                        (pugi::parse_default | pugi::parse_declaration | pugi::parse_comments) &
                            ~pugi::parse_wconv_attribute));
    std::ostringstream again;
    // format_no_empty_element_tags writes childless elements as open and close tags, as in the
    // released-layout text below.
    doc.save(again, "  ", pugi::format_indent | pugi::format_no_empty_element_tags,
             pugi::encoding_utf8);
    EXPECT_EQ(again.str(), text);
  }
}

TEST(SavedListTest, ASaveInterruptedAtAnyByteLeavesTheOldListWhole) {
  test::TempDir dir;
  const std::string path = dir.File("list.xml");
  std::vector<TSavedEntry> old = Entries();
  // The old list holds only the first two entries, so reading the cut new text by mistake would
  // show up as extra entries.
  old.resize(2);
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(path, SavedListText(old), error)) << error;
  const std::string next = SavedListText(Entries());
  // A crash while writing leaves the temporary file cut anywhere; the list is the old one.
  for (size_t cut = 0; cut <= next.size(); ++cut) {
    WriteText(path + ".tmp", next.substr(0, cut));
    const TSavedListRead read = ReadSavedList(path);
    // Reading goes only by the list itself and ignores the temporary file whatever it holds.
    ASSERT_TRUE(read.Entries == old) << "cut at " << cut;
    ASSERT_THAT(read.Problems, IsEmpty());
  }
  // The next save goes through and leaves no temporary file behind.
  ASSERT_TRUE(WriteFileAtomically(path, next, error)) << error;
  EXPECT_TRUE(ReadSavedList(path).Entries == Entries());
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(SavedListTest, AListCutAnywhereGivesItsWholeEntriesAndNamesTheDamage) {
  const std::vector<TSavedEntry> all = Entries();
  const std::string text = SavedListText(all);
  std::vector<size_t> ends;  // where each entry's element ends
  for (size_t at = text.find("</entry>"); at != std::string::npos;
       at = text.find("</entry>", at + 1)) {
    // 8 is the length of "</entry>", so each end is the first byte after an entry's closing tag.
    ends.push_back(at + 8);
  }
  ASSERT_THAT(ends, SizeIs(all.size()));
  // 15 is the length of "</corvell-list>"; a cut at or past this point loses only what follows the
  // closing tag.
  const size_t listEnd = text.find("</corvell-list>") + 15;
  // The full text is left out of this loop; the round-trip test covers it.
  for (size_t cut = 0; cut < text.size(); ++cut) {
    const TSavedListRead read = ParseSavedList(text.substr(0, cut));
    // Every entry written whole comes back equal; one cut short could name another file (a path
    // cut after "clip.mp4" of "clip.mp4.old") and is left out.
    size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= cut) ++whole;
    ASSERT_EQ(read.Entries.size(), whole) << "cut at " << cut;
    for (size_t i = 0; i < whole; ++i) ASSERT_TRUE(read.Entries[i] == all[i]) << "cut at " << cut;
    // An empty text reads like a missing file, and a cut after the closing tag loses nothing, so
    // neither counts as damage.
    const bool damaged = cut > 0 && cut < listEnd;
    ASSERT_EQ(read.KeepCopy, damaged) << "cut at " << cut;
    ASSERT_EQ(read.Problems.empty(), !damaged) << "cut at " << cut;
  }
}

TEST(SavedListTest, DamagedNewerAndHostileFilesGiveWhatCanBeUsedAndNameTheRest) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> sources;   // the entries that come back
    std::vector<std::string> problems;  // a piece of each problem line, in order
  };
  const std::string head = "<?xml version=\"1.0\"?>\n";
  // Each case lists a piece of every expected problem line in order, and the size check makes sure
  // no other problem is reported.
  for (const Case& c : std::vector<Case>{
           {"not XML", "\x89PNG\r\n\x1a\n\0\0binary", {}, {"损坏", "没有转换列表"}},
           {"another XML file", head + "<catalogue version=\"1\"/>", {}, {"没有转换列表"}},
           {"no version",
            head + "<corvell-list><entry source=\"/a.mp4\"/></corvell-list>",
            {"/a.mp4"},
            {"没有版本号"}},
           {"a newer version",
            head + "<corvell-list version=\"7\"><group name=\"g\"/>"
                   "<entry source=\"/a.mp4\" state=\"queued\" colour=\"red\">"
                   "<profile id=\"video.mp4\"/><chapters/></entry></corvell-list>",
            {"/a.mp4"},
            {"版本 7", "<group>", "queued"}},
           {"sources that are not full paths",
            head + "<corvell-list version=\"1\"><entry/><entry source=\"a.mp4\"/>"
                   "<entry source=\"/b.mp4\"/></corvell-list>",
            {"/b.mp4"},
            {"第 1 项", "第 2 项"}},
           {"numbers out of range",
            head + "<corvell-list version=\"1\"><entry source=\"/a.mp4\">"
                   "<crop enabled=\"true\" left=\"1e4000\" top=\"0\" right=\"0\" bottom=\"0\"/>"
                   "<watermark enabled=\"true\" left=\"nan\" text=\"x\"/>"
                   "<trim enabled=\"true\" start=\"-5\" duration=\"1\"/>"
                   "<values volume=\"123456789\"/></entry></corvell-list>",
            {"/a.mp4"},
            {"volume", "(trim)", "(crop)", "(watermark)"}},
       }) {
    SCOPED_TRACE(c.what);
    const TSavedListRead read = ParseSavedList(c.text);
    std::vector<std::string> sources;
    for (const TSavedEntry& e : read.Entries) sources.push_back(e.Source);
    EXPECT_EQ(sources, c.sources);
    // KeepCopy is expected in every case, since each text is damaged, from a newer format or
    // partly refused.
    EXPECT_TRUE(read.KeepCopy);
    // For the newer version only three problems are expected, so the unknown colour attribute and
    // the chapters element inside the entry raise none.
    ASSERT_THAT(read.Problems, SizeIs(c.problems.size()));
    for (size_t i = 0; i < c.problems.size(); ++i) {
      EXPECT_THAT(read.Problems[i], HasSubstr(c.problems[i]));
    }
  }

  // What was usable stays: the bad effects are left out whole, the volume is the codec
  // choice's, as are the values the file does not give.
  const TSavedListRead read =
      ParseSavedList(head +
                     "<corvell-list version=\"1\"><entry source=\"/a.mp4\" state=\"stopped\">"
                     "<crop enabled=\"true\" left=\"-1\" top=\"0\" right=\"0\" bottom=\"0\"/>"
                     "<values ext=\"avi\" volume=\"x\"/></entry></corvell-list>");
  ASSERT_THAT(read.Entries, SizeIs(1));
  EXPECT_EQ(read.Entries[0].State, TSavedState::Stopped);
  EXPECT_FALSE(read.Entries[0].Crop.has_value());
  ASSERT_TRUE(read.Entries[0].Values.has_value());
  EXPECT_EQ(read.Entries[0].Values->Ext, "avi");
  // Every field bit except bit 0 is set: only ext, the first field, was taken from the file. The
  // unreadable volume and the fields the file does not give are marked as left out.
  EXPECT_EQ(read.Entries[0].ValuesLeftOut, ((1u << kEntryFields.size()) - 1) & ~1u);
}

// The saved list's one mapping of an entry's own values: every field written under its name and
// read back by it, and a value that corvell-cli would refuse named and left out, alone.
TEST(SavedListTest, EveryOwnValueGoesByItsFieldAndOneThatIsNoValueIsNamedAndLeftOut) {
  TEntryValues magic = SomeValues();
  magic.VCodec.clear();  // an audio profile
  // The sentinel texts, an empty VCodec and a volume of 0 must all be written and read back as
  // values, not refused.
  magic.VSize = magic.FrameRate = magic.Zoom = kIgnoreMe;
  magic.VBitrate = magic.ABitrate = kDefault;
  magic.Volume = 0;
  for (const TEntryValues& values : {SomeValues(), magic}) {
    TSavedEntry entry;
    entry.Source = "/a.mp4";
    entry.ProfileId = "zazi.h264.720p";
    entry.Values = values;
    const std::string text = SavedListText({entry});
    for (const TEntryField& field : kEntryFields) {
      // Each field is written as a space, its name, '=' and its text in quotes, which is also how
      // the refusal loop below finds it.
      EXPECT_THAT(text,
                  HasSubstr(" " + std::string(field.Name) + "=\"" + field.Text(values) + "\""));
    }
    const TSavedListRead read = ParseSavedList(text);
    EXPECT_THAT(read.Problems, IsEmpty());
    ASSERT_THAT(read.Entries, SizeIs(1));
    EXPECT_TRUE(read.Entries[0] == entry);
  }

  // Each pair puts one bad text into one field. A volume of 0 passes the loop above, while -5 and
  // 1001 are refused.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"ext", "../../x"},         {"ext", ""},
      {"vcodec", "lib x264"},     {"vsize", "100000x100000"},
      {"vbitrate", "999999999K"}, {"aspect", "0:0"},
      {"frame-rate", "100000"},   {"zoom", "-1"},
      {"acodec", "a/b"},          {"abitrate", "1000000K"},
      {"sample-rate", "0"},       {"channels", "999"},
      {"volume", "1001"},         {"volume", "-5"},
  };
  TSavedEntry entry;
  entry.Source = "/a.mp4";
  entry.ProfileId = "zazi.h264.720p";
  entry.Values = SomeValues();
  const std::string text = SavedListText({entry});
  for (const auto& [name, bad] : refused) {
    SCOPED_TRACE(name + "=" + bad);
    size_t i = 0;
    while (i < kEntryFields.size() && kEntryFields[i].Name != name) ++i;
    ASSERT_LT(i, kEntryFields.size());
    const std::string good = " " + name + "=\"" + kEntryFields[i].Text(*entry.Values) + "\"";
    std::string damaged = text;
    // Swaps the good attribute text in the written list for the bad one, leaving everything else
    // byte for byte.
    damaged.replace(damaged.find(good), good.size(), " " + name + "=\"" + bad + "\"");
    const TSavedListRead read = ParseSavedList(damaged);
    ASSERT_THAT(read.Problems, SizeIs(1));
    // The problem names the entry's source and the refused attribute exactly as it stood in the
    // file.
    EXPECT_THAT(read.Problems[0], HasSubstr("/a.mp4: " + name + "=\"" + bad + "\""));
    EXPECT_TRUE(read.KeepCopy);
    ASSERT_THAT(read.Entries, SizeIs(1));
    // Only the refused field's bit is set; for example a bad ext, at index 0, gives ValuesLeftOut
    // 1.
    EXPECT_EQ(read.Entries[0].ValuesLeftOut, 1u << i);
    // The others as they were.
    for (size_t k = 0; k < kEntryFields.size(); ++k) {
      if (k == i) continue;
      EXPECT_EQ(kEntryFields[k].Text(*read.Entries[0].Values), kEntryFields[k].Text(*entry.Values))
          << kEntryFields[k].Name;
    }
  }
}

TEST(SavedListTest, EffectsThatConvertNothingOrLeaveNoPictureAreNamedAndLeftOut) {
  // Each case puts one effect element inside a single entry, so which effect came back decides
  // whether the case was taken.
  const std::string head =
      "<?xml version=\"1.0\"?><corvell-list version=\"1\"><entry source=\"/a.mp4\">";
  struct Case {
    const char* element;
    const char* problem;  // empty: taken
  };
  // Crops appear to be measured against 100: 60 on every side, or top 50 plus bottom 50, is
  // refused, while left 49.9 plus right 50 is taken.
  for (const Case& c : std::vector<Case>{
           {"<crop enabled=\"true\" left=\"60\" top=\"60\" right=\"60\" bottom=\"60\"/>",
            "不会留下画面"},
           // Taken whether applied or not: an entry that has a crop is cropped.
           {"<crop enabled=\"false\" left=\"0\" top=\"50\" right=\"0\" bottom=\"50\"/>",
            "不会留下画面"},
           {"<crop enabled=\"true\" left=\"49.9\" top=\"0\" right=\"50\" bottom=\"0\"/>", ""},
           {"<trim enabled=\"true\" start=\"5\" duration=\"0\"/>", "不包含任何内容"},
           {"<trim enabled=\"true\" start=\"1000000000000001\" duration=\"1\"/>", "(trim)"},
           // Marks set but never applied.
           {"<trim enabled=\"false\" start=\"5\" duration=\"0\"/>", ""},
       }) {
    SCOPED_TRACE(c.element);
    const TSavedListRead read = ParseSavedList(head + c.element + "</entry></corvell-list>");
    ASSERT_THAT(read.Entries, SizeIs(1));
    // An empty problem text marks a case whose effect is taken.
    const bool taken = *c.problem == 0;
    // Only one effect element is present, so whichever of Crop or Trim is set shows whether it was
    // taken.
    EXPECT_EQ(read.Entries[0].Crop.has_value() || read.Entries[0].Trim.has_value(), taken);
    if (taken) {
      EXPECT_THAT(read.Problems, IsEmpty());
    } else {
      ASSERT_THAT(read.Problems, SizeIs(1));
      EXPECT_THAT(read.Problems[0], HasSubstr("/a.mp4"));
      EXPECT_THAT(read.Problems[0], HasSubstr(c.problem));
    }
  }
}

// A list as the first released corvell wrote it, byte for byte: it must load as it did.
TEST(SavedListTest, AListWrittenByTheReleasedVersionLoadsWhole) {
  // Written with explicit open and close tags and an XML encoding declaration; reading it must
  // raise no problem and leave nothing out.
  const std::string released = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- corvell's conversion list: the entries not converted yet, in list order -->
<corvell-list version="1">
  <entry source="/home/u/clip.mp4" state="stopped">
    <probe video-size="1920x1080" duration="00:01:02" format="mov,mp4,m4a,3gp,3g2,mj2" file-size="12.00MB"></probe>
    <profile id="zazi.h264.720p" video-choice="H.264 720p" audio-choice="AAC"></profile>
    <values ext="mp4" vcodec="libx264" vsize="1280x720" vbitrate="2000K" aspect="ignore_me" frame-rate="30" zoom="" acodec="aac" abitrate="128K" sample-rate="44100" channels="2" volume="150"></values>
    <trim enabled="true" start="1500000" duration="4250000" sel-start="12" sel-end="57"></trim>
    <crop enabled="true" left="10" top="5" right="10" bottom="5"></crop>
    <watermark enabled="true" text="© corvell" left="5.5" top="95" font="" font-size="24" color="16744448" style="3"></watermark>
  </entry>
  <entry source="/music/song.flac" state="new">
    <profile id="audio.mp3" video-choice="" audio-choice="MP3"></profile>
    <values ext="mp3" vcodec="" vsize="" vbitrate="" aspect="" frame-rate="" zoom="" acodec="libmp3lame" abitrate="default" sample-rate="44100" channels="2" volume="100"></values>
  </entry>
</corvell-list>
)";
  const TSavedListRead read = ParseSavedList(released);
  EXPECT_THAT(read.Problems, IsEmpty());
  EXPECT_FALSE(read.KeepCopy);
  ASSERT_THAT(read.Entries, SizeIs(2));
  const TSavedEntry& clip = read.Entries[0];
  EXPECT_EQ(clip.State, TSavedState::Stopped);
  EXPECT_EQ(clip.VideoChoice, "H.264 720p");
  ASSERT_TRUE(clip.Values.has_value());
  EXPECT_EQ(clip.ValuesLeftOut, 0u);
  TEntryValues v;
  v.Ext = "mp4";
  v.VCodec = "libx264";
  v.VSize = "1280x720";
  v.VBitrate = "2000K";
  v.Aspect = "ignore_me";
  v.FrameRate = "30";
  v.ACodec = "aac";
  v.ABitrate = "128K";
  v.SampleRate = "44100";
  v.Channels = "2";
  v.Volume = 150;
  // v leaves Zoom at its default, matching the empty zoom attribute in the text.
  EXPECT_TRUE(*clip.Values == v);
  EXPECT_TRUE(clip.Trim == (TDurationEft{true, 1'500'000, 12, 4'250'000, 57}));
  // The whole-number crop sides read back as the same long double values.
  EXPECT_TRUE(clip.Crop == (TCropEft{true, 10, 5, 10, 5}));
  ASSERT_TRUE(clip.Watermark.has_value());
  EXPECT_EQ(clip.Watermark->FontColor, 16744448u);
  EXPECT_EQ(clip.Watermark->FontStyle, fsBold | fsItalic);
  const TSavedEntry& song = read.Entries[1];
  ASSERT_TRUE(song.Values.has_value());
  EXPECT_EQ(song.ValuesLeftOut, 0u);
  // The "default" bitrate text is kept as it stands, not refused.
  EXPECT_EQ(song.Values->ABitrate, "default");
  EXPECT_EQ(song.Values->VCodec, "");
  EXPECT_EQ(song.Values->Volume, 100);
}

TEST(SavedListTest, WhatIsNoRegularFileOrTooBigIsNotReadButNamed) {
  test::TempDir dir;
  const std::string list = SavedListText(Entries());
  const std::string fifo = dir.File("fifo.xml");
  ASSERT_TRUE(test::MakeFifo(fifo));
  const test::PipeWatch watch(fifo);
  // Following the link reaches a device that never ends, so its file type must be checked before
  // anything is read.
  std::filesystem::create_symlink("/dev/zero", dir.File("zero.xml"));
  std::filesystem::create_directory(dir.File("folder.xml"));
  WriteText(dir.File("list.xml"), list);
  std::filesystem::create_symlink(dir.File("list.xml"), dir.File("link.xml"));
  struct Case {
    std::string file;
    // The largest size in bytes that is read. The cases show the limit is inclusive: a list
    // exactly list.size() bytes long is read, while one byte less refuses it.
    size_t maxBytes;
    const char* problem;  // empty: the list is read
  };
  for (const Case& c : std::vector<Case>{
           {fifo, kMaxSavedListBytes, "不是普通文件 (命名管道)"},
           {dir.File("zero.xml"), kMaxSavedListBytes, "不是普通文件 (设备)"},
           {dir.File("folder.xml"), kMaxSavedListBytes, "不是普通文件 (文件夹)"},
           {dir.File("list.xml"), list.size() - 1, "文件超过"},
           {dir.File("list.xml"), list.size(), ""},
           {dir.File("link.xml"), list.size(), ""},  // a link to a list is a list
       }) {
    SCOPED_TRACE(c.file + " at most " + std::to_string(c.maxBytes));
    const TSavedListRead read = ReadSavedList(c.file, c.maxBytes);
    if (*c.problem == 0) {
      EXPECT_THAT(read.Problems, IsEmpty());
      EXPECT_TRUE(read.Entries == Entries());
      continue;
    }
    // A refused file gives no entries at all and exactly one problem naming why.
    EXPECT_THAT(read.Entries, IsEmpty());
    ASSERT_THAT(read.Problems, SizeIs(1));
    EXPECT_THAT(read.Problems[0], HasSubstr(c.problem));
    // Kept beside the list that replaces it: the user may want to know what it was.
    EXPECT_TRUE(read.KeepCopy);
  }
  EXPECT_FALSE(watch.Released());
}

}  // namespace
}  // namespace corvell
