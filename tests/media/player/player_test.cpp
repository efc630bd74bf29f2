// The preview player on small generated clips, with SDL's dummy (or disk) sound output and the
// off-screen surface. Waits are on events or conditions with generous limits.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/damage.h"
#include "fixtures/fixtures.h"
#include "media/base/ff_loader.h"
#include "media/base/main_thread.h"
#include "media/player/ff_play.h"
#include "media/player/player_core.h"
#include "support/wait.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the main-thread queue (where the player's events arrive) until `done` or the limit.
using test::WaitFor;

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    had_ = std::getenv(name) != nullptr;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// The frame index the clip painted into the picture the surface shows last.
int ShownFrameIndex(const TOffscreenSurface& surface, int width, int height) {
  std::vector<uint8_t> luma(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) luma[size_t(y) * width + x] = uint8_t(surface.Luma(x, y));
  }
  return test::ReadFrameIndex(luma.data(), width, width, height);
}

// A surface that notes the frame index of every picture it is given, in order.
class TRecordingSurface : public TOffscreenSurface {
 public:
  using TOffscreenSurface::TOffscreenSurface;
  void ShowPicture(const TYUVPicture& picture, const TPictureRect& rect) override {
    TOffscreenSurface::ShowPicture(picture, rect);
    const int index =
        test::ReadFrameIndex(picture.data[0], picture.linesize[0], picture.width, picture.height);
    std::lock_guard lock(mutex_);
    indices_.push_back(index);
  }
  std::vector<int> Indices() const {
    std::lock_guard lock(mutex_);
    return indices_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<int> indices_;
};

std::string StateName(TPlayState s) {
  static const char* names[] = {"play", "pause", "resume", "step", "stop", "end"};
  return names[int(s)];
}

class PlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(FFLoader().Load(PlayerLibraries)) << FFLoader().LastError();
  }

  void SetUp() override {
    player_ = std::make_unique<TVUVeruzi>();
    player_->OnState = [this](const void*, TPlayState s) {
      std::lock_guard lock(mutex_);
      states_.push_back(s);
    };
    player_->OnPosition = [this](const void*, int64_t pts) {
      std::lock_guard lock(mutex_);
      positions_.push_back(pts);
    };
  }
  void TearDown() override { player_.reset(); }

  // A surface that outlives the player (a playback draws until it is stopped).
  TOffscreenSurface& MakeSurface(int width, int height) {
    surfaces_.push_back(std::make_unique<TOffscreenSurface>(width, height));
    return *surfaces_.back();
  }

  std::vector<TPlayState> States() {
    std::lock_guard lock(mutex_);
    return states_;
  }
  std::vector<int64_t> Positions() {
    std::lock_guard lock(mutex_);
    return positions_;
  }
  int CountState(TPlayState s) {
    const auto v = States();
    return int(std::count(v.begin(), v.end(), s));
  }
  bool WaitState(TPlayState s, int times = 1, std::chrono::milliseconds limit = 20s) {
    return WaitFor([&] { return CountState(s) >= times; }, limit);
  }
  std::string StateText() {
    std::string text;
    for (TPlayState s : States()) text += StateName(s) + " ";
    return text;
  }
  int64_t LastPosition() {
    const auto v = Positions();
    return v.empty() ? kNoTime : v.back();
  }

  std::vector<std::unique_ptr<TOffscreenSurface>> surfaces_;  // destroyed after the player
  std::unique_ptr<TVUVeruzi> player_;
  std::mutex mutex_;
  std::vector<TPlayState> states_;
  std::vector<int64_t> positions_;
};

// --- events ---------------------------------------------------------------------------------

