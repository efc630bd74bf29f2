/*
 * Drives the play-control frame through real playback of fixture clips and checks its widgets, its
 * player and its log. Each test gets a fresh fixture: a temporary output folder, a log sink, a
 * data adapter, two entries marked 320x240, and a shown frame built on that adapter. Selecting an
 * entry through the adapter prepares the frame. The Play helper then clicks the start button and
 * waits until the frame's player reports playing, and most tests build on that helper. Positions,
 * seeks and the end of play only show up while events are processed, so many checks poll with a
 * 20-second limit.
 */
#include "app/play_control_frame.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <cstdlib>

#include "app/mark_slider.h"
#include "app/player_images.h"
#include "app/qt_main_thread.h"
#include "app/video_panel.h"
#include "fixtures/fixtures.h"
#include "jobs/media_info.h"
#include "jobs/pf_tools.h"
#include "jobs/preview_slider.h"
#include "main_window_support.h"
#include "media/player/ff_play.h"
#include "profiles/pf_data_adapter.h"
#include "support/log_lines.h"

namespace corvell {
namespace {

// Upper bound in milliseconds for each poll. It only caps the wait, so a check that passes returns
// as soon as its condition holds.
constexpr int kWaitMs = 20000;

class PlayControlFrameTest : public ::testing::Test {
 protected:
  PlayControlFrameTest() {
    InstallQtMainThreadBridge();
    adapter_.SetLogSink(&log_);
    adapter_.SetOutputDir(out_.path().toStdString());
    // Both entries claim 320x240, and the duration line checked in the log later ends with this
    // resolution text.
    for (TMediaInfo* entry : {&first_, &second_}) entry->VideoSize = "320x240";
    first_.FilePath = test::FixturePath(test::kH264Aac);
    second_.FilePath = test::FixturePath(test::kMpeg4Mp3Avi);
    // Built with no parent, on the adapter whose current item drives it. It is shown so that
    // visibility checks, focus and grabs reflect a visible widget.
    frame_ = std::make_unique<TPlayControlFrm>(nullptr, &adapter_);
    frame_->show();
  }
  ~PlayControlFrameTest() override {
    // The frame is destroyed before the sink is cleared, so anything it logs while closing still
    // has a sink.
    frame_.reset();
    adapter_.SetLogSink(nullptr);
  }

  template <class T>
  T* Child(const char* name) const {
    return test::Child<T>(*frame_, name);
  }

  // Every control that is enabled and disabled together.
  std::vector<QWidget*> Controls() const {
    // The order and the count, seven, are relied on by the end-of-play test, which expects only
    // btnPlayPause to stay enabled.
    std::vector<QWidget*> controls;
    for (const char* name : {"tbPosition", "cbbRatio", "btnPlayPause", "btnStop", "tbVolume",
                             "btnSnapshot", "btnMute"})
      controls.push_back(Child<QWidget>(name));
    return controls;
  }
  bool AllControls(bool enabled) const {
    // Returns false at the first mismatch, so false does not mean that every control has the
    // opposite state.
    for (QWidget* w : Controls())
      if (w->isEnabled() != enabled) return false;
    return true;
  }

  // Selects `entry` and starts it with the start-playing button; true once the file opened.
  bool Play(TMediaInfo& entry) {
    // Selecting the entry is what makes btnStartPlay visible; the click then starts playback.
    adapter_.SetCurrentItem(&entry);
    QTest::mouseClick(Child<QToolButton>("btnStartPlay"), Qt::LeftButton);
    // Checks for a player before asking whether it plays, because Player() is null after
    // Suspend(false).
    return QTest::qWaitFor([&] { return frame_->Player() && frame_->Player()->Playing(); },
                           kWaitMs);
  }

