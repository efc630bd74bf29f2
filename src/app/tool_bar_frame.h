#pragma once

// The toolbar along the top of the main window: large buttons bound to the main window's
// commands, two of them with drop-down menus, and the two fixed lines of the information panel.

#include <QFrame>

class QToolBar;
class QLabel;

namespace corvell {

class TMainApp;

class TToolBarFrm : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kHeight = 60;
  static constexpr int kButtonWidth = 50;
  static constexpr int kButtonHeight = 49;
  static constexpr int kInfoWidth = 600;

  explicit TToolBarFrm(TMainApp& main);

  QToolBar* Bar() const { return bar_; }
  QLabel* InfoLine(int line) const { return line == 0 ? line1_ : line2_; }

 private:
  void AddGap(int width, bool divider);
  void AddButton(QAction* action, QMenu* menu = nullptr);

  QToolBar* bar_ = nullptr;
  QLabel* line1_ = nullptr;
  QLabel* line2_ = nullptr;
};

}  // namespace corvell
