#include "media/previewer/previewer.h"

#include <mutex>
#include <utility>

#include "media/base/base_component.h"
#include "media/base/main_thread.h"

namespace corvell {
namespace {

struct FactorySlot {
  std::mutex lock;
  TPreviewer::TWindowFactory factory;
};

FactorySlot& TheFactory() {
  static FactorySlot slot;
  return slot;
}

}  // namespace

void TPreviewer::SetWindowFactory(TWindowFactory factory) {
  FactorySlot& slot = TheFactory();
  std::lock_guard g(slot.lock);
  slot.factory = std::move(factory);
}

TPreviewer::~TPreviewer() {
  if (!window_) return;
  // The window belongs to the user interface: it must go away on the main thread (the call runs
  // at once when the previewer dies there).
  CallInMainThread([this] { window_.reset(); });
}

bool TPreviewer::Closed() const {
  return closed_->load();
}

bool TPreviewer::ShowPicture(const TBitmap& bitmap, int number, int64_t time) {
  if (Closed()) return false;
  bitmap_ = &bitmap;
  number_ = number;
  time_ = time;
  CallInMainThread([this] { Display(); });
  return !Closed();
}

void TPreviewer::Display() {
  if (Closed()) return;
  if (!window_) {
    TWindowFactory factory;
    {
      FactorySlot& slot = TheFactory();
      std::lock_guard g(slot.lock);
      factory = slot.factory;
    }
    if (factory) window_ = factory([flag = closed_] { flag->store(true); });
    if (!window_) {
      // Nothing to show on: the engine stops previewing and later calls return at once.
      closed_->store(true);
      return;
    }
    // Only the first picture sizes the window; later pictures of another size keep it.
    window_->SetClientSize(bitmap_->Width(), bitmap_->Height());
    window_->Show();
  }
  window_->SetCaption(TimeText(time_));
  std::lock_guard g(bitmap_->Canvas());
  window_->Draw(*bitmap_);
}

}  // namespace corvell
