/*
 * Keeps a folder of database backups, each a .fbk file named by its time, with a text note beside
 * it. makeBackup writes under a .part name, renames the file once whole and hashes it. It then
 * restores the backup into a trial folder to compare table counts, marks a failing one by renaming
 * it, writes the note and prunes old backups through keepNewest. list rebuilds entries from file
 * names and notes, newest first. restore checks the verified flag and the hash before restoring
 * into a .part folder and renaming onto the target, and applyPendingRestore swaps a ".restored"
 * file into the database's place.
 */
#include "db/BackupFolder.h"

#include "base/Failure.h"
#include "db/DatabaseError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

#include <algorithm>

namespace vornic {

namespace {

const QString kStem = QStringLiteral("FB_PROJECT-");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd-HHmmss");
const QString kBackupSuffix = QStringLiteral(".fbk");
const QString kFaultySuffix = QStringLiteral("-неисправна.fbk");
const QString kNoteSuffix = QStringLiteral(".txt");
// A backup being written, and the folder of a restore being made.
const QString kUnfinishedSuffix = QStringLiteral(".part");
const QString kTrialStem = QStringLiteral("проверка-");

QString noteOf(const QString& backupFile) {
    return backupFile + kNoteSuffix;
}

// Rounded to whole mebibytes: 3,145,728 bytes gives "3 МБ".
QString megabytes(qint64 bytes) {
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 0) + QStringLiteral(" МБ");
}

// The note: "key=value" lines in UTF-8.
void writeNote(const BackupEntry& entry, const FileAccess& access) {
    QByteArray text;
    text += "made=" + entry.made.toString(Qt::ISODate).toUtf8() + '\n';
    text += "objects=" + QByteArray::number(entry.counts.objects) + '\n';
    text += "readings=" + QByteArray::number(entry.counts.readings) + '\n';
    text += "journal=" + QByteArray::number(entry.counts.journal) + '\n';
    text += "sha256=" + entry.sha256.toUtf8() + '\n';
    text += "verified=" + QByteArray(entry.verified ? "1" : "0") + '\n';
    if (!entry.failure.isEmpty())
        text += "failure=" + entry.failure.simplified().toUtf8() + '\n';
    writeFileWithAccess(noteOf(entry.file), text, access);
}

// The backup and its trial restore need about twice the database's size; a backup that stops at a full disk
// would leave the folder without room for the next one too.
void requireSpaceForBackup(const QString& folder, const QString& databaseFile) {
    // A database of 10 GB asks for 20 GB free in the backup folder.
    const qint64 needed = 2 * QFileInfo(databaseFile).size();
    const QStorageInfo disk(folder);
    // When the disk cannot be inspected, the backup goes ahead rather than being refused.
    if (!disk.isValid() || disk.bytesAvailable() >= needed)
        return;
    throw Failure(QStringLiteral("На диске папки резервных копий %1 свободно %2, а копии с её проверкой нужно около "
                                 "%3 (дважды размер базы данных). Освободите место на диске или укажите другую папку "
                                 "в options.ini ([Backup] folder).")
                      .arg(folder, megabytes(disk.bytesAvailable()), megabytes(needed)));
}

// A folder with a database the engine made in it, and the folder itself.
void removeFolder(const QString& folder) {
    // The result is ignored, so a folder that does not exist is no error.
    QDir(folder).removeRecursively();
}

// A backup as its file and note tell it; none for a file that is no backup of ours.
std::optional<BackupEntry> readEntry(const QFileInfo& file) {
    // The first group is the time the name was made from; the second is present only on a backup
    // renamed as faulty.
    static const QRegularExpression name(
        QStringLiteral("^FB_PROJECT-(\\d{4}-\\d{2}-\\d{2}-\\d{6})(-неисправна)?\\.fbk$"));
    const QRegularExpressionMatch match = name.match(file.fileName());
    if (!match.hasMatch())
        return std::nullopt;
    BackupEntry entry;
    entry.file = file.absoluteFilePath();
    // The time comes from the file name, not the note; the note's "made" line is not read back.
    entry.made = QDateTime::fromString(match.captured(1), kTimeFormat);
    entry.bytes = file.size();
    QFile note(noteOf(entry.file));
    QHash<QString, QString> values;
    if (note.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : note.readAll().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            // Lines without a key before the "=" are skipped, including the empty one after the
            // last newline.
            if (equals > 0)
                values.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
        }
    }
    // A missing note or key leaves the text empty, which toLongLong reads as 0.
    entry.counts = {values.value(QStringLiteral("objects")).toLongLong(),
                    values.value(QStringLiteral("readings")).toLongLong(),
                    values.value(QStringLiteral("journal")).toLongLong()};
    entry.sha256 = values.value(QStringLiteral("sha256"));
    entry.failure = values.value(QStringLiteral("failure"));
    // A backup counts as verified only if its name lacks the faulty suffix, its note says
    // verified=1 and it records a hash; a missing note therefore gives an unverified entry.
    entry.verified = !match.hasCaptured(2) && values.value(QStringLiteral("verified")) == QStringLiteral("1") &&
                     !entry.sha256.isEmpty();
    if (!entry.verified && entry.failure.isEmpty())
        entry.failure = QStringLiteral("копия не проверена");
    return entry;
}

} // namespace

