#include "jobs/translation.h"

#include <QCoreApplication>
#include <QTranslator>
#include <memory>

namespace corvell {

namespace {

// The program's one translator (removed from the application when it goes).
std::unique_ptr<QTranslator>& Installed() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

}  // namespace

QString TranslationName(const QLocale& locale) {
  return locale.language() == QLocale::English ? QStringLiteral("corvell_en") : QString();
}

bool InstallTranslation(const QLocale& locale, const QString& appDir) {
  if (Installed()) QCoreApplication::removeTranslator(Installed().get());
  Installed().reset();
  const QString name = TranslationName(locale);
  if (name.isEmpty()) return true;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(name, appDir + QStringLiteral("translations"))) return false;
  QCoreApplication::installTranslator(translator.get());
  Installed() = std::move(translator);
  return true;
}

bool TranslationInstalled() {
  return Installed() != nullptr;
}

}  // namespace corvell
