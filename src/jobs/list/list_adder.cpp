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
  // by itself when the adder goes first. What it finds comes back through the event loop, a
  // batch at a time, and what the paths were when it ends.
  std::thread([self = self_, add, paths = std::move(paths), walked = std::move(walked)] {
    auto post = [](std::function<void()> call) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call),
                                Qt::QueuedConnection);
    };
    std::vector<std::string> found;
    std::vector<TInputPath> expanded = WalkInputPathsBackwards(paths, [&](const std::string& file) {
      found.push_back(file);
      if (found.size() < kBatch) return;
      post([self, add, files = std::move(found)]() mutable {
        if (TListAdder* adder = *self) adder->Found(add, std::move(files));
      });
      found = {};
    });
    post([self, add, files = std::move(found), expanded = std::move(expanded), walked]() mutable {
      if (TListAdder* adder = *self) {
        adder->Found(add, std::move(files));
        adder->Walked(add, std::move(expanded), walked);
      }
    });
  }).detach();
}

bool TListAdder::Queued(const std::shared_ptr<TAdd>& add) const {
  // Cancelled meanwhile: the add is no longer queued.
  return std::find(queue_.begin(), queue_.end(), add) != queue_.end();
}

void TListAdder::Found(const std::shared_ptr<TAdd>& add, std::vector<std::string> files) {
  if (files.empty() || !Queued(add)) return;
  add->Names.insert(add->Names.end(), std::make_move_iterator(files.begin()),
                    std::make_move_iterator(files.end()));
  // The first files of a walk are listed at once; the rest a batch at each turn of the event
  // loop. A walk finds them faster than they are listed, and a batch listed here as each came in
  // kept the window from answering while they queued up.
  if (queue_.front() != add || next_.isActive()) return;
  if (add->Listing) {
    next_.start();
  } else {
    AddBatch();
  }
}

void TListAdder::Walked(const std::shared_ptr<TAdd>& add, std::vector<TInputPath> expanded,
                        const std::function<void(const std::vector<TInputPath>&)>& walked) {
  --walks_;
  if (walked) walked(expanded);
  if (!Queued(add)) return;
  add->Walking = false;
  if (!next_.isActive()) AddBatch();
}

void TListAdder::AddNames(std::vector<std::string> names) {
  if (names.empty()) return;
  auto add = std::make_shared<TAdd>();
  // AddFiles lists from the last name to the first: that is the rows' order.
  add->Names.assign(std::make_move_iterator(names.rbegin()), std::make_move_iterator(names.rend()));
  queue_.push_back(add);
  AddBatch();
}

void TListAdder::AddBatch() {
  // Adds come in the order they were asked for: a walk still running holds up those behind it.
  while (!queue_.empty() && !queue_.front()->Walking && queue_.front()->Names.empty()) {
    queue_.pop_front();
  }
  if (queue_.empty() || queue_.front()->Names.empty()) return;
  queue_.front()->Listing = true;
  std::deque<std::string>& names = queue_.front()->Names;
  const size_t take = std::min(kBatch, names.size());
  // In reverse: AddFiles lists a batch from its end.
  std::vector<std::string> batch(std::make_move_iterator(names.rend() - long(take)),
                                 std::make_move_iterator(names.rend()));
  names.erase(names.begin(), names.begin() + long(take));
  list_.AddFiles(batch);
  while (!queue_.empty() && !queue_.front()->Walking && queue_.front()->Names.empty()) {
    queue_.pop_front();
  }
  if (!queue_.empty() && !queue_.front()->Names.empty()) next_.start();
}

void TListAdder::Cancel() {
  queue_.clear();
  next_.stop();
}

}  // namespace corvell
