#pragma once

#include <QCoreApplication>

namespace qhkj::widgets {

// Makes Qt's own texts Chinese, whatever the system's language: installs Qt's Chinese translation
// (Debian's qt6-translations-l10n) for file dialogs and standard buttons, adds the few texts that
// translation lacks ("Folder", "Unknown" of the file type column) and makes Chinese the default
// locale, which names file types ("未知") and formats sizes and dates. False when Qt's translation
// is not installed; the added texts and the locale still apply.
bool installQtChineseTranslation(QCoreApplication& application);

} // namespace qhkj::widgets
