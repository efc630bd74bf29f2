#pragma once

// The choice boxes of the parameter panes bound to the shared parameter editor: each box shows
// one list of the current entry and forwards the user's pick; the panes fill, clear and enable
// their boxes together.

#include <QComboBox>
#include <memory>
#include <utility>
#include <vector>

#include "jobs/param_editor.h"

namespace corvell {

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