  // Declared before the adapter and frame that are given them, so they are built before and
  // destroyed after those members.
  QTemporaryDir out_;
  test::LogLines log_;
  TPfDataAdapter adapter_;
  // The adapter is given their addresses, so they must live as long as the frame does.
  TMediaInfo first_, second_;
  std::unique_ptr<TPlayControlFrm> frame_;
};

TEST_F(PlayControlFrameTest, StartsEmptyWithItsCaptionsAndEverythingDisabled) {
  // 220x157 is the starting panel size; the rotated-clip test computes its side bars from these
  // same numbers.
  EXPECT_EQ(Child<QWidget>("pnlVideo")->size(), QSize(220, 157));
  EXPECT_EQ(frame_->VideoCaption(), "无视频");
  // No entry is selected yet, so the start button stays hidden.
  EXPECT_FALSE(Child<QWidget>("btnStartPlay")->isVisible());
  EXPECT_TRUE(AllControls(false));
  auto* ratio = Child<QComboBox>("cbbRatio");
  QStringList items;
  // Collects every item text, so the order of the ratio choices is checked as well as their
  // wording.
  for (int i = 0; i < ratio->count(); ++i) items << ratio->itemText(i);
  EXPECT_EQ(items, QStringList({"原始比例", "适应屏幕", "4:3 视图", "16:9 视图", "1.85:1 视图",
                                "2.35:1 视图"}));
  EXPECT_EQ(ratio->currentText(), "原始比例");
  // The slider starts at 64, but ControlsDriveThePlayer shows the player keeps its own volume
  // until the slider moves.
  EXPECT_EQ(Child<QSlider>("tbVolume")->value(), 64);
  EXPECT_EQ(Child<QToolButton>("btnSnapshot")->toolTip(), "视频截图");
  QStringList labels;
  // Searched across all labels, since this caption belongs to a label that is not looked up by
  // name.
  for (const QLabel* label : frame_->findChildren<QLabel*>()) labels << label->text();
  EXPECT_TRUE(labels.contains("视频预览"));
}

TEST_F(PlayControlFrameTest, OpeningLogsTheFileAndAnotherEntryStopsThePreview) {
  adapter_.SetCurrentItem(&first_);
  EXPECT_TRUE(Child<QWidget>("btnStartPlay")->isVisible());
  // With an entry selected, the caption is empty rather than the empty-state caption.
  EXPECT_EQ(frame_->VideoCaption(), "");
  EXPECT_FALSE(frame_->Player()->Playing());  // nothing plays until asked

  ASSERT_TRUE(Play(first_));
  EXPECT_TRUE(AllControls(true));
  EXPECT_FALSE(Child<QWidget>("btnStartPlay")->isVisible());
  EXPECT_EQ(PlayerImageOf(Child<QToolButton>("btnPlayPause")), piPause);
  // At least two lines are needed because the last two are read: the codec line, then the duration
  // and resolution line.
  ASSERT_GE(log_.lines.size(), 2u);
  EXPECT_EQ(log_.lines.back(), "Duration: 00:00:02, Resolution: 320x240");
  EXPECT_NE(log_.lines[log_.lines.size() - 2].find("h264"), std::string::npos);
  EXPECT_EQ(Child<QLabel>("lblDuration")->text(), "00:00:02");
  // The time label and the slider follow the playback.
  QTRY_VERIFY_WITH_TIMEOUT(Child<QSlider>("tbPosition")->value() > 0, kWaitMs);
  // The range equals the slider's width in pixels, so one step is one pixel; a 300-pixel slider
  // has a maximum of 300.
  EXPECT_EQ(Child<QSlider>("tbPosition")->maximum(), Child<QSlider>("tbPosition")->width());

  adapter_.SetCurrentItem(&second_);
  // Checked right after the call with no wait, so the switch to another entry stops playback at
  // once.
  EXPECT_FALSE(frame_->Player()->Playing());
  EXPECT_TRUE(Child<QWidget>("btnStartPlay")->isVisible());
  EXPECT_TRUE(AllControls(false));
  EXPECT_EQ(Child<QSlider>("tbPosition")->value(), 0);
  EXPECT_FALSE(frame_->ShowsPicture());
}

TEST_F(PlayControlFrameTest, EmptyListShowsNoVideoAndTheNextFileStillReportsItsPosition) {
  ASSERT_TRUE(Play(first_));
  // A null current item is how an emptied list reaches the frame.
  adapter_.SetCurrentItem(nullptr);
  EXPECT_EQ(frame_->VideoCaption(), "无视频");
  EXPECT_FALSE(Child<QWidget>("btnStartPlay")->isVisible());
  EXPECT_TRUE(AllControls(false));
  EXPECT_FALSE(frame_->Player()->Playing());

  ASSERT_TRUE(Play(second_));
  // Playing another file after the empty state must still move the time label and then the slider.
  QTRY_VERIFY_WITH_TIMEOUT(Child<QLabel>("lblTime")->text() != "00:00:00", kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(Child<QSlider>("tbPosition")->value() > 0, kWaitMs);
}

TEST_F(PlayControlFrameTest, AStillPictureWithoutDurationHidesTheThumb) {
  TMediaInfo still;
  still.FilePath = test::FixturePath(test::kStillPng);
  ASSERT_TRUE(Play(still));
  // A still picture has no duration, so the handle is hidden; playing a clip afterwards must bring
  // it back.
  EXPECT_FALSE(Child<TMarkSlider>("tbPosition")->ThumbVisible());
  ASSERT_TRUE(Play(first_));
  EXPECT_TRUE(Child<TMarkSlider>("tbPosition")->ThumbVisible());
}

TEST_F(PlayControlFrameTest, EndOfPlayDoesWhatStopDoes) {
  ASSERT_TRUE(Play(first_));
  // The two-second clip plays to its end.
  QTRY_VERIFY_WITH_TIMEOUT(Child<QWidget>("btnStartPlay")->isVisible(), kWaitMs);
  // Reaching the end returns the slider to zero, as Stop does.
  EXPECT_EQ(Child<QSlider>("tbPosition")->value(), 0);
  EXPECT_EQ(PlayerImageOf(Child<QToolButton>("btnPlayPause")), piPlay);
  // After the end only play/pause stays enabled, so the user can start again; the other six
  // controls are disabled.
  for (QWidget* w : Controls()) EXPECT_EQ(w->isEnabled(), w->objectName() == "btnPlayPause");
  // Play/pause opens the file again from the start.
  QTest::mouseClick(Child<QToolButton>("btnPlayPause"), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(frame_->Player()->Playing(), kWaitMs);
  EXPECT_EQ(PlayerImageOf(Child<QToolButton>("btnPlayPause")), piPause);
  QTest::mouseClick(Child<QToolButton>("btnStop"), Qt::LeftButton);
  // Stop takes effect without polling, and the start button returns.
  EXPECT_FALSE(frame_->Player()->Playing());
  EXPECT_TRUE(Child<QWidget>("btnStartPlay")->isVisible());
}

TEST_F(PlayControlFrameTest, ADragWhilePlayingSeeksAndPlayingGoesOnFromTheRelease) {
  TMediaInfo clip;
  clip.FilePath = test::FixturePath(test::kLongH264Aac);
  ASSERT_TRUE(Play(clip));
  auto* slider = Child<QSlider>("tbPosition");
  // Waits until playback has advanced, so the drag starts from a moving position.
  ASSERT_TRUE(QTest::qWaitFor([&] { return slider->value() > 0; }, kWaitMs));
  // The shared helper drags to 40% of the slider; the clip length is passed in microseconds, the
  // unit that Position() uses.
  test::DragWhilePlaying(*frame_->Player(), *slider, *Child<QLabel>("lblTime"), 0.4,
                         test::kLongClipSeconds * 1'000'000);
}

// Paused, a press on the groove away from the handle takes the handle there and shows the
// picture there; the hand drags on from there, and the preview stays paused when it lets go.
TEST_F(PlayControlFrameTest, APressOnTheGrooveWhilePausedShowsThePictureThereAndDrags) {
  TMediaInfo clip;
  clip.FilePath = test::FixturePath(test::kLongH264Aac);
  ASSERT_TRUE(Play(clip));
  // Pauses the playing clip; the wait below confirms the pause before the slider is touched.
  QTest::mouseClick(Child<QToolButton>("btnPlayPause"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame_->Player()->Paused(); }, kWaitMs));
  auto* slider = Child<TMarkSlider>("tbPosition");
  const auto* time = Child<QLabel>("lblTime");
  const int64_t duration = test::kLongClipSeconds * 1'000'000;
  const QPoint press(slider->width() * 3 / 4, slider->height() / 2);
  // Proves that the press point, three quarters across and vertically centred, lies on the groove
  // and not on the handle.
  ASSERT_FALSE(test::SliderHandle(*slider).contains(press));
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, press);
  // ValueAt maps the press's x to a slider value, which the handle must already hold after the
  // press alone.
  const int there = slider->ValueAt(press.x());
  EXPECT_EQ(slider->value(), there);
  EXPECT_TRUE(slider->isSliderDown()) << "the press starts a drag";
  EXPECT_TRUE(test::SliderHandle(*slider).contains(press));
  // Multiplying before dividing in int64 keeps the fraction, where there/maximum alone would
  // truncate to 0. For a maximum of 400 and a value of 300, a 20,000,000 µs clip gives 15,000,000.
  const int64_t target = duration * there / slider->maximum();
  // The label shows the target time before the seek finishes.
  EXPECT_EQ(time->text().toStdString(), PreviewTimeText(target)) << "the label at once";
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // No time while the seek is under way.
        const int64_t at = frame_->Player()->Position();
        // The position must land within 45,000 microseconds of the target, on either side.
        return at >= 0 && std::llabs(at - target) <= 45'000;
      },
      kWaitMs))
      << frame_->Player()->Position() << " for " << target;
  // Dragged on from where the handle now is.
  QTest::mouseMove(slider, press + QPoint(-20, 0));
  // Moving 20 pixels left lowers the value, so the drag carries on from the press point and not
  // from the old handle place.
  EXPECT_LT(slider->value(), there);
  const int dragged = slider->value();
  // Released where the last move ended, so the release itself changes nothing.
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, press + QPoint(-20, 0));
  const int64_t target2 = duration * dragged / slider->maximum();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // No time while the seek is under way.
        const int64_t at = frame_->Player()->Position();
        return at >= 0 && std::llabs(at - target2) <= 45'000;
      },
      kWaitMs))
      << frame_->Player()->Position() << " for " << target2;
  // The seek on release leaves the preview paused.
  EXPECT_TRUE(frame_->Player()->Paused());
  // Let go, the handle follows the picture's own time: within a pixel of where it was let go.
  EXPECT_NEAR(slider->value(), dragged, 1);
}

