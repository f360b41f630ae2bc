/*
 * TForm18 shows the backups in the keeper's folder as a table and lets the operator make one
 * (Button1) or restore the selected one (Button2). The keeper does the work on its own thread. Its
 * line, backupFinished and restoreFinished signals update Label2, the busy bar and the list here.
 * listed_ holds the entries in row order, so a selected row index leads straight to its
 * BackupEntry. After a successful restore the process is restarted so that the restored database
 * is opened.
 */
#include "ui/main/Backups.h"

#include "base/Services.h"
#include "ui/common/ErrorReport.h"
#include "ui/main/BackupKeeper.h"

#include <QFileInfo>
#include <QHeaderView>

#include <algorithm>
#include <utility>

using namespace vornic;

namespace {

// The order of these titles must match the order of the cells built in showList.
const QStringList kTitles = {
    QStringLiteral("Дата"),      QStringLiteral("Размер"),          QStringLiteral("Объектов"),
    QStringLiteral("Показаний"), QStringLiteral("Записей журнала"), QStringLiteral("Состояние")};

QString sizeText(qint64 bytes) {
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" МБ");
}

} // namespace

TForm18::TForm18(WindowContext& context, BackupKeeper& keeper, QWidget* parent)
    : OpeningDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      context_(context), keeper_(keeper) {
    ui.setupUi(this);
    // Six columns, taken from the size of kTitles.
    ui.List->setColumnCount(static_cast<int>(kTitles.size()));
    ui.List->setHorizontalHeaderLabels(kTitles);
    ui.List->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui.List->horizontalHeader()->setStretchLastSection(true);
    ui.Label2->setWordWrap(true); // an outcome may take several lines
    connect(ui.Button1, &QPushButton::clicked, this, &TForm18::Button1Click);
    connect(ui.Button2, &QPushButton::clicked, this, &TForm18::Button2Click);
    connect(ui.Button3, &QPushButton::clicked, this, &QDialog::close);
    // Each report line from the worker replaces the status text.
    connect(&keeper_, &BackupKeeper::line, this, [this](const QString& text) { ui.Label2->setText(text); });
    // This fires for every backup, including the daily one. The restore offer follows only a
    // backup started with Button1: the flag is cleared here. The daily backup's damage is told by
    // the keeper itself.
    connect(&keeper_, &BackupKeeper::backupFinished, this, [this](bool, bool, const QString& text, bool damaged) {
        showRunning(false);
        ui.Label2->setText(text);
        reportFailures([&] {
            showList();
            if (damaged && std::exchange(backupStartedHere_, false))
                offerRestore(text);
        });
    });
    connect(&keeper_, &BackupKeeper::restoreFinished, this, [this](bool restored, const QString& text) {
        showRunning(false);
        ui.Label2->setText(text);
        // A failed restore leaves the program on its old database, so only the message is shown.
        if (!restored) {
            context_.services.messages->inform(text);
            return;
        }
        context_.services.messages->inform(text + QStringLiteral(" Программа перезапустится и откроет "
                                                                 "восстановленную базу данных; прежняя база "
                                                                 "данных останется рядом с ней."));
        // The restored file takes the database's place at the next start, hence the restart.
        context_.services.process->restartProcess();
    });
}

void TForm18::FormActivate() {
    reportFailures([&] {
        // On a server both buttons are off and the list is emptied. listed_ is cleared too, so
        // Button2 finds no row.
        const bool onServer = keeper_.onServer();
        ui.Button1->setEnabled(!onServer);
        ui.Button2->setEnabled(!onServer);
        if (onServer) {
            ui.Label1->setText(
                QStringLiteral("База данных на сервере (%1): её резервные копии делает администратор сервера, "
                               "например так:\ngbak -b -user SYSDBA %1 /var/backups/vornic/FB_PROJECT.fbk")
                    .arg(keeper_.databaseFile()));
            ui.List->setRowCount(0);
            listed_.clear();
            return;
        }
        ui.Label1->setText(QStringLiteral("Папка резервных копий: %1").arg(keeper_.folder().path()));
        showList();
        showRunning(keeper_.isRunning());
    });
}

