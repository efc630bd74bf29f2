#pragma once

// The program speaks English to a desktop whose language is English and its own Chinese
// otherwise. The Chinese texts in the code are the source texts; the English ones are a Qt
// Linguist translation laid out in the runtime data's "translations" folder.

#include <QLocale>
#include <QString>

namespace corvell {

// The translation file (without ".qm") the desktop's `locale` asks for; empty when the source
// texts are shown.
QString TranslationName(const QLocale& locale);

// Installs the translation for `locale` from `appDir` + "translations/" (`appDir` ends with "/")
// in place of the one installed before; for a locale without translation only removes that one.
// Returns false when a translation was asked for and its file did not load: the source texts
// show then. Windows built afterwards show the chosen language.
bool InstallTranslation(const QLocale& locale, const QString& appDir);

// Whether the windows show a translation (the English texts) rather than the source texts.
bool TranslationInstalled();

}  // namespace corvell
