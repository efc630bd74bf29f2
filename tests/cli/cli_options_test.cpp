/*
 * Checks the command-line parser of corvell-cli through its two entry points: ParseTime, which
 * turns a time string into microseconds, and ParseCommandLine, which fills a TCliOptions from an
 * argument list or returns false with a reason in the error string. Some tests reuse one
 * TCliOptions across several calls, so each parse must reset what the last one set. Refusals are
 * checked only by a phrase that the error text must contain.
 */
#include "cli/cli_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>

namespace corvell::cli {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Times are stored in microseconds: "12.5" is 12.5 s and gives 12,500,000, and "00:01:02.500" is
// 62.5 s and gives 62,500,000.
TEST(CliOptionsTest, TimesInSecondsOrClockForm) {
  struct Case {
    const char* text;
    int64_t us;
  };
  // "2:00:00" is 7,200 s, or 7,200,000,000 microseconds, which is more than a 32-bit integer
  // holds; this is why the result is int64_t.
  for (const Case& c : {Case{"90", 90000000}, Case{"12.5", 12500000}, Case{"1:30", 90000000},
                        Case{"00:01:02.500", 62500000}, Case{"2:00:00", 7200000000}}) {
    int64_t us = -1;
    EXPECT_TRUE(ParseTime(c.text, us)) << c.text;
    EXPECT_EQ(us, c.us) << c.text;
  }
  // A signed value, a seconds field of 75, more than three clock fields and a unit suffix must
  // each be refused.
  for (const char* bad : {"", "-1", "1:75", "abc", "1:2:3:4", "12s"}) {
    int64_t us = 0;
    EXPECT_FALSE(ParseTime(bad, us)) << bad;
  }
}

TEST(CliOptionsTest, AConversionLineWithEveryOverride) {
  TCliOptions o;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({"--profile",
                                "zazi.h264.720p",
                                "--out=/tmp/x",
                                "--ext",
                                ".m4v",
                                "--size",
                                "640x360",
                                "--vbitrate",
                                "768",
                                "--abitrate",
                                "128k",
                                "--rate",
                                "30000/1001",
                                "--volume",
                                "150",
                                "--trim",
                                "1.5,00:00:10",
                                "--crop",
                                "10,5,0,12.5",
                                "--watermark",
                                "a@b c@50,25",
                                "--copy-fitting",
                                "--normal-priority",
                                "in.mp4",
                                "folder"},
                               o, error))
      << error;
  EXPECT_EQ(o.Command, TCommand::Convert);
  EXPECT_EQ(o.ProfileId, "zazi.h264.720p");
  EXPECT_EQ(o.OutputDir, "/tmp/x");
  // The leading dot given to --ext is dropped from the stored extension.
  EXPECT_EQ(*o.Ext, "m4v");
  EXPECT_EQ(*o.Size, (TFrameSize{640, 360}));
  EXPECT_EQ(*o.VBitrate, 768);
  // A "k" suffix on --abitrate is accepted and leaves the number as it is, so "128k" is stored as
  // 128.
  EXPECT_EQ(*o.ABitrate, 128);
  EXPECT_EQ(*o.Rate, "30000/1001");
  EXPECT_EQ(*o.Volume, 150);
  // Both ends of --trim are parsed as times: "1.5" gives 1,500,000 and "00:00:10" gives
  // 10,000,000.
  EXPECT_EQ(o.Trim->first, 1500000);
  EXPECT_EQ(o.Trim->second, 10000000);
  // The first crop value goes to Left and the fourth to Bottom, and fractions are kept.
  EXPECT_EQ(o.Crop->Bottom, 12.5);
  EXPECT_EQ(o.Crop->Left, 10);
  // The position is taken from the last "@": the text may hold one.
  EXPECT_EQ(o.Watermark->Text, "a@b c");
  EXPECT_EQ(o.Watermark->Left, 50);
  EXPECT_EQ(o.Watermark->Top, 25);
  EXPECT_THAT(o.Inputs, ElementsAre("in.mp4", "folder"));
  EXPECT_TRUE(o.CopyFitting);
  EXPECT_TRUE(o.NormalPriority);

  // Parsing into the same TCliOptions again must clear the flags from the last call. A watermark
  // with no "@" position gets a Left of 0.
  ASSERT_TRUE(ParseCommandLine({"--profile", "p", "--watermark", "plain text", "f"}, o, error));
  EXPECT_EQ(o.Watermark->Text, "plain text");
  EXPECT_EQ(o.Watermark->Left, 0);
  EXPECT_FALSE(o.CopyFitting);
  EXPECT_FALSE(o.NormalPriority);
}