// Returns the hash as lowercase hex, throwing Failure when the file cannot be opened or read
// through.
QString fileSha256(const QString& file) {
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Не удалось прочитать файл %1: %2").arg(file, input.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&input))
        throw Failure(QStringLiteral("Не удалось прочитать файл %1: %2").arg(file, input.errorString()));
    return QString::fromLatin1(hash.result().toHex());
}

BackupFolder::BackupFolder(QString folder, FileAccess access) : folder_(std::move(folder)), access_(access) {}

// The wildcard only narrows the search; readEntry's pattern decides, and the re-sort by made puts
// the newest first, which keepNewest relies on.
QList<BackupEntry> BackupFolder::list() const {
    QList<BackupEntry> entries;
    const QFileInfoList files =
        QDir(folder_).entryInfoList({kStem + QStringLiteral("*") + kBackupSuffix}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files)
        if (std::optional<BackupEntry> entry = readEntry(file))
            entries.append(std::move(*entry));
    std::sort(entries.begin(), entries.end(),
              [](const BackupEntry& a, const BackupEntry& b) { return a.made > b.made; });
    return entries;
}

bool BackupFolder::hasVerifiedBackupOf(QDate day) const {
    const QList<BackupEntry> entries = list();
    return std::any_of(entries.cbegin(), entries.cend(),
                       [&](const BackupEntry& entry) { return entry.verified && entry.made.date() == day; });
}

