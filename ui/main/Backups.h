#pragma once

#include "db/BackupFolder.h"
#include "ui/common/OpeningDialog.h"
#include "ui/common/WindowContext.h"
#include "ui_Backups.h"

#include <QList>

namespace vornic {
class BackupKeeper;
}

// The backups of the embedded database: the list with each backup's day, size, what it holds and whether it was
// verified; a backup made now, with the service's progress; and the restore of one, which keeps the database in
// use beside the restored one and starts the program again on the restored one. A backup that finds the database
// damaged offers the restore of the newest verified backup. For a database on a server the
// window says whose work backups are there and how they are made. The work goes on when the window closes.
class TForm18 final : public vornic::OpeningDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm18)

public:
    TForm18(vornic::WindowContext& context, vornic::BackupKeeper& keeper, QWidget* parent = nullptr);

    void FormActivate() override;
    void Button1Click(); // "Создать копию сейчас"
    void Button2Click(); // "Восстановить"

    Ui::TForm18& form() { return ui; }
    const QList<vornic::BackupEntry>& listed() const { return listed_; }

private:
    void showList();
    void showRunning(bool running);
    static QString restoreQuestion(const vornic::BackupEntry& backup);
    void startRestore(const vornic::BackupEntry& backup);
    // The backup asked for here found the database damaged: the newest verified backup is offered for the restore.
    void offerRestore(const QString& damage);

    vornic::WindowContext& context_;
    vornic::BackupKeeper& keeper_;
    Ui::TForm18 ui;
    QList<vornic::BackupEntry> listed_;
    bool backupStartedHere_ = false;
};
