#include "jobs/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>
#include <utility>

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

// Qt's texts that its Chinese translation lacks, so that no English word stays in a Chinese
// dialog (the type column of the file and folder dialogs says "Folder" otherwise).
class TQtGapsTranslator : public QTranslator {
 public:
  QString translate(const char* context, const char* source, const char* disambiguation,
                    int n) const override {
    Q_UNUSED(disambiguation);
    Q_UNUSED(n);
    if (!context || !source || qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    static const std::pair<const char*, const char*> kTexts[] = {
        {"Folder", "文件夹"},   {"Drive", "驱动器"}, {"File", "文件"},
        {"%1 File", "%1 文件"}, {"Unknown", "未知"}, {"Shortcut", "快捷方式"},
    };
    for (const auto& [english, chinese] : kTexts) {
      if (qstrcmp(source, english) == 0) return QString::fromUtf8(chinese);
    }
    return {};
  }
  bool isEmpty() const override { return false; }
};

std::unique_ptr<QTranslator>& GapsInstalled() {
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
  Remove(GapsInstalled());
  // Without Qt's translation (a system without it) Qt's few texts stay English: the program
  // still speaks its language everywhere else.
  const QString qtName = QtTranslationName(locale);
  if (!qtName.isEmpty()) {
    Load(QtInstalled(), qtName, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Installed after Qt's, it is asked first; it knows only what Qt's lacks.
    GapsInstalled() = std::make_unique<TQtGapsTranslator>();
    QCoreApplication::installTranslator(GapsInstalled().get());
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
