/*
 * Wraps one INI-format QSettings file behind typed getters and setters for three keys: the
 * copy-fitting switch, the last output folder and the window geometry. Each setter stores its
 * value and then syncs the file at once. Missing keys read as false, an empty string and an empty
 * byte array.
 */
#include "jobs/app_settings.h"

#include <QDir>
#include <QStandardPaths>

namespace corvell {

namespace {

constexpr char kCopyFitting[] = "convert/copy_fitting";
constexpr char kOutputDir[] = "output/folder";
constexpr char kWindowGeometry[] = "window/geometry";

}  // namespace

// Delegates, so the default file and an explicit one are opened by the same constructor.
TAppSettings::TAppSettings() : TAppSettings(DefaultFileName()) {}

TAppSettings::TAppSettings(const QString& fileName)
    : settings_(std::make_unique<QSettings>(fileName, QSettings::IniFormat)) {}

TAppSettings::~TAppSettings() = default;

QString TAppSettings::DefaultFileName() {
  // Qt reads XDG_CONFIG_HOME here and falls back to ~/.config.
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  // With XDG_CONFIG_HOME unset and a home of /home/u, this gives
  // /home/u/.config/corvell/corvell.conf.
  return QDir(config).filePath(QStringLiteral("corvell/corvell.conf"));
}

QString TAppSettings::FileName() const {
  return settings_->fileName();
}

void TAppSettings::Write() {
  // Now rather than when the program ends: a program that is killed keeps what was chosen.
  settings_->sync();
}

bool TAppSettings::CopyFitting() const {
  // A key the file does not hold gives false.
  return settings_->value(QLatin1String(kCopyFitting), false).toBool();
}

void TAppSettings::SetCopyFitting(bool on) {
  settings_->setValue(QLatin1String(kCopyFitting), on);
  Write();
}

std::string TAppSettings::OutputDir() const {
  // A missing key yields an invalid QVariant whose text is empty, which callers read as no folder
  // chosen.
  return settings_->value(QLatin1String(kOutputDir)).toString().toStdString();
}

void TAppSettings::SetOutputDir(const std::string& folder) {
  settings_->setValue(QLatin1String(kOutputDir), QString::fromStdString(folder));
  Write();
}

QByteArray TAppSettings::WindowGeometry() const {
  return settings_->value(QLatin1String(kWindowGeometry)).toByteArray();
}

void TAppSettings::SetWindowGeometry(const QByteArray& geometry) {
  settings_->setValue(QLatin1String(kWindowGeometry), geometry);
  Write();
}

}  // namespace corvell
