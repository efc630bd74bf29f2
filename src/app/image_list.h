#pragma once

// The main window's picture sets, read from "Resource" below the runtime folder: the 43-pixel
// toolbar pictures, each with its normal and disabled look.

#include <QIcon>
#include <QString>

namespace corvell {

class TImageList {
 public:
  static constexpr int kToolbarCount = 11;

  // `resourceDir` ends with "/". Missing files give empty icons.
  explicit TImageList(const QString& resourceDir);

  // The toolbar picture `index` (0 .. kToolbarCount-1) with its disabled look; empty outside.
  QIcon Toolbar(int index) const;

  static QString ToolbarFile(int index, bool disabled);

 private:
  QIcon toolbar_[kToolbarCount];
};

}  // namespace corvell