TEST(EventRing, PositionsCollapseStatesStayAndFullRingDropsOldest) {
  TEventRing ring;
  ring.Push({TEventKind::position, TPlayState::psPlay, 1});
  ring.Push({TEventKind::position, TPlayState::psPlay, 2});
  ring.Push({TEventKind::state, TPlayState::psPause, 0});
  ring.Push({TEventKind::state, TPlayState::psResume, 0});
  ring.Push({TEventKind::position, TPlayState::psPlay, 3});
  ring.Push({TEventKind::position, TPlayState::psPlay, 4});
  TEventEntry e;
  ASSERT_TRUE(ring.Pop(e));
  EXPECT_EQ(e.time, 2);
  ASSERT_TRUE(ring.Pop(e));
  EXPECT_EQ(e.state, TPlayState::psPause);
  ASSERT_TRUE(ring.Pop(e));
  EXPECT_EQ(e.state, TPlayState::psResume);
  ASSERT_TRUE(ring.Pop(e));
  EXPECT_EQ(e.time, 4);
  EXPECT_FALSE(ring.Pop(e));

  // Alternating kinds never collapse; eleven entries leave the newest ten.
  for (int i = 0; i < 11; ++i) {
    ring.Push({i % 2 ? TEventKind::state : TEventKind::position, TPlayState::psPlay, i});
  }
  std::vector<int64_t> times;
  while (ring.Pop(e)) times.push_back(e.time);
  EXPECT_EQ(times, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(PlayerOutput, FittingAndPalette) {
  // 720 x 576 with sample aspect 16:15 is 4:3: centred with bars in a wide target.
  EXPECT_EQ(FitPicture(800, 480, 16.0 / 15.0 * 720.0 / 576.0), (TPictureRect{80, 0, 640, 480}));
  // A wide picture in a tall target: full width, bars above and below, even sizes.
  EXPECT_EQ(FitPicture(320, 480, 16.0 / 9.0), (TPictureRect{0, 150, 320, 180}));
  // White, black and pure red in BT.601 limited range, alpha kept.
  EXPECT_EQ(PaletteToYUVA(0xFFFFFFFF), 0xFFEB8080u);
  EXPECT_EQ(PaletteToYUVA(0x80000000), 0x80108080u);
  EXPECT_EQ(PaletteToYUVA(0xFFFF0000), 0xFF515AF0u);
}

TEST(PlayerOutput, SubtitleBlendCoversOddEdges) {
  // A 3 x 3 opaque white rectangle at (1, 1) on a black 6 x 6 picture.
  std::vector<uint8_t> y(36, 16), u(9, 128), v(9, 128);
  uint8_t* planes[3] = {y.data(), u.data(), v.data()};
  const int linesize[3] = {6, 3, 3};
  std::vector<uint8_t> index(9, 1);
  uint32_t palette[2] = {0, 0xFFEB8080u};
  AVSubtitleRect rect{};
  rect.x = rect.y = 1;
  rect.w = rect.h = 3;
  rect.nb_colors = 2;
  rect.data[0] = index.data();
  rect.data[1] = reinterpret_cast<uint8_t*>(palette);
  rect.linesize[0] = 3;
  BlendSubtitle(planes, linesize, 6, 6, rect);
  for (int row = 0; row < 6; ++row) {
    for (int col = 0; col < 6; ++col) {
      const bool inside = row >= 1 && row <= 3 && col >= 1 && col <= 3;
      EXPECT_EQ(y[size_t(row) * 6 + col], inside ? 235 : 16) << row << "," << col;
    }
  }
  EXPECT_EQ(u[4], 128);  // chroma of white equals the black's: neutral stays neutral
}

// --- playback -------------------------------------------------------------------------------

TEST_F(PlayerTest, PlaysToEndOnceWithPositionsAndStops) {
  TOffscreenSurface& surface = MakeSurface(320, 240);
  ASSERT_TRUE(player_->Open(test::FixturePath(test::kFlashBeepMp4), &surface))
      << player_->LastError();
  EXPECT_EQ(player_->Version(), "2.5");
  EXPECT_NE(player_->GetFileInfoText().find("Format Name:"), std::string::npos);
  ASSERT_TRUE(WaitState(TPlayState::psEnd)) << StateText();
  player_->Stop(true);
  ASSERT_TRUE(WaitState(TPlayState::psStop));
  EXPECT_EQ(States(),
            (std::vector<TPlayState>{TPlayState::psPlay, TPlayState::psEnd, TPlayState::psStop}))
      << StateText();
  EXPECT_FALSE(player_->Playing());

  // Positions rise, never closer than 10 ms, and end at the duration (the capped last one may be
  // closer: it is reported all the same).
  const auto pos = Positions();
  ASSERT_GT(pos.size(), 10u);
  // A picture shown late moves the clock back by less than a frame.
  for (size_t i = 1; i + 1 < pos.size(); ++i) {
    EXPECT_GT(std::llabs(pos[i] - pos[i - 1]), 10000) << i;
    EXPECT_GT(pos[i], pos[i - 1] - 40000) << i;
  }
  EXPECT_GT(pos[pos.size() / 2], 500000);
  EXPECT_NEAR(double(pos.back()), test::kFlashSeconds * 1e6, 100000);
  EXPECT_GT(surface.PictureCount(), 10);
}

TEST_F(PlayerTest, OpenWhilePlayingStopsTheFirstFile) {
  ASSERT_TRUE(player_->Open(test::FixturePath(test::kFlashBeepMp4), nullptr));
  ASSERT_TRUE(WaitFor([&] { return LastPosition() != kNoTime; }));
  ASSERT_TRUE(player_->Open(test::FixturePath(test::kH264Aac), nullptr));
  ASSERT_TRUE(WaitState(TPlayState::psPlay, 2)) << StateText();
  EXPECT_EQ(States(),
            (std::vector<TPlayState>{TPlayState::psPlay, TPlayState::psStop, TPlayState::psPlay}))
      << StateText();
  EXPECT_EQ(player_->FileName(), test::FixturePath(test::kH264Aac));
}

TEST_F(PlayerTest, StartPausedShowsTheFirstPictureThenPauses) {
  TOffscreenSurface& surface = MakeSurface(test::kVideoWidth, test::kVideoHeight);
  ASSERT_TRUE(player_->Open(test::FixturePath(test::kFlashBeepMp4), &surface, true));
  ASSERT_TRUE(WaitState(TPlayState::psPause)) << StateText();
  ASSERT_TRUE(WaitFor([&] { return surface.HasPicture(); }));
  EXPECT_TRUE(player_->Paused());
  EXPECT_LE(ShownFrameIndex(surface, test::kVideoWidth, test::kVideoHeight), 1);
  // Paused, a repaint draws the same picture again.
  const int64_t shown = surface.PictureCount();
  player_->Expose();
  ASSERT_TRUE(WaitFor([&] { return surface.PictureCount() > shown; }));
  EXPECT_LE(ShownFrameIndex(surface, test::kVideoWidth, test::kVideoHeight), 1);
  EXPECT_EQ(CountState(TPlayState::psEnd), 0);
}

TEST_F(PlayerTest, SeeksToStartMiddleAndBeyondTheEnd) {
  TOffscreenSurface& surface = MakeSurface(test::kVideoWidth, test::kVideoHeight);
  ASSERT_TRUE(player_->Open(test::FixturePath(test::kFlashBeepMp4), &surface, true));
  ASSERT_TRUE(WaitState(TPlayState::psPause));
  ASSERT_TRUE(WaitFor([&] { return surface.HasPicture(); }));
  struct Case {
    int64_t target;
    int frame;  // frame index the picture after the seek shows
  };
  // Paused, a seek shows the picture it lands on (a key frame each second: at or before).
  for (const Case& c : {Case{1'500'000, 25}, Case{0, 0}, Case{2'000'000, 50}}) {
    SCOPED_TRACE(c.target);
    player_->Seek(0, true, c.target);
    const int last = int(c.target * test::kFrameRate / 1000000) + 1;
    int frame = -1;
    EXPECT_TRUE(WaitFor([&] {
      frame = ShownFrameIndex(surface, test::kVideoWidth, test::kVideoHeight);
      return surface.HasPicture() && frame >= c.frame && frame <= last;
    })) << frame;
    EXPECT_TRUE(player_->Paused());
  }
  // Beyond the end: limited to the duration, then the end is reported.
  player_->TogglePause();
  player_->Seek(0, true, 60'000'000);
  ASSERT_TRUE(WaitState(TPlayState::psEnd)) << StateText();
  EXPECT_NEAR(double(player_->Position()), test::kFlashSeconds * 1e6, 100000);
  EXPECT_EQ(CountState(TPlayState::psEnd), 1);
}

TEST_F(PlayerTest, ASeekShowsThePictureAtTheTimeAskedFromTheKeyPictureBefore) {
  // The only key picture is the first: the seek decodes forward from it. The transport stream's
  // times start at 1.4 s, and positions still count from its own start.
  for (const char* clip : {test::kSingleKeyMp4, test::kSingleKeyTs}) {
    for (bool paused : {true, false}) {
      SCOPED_TRACE(std::string(clip) + (paused ? " paused" : " playing"));
      TOffscreenSurface& surface = MakeSurface(test::kVideoWidth, test::kVideoHeight);
      states_.clear();
      ASSERT_TRUE(player_->Open(test::FixturePath(clip), &surface, true));
      ASSERT_TRUE(WaitState(TPlayState::psPause)) << StateText();
      // The first pictures are on screen and reported, the last of them too: a report of a
      // picture shown while starting paused may still be on its way, and would otherwise be
      // taken below for the seek's.
      const int64_t frameTime = 1'000'000 / test::kFrameRate;
      ASSERT_TRUE(WaitFor([&] {
        if (!surface.HasPicture() || player_->Position() == kNoTime) return false;
        const int64_t shownAt =
            ShownFrameIndex(surface, test::kVideoWidth, test::kVideoHeight) * frameTime;
        return std::llabs(player_->Position() - shownAt) < frameTime;
      }));
      if (!paused) player_->TogglePause();
      for (int64_t target : {2'400'000, 1'000'000, 3'500'000}) {
        SCOPED_TRACE(target);
        // The key picture before may show on the way (playing too, after the seek has
        // returned), and the seek's own picture then reports its time; playing, the next may
        // have followed by then.
        int64_t shown = surface.PictureCount();
        int64_t before = player_->Position();
        player_->Seek(0, true, target);
        if (!paused) {
          shown = surface.PictureCount();
          before = player_->Position();
        }
        ASSERT_TRUE(WaitFor([&] {
          const int64_t at = player_->Position();
          return surface.PictureCount() > shown && at != before && at >= target - 40'000 &&
                 at <= target + (paused ? 40'000 : 320'000);
        })) << player_->Position();
        // The picture on screen at the time asked, within one frame, and the time it reports.
        // Playing, the picture has moved on by the time this thread looks (a loaded machine
        // wakes it late): far from where the key picture before would have put it.
        const int frame = int(target * test::kFrameRate / 1'000'000);
        const int got = ShownFrameIndex(surface, test::kVideoWidth, test::kVideoHeight);
        EXPECT_GE(got, frame - 1);
        EXPECT_LE(got, frame + (paused ? 1 : 8));
        const int64_t reported = player_->Position();
        EXPECT_GE(reported, target - 40'000);
        EXPECT_LE(reported, target + (paused ? 40'000 : 320'000));
      }
      for (int64_t pts : Positions()) EXPECT_GE(pts, 0);
      player_->Stop(true);
    }
  }
}

TEST_F(PlayerTest, DragLikeSeeksEndWhereTheLastOneAsked) {
  // Seeks asked for faster than the read thread takes them up: the last one decides.
  TOffscreenSurface& surface = MakeSurface(test::kVideoWidth, test::kVideoHeight);
  ASSERT_TRUE(player_->Open(test::FixturePath(test::kFlashBeepMp4), &surface, true));
  ASSERT_TRUE(WaitState(TPlayState::psPause));
  for (int64_t target = 200'000; target < 2'000'000; target += 100'000)
    player_->Seek(0, false, target);
  player_->Seek(0, true, 2'200'000);
  ASSERT_TRUE(WaitFor([&] {
    return ShownFrameIndex(surface, test::kVideoWidth, test::kVideoHeight) == 55 &&
           std::llabs(LastPosition() - 2'200'000) < 20'000;
  })) << ShownFrameIndex(surface, test::kVideoWidth, test::kVideoHeight)
      << " " << LastPosition();
}

// A drag while paused, back and forth across the clip, each move to another second (another
// group of pictures). Some moves wait for their picture, others come faster than any picture
// could: whatever is shown belongs to a move no earlier than the picture before it, and the drag
// ends on the picture at the last move's place.
TEST_F(PlayerTest, ADragsPicturesArriveInTheOrderOfTheMoves) {
  surfaces_.push_back(std::make_unique<TRecordingSurface>(test::kVideoWidth, test::kVideoHeight));
  auto& surface = static_cast<TRecordingSurface&>(*surfaces_.back());
  ASSERT_TRUE(player_->Open(test::FixturePath(test::kLongH264Aac), &surface, true));
  ASSERT_TRUE(WaitState(TPlayState::psPause));
  const struct {
    int64_t target;  // µs
    bool waits;      // the hand rests until the picture there shows
  } moves[] = {{3'500'000, true}, {1'500'000, false}, {4'400'000, false},
               {1'300'000, true}, {4'500'000, true},  {2'500'000, false}};
  const auto frameAt = [](int64_t us) { return int(us * test::kFrameRate / 1'000'000); };
  for (const auto& m : moves) {
    player_->Seek(0, false, m.target);
    if (m.waits) {
      EXPECT_TRUE(WaitFor([&] {
        const auto shown = surface.Indices();
        return !shown.empty() && shown.back() == frameAt(m.target);
      })) << m.target;
    }
  }
  const int last = frameAt(moves[std::size(moves) - 1].target);
  ASSERT_TRUE(WaitFor([&] {
    const auto shown = surface.Indices();
    return !shown.empty() && shown.back() == last;
  }));
  // Which move each shown picture belongs to: one to its second (the first picture, at 0 s,
  // came before the drag), and of those the earliest that keeps the order, if any does.
  const std::vector<int> shown = surface.Indices();
  int latest = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    const int second = shown[i] / test::kFrameRate;
    if (second == 0) continue;
    // A move's pictures lie from the key picture of its second up to its place.
    int move = latest;
    while (move < int(std::size(moves)) &&
           (moves[move].target / 1'000'000 != second || shown[i] > frameAt(moves[move].target))) {
      ++move;
    }
    ASSERT_LT(move, int(std::size(moves)))
        << "picture " << shown[i] << " (#" << i << ") is of no move since move " << latest;
    latest = move;
  }
}

TEST_F(PlayerTest, APictureStoredOnItsSideIsShownAndTakenUpright) {
  TOffscreenSurface& surface = MakeSurface(640, 480);
  std::atomic<int> openedWidth{0}, openedHeight{0};
  player_->OnFileOpen = [&](const void*, int64_t, int w, int h, int&, int&) {
    openedWidth = w;
    openedHeight = h;
  };
  ASSERT_TRUE(player_->Open(test::FixturePath(test::kRotated90Mp4), &surface, true));
  ASSERT_TRUE(WaitState(TPlayState::psPause));
  ASSERT_TRUE(WaitFor([&] { return surface.HasPicture(); }));
  EXPECT_EQ(openedWidth, test::kRotatedHeight);
  EXPECT_EQ(openedHeight, test::kRotatedWidth);
  const int in = test::kCornerSide / 2;
  // The white block stored at the top-left shows at the top-right.
  const auto expectUpright = [&](const TBitmap& picture) {
    ASSERT_EQ(picture.Width(), test::kRotatedHeight);
    ASSERT_EQ(picture.Height(), test::kRotatedWidth);
    const auto lit = [&](int x, int y) { return picture.Row(y)[3 * x + 1] > 128; };
    EXPECT_TRUE(lit(test::kRotatedHeight - in, in));
    EXPECT_FALSE(lit(in, in));
    EXPECT_FALSE(lit(in, test::kRotatedWidth - in));
  };
  TBitmap shown(0, 0, 24);
  ASSERT_TRUE(surface.LastPicture(shown));
  {
    SCOPED_TRACE("shown");
    expectUpright(shown);
  }
  const TPictureRect rect = surface.LastRect();
  EXPECT_GT(rect.height, rect.width);
  EXPECT_EQ(rect.height, 480);
  int64_t pts = 0;
  SCOPED_TRACE("snapshot");
  expectUpright(player_->CurrentFrame(pts));
}

TEST_F(PlayerTest, AnAbsurdSoundHeaderIsRefusedOrPlaysWithoutSound) {
  // A WAV header that says 2147483647 Hz and a block align of 0: nothing in the player may do
  // arithmetic with such values (the sanitizers watch).
  std::ifstream in(test::FixturePath(test::kAudioWav), std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string fmt = "fmt ";
  const auto at = std::search(bytes.begin(), bytes.end(), fmt.begin(), fmt.end());
  ASSERT_NE(at, bytes.end());
  const size_t chunk = size_t(at - bytes.begin());
  const int32_t rate = 2147483647;
  const int16_t align = 0;
  std::memcpy(&bytes[chunk + 12], &rate, 4);
  std::memcpy(&bytes[chunk + 20], &align, 2);
  const fs::path file =
      fs::temp_directory_path() / ("corvell_absurd_" + std::to_string(getpid()) + ".wav");
  std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  if (player_->Open(file.string(), nullptr)) {
    EXPECT_TRUE(WaitFor([&] { return CountState(TPlayState::psEnd) > 0 || !Positions().empty(); }));
    player_->Stop(true);
  } else {
    EXPECT_NE(player_->LastError().find("could not"), std::string::npos) << player_->LastError();
  }
  fs::remove(file);
}

TEST_F(PlayerTest, PauseAndResumeKeepPictureAndClock) {
  TOffscreenSurface& surface = MakeSurface(test::kVideoWidth, test::kVideoHeight);
  ASSERT_TRUE(player_->Open(test::FixturePath(test::kFlashBeepMp4), &surface));
  ASSERT_TRUE(WaitFor([&] { return LastPosition() > 800000; }));
  player_->TogglePause();
  ASSERT_TRUE(WaitState(TPlayState::psPause));
  int64_t pts = 0;
  const TBitmap& frame = player_->CurrentFrame(pts);
  EXPECT_EQ(frame.Width(), test::kVideoWidth);
  const int pausedFrame = ShownFrameIndex(surface, test::kVideoWidth, test::kVideoHeight);
  const int64_t pausedAt = player_->Position();
  // A repaint while paused shows the same picture.
  const int64_t shown = surface.PictureCount();
  player_->Expose();
  ASSERT_TRUE(WaitFor([&] { return surface.PictureCount() > shown; }));
  EXPECT_EQ(ShownFrameIndex(surface, test::kVideoWidth, test::kVideoHeight), pausedFrame);
  int64_t pts2 = 0;
  player_->CurrentFrame(pts2);
  EXPECT_EQ(pts2, pts);

  player_->TogglePause();
  ASSERT_TRUE(WaitState(TPlayState::psResume));
  const size_t before = Positions().size();
  ASSERT_TRUE(WaitFor([&] { return Positions().size() > before + 3; }));
  // The clock goes on from where it stopped: no jump over the pause.
  const int64_t firstAfter = Positions()[before];
  EXPECT_GE(firstAfter, pausedAt - 40000);
  EXPECT_LT(firstAfter, pausedAt + 400000);
}

TEST_F(PlayerTest, AudioOnlyFileShowsWaves) {
  ASSERT_TRUE(player_->Open(test::FixturePath(test::kAudioWav), nullptr));
  TOffscreenSurface& surface = player_->Surface();
  ASSERT_TRUE(WaitFor([&] { return surface.PictureCount() > 5 && LastPosition() > 300000; }));
  const TSize size = surface.TargetSize();
  EXPECT_EQ(surface.LastRect(), (TPictureRect{0, 0, size.width, size.height}));
  // Some white trace pixels and black background.
  int white = 0, black = 0;
  for (int y = 0; y < size.height; y += 2) {
    const int l = surface.Luma(size.width / 2, y);
    white += l > 200;
    black += l < 20;
  }
  EXPECT_GT(white, 0);
  EXPECT_GT(black, 0);
  int64_t pts = 0;
  const TBitmap& frame = player_->CurrentFrame(pts);
  EXPECT_TRUE(frame.Empty());
  EXPECT_EQ(pts, -1);

  // Paused, the waves stand still: a repaint draws the same traces.
  player_->TogglePause();
  ASSERT_TRUE(WaitState(TPlayState::psPause));
  const int64_t shown = surface.PictureCount();
  player_->Expose();
  ASSERT_TRUE(WaitFor([&] { return surface.PictureCount() > shown; }));
  TBitmap before, after;
  ASSERT_TRUE(surface.LastPicture(before));
  player_->Expose();
  ASSERT_TRUE(WaitFor([&] { return surface.PictureCount() > shown + 1; }));
  ASSERT_TRUE(surface.LastPicture(after));
  ASSERT_EQ(before.Height(), after.Height());
  EXPECT_EQ(0, std::memcmp(before.Bits(), after.Bits(), size_t(before.Stride()) * before.Height()));
}

TEST_F(PlayerTest, OpenFailuresSetLastError) {
  struct Case {
    std::string name;
    std::string error;
  };
  const std::string noStream = test::FixturePath(test::kSubtitlesOnlyMkv);
  const std::string longName = "/tmp/" + std::string(1100, 'a') + ".mp4";
  const std::string missing = test::FixturePath("no_such_file.mp4");
  for (const Case& c : {Case{noStream, noStream + ": could not open codecs, no stream to play."},
                        Case{longName, "too long"}, Case{missing, missing}}) {
    SCOPED_TRACE(c.name.substr(0, 80));
    EXPECT_FALSE(player_->Open(c.name, nullptr));
    EXPECT_NE(player_->LastError().find(c.error), std::string::npos) << player_->LastError();
    EXPECT_FALSE(player_->Playing());
  }
  EXPECT_TRUE(States().empty());
}

TEST_F(PlayerTest, AspectRatioFitsWithBarsOrFillsTheTarget) {
  TOffscreenSurface& surface = MakeSurface(800, 480);
  ASSERT_TRUE(player_->Open(test::FixturePath(test::kPalAnamorphicMp4), &surface, true));
  ASSERT_TRUE(WaitState(TPlayState::psPause));
  ASSERT_TRUE(WaitFor([&] { return surface.HasPicture(); }));
  EXPECT_EQ(surface.LastRect(), (TPictureRect{80, 0, 640, 480}));
  player_->SetAspectRatio(-1);
  ASSERT_TRUE(WaitFor([&] { return surface.LastRect() == TPictureRect{0, 0, 800, 480}; }));
  player_->SetAspectRatio(2.0f);
  ASSERT_TRUE(WaitFor([&] { return surface.LastRect() == TPictureRect{0, 40, 800, 400}; }));
  // The window resized while paused: the picture is drawn again to fit.
  surface.Resize(400, 400);
  player_->SetAspectRatio(0);
  player_->Resize(400, 400);
  ASSERT_TRUE(WaitFor([&] { return surface.LastRect() == TPictureRect{0, 50, 400, 300}; }));
  TBitmap target;
  ASSERT_TRUE(surface.Target(target));
  EXPECT_EQ(target.Row(10)[0], 0);  // a bar
}

// The disk sound output writes every sample played into a file.
std::vector<int16_t> PlayedSamples(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

TEST_F(PlayerTest, MuteAndVolumeZeroGiveSilenceWhileTheClockRuns) {
  const std::string file =
      (fs::temp_directory_path() / ("corvell_player_" + std::to_string(getpid()) + ".raw"))
          .string();
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv out("SDL_DISKAUDIOFILE", file.c_str());
  struct Case {
    const char* name;
    bool mute;
    int volume;
    bool silent;
  };
  for (const Case& c : {Case{"normal", false, 128, false}, Case{"mute", true, 128, true},
                        Case{"volume 0", false, 0, true}}) {
    SCOPED_TRACE(c.name);
    fs::remove(file);
    player_->SetMute(c.mute);
    player_->SetAudioVolume(c.volume);
    positions_.clear();
    ASSERT_TRUE(player_->Open(test::FixturePath(test::kFlashBeepMp4), nullptr));
    ASSERT_TRUE(WaitFor([&] { return LastPosition() > 1'200'000; }));
    player_->Stop(true);
    const auto samples = PlayedSamples(file);
    ASSERT_GT(samples.size(), size_t(test::kSampleRate));  // more than half a second, stereo
    const bool silent =
        std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; });
    EXPECT_EQ(silent, c.silent);
  }
  fs::remove(file);
}

TEST_F(PlayerTest, CurrentFrameBeforeAnyPictureIsBlack) {
  // The hook holds the first picture back until the snapshot was taken.
  std::atomic<bool> release{false};
  player_->VideoHook = true;
  player_->OnVideoHook = [&](const void*, TBitmap&, int64_t, bool& update) {
    update = false;
    while (!release) std::this_thread::sleep_for(1ms);
  };
  ASSERT_TRUE(player_->Open(test::FixturePath(test::kFlashBeepMp4), nullptr, true));
  int64_t pts = 0;
  const TBitmap& frame = player_->CurrentFrame(pts);
  EXPECT_EQ(frame.Width(), test::kVideoWidth);
  EXPECT_EQ(frame.Height(), test::kVideoHeight);
  bool black = true;
  for (int y = 0; y < frame.Height(); ++y) {
    for (int x = 0; x < frame.Width() * 3; ++x) black = black && frame.Row(y)[x] == 0;
  }
  EXPECT_TRUE(black);
  release = true;
  ASSERT_TRUE(WaitState(TPlayState::psPause));
  // Now the first (white) picture is the current one.
  const TBitmap& first = player_->CurrentFrame(pts);
  EXPECT_GT(first.Row(10)[30], 200);
  EXPECT_LE(pts, 40000);
}

TEST_F(PlayerTest, VideoHookChangesWhatIsShown) {
  for (bool update : {true, false}) {
    SCOPED_TRACE(update);
    TOffscreenSurface& surface = MakeSurface(test::kVideoWidth, test::kVideoHeight);
    std::atomic<int> calls{0};
    std::atomic<int64_t> lastPts{-1};
    player_->VideoHook = true;
    player_->OnVideoHook = [&](const void*, TBitmap& bitmap, int64_t pts, bool& u) {
      ++calls;
      lastPts = pts;
      for (int y = 0; y < 40; ++y) std::memset(bitmap.Row(y) + 30 * 3, 255, 40 * 3);
      u = update;
    };
    ASSERT_TRUE(player_->Open(test::FixturePath(test::kFlashBeepMp4), &surface));
    // Frames 1..24 are dark grey above the index band; the hook's square is white.
    ASSERT_TRUE(WaitFor([&] {
      const int index = ShownFrameIndex(surface, test::kVideoWidth, test::kVideoHeight);
      return surface.HasPicture() && index >= 3 && index < 20;
    }));
    EXPECT_EQ(surface.Luma(50, 20) > 200, update);
    EXPECT_LT(surface.Luma(200, 100), 100);
    EXPECT_GT(calls.load(), 2);
    EXPECT_GT(lastPts.load(), 0);
    player_->Stop(true);
  }
}

TEST_F(PlayerTest, BitmapSubtitlesAreBlendedDuringTheirDisplayTime) {
  TOffscreenSurface& surface = MakeSurface(test::kVideoWidth, test::kVideoHeight);
  ASSERT_TRUE(player_->Open(test::FixturePath(test::kBitmapSubtitledMkv), &surface))
      << player_->LastError();
  // Each picture seen (a copy, so that its index and its content belong together): whether the
  // middle of each cue's rectangle is white. Flash pictures are white anyway and tell nothing.
  std::map<int, std::vector<bool>> seen;
  TBitmap picture;
  std::vector<uint8_t> luma(size_t(test::kVideoWidth) * test::kVideoHeight);
  ASSERT_TRUE(WaitFor([&] {
    if (surface.LastPicture(picture) && picture.Width() == test::kVideoWidth &&
        picture.Height() == test::kVideoHeight) {
      for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x)
          luma[size_t(y) * picture.Width() + x] = picture.Row(y)[3 * x];
      }
      const int index =
          test::ReadFrameIndex(luma.data(), picture.Width(), picture.Width(), picture.Height());
      if (index % test::kFrameRate != 0 && !seen.count(index)) {
        for (const test::BitmapCue& cue : test::kBitmapCues) {
          seen[index].push_back(picture.Row(cue.y + cue.height / 2)[3 * (cue.x + cue.width / 2)] >
                                200);
        }
      }
    }
    return CountState(TPlayState::psEnd) > 0;
  })) << StateText();
  // Pictures more than a frame away from a cue's edges show it exactly while it is due.
  const int frameMs = 1000 / test::kFrameRate;
  int inside = 0, outside = 0;
  for (const auto& [index, white] : seen) {
    const int64_t ms = int64_t(index) * frameMs;
    for (size_t c = 0; c < std::size(test::kBitmapCues); ++c) {
      const test::BitmapCue& cue = test::kBitmapCues[c];
      SCOPED_TRACE("picture " + std::to_string(index) + ", cue " + std::to_string(c));
      if (ms > cue.start_ms + frameMs && ms < cue.end_ms - frameMs) {
        EXPECT_TRUE(white[c]);
        ++inside;
      } else if (ms < cue.start_ms - frameMs || ms > cue.end_ms + frameMs) {
        EXPECT_FALSE(white[c]);
        ++outside;
      }
    }
  }
  EXPECT_GT(inside, 10);
  EXPECT_GT(outside, 10);
}

