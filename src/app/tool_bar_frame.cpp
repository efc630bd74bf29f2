/*
 * Builds the main window's fixed-height toolbar from the main window's actions and menus. The
 * constructor lays out a short leading gap, two buttons with drop-down menus, a divider, four
 * plain buttons, another divider, three more buttons, and finally a fixed-width panel with two
 * text lines. AddGap and AddButton each append one item to bar_, so the order of calls in the
 * constructor is the order on screen.
 */
#include "app/tool_bar_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/main_app.h"

namespace corvell {

TToolBarFrm::TToolBarFrm(TMainApp& main) : QFrame(&main) {
  setObjectName(QStringLiteral("ToolBarFrm"));
  setFixedHeight(kHeight);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  bar_ = new QToolBar(this);
  bar_->setObjectName(QStringLiteral("tlbMain"));
  bar_->setMovable(false);
  bar_->setFloatable(false);
  // The 43-pixel icons fit inside the 50 by 49 buttons that AddButton sets.
  bar_->setIconSize(QSize(43, 43));
  bar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  layout->addWidget(bar_);

  // The leading gap has no divider line.
  AddGap(12, false);
  AddButton(main.actAddFile, main.pmMainFile);
  AddButton(main.actRmvItem, main.pmMainRmv);
  AddGap(16, true);
  AddButton(main.actClip);
  AddButton(main.actChain);
  AddButton(main.actEffect);
  AddButton(main.actAddClone);
  AddGap(16, true);
  AddButton(main.actConvert);
  AddButton(main.actCvtPause);
  AddButton(main.actCvtStop);

  auto* info = new QWidget(bar_);
  info->setObjectName(QStringLiteral("pnlInfo"));
  info->setFixedWidth(kInfoWidth);
  auto* lines = new QVBoxLayout(info);
  lines->setContentsMargins(12, 8, 0, 8);
  // The labels are kept in line1_ and line2_ so that InfoLine can hand them out later.
  line1_ = new QLabel(tr("非常感谢您使用Tolvex系列视频转换软件!"), info);
  line2_ = new QLabel(tr("小提示：按住[Ctrl]或[Shift]可同时选中多个文件进行批量设置和转换"), info);
  lines->addWidget(line1_);
  lines->addWidget(line2_);
  bar_->addWidget(info);
}

// A gap is a fixed-width frame; with a divider, a sunken vertical line is centred in it, inset 6
// pixels from the top and bottom.
void TToolBarFrm::AddGap(int width, bool divider) {
  auto* gap = new QFrame(bar_);
  gap->setFixedWidth(width);
  if (divider) {
    // A thin line in the middle of the gap.
    auto* layout = new QHBoxLayout(gap);
    layout->setContentsMargins(0, 6, 0, 6);
    auto* line = new QFrame(gap);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line, 0, Qt::AlignHCenter);
  }
  bar_->addWidget(gap);
}

void TToolBarFrm::AddButton(QAction* action, QMenu* menu) {
  // The bar hides the buttons of hidden actions and closes up the rest.
  bar_->addAction(action);
  // Only a QToolButton gets the sizing below; any other widget for the action is left as the bar
  // made it.
  auto* button = qobject_cast<QToolButton*>(bar_->widgetForAction(action));
  if (!button) return;
  // For example, an action named "actConvert" gives "btn_actConvert", a name the style sheet can
  // address for that one button.
  button->setObjectName(QStringLiteral("btn_") + action->objectName());
  if (menu) {
    button->setMenu(menu);
    // The main part of the button runs the action and the arrow opens the menu. The width is only
    // a minimum, so the arrow section can widen the button past 50.
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setFixedHeight(kButtonHeight);
    button->setMinimumWidth(kButtonWidth);
  } else {
    button->setFixedSize(kButtonWidth, kButtonHeight);
  }
}

}  // namespace corvell
