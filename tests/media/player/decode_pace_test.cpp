// The decoding pace: which level a run of decoded pictures (how late each came, how much work it
// took) leads to, and which packets the next-key level gives up.
#include "media/player/decode_pace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace corvell {
namespace {

constexpr double kFrame = 0.04;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The two costs sit on either side of the frame: 0.01 is under 0.04 and 0.06 is over it.
constexpr double kCheap = 0.01, kDear = 0.06;  // a picture's work against its 0.04 s
using L = TDecodeLevel;

TEST(DecodePace, LatenessStepsDownAndCheapPicturesBackUp) {
  const struct {
    const char* what;
    std::vector<std::pair<double, double>> pictures;  // (lag, cost), one a picture
    TDecodeLevel level;
  } cases[] = {
      {"in step", {{0.0, kCheap}, {0.02, kDear}, {-0.03, kCheap}, {0.039, kCheap}}, L::all},
      {"late: the unreferenced go first", {{0.05, kDear}}, L::referenced},
      {"far behind at once: still the unreferenced first", {{0.5, kDear}}, L::referenced},
      {"far behind with the unreferenced gone: to the next key",
       {{0.05, kDear}, {0.3, kDear}},
       L::nextKey},
      {"late but catching up with the unreferenced gone",
       {{0.08, kDear}, {0.1, kDear}, {0.06, kDear}},
       L::referenced},
      {"falling a picture further behind with them gone",
       {{0.05, kDear}, {0.07, kDear}, {0.1, kDear}},
       L::nextKey},
      {"in time and cheap: everything again",
       {{0.05, kDear}, {0.0, kCheap}, {0.0, kCheap}, {0.0, kCheap}, {0.0, kCheap}},
       L::all},
      {"in time but one measure short",
       {{0.05, kDear}, {0.0, kCheap}, {0.0, kCheap}, {0.0, kCheap}},
       L::referenced},
      {"in time (early even) but dear: the processor still falls short",
       {{0.05, kDear}, {-0.5, kDear}, {-0.4, kDear}, {-0.3, kDear}, {-0.2, kDear}, {-0.1, kDear}},
       L::referenced},
      {"cheap but late stays",
       {{0.05, kDear}, {0.05, kCheap}, {0.05, kCheap}, {0.05, kCheap}, {0.05, kCheap}},
       L::referenced},
      {"no clock changes nothing",
       {{0.05, kDear}, {kNaN, kCheap}, {kNaN, kCheap}, {kNaN, kCheap}, {kNaN, kCheap}},
       L::referenced},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh pace for each case, so each run of pictures starts from the full level.
    TDecodePace pace(kFrame);
    for (const auto& [lag, cost] : c.pictures) pace.PictureDecoded(lag, cost);
    EXPECT_EQ(pace.Level(), c.level);
  }
}

TEST(DecodePace, NextKeyLevelSkipsUpToAKeyPictureStillAhead) {
  TDecodePace pace(kFrame);
  EXPECT_FALSE(pace.SkipPacket(false, 1.0, 2.0)) << "only the next-key level skips packets";
  // The same two late, dear pictures as the "far behind with the unreferenced gone" case. An
  // ASSERT failure inside the lambda only returns from the lambda, and the test goes on.
  const auto toNextKey = [&] {
    pace.PictureDecoded(0.05, kDear);
    pace.PictureDecoded(0.3, kDear);
    ASSERT_EQ(pace.Level(), L::nextKey);
  };
  toNextKey();
  // At clock 10.0 the key picture at 10.02 is due before it can be decoded. The one at 10.07 is
  // due before one frame plus half the dear cost has passed, so it is skipped too. The one at
  // 10.13 has time for a frame plus one and a half dear costs, so it is kept.
  const double clock = 10.0;
  EXPECT_TRUE(pace.SkipPacket(false, 10.5, clock)) << "not a key picture";
  EXPECT_TRUE(pace.SkipPacket(true, 9.9, clock)) << "a key picture already due";
  EXPECT_TRUE(pace.SkipPacket(true, clock + kFrame / 2, clock)) << "due before it is decoded";
  EXPECT_TRUE(pace.SkipPacket(true, clock + kFrame + kDear / 2, clock))
      << "due before a picture's work (measured dear) is done";
  EXPECT_EQ(pace.Level(), L::nextKey);
  EXPECT_FALSE(pace.SkipPacket(true, clock + kFrame + kDear * 1.5, clock));
  // Keeping a key picture ends the skipping and lowers the level to referenced only.
  EXPECT_EQ(pace.Level(), L::referenced) << "from the key picture on, the referenced ones";
  // At the referenced level no packet is skipped any more, not even one that is not a key picture.
  EXPECT_FALSE(pace.SkipPacket(false, 10.54, clock));

  // A key picture whose time is unknown, or no clock to compare with: decoding starts there.
  for (const auto& [time, now] : {std::pair{kNaN, clock}, std::pair{10.5, kNaN}}) {
    // Each round starts over at the next-key level, so only the unknown time or clock decides that
    // the key picture is kept.
    pace.Reset();
    toNextKey();
    EXPECT_FALSE(pace.SkipPacket(true, time, now));
  }
  toNextKey();
  // Reset returns the pace to the full level, where no packet is skipped.
  pace.Reset();
  EXPECT_EQ(pace.Level(), L::all);
  EXPECT_FALSE(pace.SkipPacket(false, 1.0, clock));
}

}  // namespace
}  // namespace corvell
