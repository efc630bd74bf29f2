// The preview's play, pause and stop rule, driven without a display or a player: a recording of
// what the transport asks of the player.
#include "jobs/preview_transport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace corvell {
namespace {

constexpr int64_t kDuration = 60'000'000;  // 60 s on a slider 600 pixels wide: 0.1 s a pixel
constexpr int kMax = 600;

class PreviewTransportTest : public ::testing::Test {
 protected:
  PreviewTransportTest()
      : transport_(slider_, {[this] {
                               calls_.push_back("open");
                               if (opens_) transport_.FileOpened(kDuration, kMax);
                               return opens_;
                             },
                             [this] { calls_.push_back("toggle"); },
                             [this](int64_t t) { calls_.push_back("seek " + std::to_string(t)); },
                             [this] { calls_.push_back("stop"); }}) {}

  // Chooses a file and starts playing it.
  void Play() {
    transport_.Choose(true);
    transport_.PlayPause();
    ASSERT_EQ(transport_.State(), TPreviewState::Playing);
    calls_.clear();
  }

  std::vector<std::string> Taken() {
    std::vector<std::string> c;
    c.swap(calls_);
    return c;
  }

  bool opens_ = true;
  std::vector<std::string> calls_;
  TPreviewSlider slider_;
  TPreviewTransport transport_;
};

using Calls = std::vector<std::string>;

TEST_F(PreviewTransportTest, PlayPauseResumeAndStop) {
  EXPECT_FALSE(transport_.ShowsStartButton());  // no file: nothing to start
  transport_.PlayPause();
  EXPECT_EQ(Taken(), Calls{});
  transport_.Choose(true);
  EXPECT_TRUE(transport_.ShowsStartButton());
  EXPECT_FALSE(transport_.OpenedSinceChosen());

  transport_.PlayPause();
  EXPECT_EQ(Taken(), Calls{"open"});
  EXPECT_EQ(transport_.State(), TPreviewState::Playing);
  EXPECT_TRUE(transport_.ShowsPause());
  EXPECT_FALSE(transport_.ShowsStartButton());
  EXPECT_EQ(slider_.DurationText(), "00:01:00");

  transport_.PlayPause();
  EXPECT_EQ(transport_.State(), TPreviewState::Paused);
  EXPECT_FALSE(transport_.ShowsPause());
  transport_.PlayPause();
  EXPECT_EQ(transport_.State(), TPreviewState::Playing);
  EXPECT_EQ(Taken(), (Calls{"toggle", "toggle"}));

  transport_.Position(14'000'000);
  EXPECT_EQ(slider_.Value(), 140);
  transport_.Stop();
  EXPECT_EQ(Taken(), Calls{"stop"});
  EXPECT_EQ(transport_.State(), TPreviewState::Idle);
  EXPECT_TRUE(transport_.ShowsStartButton());
  EXPECT_TRUE(transport_.OpenedSinceChosen());
  // Nothing is loaded: no stale times, the handle at the start.
  EXPECT_EQ(slider_.TimeText(), "00:00:00");
  EXPECT_EQ(slider_.DurationText(), "00:00:00");
  EXPECT_EQ(slider_.Value(), 0);
  // A report that was on its way does not bring the old time back.
  transport_.Position(14'100'000);
  EXPECT_EQ(slider_.TimeText(), "00:00:00");

  // Play/pause after a stop opens the file again from its start.
  transport_.PlayPause();
  EXPECT_EQ(Taken(), Calls{"open"});
  EXPECT_EQ(transport_.State(), TPreviewState::Playing);
}

TEST_F(PreviewTransportTest, AFileThatDoesNotOpenLeavesNothingPlaying) {
  opens_ = false;
  transport_.Choose(true);
  transport_.PlayPause();
  EXPECT_EQ(transport_.State(), TPreviewState::Idle);
  EXPECT_TRUE(transport_.ShowsStartButton());
  EXPECT_FALSE(transport_.OpenedSinceChosen());
  transport_.Stop();  // nothing to stop
  EXPECT_EQ(Taken(), Calls{"open"});
}

TEST_F(PreviewTransportTest, EndOfFileByTheLabelOrByThePlayerStopsOnce) {
  for (bool byLabel : {true, false}) {
    SCOPED_TRACE(byLabel);
    Play();
    transport_.Position(59'000'000);
    EXPECT_EQ(transport_.State(), TPreviewState::Playing);
    if (byLabel) {
      transport_.Position(kDuration);  // the time label reads the duration label
    } else {
      transport_.Position(59'960'000);  // the last report falls short of the last second
      transport_.EndOfFile();
    }
    EXPECT_EQ(transport_.State(), TPreviewState::Ended);
    transport_.EndOfFile();
    EXPECT_EQ(Taken(), Calls{"stop"});
    EXPECT_TRUE(transport_.ShowsStartButton());
    EXPECT_EQ(slider_.TimeText(), "00:00:00");
    EXPECT_EQ(slider_.Value(), 0);
  }
}

TEST_F(PreviewTransportTest, DragWhilePlayingSeeksAlongAndPlaysOnFromTheRelease) {
  Play();
  transport_.Position(52'000'000);
  ASSERT_EQ(slider_.Value(), 520);

  transport_.SliderPressed();
  EXPECT_EQ(Taken(), Calls{"toggle"});   // the picture stands still while held
  EXPECT_TRUE(transport_.ShowsPause());  // playing goes on after the release
  for (int position : {400, 300, 150}) {
    transport_.SliderMoved(position);
    EXPECT_EQ(slider_.Value(), position);
    // The picture the seek showed reports its time; the handle stays with the hand.
    transport_.Position(int64_t(position) * 100'000 + 20'000);
    EXPECT_EQ(slider_.Value(), position);
  }
  // Reports of the picture that played before the press do not pull the handle back either.
  transport_.Position(52'500'000);
  EXPECT_EQ(slider_.Value(), 150);
  EXPECT_EQ(Taken(), (Calls{"seek 40000000", "seek 30000000", "seek 15000000"}));
  EXPECT_EQ(slider_.SliderTime(), 15'000'000);

  transport_.SliderReleased();
  EXPECT_EQ(Taken(), Calls{"toggle"});
  EXPECT_EQ(transport_.State(), TPreviewState::Playing);
  transport_.Position(15'100'000);  // playing on from the release
  EXPECT_EQ(slider_.TimeText(), "00:00:15");
  transport_.Position(15'300'000);
  EXPECT_EQ(slider_.Value(), 153);
}

TEST_F(PreviewTransportTest, DragWhilePausedStaysPaused) {
  Play();
  transport_.PlayPause();
  ASSERT_EQ(Taken(), Calls{"toggle"});
  transport_.SliderPressed();
  transport_.SliderMoved(100);
  transport_.Position(10'000'000);
  EXPECT_EQ(slider_.TimeText(), "00:00:10");
  transport_.SliderReleased();
  EXPECT_EQ(Taken(), Calls{"seek 10000000"});
  EXPECT_EQ(transport_.State(), TPreviewState::Paused);
  EXPECT_EQ(slider_.Value(), 100);
}

TEST_F(PreviewTransportTest, TheHandleReachingTheEndDuringADragDoesNotEndPlaying) {
  Play();
  transport_.SliderPressed();
  transport_.SliderMoved(kMax);
  transport_.Position(kDuration);  // the last picture shows
  EXPECT_EQ(transport_.State(), TPreviewState::Playing);
  transport_.SliderReleased();
  EXPECT_EQ(Taken(), (Calls{"toggle", "seek 60000000", "toggle"}));
  transport_.EndOfFile();
  EXPECT_EQ(transport_.State(), TPreviewState::Ended);
}

TEST_F(PreviewTransportTest, AClickOnTheSliderSeeksAndTheReportInFlightDoesNotPullItBack) {
  Play();
  transport_.Position(5'000'000);
  // A click beside the handle pages the slider before the press is seen.
  transport_.SliderMoved(150);
  transport_.SliderPressed();
  transport_.SliderReleased();
  EXPECT_EQ(Taken(), (Calls{"seek 15000000", "toggle", "toggle"}));
  transport_.Position(5'040'000);  // sent before the seek was asked for
  EXPECT_EQ(slider_.Value(), 150);
  transport_.Position(15'200'000);
  EXPECT_EQ(slider_.Value(), 152);
  // Reports that leave the handle where it is move nothing.
  transport_.Position(15'210'000);
  EXPECT_EQ(slider_.Value(), 152);
}

// The time label goes with the hand at every move; reports of pictures that come in meanwhile
// (of earlier moves, or from before the press) move neither the label nor the handle.
TEST_F(PreviewTransportTest, TheTimeLabelFollowsTheHandAtOnce) {
  Play();
  transport_.Position(52'000'000);
  transport_.SliderPressed();
  for (const auto& [position, text] :
       {std::pair{400, "00:00:40"}, std::pair{120, "00:00:12"}, std::pair{330, "00:00:33"}}) {
    transport_.SliderMoved(position);
    EXPECT_EQ(slider_.TimeText(), text);
    transport_.Position(52'040'000);  // a picture from before
    EXPECT_EQ(slider_.TimeText(), text);
    EXPECT_EQ(slider_.Value(), position);
  }
  transport_.SliderReleased();
  transport_.Position(33'000'000);
  transport_.Position(33'100'000);
  EXPECT_EQ(slider_.TimeText(), "00:00:33");
  EXPECT_EQ(slider_.Value(), 331);
}

// A press on the groove takes the handle there and starts a drag, playing or paused: the seek
// shows the picture there, moves drag on from there, and the release plays on as it was.
TEST_F(PreviewTransportTest, APressOnTheGrooveTakesTheHandleThereAndDrags) {
  const struct {
    const char* what;
    bool paused;
    Calls calls;
    TPreviewState after;
  } cases[] = {
      {"playing",
       false,
       {"toggle", "seek 25000000", "seek 26000000", "toggle"},
       TPreviewState::Playing},
      {"paused", true, {"seek 25000000", "seek 26000000"}, TPreviewState::Paused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Play();
    if (c.paused) transport_.PlayPause();
    Taken();
    transport_.GroovePressed(250);
    EXPECT_TRUE(transport_.Dragging());
    EXPECT_EQ(slider_.Value(), 250);
    EXPECT_EQ(slider_.TimeText(), "00:00:25");
    transport_.SliderMoved(260);
    transport_.SliderReleased();
    EXPECT_FALSE(transport_.Dragging());
    EXPECT_EQ(Taken(), c.calls);
    EXPECT_EQ(transport_.State(), c.after);
    transport_.Stop();
  }
}

TEST_F(PreviewTransportTest, ChoosingAnotherFileOrNoneStopsAndClearsTheLabels) {
  Play();
  transport_.Position(14'000'000);
  transport_.Choose(true);
  EXPECT_EQ(Taken(), Calls{"stop"});
  EXPECT_EQ(transport_.State(), TPreviewState::Idle);
  EXPECT_TRUE(transport_.ShowsStartButton());
  EXPECT_FALSE(transport_.OpenedSinceChosen());
  EXPECT_EQ(slider_.TimeText(), "00:00:00");

  transport_.PlayPause();
  transport_.Position(3'000'000);
  transport_.Choose(false);
  EXPECT_EQ(Taken(), (Calls{"open", "stop"}));
  EXPECT_FALSE(transport_.ShowsStartButton());
  EXPECT_EQ(slider_.TimeText(), "00:00:00");
  EXPECT_EQ(slider_.DurationText(), "00:00:00");
  transport_.PlayPause();       // nothing chosen: nothing opens
  transport_.SliderMoved(100);  // nothing open: nothing to seek
  EXPECT_EQ(Taken(), Calls{});

  // Suspended while paused in a drag: stopped, and the release that follows resumes nothing.
  Play();
  transport_.SliderPressed();
  transport_.Suspend();
  transport_.SliderReleased();
  EXPECT_EQ(Taken(), (Calls{"toggle", "stop"}));
  EXPECT_EQ(transport_.State(), TPreviewState::Idle);
  EXPECT_TRUE(transport_.ShowsStartButton());
  EXPECT_FALSE(transport_.OpenedSinceChosen());
}

}  // namespace
}  // namespace corvell
