#pragma once

class QLocale;
class QTranslator;

// Qt's own texts (the file, print and page dialogs, the edit boxes' context menus, standard
// buttons) in the language of locale, from Qt's translations as the system installs them
// (qtbase_*.qm). The program's own texts are not translated and stay as they are.
namespace QtTranslations {

// Installs the translator, owned by the application; nullptr when none is found for locale (an
// English or C locale, or the translations package missing).
QTranslator* install(const QLocale& locale);

} // namespace QtTranslations
