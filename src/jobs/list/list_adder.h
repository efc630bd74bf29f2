#pragma once

// Adding to the conversion list without holding up the main thread. Folders are walked on a
// thread of their own, which hands the files over while it walks, so that the first rows show
// long before a large tree is walked to its end; the files reach the list in batches, one batch
// per turn of the event loop, so that the window answers between them. The rows come out in the
// order one AddFiles call of all the files gives (the last file first: the walk goes backwards),
// and one add's rows all come before the next add's. Needs a running Qt event loop on the main
// thread; the list must outlive the adder.

#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jobs/input_paths.h"

namespace corvell {

class TConversionList;

class TListAdder : public QObject {
 public:
  // Rows listed per turn of the event loop: small enough for the window to answer a click in
  // time between two batches, large enough that a long list is in within seconds.
  static constexpr size_t kBatch = 2000;

  explicit TListAdder(TConversionList& list, QObject* parent = nullptr);
  ~TListAdder() override;
  TListAdder(const TListAdder&) = delete;
  TListAdder& operator=(const TListAdder&) = delete;

  // Walks the paths (files stand for themselves, folders for the media files below them) off
  // the main thread, listing the files found while the walk goes on; `walked` hears what each
  // path was, on the main thread, when the walk has ended (the rows found until then may be
  // listed already).
  void AddPaths(std::vector<std::string> paths,
                std::function<void(const std::vector<TInputPath>&)> walked = nullptr);
  // Adds the files: the first batch at once, the rest in the next turns.
  void AddNames(std::vector<std::string> names);
  // A walk or batches are still to come.
  bool Busy() const { return walks_ > 0 || !queue_.empty(); }
  // Forgets what is still to come (the rows listed so far stay).
  void Cancel();

 private:
  struct TAdd {
    bool Walking = false;
    bool Listing = false;           // a batch of it has been listed
    std::deque<std::string> Names;  // in row order, taken from the front one batch at a time
  };
  void AddBatch();
  // Files a walk found, in row order.
  void Found(const std::shared_ptr<TAdd>& add, std::vector<std::string> files);
  void Walked(const std::shared_ptr<TAdd>& add, std::vector<TInputPath> expanded,
              const std::function<void(const std::vector<TInputPath>&)>& walked);
  bool Queued(const std::shared_ptr<TAdd>& add) const;

  TConversionList& list_;
  std::deque<std::shared_ptr<TAdd>> queue_;
  int walks_ = 0;
  QTimer next_;
  // Null once the adder is gone: a walk that ends later hands its files to nobody.
  std::shared_ptr<TListAdder*> self_;
};

}  // namespace corvell
