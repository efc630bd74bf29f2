#pragma once

// Pictures of the windows for people to look at, saved in the build folder's "screenshots".

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace corvell::test {

// Saves the widget as it shows once the pending layout work is done.
inline bool SaveScreenshot(QWidget* widget, const char* name) {
  const QString folder = CORVELL_BINARY_DIR "/screenshots";
  QDir().mkpath(folder);
  QCoreApplication::processEvents();
  return widget->grab().save(folder + "/" + name);
}

}  // namespace corvell::test
