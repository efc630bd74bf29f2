#pragma once

// What corvell remembers between starts: one small settings file of its own,
// $XDG_CONFIG_HOME/corvell/corvell.conf (~/.config/corvell/corvell.conf when the variable is not
// set). Each change is written at once; Qt writes the file through a temporary file that then
// replaces it, so a crash or a full disk never leaves half a file behind.

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <memory>
#include <string>

namespace corvell {

class TAppSettings {
 public:
  // The settings of DefaultFileName().
  TAppSettings();
  explicit TAppSettings(const QString& fileName);
  ~TAppSettings();
  TAppSettings(const TAppSettings&) = delete;
  TAppSettings& operator=(const TAppSettings&) = delete;

  static QString DefaultFileName();
  QString FileName() const;

  // Streams that already fit the entry are copied into the output instead of encoded again.
  // Off until the user turns it on.
  bool CopyFitting() const;
  void SetCopyFitting(bool on);

  // The output folder the user chose last; empty when none was chosen.
  std::string OutputDir() const;
  void SetOutputDir(const std::string& folder);

  // The main window's place and size (as QWidget::saveGeometry gives it); empty when none was
  // kept.
  QByteArray WindowGeometry() const;
  void SetWindowGeometry(const QByteArray& geometry);

 private:
  void Write();

  std::unique_ptr<QSettings> settings_;
};

}  // namespace corvell
