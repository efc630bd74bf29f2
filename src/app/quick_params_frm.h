#pragma once

// The quick parameter pane of the middle column: screen size, video and audio quality and display
// ratio of the current entry, and the description of its profile.

#include <QFrame>
#include <memory>

#include "app/param_choice_boxes.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace corvell {

class TPfDataAdapter;
class TMediaInfo;

class TQuickParamsFrm : public QFrame {
  Q_OBJECT

 public:
  // Registers with the adapter in the quick pane's item and profile slots, and as the editor's
  // quick pane.
  TQuickParamsFrm(TPfDataAdapter& adapter, std::shared_ptr<TParamEditor> editor,
                  QWidget* parent = nullptr);

  // Without `keep` the pane is cleared first; then its lists are enabled or disabled.
  void Reset(bool keep, bool enabled);
  // Shows the current entry's values and its profile's description.
  void Fill();
  // The current entry changed, or a profile was picked for it: filled and enabled, or cleared
  // and disabled.
  void ShowEntry(TMediaInfo* entry);

  QComboBox* cbbScreenSize = nullptr;
  QComboBox* cbbVideoQuality = nullptr;
  QComboBox* cbbAudioQuality = nullptr;
  QComboBox* cbbDisplayRatio = nullptr;
  QPlainTextEdit* mmoProfileDesc = nullptr;

 private:
  void Clear();

  TChoiceBoxes boxes_;
  TPaneRegistrations registrations_;
};

}  // namespace corvell
