// The small floating window that shows the picture being converted while a task runs with its
// preview switched on.
//
// The engine calls ShowPicture from its conversion thread; the window work runs on the main thread
// (the conversion thread waits for it). The window itself is the application's: it installs a
// factory that makes one. Without a factory (tests, the command line) there is nothing to show on
// and ShowPicture returns false, which tells the engine to stop previewing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/base/bitmap.h"

namespace corvell {

// What the previewer needs of a window. Every call comes on the main thread.
class TPreviewWindow {
 public:
  virtual ~TPreviewWindow() = default;
  // Sets the client area's size; called once, before the window is first shown.
  virtual void SetClientSize(int width, int height) = 0;
  // Shows the window: top-most, centred on the screen, dragged by its body.
  virtual void Show() = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  // Draws the picture at the top-left corner of the client area.
  virtual void Draw(const TBitmap& bitmap) = 0;
};

class TPreviewer {
 public:
  // Makes the window for a previewer. `closed` is to be called (on the main thread) when the
  // user closes the window; the previewer then shows nothing more.
  using TWindowFactory =
      std::function<std::unique_ptr<TPreviewWindow>(std::function<void()> closed)>;

  TPreviewer() = default;
  ~TPreviewer();
  TPreviewer(const TPreviewer&) = delete;
  TPreviewer& operator=(const TPreviewer&) = delete;

  // Shows `bitmap` with `time` (µs, kNoTime for none) in the caption. True while the window has
  // not been closed; false once it has, or when no window can be made.
  bool ShowPicture(const TBitmap& bitmap, int number, int64_t time);

  bool Closed() const;

  // The application's window maker, for every previewer of the process (empty: none).
  static void SetWindowFactory(TWindowFactory factory);

 private:
  // Creates the window on first use and shows the stored picture (main thread).
  void Display();

  // Only touched on the main thread.
  std::unique_ptr<TPreviewWindow> window_;
  // Set on the main thread when the window is closed, read from the conversion thread. Shared
  // with the window's close callback so that a late call cannot reach a destroyed previewer.
  std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
  // The picture being shown: written by ShowPicture before the synchronised call, read inside it.
  const TBitmap* bitmap_ = nullptr;
  int number_ = 0;
  int64_t time_ = 0;
};

}  // namespace corvell
