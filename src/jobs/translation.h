#pragma once

// The program speaks English to a desktop whose language is English and its own Chinese
// otherwise. The Chinese texts in the code are the source texts; the English ones are a Qt
// Linguist translation laid out in the runtime data's "translations" folder. Qt's own texts (its
// file and folder dialogs, message box buttons, the edit boxes' menus, the colour dialog) follow:
// beside the Chinese texts Qt's own Chinese translation is loaded from Qt's translations folder.

#include <QLocale>
#include <QString>

namespace corvell {

// The translation file (without ".qm") the desktop's `locale` asks for; empty when the source
// texts are shown.
QString TranslationName(const QLocale& locale);

// Qt's translation (without ".qm") that goes with the program's texts for `locale`; empty when
// Qt's own English texts go with them.
QString QtTranslationName(const QLocale& locale);

// Installs the translation for `locale` from `appDir` + "translations/" (`appDir` ends with "/")
// and Qt's translation that goes with it, in place of the ones installed before; for a locale
// without translation only Qt's Chinese. Returns false when the program's translation was asked
// for and its file did not load: the source texts show then. A missing Qt translation leaves
// Qt's English texts and is not reported. Windows built afterwards show the chosen language.
bool InstallTranslation(const QLocale& locale, const QString& appDir);

// Whether the windows show a translation (the English texts) rather than the source texts.
bool TranslationInstalled();
// Whether Qt's own texts are translated (into Chinese).
bool QtTranslationInstalled();

}  // namespace corvell
