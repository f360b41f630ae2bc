#pragma once

#include "db/DatabaseBackup.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace vornic {

// The backups of one database in one folder: each backup file ("FB_PROJECT-2026-12-12-081500.fbk") with a note
// beside it (the same name and ".txt") that says what the backup holds, its SHA-256, and whether it was verified
// by restoring it. A backup that failed its check is renamed to say so ("…-неисправна.fbk") and kept; it counts
// for nothing.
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
    explicit BackupFolder(QString folder);

    const QString& path() const { return folder_; }

    // The backups, newest first.
    QList<BackupEntry> list() const;
    // Whether a verified backup was made on that day.
    bool hasVerifiedBackupOf(QDate day) const;

    // Backs databaseFile up, restores the backup into a temporary file beside it and compares what each table
    // holds with what the backup wrote; then keeps the newest `keep` verified backups and deletes older ones. A
    // backup that fails the check is renamed to say so, with its reason in its note, and returned with it. Throws
    // Failure (the folder cannot be made or written) or DatabaseError (the backup itself failed); nothing of an
    // unfinished backup stays.
    BackupEntry makeBackup(const QString& databaseFile, const DatabaseAccount& account, const QDateTime& now, int keep,
                           const ServiceLine& line = {}) const;

    // Makes target, which must not exist, from a verified backup: the file must still have the digest noted when
    // it was made, and the restored database must hold what the note says. Throws Failure naming why, and leaves
    // no target behind.
    void restore(const BackupEntry& backup, const QString& target, const DatabaseAccount& account,
                 const ServiceLine& line = {}) const;

private:
    QString folder_;
};

// A restore is made into a file beside the database (the database's name and ".restored") while the program runs,
// and takes the database's place at the next start, before the database is opened: the database it replaces is
// kept beside it under a name with the day and time ("FB_PROJECT-до-восстановления-2026-12-12-093000.GDB"). Nothing
// is deleted. Returns the kept file, empty when no restore was waiting; throws Failure when the files cannot be
// renamed, leaving the database as it was.
QString pendingRestoreOf(const QString& databaseFile);
QString applyPendingRestore(const QString& databaseFile, const QDateTime& now);

// The SHA-256 of a file in hexadecimal; throws Failure when it cannot be read.
QString fileSha256(const QString& file);

} // namespace vornic
