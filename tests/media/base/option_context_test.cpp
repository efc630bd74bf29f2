/*
 * Tests an option context that sets each named option on every codec, format or scaler context
 * that knows it. SetUp loads the encoder libraries and allocates the contexts, each test then sets
 * options by name, and the tests check the resulting fields, the list of recorded names, and the
 * copying of recorded values onto another codec context.
 */
#include "media/base/option_context.h"

#include <gtest/gtest.h>

#include "media/base/ff_loader.h"
#include "media/base/ffapi.h"

namespace corvell {
namespace {

class OptionContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, and the loader's last error text explains why.
    ASSERT_TRUE(FFLoader().Load(EncoderLibraries)) << FFLoader().LastError();
    ASSERT_TRUE(options.AllocOptions(SWS_BICUBIC));
  }
  TOptionContext options;
};

TEST_F(OptionContextTest, RecordsOptionsOnTheContextsThatKnowThem) {
  EXPECT_TRUE(options.SetOptionDefault("g", "12"));             // video only
  EXPECT_TRUE(options.SetOptionDefault(" ar ", " 22050 "));     // audio, trimmed
  EXPECT_TRUE(options.SetOptionDefault("packetsize", "2048"));  // container
  EXPECT_TRUE(options.SetOptionDefault("sws_flags", "bilinear"));
  // codec[0] is the video context and codec[1] the audio one, as the checks for "g" and "ar" show.
  EXPECT_EQ(options.codec[0]->gop_size, 12);
  EXPECT_EQ(options.codec[1]->sample_rate, 22050);
  EXPECT_EQ(options.format->packet_size, 2048u);
  // Names keeps the order of setting and stores the trimmed name, so " ar " is listed as "ar".
  EXPECT_EQ(options.Names(), (std::vector<std::string>{"g", "ar", "packetsize", "sws_flags"}));
}

TEST_F(OptionContextTest, RefusesEmptyUnknownAndInvalidValues) {
  EXPECT_FALSE(options.SetOptionDefault("g", ""));
  EXPECT_FALSE(options.SetOptionDefault("  ", "1"));
  EXPECT_FALSE(options.SetOptionDefault("no_such_option_anywhere", "1"));
  EXPECT_FALSE(options.SetOptionDefault("g", "twelve"));
  // The cases above are an empty value, a blank name, an unknown name and an unparsable number,
  // and none of them leaves a recorded name.
  EXPECT_TRUE(options.Names().empty());
  EXPECT_EQ(options.codec[0]->gop_size, 12);  // the library's default is untouched
}

TEST_F(OptionContextTest, AppliesRecordedOptionsByFlags) {
  ASSERT_TRUE(options.SetOptionDefault("g", "33"));
  ASSERT_TRUE(options.SetOptionDefault("ar", "8000"));
  // A context allocated without a codec holds the library's generic defaults, where sample_rate is
  // 0.
  AVCodecContext* target = av::avcodec_alloc_context3(nullptr);
  // Only recorded options whose flags match the given video and encoding bits are copied from
  // codec[0] to target.
  options.ApplyOptions(target, options.codec[0],
                       AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
  EXPECT_EQ(target->gop_size, 33);
  EXPECT_EQ(target->sample_rate, 0);  // "ar" is no video option
  av::avcodec_free_context(&target);
}

}  // namespace
}  // namespace corvell
