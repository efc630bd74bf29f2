#include "app/skin.h"

#include <QApplication>
#include <QFile>

namespace corvell {

bool LoadSkin(const QString& skinDir) {
  QFile file(skinDir + QString::fromLatin1(kSkinName) + QStringLiteral(".qss"));
  if (!file.open(QIODevice::ReadOnly)) return false;
  qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
  return true;
}

}  // namespace corvell
