#include "jobs/entry_values.h"

#include <gtest/gtest.h>

#include "jobs/media_info.h"

namespace corvell {
namespace {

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

  EXPECT_EQ(TFrameSize::Parse(" 640 x 360")->Text(), "640x360");
  EXPECT_EQ((TFrameSize{1080, 1920}).Turned(), (TFrameSize{1920, 1080}));
  EXPECT_EQ((TFrameSize{321, 241}).Even(), (TFrameSize{320, 240}));
  EXPECT_EQ((TFrameSize{1, 1}).Even(), (TFrameSize{2, 2}));
  EXPECT_FALSE((TFrameSize{320, 241}).IsEven());
}

TEST(EntryValuesTest, TheOutputSizeIsTheSourcesOnlyForIgnoreMe) {
  TMediaInfo entry;
  entry.VideoSize = "720x576";
  entry.VSize = kIgnoreMe;
  EXPECT_EQ(OutputFrameSizeText(entry), "720x576");
  EXPECT_EQ(SourceFrameSize(entry), (TFrameSize{720, 576}));
  entry.VSize = "320x240";
  EXPECT_EQ(OutputFrameSizeText(entry), "320x240");
  entry.VideoSize.clear();  // no video
  EXPECT_FALSE(SourceFrameSize(entry));
}

TEST(EntryValuesTest, BitRatesAreTheNumberBeforeTheFirstK) {
  struct Case {
    const char* text;
    std::optional<int> kbit;
    int bits;  // with the builder's fallback of 200
  };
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
  EXPECT_EQ(KbitText(768), "768K");
  EXPECT_EQ(KbitFromText(KbitText(64)), 64);
}

TEST(EntryValuesTest, WholeNumbersAllowLeadingBlanksAndASignOnly) {
  EXPECT_EQ(IntOrDefault(" 48000", 1), 48000);
  EXPECT_EQ(IntOrDefault("-2", 1), -2);
  EXPECT_EQ(IntOrDefault("48000 Hz", 1), 1);
  EXPECT_EQ(IntOrDefault("+", 1), 1);
  EXPECT_EQ(IntOrDefault("4294967296", 1), 1);
  EXPECT_EQ(WholeNumber("4294967296"), 4294967296LL);
  EXPECT_FALSE(WholeNumber("99999999999999999999"));
}

}  // namespace
}  // namespace corvell