void TForm18::showList() {
    // Read again from the folder each time, so new and removed backups show up.
    listed_ = keeper_.folder().list();
    ui.List->setRowCount(static_cast<int>(listed_.size()));
    for (int row = 0; row < listed_.size(); ++row) {
        const BackupEntry& entry = listed_[row];
        // Unverified entries leave the counts blank and show their failure in the last column.
        const QStringList cells = {entry.made.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                                   sizeText(entry.bytes),
                                   entry.verified ? QString::number(entry.counts.objects) : QString(),
                                   entry.verified ? QString::number(entry.counts.readings) : QString(),
                                   entry.verified ? QString::number(entry.counts.journal) : QString(),
                                   entry.verified ? QStringLiteral("проверена") : entry.failure};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setToolTip(QFileInfo(entry.file).fileName());
            ui.List->setItem(row, column, item);
        }
    }
    // The first row is selected, so Button2 has a choice ready.
    if (!listed_.isEmpty())
        ui.List->selectRow(0);
}

void TForm18::showRunning(bool running) {
    ui.Progress->setVisible(running);
    // A range of 0 to 0 makes the bar move without an end, since the keeper reports lines, not
    // amounts.
    ui.Progress->setRange(0, 0);
    // The buttons stay off while work runs, and always for a database on a server.
    ui.Button1->setEnabled(!running && !keeper_.onServer());
    ui.Button2->setEnabled(!running && !keeper_.onServer());
}

void TForm18::Button1Click() {
    reportFailures([&] {
        // False here means the keeper refused to start, for example because work is already
        // running.
        if (!keeper_.startBackup()) {
            context_.services.messages->inform(QStringLiteral("Резервная копия уже делается."));
            return;
        }
        backupStartedHere_ = true;
        ui.Label2->setText(QStringLiteral("Делается резервная копия…"));
        showRunning(true);
    });
}

void TForm18::Button2Click() {
    reportFailures([&] {
        const int row = ui.List->currentRow();
        // No current row (-1), or a row outside listed_, gets a prompt to choose one.
        if (row < 0 || row >= listed_.size()) {
            context_.services.messages->inform(QStringLiteral("Выберите копию в списке."));
            return;
        }
        const BackupEntry& backup = listed_[row];
        // Unverified backups are refused before the operator is asked anything.
        if (!backup.verified) {
            context_.services.messages->inform(
                QStringLiteral("Эта копия не прошла проверку (%1): из неё не восстанавливают.").arg(backup.failure));
            return;
        }
        if (!context_.services.messages->ask(restoreQuestion(backup)))
            return;
        startRestore(backup);
    });
}

QString TForm18::restoreQuestion(const BackupEntry& backup) {
    return QStringLiteral("Восстановить базу данных из копии от %1? Показания и записи, сделанные после неё, "
                          "останутся только в прежней базе данных, которая будет сохранена рядом под именем с "
                          "датой. Программа перезапустится.")
        .arg(backup.made.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
}

void TForm18::startRestore(const BackupEntry& backup) {
    // False when the keeper already runs a backup or restore.
    if (!keeper_.startRestore(backup)) {
        context_.services.messages->inform(QStringLiteral("Сейчас делается резервная копия; повторите позже."));
        return;
    }
    ui.Label2->setText(QStringLiteral("Копия восстанавливается…"));
    showRunning(true);
}

void TForm18::offerRestore(const QString& damage) {
    // The newest verified backup, chosen in the list, is the one offered; the operator may still pick another.
    const auto newest =
        std::find_if(listed_.cbegin(), listed_.cend(), [](const BackupEntry& entry) { return entry.verified; });
    // With no verified backup, there is nothing to offer, so the damage text is shown alone.
    if (newest == listed_.cend()) {
        context_.services.messages->inform(damage);
        return;
    }
    // The row's index is the entry's distance from the start of listed_.
    ui.List->selectRow(static_cast<int>(newest - listed_.cbegin()));
    if (context_.services.messages->ask(damage + QStringLiteral("\n\n") + restoreQuestion(*newest)))
        startRestore(*newest);
}
