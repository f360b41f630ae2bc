#include "db/BackupFolder.h"

#include <QCoreApplication>
#include <QDateTime>

#include <csignal>
#include <cstdio>

#include <unistd.h>

// Makes a backup of a database into a folder and kills its own process midway, as a power cut or a killed client
// would: while the backup is written ("backup") or while it is checked ("check"). The tests look at what it left.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fputs("usage: backup_cut_short DATABASE FOLDER backup|check\n", stderr);
        return 2;
    }
    const bool inTheCheck = arguments[3] == QStringLiteral("check");
    bool backupWritten = false;
    vornic::BackupFolder(arguments[2])
        .makeBackup(
            arguments[1], {QStringLiteral("SYSDBA"), {}}, QDateTime::currentDateTime(), 14, [&](const QString& line) {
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
