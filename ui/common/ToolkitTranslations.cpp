/*
 * Loads the toolkit's Russian qtbase translation from Qt's translations folder and installs it for
 * the whole application.
 */
#include "ui/common/ToolkitTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vornic {

QTranslator* installToolkitTranslations() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    // For this locale, the load tries file names such as "qtbase_ru_RU.qm" and then
    // "qtbase_ru.qm".
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A translator that found no file is not kept.
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

} // namespace vornic