TEST_F(PlayControlFrameTest, NothingLoadedShowsNoTimes) {
  // Joins both labels, so one comparison checks the elapsed time and the duration together.
  const auto times = [this] {
    return Child<QLabel>("lblTime")->text() + " / " + Child<QLabel>("lblDuration")->text();
  };
  const QString none = "00:00:00 / 00:00:00";
  ASSERT_TRUE(Play(first_));
  // Waits until the time label has moved, so the reset seen after each step is real and not the
  // label's starting text.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Child<QLabel>("lblTime")->text() != "00:00:00"; }, kWaitMs));
  // The first of three ways to drop the clip (Stop, another row, an empty list); each must reset
  // both labels.
  QTest::mouseClick(Child<QToolButton>("btnStop"), Qt::LeftButton);
  EXPECT_EQ(times(), none);

  ASSERT_TRUE(Play(first_));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Child<QLabel>("lblTime")->text() != "00:00:00"; }, kWaitMs));
  adapter_.SetCurrentItem(&second_);  // another row
  EXPECT_EQ(times(), none);

  ASSERT_TRUE(Play(first_));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Child<QLabel>("lblTime")->text() != "00:00:00"; }, kWaitMs));
  adapter_.SetCurrentItem(nullptr);  // the list emptied
  EXPECT_EQ(times(), none);
  EXPECT_EQ(frame_->VideoCaption(), "无视频");
}

