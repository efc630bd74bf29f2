/*
 * A pane with four choice boxes (screen size, video quality, audio quality, display ratio) bound
 * to the shared editor, above a read-only text of the entry's profile. It is refreshed when the
 * adapter's current entry changes, when a profile is picked for the quick pane, and when the
 * editor calls FillQuickPane. PaneStateOf decides whether an entry fills the pane and whether its
 * boxes are enabled. The pane starts cleared and disabled.
 */
#include "app/quick_params_frm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "jobs/media_info.h"
#include "profiles/pf_data_adapter.h"

namespace corvell {

TQuickParamsFrm::TQuickParamsFrm(TPfDataAdapter& adapter, std::shared_ptr<TParamEditor> editor,
                                 QWidget* parent)
    : QFrame(parent), boxes_(std::move(editor)) {
  setObjectName("QuickParamsFrm");
  // The column decides the width; long catalogue texts must not widen it.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  layout->addWidget(MakePaneTitle(tr("快速参数设置"), this));

  auto* form = new QFormLayout();
  form->setContentsMargins(0, 0, 0, 0);
  form->setVerticalSpacing(4);
  auto addList = [&](const QString& label, TParamList list) {
    auto* box = boxes_.Add(list, new QComboBox(this));
    // A zero minimum width and the minimum-contents policy let a box stay narrower than its
    // longest item.
    box->setMinimumWidth(0);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    form->addRow(label, box);
    return box;
  };
  cbbScreenSize = addList(tr("屏幕大小:"), TParamList::QuickSize);
  cbbVideoQuality = addList(tr("视频质量:"), TParamList::QuickVideoQuality);
  cbbAudioQuality = addList(tr("音频质量:"), TParamList::QuickAudioQuality);
  cbbDisplayRatio = addList(tr("显示比例:"), TParamList::QuickAspect);
  layout->addLayout(form);

  layout->addWidget(new QLabel(tr("当前选择的转换方案"), this));
  mmoProfileDesc = new QPlainTextEdit(this);
  mmoProfileDesc->setReadOnly(true);
  layout->addWidget(mmoProfileDesc, 1);

  registrations_ = ShowEntriesIn(this, adapter, TItemSlot::QuickPane, TProfileSlot::QuickPane);
  // The editor is shared and may outlive the pane, so its callback checks this guarded pointer
  // first.
  QPointer<TQuickParamsFrm> self(this);
  boxes_.Editor().FillQuickPane = [self] {
    if (self) self->Fill();
  };
  Clear();
  boxes_.SetEnabled(false);
}

void TQuickParamsFrm::Reset(bool keep, bool enabled) {
  if (!keep) Clear();
  boxes_.SetEnabled(enabled);
}

void TQuickParamsFrm::Clear() {
  boxes_.Clear();
  mmoProfileDesc->setPlainText(tr("未选择方案"));
}

void TQuickParamsFrm::Fill() {
  // The editor's entry is read here, not the one the listeners passed to ShowEntry.
  const TMediaInfo* entry = boxes_.Editor().Entry();
  if (!PaneStateOf(entry).Filled) {
    Clear();
    return;
  }
  boxes_.Fill();
  mmoProfileDesc->setPlainText(QString::fromStdString(ProfileDescription(*entry->Profile)));
}

void TQuickParamsFrm::ShowEntry(TMediaInfo* entry) {
  const TPaneState state = PaneStateOf(entry);
  // A filled state keeps the boxes and Fill then redraws them; an unfilled one clears the pane and
  // only sets whether its boxes are enabled.
  Reset(state.Filled, state.Enabled);
  if (state.Filled) Fill();
}

}  // namespace corvell
