// The parts the player's threads share, on their own: the picture queue between the video and
// the play thread, and the seek request between the main and the read thread.
#include "media/player/picture_queue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "media/player/player_core.h"

namespace corvell {
namespace {

// The video thread's steps for one picture of `w` x `h` due at `target`; the planes are given on
// the spot, as the play thread does at the allocate event.
int Write(TPictureQueue& q, double pts, double target, int w = 16, int h = 16) {
  const int slot = q.TakeSlot();
  if (slot < 0) return slot;
  if (q.NeedsPlanes(slot, w, h)) {
    q.AllocateWriting();
    EXPECT_TRUE(q.WaitForPlanes(slot));
  }
  TPictureEntry& vp = q.Writing(slot);
  vp.pts = pts;
  vp.target = target;
  q.Queue(slot);
  return slot;
}

TEST(PictureQueue, PicturesComeInOrderAndTheOneOnScreenIsNeverWrittenOver) {
  TPictureQueue q;
  std::optional<TDuePicture> due = q.Due();
  EXPECT_FALSE(due) << "nothing queued yet";
  const int a = Write(q, 1.0, 10.0);
  const int b = Write(q, 1.04, 10.04);
  due = q.Due();
  ASSERT_TRUE(due);
  EXPECT_EQ(due->slot, a);
  EXPECT_EQ(due->pts, 1.0);
  EXPECT_EQ(due->waiting, 2u);
  EXPECT_EQ(due->nextTarget, 10.04);
  EXPECT_FALSE(q.ShowFront()) << "one still waits";
  ASSERT_EQ(q.OnScreen(), &q.Writing(a));

  // Two slots are taken (one on screen, one waiting): the writer gets the third.
  const int c = Write(q, 1.08, 10.08);
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
  due = q.Due();
  ASSERT_TRUE(due);
  EXPECT_EQ(due->slot, b);
  EXPECT_FALSE(q.DropFront()) << "the dropped one never reaches the screen";
  EXPECT_EQ(q.OnScreen(), &q.Writing(a));
  due = q.Due();
  ASSERT_TRUE(due);
  EXPECT_EQ(due->slot, c);
  EXPECT_TRUE(std::isnan(due->nextTarget)) << "none waits behind the last";
  EXPECT_TRUE(q.ShowFront());
  EXPECT_TRUE(q.Empty());
  EXPECT_EQ(q.Published(), 3);
  EXPECT_EQ(q.PictureSize().width, 16);
}

TEST(PictureQueue, PlanesAreRemadeOnlyWhenTheSizeChanges) {
  TPictureQueue q;
  const int slot = q.TakeSlot();
  ASSERT_GE(slot, 0);
  EXPECT_TRUE(q.NeedsPlanes(slot, 32, 18)) << "a new slot has none";
  q.AllocateWriting();
  EXPECT_TRUE(q.WaitForPlanes(slot));
  EXPECT_EQ(q.Writing(slot).overlay.size(), 32u * 18 + 2 * 16 * 9) << "YV12: luma and two chromas";
  EXPECT_FALSE(q.NeedsPlanes(slot, 32, 18));
  EXPECT_TRUE(q.NeedsPlanes(slot, 64, 36));
  EXPECT_EQ(q.PictureSize().width, 64);
}

TEST(PictureQueue, ASnapshotHoldsAPictureOnlyOnceOneWasQueued) {
  TPictureQueue q;
  bool held = true;
  q.Snapshot(true, [&](const TPictureEntry&, bool holdsPicture) { held = holdsPicture; });
  EXPECT_FALSE(held);
  Write(q, 2.0, 0);
  double pts = 0;
  q.Snapshot(false, [&](const TPictureEntry& vp, bool holdsPicture) {
    held = holdsPicture;
    pts = vp.pts;
  });
  EXPECT_TRUE(held);
  EXPECT_EQ(pts, 2.0) << "playing: the next picture to be shown";
}

TEST(PictureQueue, TheAbortWakesAWriterWaitingForRoom) {
  TPictureQueue q;
  Write(q, 0, 0);
  Write(q, 0.04, 0.04);
  int slot = 0;
  std::thread writer([&] { slot = q.TakeSlot(); });  // two wait: no room until one goes
  q.Abort();
  writer.join();
  EXPECT_EQ(slot, -1);
  EXPECT_EQ(Write(q, 0.08, 0.08), -1) << "none waits once aborted";
}

TEST(SeekRequest, TheNewestRequestIsCarriedOutAndOneAskedMeanwhileStaysPending) {
  TSeekRequest seek;
  int lockedRuns = 0;
  const auto count = [&] { ++lockedRuns; };
  EXPECT_FALSE(seek.Pending());
  seek.Ask({1'000'000, 0, 0}, count);
  seek.Ask({2'000'000, 0, 0}, count);
  EXPECT_TRUE(seek.Pending());
  EXPECT_EQ(seek.Take().pos, 2'000'000) << "a request not yet taken gets the newer target";

  // A move while the last one is carried out: that one is finished, but the request stays.
  seek.Ask({3'000'000, 0, 0}, count);
  bool finished = false;
  seek.Finish([&] { finished = true; });
  EXPECT_FALSE(finished);
  EXPECT_TRUE(seek.Pending());
  EXPECT_EQ(seek.Take().pos, 3'000'000);
  seek.Finish([&] { finished = true; });
  EXPECT_TRUE(finished);
  EXPECT_FALSE(seek.Pending());

  bool ran = false;
  seek.IfNoneAsked([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(lockedRuns, 3);
}

}  // namespace
}  // namespace corvell
