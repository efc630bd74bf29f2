#include "jobs/list/list_adder.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <thread>
#include <utility>

#include "jobs/conversion_list.h"

namespace corvell {

TListAdder::TListAdder(TConversionList& list, QObject* parent)
    : QObject(parent), list_(list), self_(std::make_shared<TListAdder*>(this)) {
  next_.setSingleShot(true);
  next_.setInterval(0);
  connect(&next_, &QTimer::timeout, this, [this] { AddBatch(); });
}

TListAdder::~TListAdder() {
  *self_ = nullptr;
}

void TListAdder::AddPaths(std::vector<std::string> paths,
                          std::function<void(const std::vector<TInputPath>&)> walked) {
  auto add = std::make_shared<TAdd>();
  add->Walking = true;
  queue_.push_back(add);
  ++walks_;
  // The walk may take long (a large tree, a slow disk); it runs on its own and is left to end
  // by itself when the adder goes first. What it found comes back through the event loop.
  std::thread([self = self_, add, paths = std::move(paths), walked = std::move(walked)] {
    std::vector<TInputPath> expanded = ExpandInputPaths(paths);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, add, expanded = std::move(expanded), walked]() mutable {
          if (TListAdder* adder = *self) adder->Walked(add, std::move(expanded), walked);
        },
        Qt::QueuedConnection);
  }).detach();
}

void TListAdder::Walked(const std::shared_ptr<TAdd>& add, std::vector<TInputPath> expanded,
                        const std::function<void(const std::vector<TInputPath>&)>& walked) {
  --walks_;
  if (walked) walked(expanded);
  // Cancelled meanwhile: the add is no longer queued.
  if (std::find(queue_.begin(), queue_.end(), add) == queue_.end()) return;
  for (TInputPath& input : expanded) {
    add->Names.insert(add->Names.end(), std::make_move_iterator(input.Files.begin()),
                      std::make_move_iterator(input.Files.end()));
  }
  add->Walking = false;
  AddBatch();
}

void TListAdder::AddNames(std::vector<std::string> names) {
  if (names.empty()) return;
  auto add = std::make_shared<TAdd>();
  add->Names = std::move(names);
  queue_.push_back(add);
  AddBatch();
}

void TListAdder::AddBatch() {
  // Adds come in the order they were asked for: a walk still running holds up those behind it.
  while (!queue_.empty() && !queue_.front()->Walking && queue_.front()->Names.empty()) {
    queue_.pop_front();
  }
  if (queue_.empty() || queue_.front()->Walking) return;
  std::vector<std::string>& names = queue_.front()->Names;
  // The last files first: AddFiles lists a batch from its end, so the batches taken from the
  // end give the order that one call with every file gives.
  const size_t take = std::min(kBatch, names.size());
  std::vector<std::string> batch(std::make_move_iterator(names.end() - long(take)),
                                 std::make_move_iterator(names.end()));
  names.resize(names.size() - take);
  if (names.empty()) queue_.pop_front();
  list_.AddFiles(batch);
  if (!queue_.empty() && !queue_.front()->Walking) next_.start();
}

void TListAdder::Cancel() {
  queue_.clear();
  next_.stop();
}

}  // namespace corvell