TEST_F(PlayerTest, VideoBehindTheSoundDropsPicturesAndCatchesUp) {
  // The disk output writes the sound as it is played: its size tells how far the sound has got.
  const std::string file =
      (fs::temp_directory_path() / ("corvell_player_drop_" + std::to_string(getpid()) + ".raw"))
          .string();
  fs::remove(file);
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv out("SDL_DISKAUDIOFILE", file.c_str());
  constexpr int64_t kHoldAtUs = 1'000'000, kAheadUs = 600'000;
  const auto soundPlayedUs = [&] {
    std::error_code error;
    const auto bytes = fs::file_size(file, error);
    return error ? int64_t{0} : int64_t(bytes) / 4 * 1000000 / test::kSampleRate;
  };
  // The picture at one second holds the video thread until the sound is well past it.
  std::atomic<bool> holding{false}, released{false}, quit{false};
  player_->VideoHook = true;
  player_->OnVideoHook = [&](const void*, TBitmap&, int64_t pts, bool& update) {
    update = false;
    if (pts < kHoldAtUs || holding.exchange(true)) return;
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (!quit && soundPlayedUs() < pts + kAheadUs && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(1ms);
    }
    released = true;
  };
  TOffscreenSurface& surface = MakeSurface(test::kVideoWidth, test::kVideoHeight);
  ASSERT_TRUE(player_->Open(test::FixturePath(test::kLongH264Aac), &surface));
  ASSERT_TRUE(WaitFor([&] { return holding.load(); }));
  const TPlaybackStats before = player_->Stats();
  ASSERT_TRUE(WaitFor([&] { return released.load(); }));
  EXPECT_GE(soundPlayedUs(), kHoldAtUs + kAheadUs);
  // Late pictures are dropped, then the picture is back on the sound's clock.
  EXPECT_TRUE(WaitFor([&] { return player_->Stats().dropped > before.dropped; }));
  const int64_t shownAtDrop = player_->Stats().shown;
  EXPECT_TRUE(WaitFor([&] {
    const TPlaybackStats now = player_->Stats();
    return now.shown > shownAtDrop + 5 && now.driftLastMs < 1000.0 / test::kFrameRate;
  })) << player_->Stats().driftLastMs
      << " ms apart";
  EXPECT_TRUE(WaitState(TPlayState::psEnd)) << StateText();
  quit = true;
  player_->Stop(true);
  fs::remove(file);
}

