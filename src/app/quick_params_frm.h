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
class TProfile;

class TQuickParamsFrm : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kItemSlot = 3;
  static constexpr int kProfileSlot = 2;

  // Registers with the adapter as item slot 3 and profile slot 2, and as the editor's quick pane.
  TQuickParamsFrm(TPfDataAdapter& adapter, std::shared_ptr<TParamEditor> editor,
                  QWidget* parent = nullptr);

  // Without `keep` the pane is cleared first; then its lists are enabled or disabled.
  void Reset(bool keep, bool enabled);
  // Shows the current entry's values and its profile's description.
  void Fill();

  QComboBox* cbbScreenSize = nullptr;
  QComboBox* cbbVideoQuality = nullptr;
  QComboBox* cbbAudioQuality = nullptr;
  QComboBox* cbbDisplayRatio = nullptr;
  QPlainTextEdit* mmoProfileDesc = nullptr;

 private:
  void ItemChanged(TMediaInfo* entry);
  void ProfileChanged(const TProfile* profile);
  void Clear();

  TPfDataAdapter& adapter_;
  TChoiceBoxes boxes_;
};

}  // namespace corvell