TEST_F(PlayControlFrameTest, APhoneClipShowsAndSnapsUpright) {
  TMediaInfo phone;
  phone.FilePath = test::FixturePath(test::kRotated90Mp4);
  ASSERT_TRUE(Play(phone));
  // Waits for a shown picture before pausing, so the grab below holds a real frame.
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame_->ShowsPicture(); }, kWaitMs));
  QTest::mouseClick(Child<QToolButton>("btnPlayPause"), Qt::LeftButton);  // pause on it
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame_->Player()->Paused(); }, kWaitMs));
  // The panel shows a picture taller than wide, its white corner at the top-right.
  const QImage panel = Child<TVideoPanel>("pnlVideo")->Grab();
  const auto lit = [](const QImage& image, double fx, double fy) {
    // True when the pixel at fractions fx and fy of the width and height is brighter than mid-grey
    // (qGray above 128).
    return qGray(image.pixel(int(fx * image.width()), int(fy * image.height()))) > 128;
  };
  // Upright, the picture is taller than wide, so it fills the 157-pixel height and its width
  // scales by the swapped dimensions. A 160x90 source gives 157*90/160 = 88.
  const int pictureWidth = 157 * test::kRotatedHeight / test::kRotatedWidth;
  // Centred across the width; for 88 pixels, left is (220-88)/2 = 66, with a bar on each side.
  const int left = (220 - pictureWidth) / 2;
  const QImage picture = panel.copy(left, 0, pictureWidth, 157);
  // The bright corner must be at the top-right, and the top-left and bottom-right must be dark.
  EXPECT_TRUE(lit(picture, 0.9, 0.05));
  EXPECT_FALSE(lit(picture, 0.1, 0.05));
  EXPECT_FALSE(lit(picture, 0.9, 0.9));
  // 5% in from the panel's left lies in the bar beside the picture.
  EXPECT_FALSE(lit(panel, 0.05, 0.5));  // a bar beside it

  QTest::mouseClick(Child<QToolButton>("btnSnapshot"), Qt::LeftButton);
  // Listed with no wait, so the snapshot is written before the click returns; exactly one jpg must
  // exist.
  const QStringList jpegs = QDir(out_.path()).entryList({"*.jpg"}, QDir::Files);
  ASSERT_EQ(jpegs.size(), 1);
  const QImage snapshot(out_.path() + "/" + jpegs.front());
  // Stored at the source size with width and height swapped, not at the panel size, and upright
  // like the panel picture.
  ASSERT_EQ(snapshot.size(), QSize(test::kRotatedHeight, test::kRotatedWidth));
  EXPECT_TRUE(lit(snapshot, 0.9, 0.05));
  EXPECT_FALSE(lit(snapshot, 0.1, 0.05));
  // Saved for people to look at; only the success of saving is checked.
  const QString dir = CORVELL_BINARY_DIR "/screenshots";
  ASSERT_TRUE(QDir().mkpath(dir));
  EXPECT_TRUE(frame_->grab().save(dir + "/play_control_frame_phone_clip.png"));
}

