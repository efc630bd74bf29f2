#pragma once

// The splash window shown while the main window is built: one picture filling a borderless
// 400 x 260 window centred on the desktop with the product line and a starting note over it in
// the program's language, faded out when it closes.

#include <QWidget>

class QLabel;

namespace corvell {

class TLoadFm : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 260;
  static constexpr int kFadeMs = 1000;

  // The picture comes from `resourceDir` (ending with "/").
  explicit TLoadFm(const QString& resourceDir);

  // Fades the window out over `fadeMs`, then closes and deletes it.
  void FadeOutAndClose(int fadeMs = kFadeMs);

 private:
  QLabel* picture_ = nullptr;
  QLabel* lblTitle_ = nullptr;
  QLabel* lblStarting_ = nullptr;
  QLabel* lblBrand_ = nullptr;
};

}  // namespace corvell