// Removes leftover .part files and trial folders of cut-off runs and returns their names. It also
// gives the account access to every backup and note already present.
QStringList BackupFolder::removeUnfinished() const {
    QStringList removed;
    const QDir folder(folder_);
    for (const QFileInfo& left : folder.entryInfoList(
             {kStem + QStringLiteral("*") + kBackupSuffix + kUnfinishedSuffix, kTrialStem + QStringLiteral("*")},
             QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (left.isDir() ? QDir(left.absoluteFilePath()).removeRecursively() : QFile::remove(left.absoluteFilePath()))
            removed.append(left.fileName());
    }
    // Backups made before their files were kept to the account.
    for (const QFileInfo& file : folder.entryInfoList(
             {kStem + QStringLiteral("*") + kBackupSuffix, kStem + QStringLiteral("*") + kBackupSuffix + kNoteSuffix},
             QDir::Files))
        giveAccess(file.absoluteFilePath(), access_);
    return removed;
}

BackupEntry BackupFolder::makeBackup(const QString& databaseFile, const DatabaseAccount& account, const QDateTime& now,
                                     int keep, const ServiceLine& line) const {
    if (!makeFolderWithAccess(folder_, access_))
        throw Failure(QStringLiteral("Не удалось создать папку резервных копий %1").arg(folder_));
    removeUnfinished();
    BackupEntry entry;
    // Truncated to whole seconds, the precision of the name, so that the entry's time equals the
    // one readEntry later parses from it.
    entry.made = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    entry.file = QDir(folder_).filePath(kStem + entry.made.toString(kTimeFormat) + kBackupSuffix);
    // A second backup within the same second is refused instead of overwriting the first.
    if (QFileInfo::exists(entry.file))
        throw Failure(QStringLiteral("Резервная копия %1 уже есть").arg(entry.file));
    requireSpaceForBackup(folder_, databaseFile);
    // Written under a name of its own until it is whole, so that a backup cut off by the end of the program or a
    // full disk is never taken for one. The file is made here with its access, and the service writes into it.
    const QString unfinished = entry.file + kUnfinishedSuffix;
    {
        // The scope closes the empty file before the service writes into it.
        QFile part(unfinished);
        if (!createWithAccess(part, access_))
            throw Failure(QStringLiteral("Не удалось создать файл %1: %2").arg(unfinished, part.errorString()));
    }
    try {
        // Any exception removes the partial file before it propagates.
        entry.counts = backupDatabase(databaseFile, unfinished, account, line);
    } catch (...) {
        QFile::remove(unfinished);
        throw;
    }
    if (!QFile::rename(unfinished, entry.file)) {
        QFile::remove(unfinished);
        throw Failure(QStringLiteral("Не удалось переименовать резервную копию в %1").arg(entry.file));
    }
    entry.bytes = QFileInfo(entry.file).size();
    // Hashed before the check, so that restore can later tell whether the file changed since it
    // was made.
    entry.sha256 = fileSha256(entry.file);

    // The check: the backup restores, and its database holds every row the backup wrote. The engine makes the
    // trial database readable by the account's group: it is made in a folder no one else may enter.
    const QString trialFolder = QDir(folder_).filePath(kTrialStem + entry.made.toString(kTimeFormat));
    // Clears a trial folder left over by a run that stopped at this same second.
    removeFolder(trialFolder);
    try {
        // An empty FileAccess makes the folder without the access given to backups.
        if (!makeFolderWithAccess(trialFolder, FileAccess{}))
            throw Failure(QStringLiteral("Не удалось создать папку %1").arg(trialFolder));
        const QString trial = QDir(trialFolder).filePath(QStringLiteral("FB_PROJECT.gdb"));
        restoreDatabase(entry.file, trial, account, line);
        Database restored;
        restored.connect(trial, account);
        const TableCounts counts = tableCounts(restored);
        if (counts != entry.counts)
            entry.failure =
                QStringLiteral("восстановленная копия содержит %1 объектов, %2 показаний и %3 записей журнала "
                               "вместо %4, %5 и %6")
                    .arg(counts.objects)
                    .arg(counts.readings)
                    .arg(counts.journal)
                    .arg(entry.counts.objects)
                    .arg(entry.counts.readings)
                    .arg(entry.counts.journal);
    } catch (const Failure& failure) {
        entry.failure = failure.text();
    }
    removeFolder(trialFolder);
    // The backup is verified only when neither the restore, the connection nor the count
    // comparison gave a failure.
    entry.verified = entry.failure.isEmpty();

    if (!entry.verified) {
        const QString faulty = QDir(folder_).filePath(kStem + entry.made.toString(kTimeFormat) + kFaultySuffix);
        // If the rename fails, the file keeps its plain name, but the note, written with
        // verified=0, still makes readEntry treat it as unverified.
        if (QFile::rename(entry.file, faulty))
            entry.file = faulty;
    }
    writeNote(entry, access_);
    // Pruned after the note is written, so that list sees the new backup with its verified flag.
    keepNewest(keep);
    return entry;
}

// Keeps the newest `keep` backups, plus the newest verified one wherever it falls. With keep 2
// and, from newest, A and B unverified, C verified and D, the function removes only D.
void BackupFolder::keepNewest(int keep) const {
    const QList<BackupEntry> entries = list();
    const auto newestVerified =
        std::find_if(entries.cbegin(), entries.cend(), [](const BackupEntry& entry) { return entry.verified; });
    int kept = 0;
    for (auto old = entries.cbegin(); old != entries.cend(); ++old) {
        if (++kept <= keep || old == newestVerified)
            continue;
        QFile::remove(old->file);
        QFile::remove(noteOf(old->file));
    }
}

void BackupFolder::restore(const BackupEntry& backup, const QString& target, const DatabaseAccount& account,
                           const ServiceLine& line) const {
    if (!backup.verified)
        throw Failure(
            QStringLiteral("Копия %1 не проверена: %2").arg(QFileInfo(backup.file).fileName(), backup.failure));
    if (QFileInfo::exists(target))
        throw Failure(QStringLiteral("Файл %1 уже есть").arg(target));
    // Compares the file's current hash with the one recorded when the backup was made.
    if (fileSha256(backup.file) != backup.sha256)
        throw Failure(QStringLiteral("Копия %1 повреждена: файл изменился после того, как копия была сделана")
                          .arg(QFileInfo(backup.file).fileName()));
    // Restored where no other account may enter (the engine makes the file readable by the account's group), then
    // given the access and the target's name once whole: a restore cut short never looks like one waiting.
    const QString work = target + kUnfinishedSuffix;
    removeFolder(work);
    try {
        if (!makeFolderWithAccess(work, FileAccess{}))
            throw Failure(QStringLiteral("Не удалось создать папку %1").arg(work));
        // Inside the work folder the file takes the target's name without its suffixes: a target
        // of "FB.gdb" gives "FB".
        const QString restoredFile = QDir(work).filePath(QFileInfo(target).completeBaseName());
        restoreDatabase(backup.file, restoredFile, account, line);
        {
            Database restored;
            restored.connect(restoredFile, account);
            if (tableCounts(restored) != backup.counts)
                throw Failure(
                    QStringLiteral("Копия %1 восстановлена не полностью").arg(QFileInfo(backup.file).fileName()));
        }
        // Access is given only once the counts match, just before the file takes the target's
        // name.
        giveAccess(restoredFile, access_);
        if (!QFile::rename(restoredFile, target))
            throw Failure(QStringLiteral("Не удалось переименовать %1 в %2").arg(restoredFile, target));
    } catch (...) {
        removeFolder(work);
        throw;
    }
    removeFolder(work);
}

// "x.gdb" has its pending restore at "x.gdb.restored".
QString pendingRestoreOf(const QString& databaseFile) {
    return databaseFile + QStringLiteral(".restored");
}

// Returns the name the old database was kept under, or an empty text when there was no pending
// restore or no old database. The kept name is the base name, the restore mark and the time, then
// the original suffix.
QString applyPendingRestore(const QString& databaseFile, const QDateTime& now) {
    const QString restored = pendingRestoreOf(databaseFile);
    if (!QFileInfo::exists(restored))
        return {};
    const QFileInfo database(databaseFile);
    const QString kept = database.dir().filePath(database.completeBaseName() + QStringLiteral("-до-восстановления-") +
                                                 now.toString(kTimeFormat) + QStringLiteral(".") + database.suffix());
    const bool hadDatabase = database.exists();
    if (hadDatabase && !QFile::rename(databaseFile, kept))
        throw Failure(QStringLiteral("Не удалось переименовать базу данных %1 в %2").arg(databaseFile, kept));
    // Tries to put the old database back under its own name before reporting the failure.
    if (!QFile::rename(restored, databaseFile)) {
        QFile::rename(kept, databaseFile);
        throw Failure(QStringLiteral("Не удалось поставить восстановленную базу данных %1 на место %2")
                          .arg(restored, databaseFile));
    }
    return hadDatabase ? kept : QString();
}

// Returns true only when a work folder was found and removed.
bool removeUnfinishedRestore(const QString& databaseFile) {
    const QString work = pendingRestoreOf(databaseFile) + kUnfinishedSuffix;
    return QFileInfo::exists(work) && QDir(work).removeRecursively();
}

} // namespace vornic