TEST_F(PlayControlFrameTest, EachRatioChoiceShapesThePictureAsItsCaptionSays) {
  ASSERT_TRUE(Play(first_));
  auto* ratio = Child<QComboBox>("cbbRatio");
  auto* panel = Child<TVideoPanel>("pnlVideo");
  const QRect whole(QPoint(0, 0), panel->size());
  // A picture of `aspect` as large as the panel holds, centred (sizes are rounded to even).
  const auto shaped = [&](double aspect) {
    const QRect r = panel->PictureRect();
    // Within 0.02 of the aspect, filling one full axis of the panel, and centred within one pixel.
    return r.isValid() && std::abs(double(r.width()) / r.height() - aspect) < 0.02 &&
           (r.width() == whole.width() || r.height() == whole.height()) &&
           std::abs(r.center().x() - whole.center().x()) <= 1 &&
           std::abs(r.center().y() - whole.center().y()) <= 1;
  };
  // The clip's own shape first.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return shaped(double(test::kVideoWidth) / test::kVideoHeight); }, kWaitMs));
  // Then each choice as the user makes it: "fit the screen", then the shapes the captions name
  // ("W:H").
  const QRegularExpression named(QStringLiteral("(\\d+(?:\\.\\d+)?):(\\d+)"));
  // Starts at 1 because index 0 is the clip's own shape, already checked; each Down key advances
  // one item, which the assert confirms.
  for (int i = 1; i < ratio->count(); ++i) {
    QTest::keyClick(ratio, Qt::Key_Down);
    ASSERT_EQ(ratio->currentIndex(), i);
    const QRegularExpressionMatch m = named.match(ratio->itemText(i));
    // A caption without a W:H pair fills the whole panel.
    if (!m.hasMatch()) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return panel->PictureRect() == whole; }, kWaitMs))
          << ratio->itemText(i).toStdString();
      continue;
    }
    // For example, "16:9" gives 16/9 ≈ 1.778 and "1.85:1" gives 1.85.
    const double aspect = m.captured(1).toDouble() / m.captured(2).toDouble();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shaped(aspect); }, kWaitMs))
        << ratio->itemText(i).toStdString();
  }
  // Back to the clip's own shape.
  QTest::keyClick(ratio, Qt::Key_Home);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return shaped(double(test::kVideoWidth) / test::kVideoHeight); }, kWaitMs));
}

