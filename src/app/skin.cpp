/*
 * Builds the skin's light palette and installs it, together with the skin's style sheet, for the
 * whole application. SkinPalette fills every colour role into the active, inactive and disabled
 * groups alike, changing only the text, base and highlight colours in the disabled group. LoadSkin
 * sets that palette first and only then tries the style sheet file.
 */
#include "app/skin.h"

#include <QApplication>
#include <QFile>

namespace corvell {

QPalette SkinPalette() {
  const QColor text(0x1D, 0x27, 0x33);
  const QColor greyText(0x80, 0x88, 0x92);
  QPalette p;
  // Each group gets every role. The disabled group swaps the ink for grey and takes a greyer base
  // and highlight, so disabled controls still read as inactive.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool disabled = group == QPalette::Disabled;
    const QColor ink = disabled ? greyText : text;
    p.setColor(group, QPalette::Window, QColor(0xE4, 0xE7, 0xEB));
    p.setColor(group, QPalette::WindowText, ink);
    p.setColor(group, QPalette::Base, disabled ? QColor(0xF2, 0xF3, 0xF5) : QColor(Qt::white));
    p.setColor(group, QPalette::AlternateBase, QColor(0xEE, 0xF0, 0xF3));
    p.setColor(group, QPalette::Text, ink);
    // Placeholder text is grey in every group, so a hint in an empty field stays lighter than
    // typed text even when the field is enabled.
    p.setColor(group, QPalette::PlaceholderText, greyText);
    p.setColor(group, QPalette::Button, QColor(0xE9, 0xEC, 0xEF));
    p.setColor(group, QPalette::ButtonText, ink);
    p.setColor(group, QPalette::BrightText, Qt::white);
    p.setColor(group, QPalette::Light, Qt::white);
    p.setColor(group, QPalette::Midlight, QColor(0xF0, 0xF2, 0xF4));
    p.setColor(group, QPalette::Mid, QColor(0xB8, 0xBE, 0xC6));
    p.setColor(group, QPalette::Dark, QColor(0x9A, 0xA3, 0xAE));
    p.setColor(group, QPalette::Shadow, QColor(0x5C, 0x64, 0x6E));
    p.setColor(group, QPalette::Highlight,
               disabled ? QColor(0xA0, 0xA6, 0xAE) : QColor(0x3D, 0x78, 0xC2));
    p.setColor(group, QPalette::HighlightedText, Qt::white);
    p.setColor(group, QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
    p.setColor(group, QPalette::ToolTipText, Qt::black);
    p.setColor(group, QPalette::Link, QColor(0x1F, 0x5F, 0xB0));
    p.setColor(group, QPalette::LinkVisited, QColor(0x6A, 0x3F, 0xA0));
  }
  return p;
}

bool LoadSkin(const QString& skinDir) {
  QApplication::setPalette(SkinPalette());
  // The path is plain concatenation, so skinDir must end with a separator: "Skin/" gives
  // "Skin/Aluminium.qss".
  QFile file(skinDir + QString::fromLatin1(kSkinName) + QStringLiteral(".qss"));
  if (!file.open(QIODevice::ReadOnly)) return false;
  // The sheet is read as UTF-8 and replaces any style sheet the application already had.
  qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
  return true;
}

}  // namespace corvell
