/*
 * Puts the empty database that ships with the program into the data folder on a workstation's
 * first start. The shipped file is looked for under share/vornic-client, both next to the
 * program's folder and one level above it. The copy is made only when the settings point at the
 * default database path and nothing is there yet. A failed copy is thrown as a Failure that names
 * both paths.
 */
#include "base/DeliveredDatabase.h"

#include "base/DataFolder.h"
#include "base/Failure.h"
#include "base/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace vornic {
namespace {

[[noreturn]] void failCopy(const QString& from, const QString& to, const QString& reason) {
    throw Failure(u"Не удалось скопировать пустую базу данных из \"%1\" в \"%2\": %3"_s.arg(
        QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), reason));
}

} // namespace

QStringList deliveredDatabaseCandidates(const QString& programFolder) {
    return {QDir::cleanPath(programFolder + u"/share/vornic-client/FB_PROJECT.GDB"_s),
            QDir::cleanPath(programFolder + u"/../share/vornic-client/FB_PROJECT.GDB"_s)};
}

// With the program in /usr/bin the candidates are /usr/bin/share/… and /usr/share/…. When neither
// is a file the last one is returned, and provideDeliveredDatabase then finds it missing and
// copies nothing.
QString deliveredDatabaseFileFor(const QString& programFolder) {
    const QStringList candidates = deliveredDatabaseCandidates(programFolder);
    for (const QString& candidate : candidates)
        if (QFileInfo(candidate).isFile())
            return candidate;
    return candidates.last();
}

QString deliveredDatabaseFile() {
    return deliveredDatabaseFileFor(QCoreApplication::applicationDirPath());
}

bool provideDeliveredDatabase(const QString& dataFolder, const QString& deliveredFile) {
    const QString target = defaultDatabasePath(dataFolder);
    const IniFile settings(dataFile(dataFolder, u"options.ini"_s), systemSettingsFiles());
    // A BD_path configured elsewhere means the database is not the data folder's, so nothing is
    // copied.
    if (chooseDatabaseName(settings, dataFolder) != target)
        return false;
    // A dangling link counts as a database too: it is someone's doing, and copying through it is not ours to do.
    const QFileInfo existing(target);
    if (existing.exists() || existing.isSymLink())
        return false;
    if (!QFileInfo(deliveredFile).isFile())
        return false;

    QFile source(deliveredFile);
    if (!source.open(QIODevice::ReadOnly))
        failCopy(deliveredFile, target, source.errorString());
    if (!QDir().mkpath(existing.absolutePath()))
        failCopy(deliveredFile, target,
                 u"не удалось создать папку \"%1\""_s.arg(QDir::toNativeSeparators(existing.absolutePath())));
    // Written under a temporary name in the same folder and renamed when complete.
    QSaveFile copy(target);
    if (!copy.open(QIODevice::WriteOnly))
        failCopy(deliveredFile, target, copy.errorString());
    // The copy goes a mebibyte at a time, and an empty read before the end counts as a read error.
    // On a throw the QSaveFile is destroyed without a commit, so its temporary is discarded and no
    // partial database is left under the target name.
    while (!source.atEnd()) {
        const QByteArray piece = source.read(1024 * 1024);
        if (piece.isEmpty())
            failCopy(deliveredFile, target, source.errorString());
        if (copy.write(piece) != piece.size())
            failCopy(deliveredFile, target, copy.errorString());
    }
    if (!copy.commit())
        failCopy(deliveredFile, target, copy.errorString());
    return true;
}

} // namespace vornic