TEST_F(PlayControlFrameTest, ControlsDriveThePlayer) {
  ASSERT_TRUE(Play(first_));
  const int volumeBefore = frame_->Player()->AudioVolume();  // the player's own until moved
  // 64 is the slider's starting value, so a different player volume shows the slider has not been
  // applied yet.
  EXPECT_NE(volumeBefore, 64);
  QTest::keyClick(Child<QSlider>("tbVolume"), Qt::Key_PageUp);
  // One page step on the slider sets the player to 74, ten above the slider's 64.
  EXPECT_EQ(frame_->Player()->AudioVolume(), 74);

  auto* mute = Child<QToolButton>("btnMute");
  QTest::mouseClick(mute, Qt::LeftButton);
  EXPECT_TRUE(frame_->Player()->Mute());
  EXPECT_EQ(PlayerImageOf(mute), piMuted);
  // Muting disables the volume slider, and unmuting enables it again.
  EXPECT_FALSE(Child<QWidget>("tbVolume")->isEnabled());
  QTest::mouseClick(mute, Qt::LeftButton);
  EXPECT_FALSE(frame_->Player()->Mute());
  EXPECT_EQ(PlayerImageOf(mute), piSoundOn);
  EXPECT_TRUE(Child<QWidget>("tbVolume")->isEnabled());

  auto* pause = Child<QToolButton>("btnPlayPause");
  QTest::mouseClick(pause, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(frame_->Player()->Paused(), kWaitMs);
  EXPECT_EQ(PlayerImageOf(pause), piPlay);
  QTest::mouseClick(pause, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!frame_->Player()->Paused(), kWaitMs);
  EXPECT_EQ(PlayerImageOf(pause), piPause);
}

TEST_F(PlayControlFrameTest, SpacePlaysAndPausesWhereThePictureHasTheFocus) {
  adapter_.SetCurrentItem(&first_);
  // Key events reach only the focused widget of an active window, so the window is activated
  // first.
  frame_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
  QWidget* picture = Child<QWidget>("pnlVideo");
  picture->setFocus();
  ASSERT_TRUE(picture->hasFocus());
  QTest::keyClick(picture, Qt::Key_Space);  // nothing played yet: it opens the file
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return frame_->Player() && frame_->Player()->Playing(); }, kWaitMs));
  // The second Space pauses what the first one opened.
  QTest::keyClick(picture, Qt::Key_Space);
  QTRY_VERIFY_WITH_TIMEOUT(frame_->Player()->Paused(), kWaitMs);
  EXPECT_EQ(PlayerImageOf(Child<QToolButton>("btnPlayPause")), piPlay);
  // From the position slider too.
  auto* slider = Child<QSlider>("tbPosition");
  slider->setFocus();
  // The same key on the slider resumes, since playback is paused now.
  QTest::keyClick(slider, Qt::Key_Space);
  QTRY_VERIFY_WITH_TIMEOUT(!frame_->Player()->Paused(), kWaitMs);
}

