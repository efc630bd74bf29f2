/*
 * Pins down how entry values are read, checked and written back: frame sizes, kbit bit rates,
 * whole numbers, the per-kind checks that the command line and the saved list share, and the
 * catalogue's own values. Most tests push a table of text-to-result rows through one function and
 * tag each failure with the row's text, so a new edge case is one more row. The last test loads
 * the runtime catalogue. For every video and audio choice, it checks that each offered value is
 * taken by its field and that every entry field takes back its own Text.
 */
#include "jobs/entry_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "jobs/media_info.h"
#include "profiles/pf_data_adapter.h"
#include "profiles/profile_entities.h"
#include "support/log_lines.h"

namespace corvell {
namespace {

// Parse allows blanks around each number and a leading plus. It refuses a separator other than x,
// a missing side, a zero or negative side, trailing letters, a side too large to hold, and the
// kIgnoreMe marker.
TEST(EntryValuesTest, FrameSizesAreReadWholeAndWrittenWithoutBlanks) {
  struct Case {
    const char* text;
    std::optional<TFrameSize> size;
  };
  const Case cases[] = {
      {"1280x720", TFrameSize{1280, 720}},
      {" 640 x 360\t", TFrameSize{640, 360}},
      {"+2x2", TFrameSize{2, 2}},
      {"1280*720", std::nullopt},
      {"1280x", std::nullopt},
      {"x720", std::nullopt},
      {"0x720", std::nullopt},
      {"-4x4", std::nullopt},
      {"12abx34", std::nullopt},
      {"3000000000x2", std::nullopt},
      {"ignore_me", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(TFrameSize::Parse(c.text), c.size) << c.text;

  // Text drops the blanks that Parse tolerated, so the size always writes back in its compact
  // form.
  EXPECT_EQ(TFrameSize::Parse(" 640 x 360")->Text(), "640x360");
  // Turned swaps the width and the height.
  EXPECT_EQ((TFrameSize{1080, 1920}).Turned(), (TFrameSize{1920, 1080}));
  // Even brings an odd side down to even (321 -> 320, 241 -> 240), but a side of 1 goes up to 2
  // instead of down to zero.
  EXPECT_EQ((TFrameSize{321, 241}).Even(), (TFrameSize{320, 240}));
  EXPECT_EQ((TFrameSize{1, 1}).Even(), (TFrameSize{2, 2}));
  // IsEven is false as soon as one side is odd; here only the height is.
  EXPECT_FALSE((TFrameSize{320, 241}).IsEven());
}

// OutputFrameSizeText gives the source's VideoSize only when VSize holds kIgnoreMe; any other
// VSize is the output size as written.
TEST(EntryValuesTest, TheOutputSizeIsTheSourcesOnlyForIgnoreMe) {
  TMediaInfo entry;
  entry.VideoSize = "720x576";
  entry.VSize = kIgnoreMe;
  EXPECT_EQ(OutputFrameSizeText(entry), "720x576");
  EXPECT_EQ(SourceFrameSize(entry), (TFrameSize{720, 576}));
  entry.VSize = "320x240";
  EXPECT_EQ(OutputFrameSizeText(entry), "320x240");
  // With an empty VideoSize, SourceFrameSize has nothing to parse and its optional stays empty.
  entry.VideoSize.clear();  // no video
  EXPECT_FALSE(SourceFrameSize(entry));
}

// KbitFromText reads the digits before the first K. BitrateFromText multiplies them by 1000, or
// uses the fallback times 1000 when there are none: "768K" -> 768000, "1500" -> 200 x 1000 =
// 200000.
TEST(EntryValuesTest, BitRatesAreTheNumberBeforeTheFirstK) {
  struct Case {
    const char* text;
    std::optional<int> kbit;
    int bits;  // with the builder's fallback of 200
  };
  // "128KK" stops at the first K and gives 128. "2147483K" is 2147483000 bit/s, which still fits
  // an int, while the eleven-digit kbit value is refused rather than wrapped.
  const Case cases[] = {
      {"768K", 768, 768000},
      {"K", std::nullopt, 200000},
      {"1500", std::nullopt, 200000},  // no K
      {"12abK", std::nullopt, 200000},
      {"128KK", 128, 128000},
      {"99999999999K", std::nullopt, 200000},  // beyond int's bit/s
      {"2147483K", 2147483, 2147483000},
      {"default", std::nullopt, 200000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KbitFromText(c.text), c.kbit) << c.text;
    EXPECT_EQ(BitrateFromText(c.text, 200), c.bits) << c.text;
  }
  // KbitText writes the K form that KbitFromText reads, so a value survives the round trip.
  EXPECT_EQ(KbitText(768), "768K");
  EXPECT_EQ(KbitFromText(KbitText(64)), 64);
}

// IntOrDefault takes leading blanks and one sign, but falls back on trailing text, a bare sign or
// a value beyond int. WholeNumber reads the same form into a wider result and fails only beyond
// that.
TEST(EntryValuesTest, WholeNumbersAllowLeadingBlanksAndASignOnly) {
  EXPECT_EQ(IntOrDefault(" 48000", 1), 48000);
  EXPECT_EQ(IntOrDefault("-2", 1), -2);
  EXPECT_EQ(IntOrDefault("48000 Hz", 1), 1);
  EXPECT_EQ(IntOrDefault("+", 1), 1);
  EXPECT_EQ(IntOrDefault("4294967296", 1), 1);
  EXPECT_EQ(WholeNumber("4294967296"), 4294967296LL);
  EXPECT_FALSE(WholeNumber("99999999999999999999"));
}

// The values corvell-cli refuses as options, and a saved list as restored values, by the same
// checks: one row a value, and what each check says of it.
TEST(EntryValuesTest, EachKindOfValueIsCheckedOneWayForTheCommandLineAndTheSavedList) {
  // check says whether a text is taken. taken and refused list texts that must pass and texts that
  // must fail.
  struct Case {
    const char* what;
    std::function<bool(const char*)> check;
    std::vector<const char*> taken, refused;
  };
  // Across kinds, leading zeros, inner or trailing blanks and the default or ignore markers are
  // refused. Bounds: each frame-size side up to 99999, 999999K, a frame rate up to 1000, an aspect
  // side up to 99999, 768000 Hz, 64 channels, and plain names of at most 32 characters with no
  // slash or leading dot.
  const std::vector<Case> cases = {
      {"frame size",
       [](const char* t) { return CheckFrameSize(t).has_value(); },
       {"640x360", "99999x1", "1x99999"},
       {"100000x100000", "100000x360", "0640x360", "640 x 360", "640*360", "0x2", "", "ignore_me"}},
      {"bit rate",
       [](const char* t) { return CheckKbit(t).has_value(); },
       {"768K", "1K", "999999K"},
       {"999999999K", "1000000K", "0768K", "0K", "-64K", "768", "768k", "K", "default"}},
      {"frame rate",
       IsFrameRate,
       {"25", "29.97", "30000/1001", "24000/1001", "1000", "1000/1", "0.5"},
       {"100000", "100000/1", "1001/1", "0", "0/1", "1/0", "01/1", "-25", "25 ", "30000/", "abc"}},
      {"aspect",
       IsAspect,
       {"4:3", "16:9", "1.7777", "99999:1"},
       {"0:3", "4:", "4:3:2", "100000:1", "101", "wide"}},
      {"sample rate",
       IsSampleRate,
       {"8000", "44100", "768000"},
       {"0", "768001", "044100", "44.1k"}},
      {"channels", IsChannels, {"1", "2", "64"}, {"0", "65", "02", "stereo"}},
      {"codec or extension",
       IsPlainName,
       {"libx264", "pcm_s16le", "mp4", "mpeg-ts"},
       {"", "../../x", "a/b", "mp4 ", ".mp4", "abcdefghijklmnopqrstuvwxyz0123456"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* text : c.taken) EXPECT_TRUE(c.check(text)) << text;
    for (const char* text : c.refused) EXPECT_FALSE(c.check(text)) << text;
  }
  // Besides the yes or no, the two Check functions return the parsed value.
  EXPECT_EQ(CheckFrameSize("640x360"), (TFrameSize{640, 360}));
  EXPECT_EQ(CheckKbit("768K"), 768);

  // IsVolume takes 0 through kMaxVolume, both ends included.
  EXPECT_TRUE(IsVolume(0));
  EXPECT_TRUE(IsVolume(kMaxVolume));
  EXPECT_FALSE(IsVolume(kMaxVolume + 1));
  EXPECT_FALSE(IsVolume(-1));

  // Each crop value must lie within 0 to 100. The first and third values must sum below 100, and
  // so must the second and fourth: 10 + 89.9 and 20 + 79.9 leave 0.1 each, while 60 + 60 and 50 +
  // 50 leave nothing. NaN is refused.
  EXPECT_TRUE(CropLeavesPicture(10, 20, 89.9L, 79.9L));
  EXPECT_FALSE(CropLeavesPicture(60, 60, 60, 60));  // "would leave no picture"
  EXPECT_FALSE(CropLeavesPicture(0, 50, 0, 50));
  EXPECT_FALSE(CropLeavesPicture(-1, 0, 0, 0));
  EXPECT_FALSE(CropLeavesPicture(0, 0, 101, 0));
  EXPECT_FALSE(CropLeavesPicture(0, 0, 0, std::numeric_limits<long double>::quiet_NaN()));

  // The start must be 0 or more and below kLongestTrim, and the length above zero. A length whose
  // end would pass the int64 range is refused.
  EXPECT_TRUE(TrimConvertsSomething(0, 1));
  EXPECT_TRUE(TrimConvertsSomething(kLongestTrim - 1, 1));
  EXPECT_FALSE(TrimConvertsSomething(0, 0));
  EXPECT_FALSE(TrimConvertsSomething(-1, 5));
  EXPECT_FALSE(TrimConvertsSomething(kLongestTrim, 1));
  EXPECT_FALSE(TrimConvertsSomething(1, std::numeric_limits<int64_t>::max()));
}

// A check that refused a value of the program's own catalogue would lose it on every restore.
TEST(EntryValuesTest, EveryValueTheShippedCatalogueOffersIsTakenByItsField) {
  test::LogLines log;
  // log collects the adapter's log lines; the catalogue must load, or every loop below would see
  // nothing.
  const TPfDataAdapter adapter(CORVELL_RUNTIME_DIR "/", &log);
  ASSERT_TRUE(adapter.Loaded());
  // takes finds the field by name in kEntryFields and has it take the text into fresh values. An
  // unknown field name fails the test instead of passing silently.
  const auto takes = [](const char* field, const std::string& text) {
    for (const TEntryField& f : kEntryFields) {
      if (std::string(f.Name) != field) continue;
      TEntryValues values;
      return f.Take(values, text);
    }
    ADD_FAILURE() << "no field " << field;
    return false;
  };
  int profiles = 0;
  for (const auto& category : adapter.Service().General.Categories()) {
    for (const auto& profile : category.Category->Profiles) {
      SCOPED_TRACE(profile->UniqueId);
      ++profiles;
      for (const std::string& ext : profile->ExtNames) EXPECT_TRUE(takes("ext", ext)) << ext;
      EXPECT_TRUE(takes("ext", profile->ExtName));
      for (const auto& v : profile->VideoCodecs) {
        TEntryValues values;
        // Ext and Volume are set by hand, and TakeVideoChoice then fills in the choice's values.
        values.Ext = profile->ExtName;
        values.Volume = 100;
        TakeVideoChoice(values, *v);
        const std::vector<std::pair<const char*, std::vector<std::string>>> offered = {
            {"vcodec", {v->Codec}},        {"vsize", v->SizeItemData},
            {"vbitrate", v->BitrateItems}, {"frame-rate", v->FrameRateItemData},
            {"aspect", v->AspectItemData}, {"zoom", v->ZoomItemData},
        };
        for (const auto& [field, texts] : offered) {
          for (const std::string& text : texts) EXPECT_TRUE(takes(field, text)) << field << text;
        }
        // Every field must take back the text it writes, as a saved list does on restore.
        for (const TEntryField& f : kEntryFields)
          EXPECT_TRUE(f.Take(values, f.Text(values))) << f.Name;
      }
      for (const auto& a : profile->AudioCodecs) {
        TEntryValues values;
        values.Ext = profile->ExtName;
        values.Volume = 100;
        TakeAudioChoice(values, *a);
        for (const std::string& text : a->BitrateItems)
          EXPECT_TRUE(takes("abitrate", text)) << text;
        for (const std::string& text : a->SampleRateItems)
          EXPECT_TRUE(takes("sample-rate", text)) << text;
        for (const std::string& text : a->ChannelsItemData)
          EXPECT_TRUE(takes("channels", text)) << text;
        for (const TEntryField& f : kEntryFields)
          EXPECT_TRUE(f.Take(values, f.Text(values))) << f.Name;
      }
    }
  }
  // A catalogue without profiles would pass every loop above vacuously.
  EXPECT_GT(profiles, 0);  // the loop saw the catalogue
}

}  // namespace
}  // namespace corvell