// From 1 s to 3 s of the clip the processor falls short of the video: every picture the decoder
// gives out costs 1.6 times its own duration. Meanwhile the player leaves work out before the
// decoder, so that the pictures it does show come in step with the sound and keep coming; once
// the shortage is over it shows every picture again. What it never showed counts as dropped.
TEST_F(PlayerTest, UnderAShortageItDecodesLessShowsInStepAndComesBackToTheFullRate) {
  constexpr int kFrom = 1 * test::kFrameRate, kTo = 3 * test::kFrameRate;
  const auto cost = std::chrono::microseconds(1'600'000 / test::kFrameRate);
  // The seam is the decoder's own time: each picture of the shortage takes that long to come
  // out, as on a processor shared with conversions. Nothing waits for an event here.
  TPlayerCore::SetDecodeSeam(*player_, [&](double seconds) {
    const double frame = seconds * test::kFrameRate;
    if (frame >= kFrom && frame < kTo) std::this_thread::sleep_for(cost);
  });
  surfaces_.push_back(std::make_unique<TRecordingSurface>(test::kVideoWidth, test::kVideoHeight));
  auto& surface = static_cast<TRecordingSurface&>(*surfaces_.back());
  ASSERT_TRUE(player_->Open(test::FixturePath(test::kLongH264Aac), &surface));
  ASSERT_TRUE(WaitState(TPlayState::psEnd)) << StateText();
  const TPlaybackStats stats = player_->Stats();
  player_->Stop(true);
  const std::vector<int> shown = surface.Indices();
  ASSERT_FALSE(shown.empty());

  const auto countBetween = [&](int from, int to) {
    return int(
        std::count_if(shown.begin(), shown.end(), [&](int i) { return i >= from && i < to; }));
  };
  // The first pictures of the shortage show how short it is; from then on it is met.
  const int during = countBetween(kFrom + 5, kTo);
  EXPECT_LT(during, kTo - kFrom - 5) << "nothing was given up";
  EXPECT_GT(during, (kTo - kFrom - 5) / 4) << "the picture stood still";
  // Half a second after the shortage every picture shows again (but the very last).
  const int end = test::kLongClipSeconds * test::kFrameRate;
  const int after = countBetween(kTo + test::kFrameRate / 2, end - 1);
  EXPECT_GE(after, (end - 1 - kTo - test::kFrameRate / 2) * 9 / 10);
  // In step throughout: a picture further behind the sound than 40 ms is left out (the refresh
  // clock's 5 ms on top).
  EXPECT_LE(stats.driftMaxMs, 45.0);
  // Every picture between the first and the last shown was either shown or counted as dropped.
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_EQ(stats.shown, int64_t(shown.size()));
  EXPECT_EQ(stats.shown + stats.dropped, int64_t(shown.back() - shown.front() + 1));
}