TEST_F(PlayControlFrameTest, SnapshotsNeverOverwriteAndAppendTheirLine) {
  // The generator repeats its names in every run: a file left by an earlier run has the name
  // the next draw gives.
  SetProgramRandomSeed(kProgramRandomSeed);
  const std::string taken = out_.path().toStdString() + "/" + TPFTools::RandomName16() + ".jpg";
  SetProgramRandomSeed(kProgramRandomSeed);
  {
    QFile file(QString::fromStdString(taken));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Checked at the end to prove that the snapshot did not overwrite this file.
    file.write("earlier");
  }
  // The log is set to one earlier line, which must still be first, so snapshots only append.
  log_.lines = {"*** an earlier failure"};
  ASSERT_TRUE(Play(first_));
  auto* snapshot = Child<QToolButton>("btnSnapshot");
  QTest::mouseClick(snapshot, Qt::LeftButton);
  QTest::mouseClick(snapshot, Qt::LeftButton);

  const QStringList jpegs = QDir(out_.path()).entryList({"*.jpg"}, QDir::Files);
  // Three files: the earlier one plus two snapshots, so neither snapshot reused the taken name.
  ASSERT_EQ(jpegs.size(), 3);
  QFile earlier(QString::fromStdString(taken));
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  EXPECT_EQ(earlier.readAll(), "earlier");
  EXPECT_EQ(log_.lines.front(), "*** an earlier failure");
  const std::string last = log_.lines.back();
  // rfind at position 0 tests that the line starts with the success prefix; the rest of the line
  // is the saved path.
  ASSERT_EQ(last.rfind("截图成功: ", 0), 0u) << last;
  const std::string second = last.substr(std::string("截图成功: ").size());
  EXPECT_NE(second, taken);
  QImageReader reader(QString::fromStdString(second));
  EXPECT_EQ(reader.format(), "jpeg");
  // The last snapshot is a JPEG of 320x240.
  EXPECT_EQ(reader.size(), QSize(320, 240));
  // The first success line in the log; since it differs from the last one, each snapshot logged
  // its own line.
  const auto firstLine = std::find_if(log_.lines.begin(), log_.lines.end(),
                                      [](const auto& l) { return l.rfind("截图成功: ", 0) == 0; });
  ASSERT_NE(firstLine, log_.lines.end());
  EXPECT_NE(*firstLine, last);  // two files, two lines
}

TEST_F(PlayControlFrameTest, SuspendReleasesThePlayerAndResumeMakesANewOne) {
  ASSERT_TRUE(Play(first_));
  // Suspend(false) drops the player, so Player() returns null and the frame returns to its
  // start-button state.
  frame_->Suspend(false);
  EXPECT_EQ(frame_->Player(), nullptr);
  EXPECT_TRUE(AllControls(false));
  EXPECT_TRUE(Child<QWidget>("btnStartPlay")->isVisible());
  // Suspend(true) makes a new player, and Play must work on it as on the first.
  frame_->Suspend(true);
  ASSERT_NE(frame_->Player(), nullptr);
  ASSERT_TRUE(Play(second_));
  QTRY_VERIFY_WITH_TIMEOUT(Child<QLabel>("lblTime")->text() != "00:00:00", kWaitMs);
}

TEST_F(PlayControlFrameTest, ScreenshotWhilePlaying) {
  ASSERT_TRUE(Play(first_));
  // Waits for a picture and a moved slider, so the saved image shows playback under way.
  QTRY_VERIFY_WITH_TIMEOUT(frame_->ShowsPicture(), kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(Child<QSlider>("tbPosition")->value() > 0, kWaitMs);
  // For a person to look at, beside the main window's pictures.
  const QString dir = CORVELL_BINARY_DIR "/screenshots";
  ASSERT_TRUE(QDir().mkpath(dir));
  EXPECT_TRUE(frame_->grab().save(dir + "/play_control_frame_playing.png"));
}

}  // namespace
}  // namespace corvell
