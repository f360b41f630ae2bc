#pragma once

#include "base/OperatorFiles.h"
#include "db/DatabaseBackup.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace vornic {

// The backups of one database in one folder: each backup file ("FB_PROJECT-2026-12-12-081500.fbk") with a note
// beside it (the same name and ".txt") that says what the backup holds, its SHA-256, and whether it was verified
// by restoring it. A backup that failed its check is renamed to say so ("…-неисправна.fbk") and kept until the
// rotation takes it; it is never restored.
struct BackupEntry {
    QString file;
    QDateTime made;
    qint64 bytes = 0;
    TableCounts counts;
    QString sha256;
    bool verified = false;
    QString failure; // why the check failed; empty for a verified backup
};

class BackupFolder final {
public:
    // access: who may read the backups, their notes and the databases restored from them (the database's own).
    explicit BackupFolder(QString folder, FileAccess access = {});

    const QString& path() const { return folder_; }
    const FileAccess& access() const { return access_; }

    // The backups, newest first: verified ones, faulty ones and copies never verified (a backup cut short during
    // its check).
    QList<BackupEntry> list() const;
    // Whether a verified backup was made on that day.
    bool hasVerifiedBackupOf(QDate day) const;

    // Removes what a backup cut short left (the backup being written, "….fbk.part", and its trial restore,
    // "проверка-…") and gives backups and notes of earlier versions the access. Run at the start and before each
    // backup, so that the gigabytes of a backup the program's end or a crash cut off do not pile up. Returns the
    // names removed.
    QStringList removeUnfinished() const;

    // Backs databaseFile up, restores the backup into a temporary file beside it and compares what each table
    // holds with what the backup wrote; then keeps the newest `keep` backups, whatever their state, and the newest
    // verified one always, and deletes the others. A backup that fails the check is renamed to say so, with its
    // reason in its note, and returned with it. The disk must have about twice the database's size free (the
    // backup and its trial restore). Throws Failure (the folder cannot be made or written, the disk is too full),
    // DatabaseError (the backup itself failed) or DatabaseDamaged (the database file is damaged); nothing of an
    // unfinished backup stays. Every file is made with the access from its creation on.
    BackupEntry makeBackup(const QString& databaseFile, const DatabaseAccount& account, const QDateTime& now, int keep,
                           const ServiceLine& line = {}) const;

    // Makes target, which must not exist, from a verified backup: the file must still have the digest noted when
    // it was made, and the restored database must hold what the note says. The database is restored in a folder
    // beside the target that only the account may enter, and takes the target's name only when it is whole and
    // checked. Throws Failure naming why, and leaves no target behind.
    void restore(const BackupEntry& backup, const QString& target, const DatabaseAccount& account,
                 const ServiceLine& line = {}) const;

    // The rotation: keeps the newest `keep` backups, whatever their state (a faulty one and one never verified
    // count too, so that copies that help no one do not pile up), and the newest verified one whatever came after
    // it, as the way back from a damaged database; deletes the others with their notes.
    void keepNewest(int keep) const;

private:
    QString folder_;
    FileAccess access_;
};

// A restore is made into a file beside the database (the database's name and ".restored") while the program runs,
// and takes the database's place at the next start, before the database is opened: the database it replaces is
// kept beside it under a name with the day and time ("FB_PROJECT-до-восстановления-2026-12-12-093000.GDB"). Nothing
// is deleted. Returns the kept file, empty when no restore was waiting; throws Failure when the files cannot be
// renamed, leaving the database as it was.
QString pendingRestoreOf(const QString& databaseFile);
QString applyPendingRestore(const QString& databaseFile, const QDateTime& now);
// Removes what a restore cut short left beside the database (its folder "….restored.part"); a whole restore
// waiting for the next start stays. True when something was removed.
bool removeUnfinishedRestore(const QString& databaseFile);

// The SHA-256 of a file in hexadecimal; throws Failure when it cannot be read.
QString fileSha256(const QString& file);

} // namespace vornic
