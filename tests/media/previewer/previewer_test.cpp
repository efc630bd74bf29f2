/*
 * Tests TPreviewer against a fake window that is injected through the static window factory. The
 * fixture owns the WindowLog, so the log outlives the window that the previewer owns and frees.
 * FakeWindow records each call, the thread it ran on, and the close callback the factory received.
 * The tests cover these cases: no window means no pictures; the first picture sizes and shows the
 * window; later pictures only caption and draw; closing the window stops pictures; window calls
 * made from a worker thread run on the main thread. TearDown clears the factory so that later
 * tests start without one.
 */
#include "media/previewer/previewer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "media/base/base_component.h"
#include "media/base/main_thread.h"
#include "support/wait.h"

namespace corvell {
namespace {

// What the fake window saw, kept outside it because the previewer owns the window.
struct WindowLog {
  std::vector<std::string> calls;
  // Each Note adds one entry and the destructor adds one more, so showing one picture and then
  // freeing the window gives five.
  std::vector<std::thread::id> threads;  // thread of every call, destruction included
  int made = 0;
  bool destroyed = false;
  // Calling this acts as if the user closed the window.
  std::function<void()> closed;
};

// Whether another thread finds the mutex taken (try_lock from the holder itself is not allowed).
bool HeldElsewhere(std::mutex& m) {
  // The probe runs on a fresh thread, and get() blocks until it answers. So Draw reports whether
  // the canvas is held while the previewer is drawing.
  return std::async(std::launch::async,
                    [&m] {
                      if (!m.try_lock()) return true;
                      m.unlock();
                      return false;
                    })
      .get();
}

class FakeWindow : public TPreviewWindow {
 public:
  explicit FakeWindow(WindowLog& log) : log_(log) {}
  ~FakeWindow() override {
    log_.destroyed = true;
    log_.threads.push_back(std::this_thread::get_id());
  }
  void SetClientSize(int width, int height) override {
    Note("size " + std::to_string(width) + "x" + std::to_string(height));
  }
  void Show() override { Note("show"); }
  void SetCaption(const std::string& caption) override { Note("caption " + caption); }
  void Draw(const TBitmap& bitmap) override {
    Note("draw " + std::to_string(bitmap.Width()) + "x" + std::to_string(bitmap.Height()) +
         (HeldElsewhere(bitmap.Canvas()) ? " locked" : " unlocked"));
  }

 private:
  void Note(std::string call) {
    log_.calls.push_back(std::move(call));
    log_.threads.push_back(std::this_thread::get_id());
  }
  WindowLog& log_;
};

class PreviewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factory is static state, which is why TearDown resets it.
    TPreviewer::SetWindowFactory([this](std::function<void()> closed) {
      ++log_.made;
      log_.closed = std::move(closed);
      return std::make_unique<FakeWindow>(log_);
    });
  }
  void TearDown() override { TPreviewer::SetWindowFactory(nullptr); }

  WindowLog log_;
};

TEST(PreviewerNoWindow, WithoutAWindowNothingIsShown) {
  const TBitmap bitmap(4, 2, 24);
  const std::vector<TPreviewer::TWindowFactory> factories = {
      nullptr, [](std::function<void()>) { return std::unique_ptr<TPreviewWindow>(); }};
  for (const auto& factory : factories) {
    TPreviewer::SetWindowFactory(factory);
    TPreviewer previewer;
    EXPECT_FALSE(previewer.Closed());
    EXPECT_FALSE(previewer.ShowPicture(bitmap, 1, 0));
    // Closed turns true only after the first failed attempt, not at construction.
    EXPECT_TRUE(previewer.Closed());
    EXPECT_FALSE(previewer.ShowPicture(bitmap, 2, 0));
  }
  TPreviewer::SetWindowFactory(nullptr);
}

TEST_F(PreviewerTest, FirstPictureOpensTheWindowAndLaterOnesKeepItsSize) {
  auto previewer = std::make_unique<TPreviewer>();
  const TBitmap first(4, 2, 24), bigger(8, 6, 24);
  // 3723456000 µs is 3723.456 s, which the caption shows as 01:02:03.456.
  ASSERT_TRUE(previewer->ShowPicture(first, 1, 3723'456'000));  // 1 h 2 min 3.456 s
  // kNoTime gives the caption N/A. The bigger bitmap adds no second size call.
  ASSERT_TRUE(previewer->ShowPicture(bigger, 2, kNoTime));
  EXPECT_EQ(log_.made, 1);
  EXPECT_EQ(log_.calls,
            (std::vector<std::string>{"size 4x2", "show", "caption 01:02:03.456", "draw 4x2 locked",
                                      "caption N/A", "draw 8x6 locked"}));
  EXPECT_FALSE(log_.destroyed);
  previewer.reset();
  EXPECT_TRUE(log_.destroyed);
}

TEST_F(PreviewerTest, ClosingTheWindowStopsThePictures) {
  TPreviewer previewer;
  const TBitmap bitmap(4, 2, 24);
  ASSERT_TRUE(previewer.ShowPicture(bitmap, 1, 0));
  ASSERT_TRUE(log_.closed);
  const size_t before = log_.calls.size();
  log_.closed();
  EXPECT_TRUE(previewer.Closed());
  EXPECT_FALSE(previewer.ShowPicture(bitmap, 2, 40'000));
  // After closing, no window call is made and no new window is created.
  EXPECT_EQ(log_.calls.size(), before);
  EXPECT_EQ(log_.made, 1);
}

// The conversion thread shows a picture and then drops the previewer; every window call, the
// freeing included, must happen on the main thread while the worker waits for it.
TEST_F(PreviewerTest, WorkerCallsRunOnTheMainThread) {
  auto previewer = std::make_unique<TPreviewer>();
  const TBitmap bitmap(4, 2, 24);
  std::atomic<bool> finished = false;
  bool shown = false;
  size_t callsSeenByWorker = 0;
  bool destroyedSeenByWorker = false;
  std::thread worker([&] {
    shown = previewer->ShowPicture(bitmap, 1, 0);
    callsSeenByWorker = log_.calls.size();
    previewer.reset();
    destroyedSeenByWorker = log_.destroyed;
    finished = true;
  });
  // The main thread waits here instead of joining at once, because the worker's window calls must
  // run on the main thread while the worker waits for them.
  ASSERT_TRUE(test::WaitFor([&] { return finished.load(); }));
  worker.join();
  EXPECT_TRUE(shown);
  EXPECT_EQ(callsSeenByWorker, 4u);  // size, show, caption, draw
  EXPECT_TRUE(destroyedSeenByWorker);
  // These are the four calls plus the destructor, and every one is on this thread.
  ASSERT_EQ(log_.threads.size(), 5u);
  for (const auto& id : log_.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

}  // namespace
}  // namespace corvell
