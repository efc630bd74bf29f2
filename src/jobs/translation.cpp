#include "jobs/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace corvell {

namespace {

// The program's own translator and Qt's (each removed from the application when it goes).
std::unique_ptr<QTranslator>& Installed() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

std::unique_ptr<QTranslator>& QtInstalled() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

void Remove(std::unique_ptr<QTranslator>& translator) {
  if (translator) QCoreApplication::removeTranslator(translator.get());
  translator.reset();
}

bool Load(std::unique_ptr<QTranslator>& slot, const QString& name, const QString& folder) {
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(name, folder)) return false;
  QCoreApplication::installTranslator(translator.get());
  slot = std::move(translator);
  return true;
}

}  // namespace

QString TranslationName(const QLocale& locale) {
  return locale.language() == QLocale::English ? QStringLiteral("corvell_en") : QString();
}

QString QtTranslationName(const QLocale& locale) {
  // Qt's own texts are English already; beside the program's Chinese they are Chinese too.
  return TranslationName(locale).isEmpty() ? QStringLiteral("qtbase_zh_CN") : QString();
}

bool InstallTranslation(const QLocale& locale, const QString& appDir) {
  Remove(Installed());
  Remove(QtInstalled());
  // Without Qt's translation (a system without it) Qt's few texts stay English: the program
  // still speaks its language everywhere else.
  const QString qtName = QtTranslationName(locale);
  if (!qtName.isEmpty()) {
    Load(QtInstalled(), qtName, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  }
  const QString name = TranslationName(locale);
  if (name.isEmpty()) return true;
  return Load(Installed(), name, appDir + QStringLiteral("translations"));
}

bool TranslationInstalled() {
  return Installed() != nullptr;
}

bool QtTranslationInstalled() {
  return QtInstalled() != nullptr;
}

}  // namespace corvell