TEST_F(PlayerTest, NoSoundOutputStillPlaysThePicture) {
  // An output that does not exist: the picture plays without sound; audio alone cannot play.
  ScopedEnv driver("SDL_AUDIODRIVER", "no_such_output");
  player_->AudioDriver = TAudioDriver::adDefault;
  TOffscreenSurface& surface = MakeSurface(test::kVideoWidth, test::kVideoHeight);
  ASSERT_TRUE(player_->Open(test::FixturePath(test::kH264Aac), &surface)) << player_->LastError();
  EXPECT_STREQ(std::getenv("SDL_AUDIODRIVER"), "no_such_output");
  ASSERT_TRUE(WaitState(TPlayState::psEnd));
  EXPECT_GT(surface.PictureCount(), 20);
  EXPECT_FALSE(player_->Open(test::FixturePath(test::kAudioWav), nullptr));
  EXPECT_NE(player_->LastError().find("could not open codecs, no stream to play."),
            std::string::npos);
}

TEST_F(PlayerTest, DriverChoicesNameThePlatformOutputs) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  struct Case {
    TAudioDriver choice;
    const char* env;
  };
  for (const Case& c :
       {Case{TAudioDriver::adDefault, "dummy"}, Case{TAudioDriver::adDirectSound, "pulseaudio"},
        Case{TAudioDriver::adWaveOut, "alsa"}}) {
    player_->AudioDriver = c.choice;
    // Whether or not that output exists here, the picture plays.
    ASSERT_TRUE(player_->Open(test::FixturePath(test::kH264Aac), nullptr));
    EXPECT_STREQ(std::getenv("SDL_AUDIODRIVER"), c.env);
    player_->Stop(true);
  }
}

