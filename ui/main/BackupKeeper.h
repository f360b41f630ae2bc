#pragma once

#include "db/BackupFolder.h"
#include "ui/common/WindowContext.h"

#include <QObject>
#include <QString>

#include <memory>

class QThread;

namespace vornic {

// Keeps the backups of the program's embedded database: one at the first start of each day when the settings ask
// for it, one whenever the operator asks, and the restore of one. The work runs on a thread of its own, through the
// engine's backup service on an attachment of its own, so that the operator works on meanwhile; one piece of work
// at a time. A database on a server is its administrator's to back up: nothing is made for it.
class BackupKeeper final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackupKeeper)

public:
    explicit BackupKeeper(WindowContext& context, QObject* parent = nullptr);
    ~BackupKeeper() override; // waits for the work running: the engine's service cannot be stopped halfway

    bool onServer() const;
    QString databaseFile() const;
    BackupFolder folder() const;
    bool isRunning() const;

    // Removes what a backup or a restore cut short left (at the start, before the daily backup); nothing while work
    // runs or for a database on a server.
    void removeUnfinishedWork();

    // A backup unless one of today's is verified already, the settings turn the daily backup off, or the
    // database is on a server; after it, the engine's validation of the database. A backup that fails its check
    // is told to the operator once; a damaged database is told with the offer of the backups window.
    void startDailyBackupIfDue();
    // False when work is running already or the database is on a server.
    bool startBackup();
    // Restores the backup into the file that takes the database's place at the next start.
    bool startRestore(const BackupEntry& backup);

Q_SIGNALS:
    void line(const QString& text); // the service's report, for progress
    // damaged: the database itself is damaged (the backup failed on it, or the validation found errors); the text
    // says so in the operator's words and where the way back is.
    void backupFinished(bool made, bool verified, const QString& text, bool damaged);
    void restoreFinished(bool restored, const QString& text);
    // The operator, told that the database is damaged, wants the backups window, to restore from one.
    void backupsWanted();

private:
    bool runBackup(bool validate);
    bool start(std::function<void()> work);
    DatabaseAccount serviceAccount() const;

    WindowContext& context_;
    std::unique_ptr<QThread> thread_;
    bool tellFaulty_ = false; // the daily backup tells of a failed check itself
};

} // namespace vornic
