/*
 * Builds one icon per toolbar slot from two numbered files, its normal look and its disabled look,
 * and hands the icons out by index.
 */
#include "app/image_list.h"

#include <QPixmap>

namespace corvell {

QString TImageList::ToolbarFile(int index, bool disabled) {
  // Index 3 gives "toolbar43_03.png", and with `disabled` it gives "toolbar43_03_d.png".
  return QStringLiteral("toolbar43_%1%2.png")
      .arg(index, 2, 10, QLatin1Char('0'))
      .arg(disabled ? QStringLiteral("_d") : QString());
}

TImageList::TImageList(const QString& resourceDir) {
  for (int i = 0; i < kToolbarCount; ++i) {
    const QPixmap normal(resourceDir + ToolbarFile(i, false));
    const QPixmap disabled(resourceDir + ToolbarFile(i, true));
    if (!normal.isNull()) toolbar_[i].addPixmap(normal, QIcon::Normal);
    if (!disabled.isNull()) toolbar_[i].addPixmap(disabled, QIcon::Disabled);
  }
}

QIcon TImageList::Toolbar(int index) const {
  return index >= 0 && index < kToolbarCount ? toolbar_[index] : QIcon();
}

}  // namespace corvell