TEST_F(PlayerTest, DamagedMediaPlaysOrFailsCleanly) {
  const char* sources[] = {test::kH264Aac,       test::kMpeg4Mp3Avi,  test::kMpeg2Mp2Mpg,
                           test::kFlvVideo,      test::kSubtitledMkv, test::kAudioMp3,
                           test::kSurround51Ac3, test::kTruncatedMp4, test::kTruncatedAvi,
                           test::kEmptyMp4,      test::kNotMediaAvi};
  const fs::path dir = fs::temp_directory_path() / ("corvell_player_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::mt19937 random(20261212u);
  int played = 0;
  for (const char* name : sources) {
    std::ifstream in(test::FixturePath(name), std::ios::binary);
    const std::vector<char> original{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    for (int kind = -1; kind < 3; ++kind) {
      SCOPED_TRACE(std::string(name) + " damage " + std::to_string(kind));
      std::vector<char> bytes = original;
      if (kind >= 0) test::Damage(bytes, kind, random);
      const std::string file = (dir / (std::to_string(kind + 1) + "_" + name)).string();
      std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
      states_.clear();
      if (!player_->Open(file, nullptr)) {
        EXPECT_FALSE(player_->LastError().empty());
        continue;
      }
      ++played;
      // Seeking into damage must not hang either.
      player_->Seek(0, true, 1'000'000);
      EXPECT_TRUE(WaitState(TPlayState::psEnd, 1, 30s)) << StateText();
      player_->Stop(true);
      EXPECT_TRUE(WaitState(TPlayState::psStop));
    }
  }
  fs::remove_all(dir);
  EXPECT_GT(played, 10);
}

TEST_F(PlayerTest, HundredOpenStopCyclesLeaveNoThread) {
  const int before = ThreadCount();
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(player_->Open(test::FixturePath(i % 2 ? test::kH264Aac : test::kAudioWav), nullptr,
                              i % 3 == 0))
        << i << ": " << player_->LastError();
    player_->Stop(true);
  }
  ASSERT_TRUE(WaitState(TPlayState::psStop, 100)) << CountState(TPlayState::psStop);
  player_.reset();
  // SDL's own audio threads end with its subsystem; the player's with it.
  EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= before; }, 10s))
      << ThreadCount() << " threads, " << before << " before";
}

}  // namespace
}  // namespace corvell
