#pragma once

// The choice boxes of the parameter panes bound to the shared parameter editor: each box shows
// one list of the current entry and forwards the user's pick; the panes fill, clear and enable
// their boxes together.

#include <QComboBox>
#include <QPointer>
#include <memory>
#include <utility>
#include <vector>

#include "jobs/param_editor.h"
#include "profiles/pf_data_adapter.h"

class QLabel;

namespace corvell {

// The bold title a pane starts with.
QLabel* MakePaneTitle(const QString& text, QWidget* pane);

// The pane's two registrations with the adapter; they end with the pane.
struct TPaneRegistrations {
  TAdapterRegistration Item, Profile;
};

// Lets the pane show the adapter's current entry whenever it changes and whenever a profile was
// picked for it (the list has applied it by then). The listeners do nothing once the pane is
// gone.
template <class Pane>
TPaneRegistrations ShowEntriesIn(Pane* pane, TPfDataAdapter& adapter, TItemSlot itemSlot,
                                 TProfileSlot profileSlot) {
  QPointer<Pane> self(pane);
  TPaneRegistrations registrations;
  registrations.Item = adapter.RegisterItemHandler(itemSlot, [self](TMediaInfo* entry) {
    if (self) self->ShowEntry(entry);
  });
  registrations.Profile =
      adapter.RegisterProfileHandler(profileSlot, [self, &adapter](const TProfile*) {
        if (!self) return;
        if (TMediaInfo* entry = adapter.CurrentItem()) self->ShowEntry(entry);
      });
  return registrations;
}

// Shows the view in the box without raising its change signal.
void ShowChoiceView(QComboBox* box, const TChoiceView& view);

class TChoiceBoxes {
 public:
  explicit TChoiceBoxes(std::shared_ptr<TParamEditor> editor) : editor_(std::move(editor)) {}

  // Binds the box to the list: a pick by the user goes to the editor.
  QComboBox* Add(TParamList list, QComboBox* box);
  QComboBox* Box(TParamList list) const;

  // Shows the current entry's lists, or the cleared look.
  void Fill() const;
  void Clear() const;
  void SetEnabled(bool enabled) const;

  TParamEditor& Editor() const { return *editor_; }

 private:
  std::shared_ptr<TParamEditor> editor_;
  std::vector<std::pair<TParamList, QComboBox*>> boxes_;
};

}  // namespace corvell
