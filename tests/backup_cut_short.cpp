#include "db/BackupFolder.h"

#include <QCoreApplication>
#include <QDateTime>

#include <csignal>
#include <cstdio>

#include <unistd.h>

// Makes a backup of a database into a folder and kills its own process midway, as a power cut or a killed client
// would: while the backup is written ("backup") or while it is checked ("check"); or restores the folder's newest
// verified backup to take the database's place and is killed while the restore is made ("restore"). The tests
// look at what it left.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fputs("usage: backup_cut_short DATABASE FOLDER backup|check|restore\n", stderr);
        return 2;
    }
    const vornic::DatabaseAccount owner{QStringLiteral("SYSDBA"), {}};
    if (arguments[3] == QStringLiteral("restore")) {
        for (const vornic::BackupEntry& backup : vornic::BackupFolder(arguments[2]).list()) {
            if (!backup.verified)
                continue;
            vornic::BackupFolder(arguments[2])
                .restore(backup, vornic::pendingRestoreOf(arguments[1]), owner, [](const QString& line) {
                    if (line.contains(QStringLiteral("restoring data for table")))
                        ::kill(::getpid(), SIGKILL);
                });
            break;
        }
        std::fputs("the restore was not cut short\n", stderr);
        return 1;
    }
    const bool inTheCheck = arguments[3] == QStringLiteral("check");
    bool backupWritten = false;
    vornic::BackupFolder(arguments[2])
        .makeBackup(arguments[1], owner, QDateTime::currentDateTime(), 14, [&](const QString& line) {
            if (line.startsWith(QStringLiteral("gbak:closing file"))) {
                backupWritten = true;
                return;
            }
            const bool due = inTheCheck ? backupWritten : line.contains(QStringLiteral("writing data for table"));
            if (due)
                ::kill(::getpid(), SIGKILL);
        });
    std::fputs("the backup was not cut short\n", stderr);
    return 1;
}