TEST(CliOptionsTest, OutputNameQuietAndTheEndOfTheOptions) {
  TCliOptions o;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({"--profile", "p", "-q", "-o", "out.mp4", "--", "-x.mp4"}, o, error))
      << error;
  EXPECT_TRUE(o.Quiet);
  EXPECT_EQ(o.OutputFile, "out.mp4");
  // The input after "--" is taken as a file even though it starts with "-".
  EXPECT_THAT(o.Inputs, ElementsAre("-x.mp4"));
  // After "--" even an option's name is a file.
  ASSERT_TRUE(
      ParseCommandLine({"--profile", "p", "--output=b.mp4", "--quiet", "--", "--help"}, o, error))
      << error;
  EXPECT_EQ(o.Command, TCommand::Convert);
  EXPECT_EQ(o.OutputFile, "b.mp4");
  EXPECT_THAT(o.Inputs, ElementsAre("--help"));
  // A part of a conversion spread over machines goes on from the plan's work.
  for (const auto& [step, kind, piece] :
       {std::tuple{"plan", TPieceStep::Plan, -1}, std::tuple{"3", TPieceStep::Piece, 2},
        std::tuple{"rest", TPieceStep::Rest, -1}, std::tuple{"join", TPieceStep::Join, -1}}) {
    TCliOptions parts;
    // Split steps on the command line are counted from one, but SplitPiece counts from zero, so
    // "3" gives 2. Any other step leaves SplitPiece at -1, and every step sets Resume.
    ASSERT_TRUE(ParseCommandLine({"--profile", "p", "--split-step", step, "f"}, parts, error))
        << error;
    EXPECT_EQ(parts.SplitStep, kind) << step;
    EXPECT_EQ(parts.SplitPiece, piece) << step;
    EXPECT_TRUE(parts.Resume) << step;
  }
}

TEST(CliOptionsTest, MistakesAreRefusedWithAReason) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  // Each case pairs a bad command line with a phrase its error must contain. As the cases show,
  // sizes and bitrates are refused with leading zeros. A crop value over 100 is refused, and so
  // are second and fourth crop values of 50 each, which leave no picture. A watermark position
  // over 100 is refused. The command options cannot be combined with each other, and they cannot
  // be combined with conversion options either.
  const std::vector<Case> cases = {
      {{"file.mp4"}, "--profile"},
      {{"--profile", "p"}, "no file"},
      {{"--profile"}, "needs a value"},
      {{"--profile", "p", "--size", "640*360", "f"}, "--size"},
      {{"--profile", "p", "--size", "0640x360", "f"}, "--size"},
      {{"--profile", "p", "--size", "640 x 360", "f"}, "--size"},
      {{"--profile", "p", "--size", "100000x360", "f"}, "--size"},
      {{"--profile", "p", "--vbitrate", "fast", "f"}, "--vbitrate"},
      {{"--profile", "p", "--vbitrate", "0768", "f"}, "--vbitrate"},
      {{"--profile", "p", "--abitrate", "-64", "f"}, "--abitrate"},
      {{"--profile", "p", "--abitrate", "1000000K", "f"}, "--abitrate"},
      {{"--profile", "p", "--volume", "-5", "f"}, "--volume"},
      {{"--profile", "p", "--trim", "10,5", "f"}, "after the start"},
      {{"--profile", "p", "--trim", "10", "f"}, "--trim"},
      {{"--profile", "p", "--crop", "10,10,10", "f"}, "--crop"},
      {{"--profile", "p", "--crop", "0,50,0,50", "f"}, "no picture"},
      {{"--profile", "p", "--crop", "0,101,0,0", "f"}, "--crop"},
      {{"--profile", "p", "--watermark", "x@120,5", "f"}, "position"},
      {{"--profile", "p", "--watermark", "   ", "f"}, "needs a text"},
      {{"--profile", "p", "--rate", "0", "f"}, "--rate"},
      {{"--profile", "p", "--rate", "100000/1", "f"}, "--rate"},
      {{"--profile", "p", "--log-level", "loud", "f"}, "--log-level"},
      {{"--list-profiles", "--info", "f"}, "only one"},
      {{"--list-profiles", "--profile", "p"}, "go without"},
      {{"--frobnicate"}, "unknown option"},
      {{"--profile", "p", "-x.mp4"}, "unknown option"},
      {{"--profile", "p", "--"}, "no file"},
      {{"--profile", "p", "-o"}, "needs a value"},
      {{"--profile", "p", "-o", "x.mp4", "a", "b"}, "one input"},
      {{"--profile", "p", "--out", "d", "-o", "x.mp4", "a"}, "not both"},
      {{"--list-profiles", "-o", "x.mp4"}, "go without"},
      {{"--info", "a.mp4", "--copy-fitting"}, "go without"},
      {{"--list-profiles", "--normal-priority"}, "go without"},
      {{"--profile", "p", "--split-step", "0", "f"}, "--split-step"},
      {{"--profile", "p", "--split-step", "first", "f"}, "--split-step"},
  };
  // Each case gets a new TCliOptions and error string, so nothing carries over from an earlier
  // case.
  for (const Case& c : cases) {
    TCliOptions o;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.args, o, error)) << c.reason;
    EXPECT_THAT(error, HasSubstr(c.reason));
  }
}

// The one TCliOptions is reused here too: each call must set Command again, whatever the call
// before it set.
TEST(CliOptionsTest, CommandsWithoutConversion) {
  TCliOptions o;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({"--info", "a.mp4"}, o, error));
  EXPECT_EQ(o.Command, TCommand::Info);
  EXPECT_THAT(o.Inputs, ElementsAre("a.mp4"));
  ASSERT_TRUE(ParseCommandLine({"--list-profiles"}, o, error));
  EXPECT_EQ(o.Command, TCommand::ListProfiles);
  ASSERT_TRUE(ParseCommandLine({"-h"}, o, error));
  EXPECT_EQ(o.Command, TCommand::Help);
}

}  // namespace
}  // namespace corvell::cli
