/*
 * Runs BackupKeeper's backup and restore work on a single worker thread and reports the outcome
 * through signals. Each public start reads the folder, database file, account and clock on the
 * caller's thread. It then gives start() a closure that holds copies of those values and calls
 * BackupFolder, and the validation when asked. The closure ends by emitting backupFinished or
 * restoreFinished for each outcome it catches. thread_ keeps the last worker until the next start
 * replaces it or the destructor waits for it. The constructor's own backupFinished handler tells
 * the operator when a daily backup goes wrong.
 */
#include "ui/main/BackupKeeper.h"

#include "base/DataFolder.h"
#include "base/EventLog.h"
#include "base/Failure.h"
#include "base/IniFile.h"
#include "base/Services.h"
#include "base/Settings.h"
#include "db/Database.h"
#include "db/DatabaseDamage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <utility>

namespace vornic {

namespace {

// Megabytes with one decimal: 5242880 bytes gives "5.0 МБ".
QString sizeText(qint64 bytes) {
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" МБ");
}

// Where a damaged database is brought back from: the newest verified backup, which every rotation keeps.
QString wayBack(const BackupFolder& backups) {
    // The entry chosen is the first verified one in list() order, which this text treats as the
    // newest.
    const QList<BackupEntry> entries = backups.list();
    const auto newest =
        std::find_if(entries.cbegin(), entries.cend(), [](const BackupEntry& entry) { return entry.verified; });
    if (newest == entries.cend())
        return QStringLiteral("Проверенной резервной копии нет: обратитесь к администратору.");
    return QStringLiteral("Последняя проверенная копия от %1 сохранена; восстановите базу данных из неё в окне "
                          "«Резервные копии».")
        .arg(newest->made.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
}

} // namespace

// The signal is emitted on the worker thread, and this object is the lambda's context, so Qt
// queues the call and the lambda runs on this object's thread.
BackupKeeper::BackupKeeper(WindowContext& context, QObject* parent) : QObject(parent), context_(context) {
    // The daily backup has no window of its own: a failure of it is told here, once.
    connect(this, &BackupKeeper::backupFinished, this, [this](bool, bool verified, const QString& text, bool damaged) {
        // std::exchange clears the flag, so only the run that startDailyBackupIfDue flagged is
        // told, and only once. A verified backup of an undamaged database says nothing. For
        // example, made=true, verified=false, damaged=false gives a plain message.
        if (!std::exchange(tellFaulty_, false) || (verified && !damaged) || !context_.services.messages)
            return;
        if (!damaged) {
            context_.services.messages->inform(text);
            return;
        }
        if (context_.services.messages->ask(text + QStringLiteral("\n\nОткрыть «Резервные копии»?")))
            Q_EMIT backupsWanted();
    });
}

// The work closure captures this and emits its signals, so the object must not go before the
// thread has returned.
BackupKeeper::~BackupKeeper() {
    if (thread_)
        thread_->wait();
}

bool BackupKeeper::onServer() const {
    // Decided from the name databaseFile gives, so it also works before the database is opened.
    return namesDatabaseServer(databaseFile());
}

QString BackupKeeper::databaseFile() const {
    // An empty name means the database has no name yet, so the file is chosen from the settings
    // and the data folder.
    const QString name = context_.database.databaseName();
    return name.isEmpty() ? chooseDatabaseName(context_.settings(), context_.dataFolder) : name;
}

BackupFolder BackupKeeper::folder() const {
    // A blank or spaces-only setting falls back to the default. A relative path such as "Backups"
    // is taken inside the data folder.
    const QString setting = readSetting(context_.settings(), settings::backupFolder()).trimmed();
    const QString path = setting.isEmpty() ? settings::backupFolder().defaultValue : setting;
    // The backups are the database's content: read by whom the database file lets read it.
    return BackupFolder(QDir::isAbsolutePath(path) ? path : QDir(context_.dataFolder).filePath(path),
                        fileAccessOf(databaseFile()));
}

void BackupKeeper::removeUnfinishedWork() {
    // Skipped while a backup or restore runs, so that files of the work in hand are not cleared
    // away.
    if (onServer() || isRunning())
        return;
    const QStringList removed = folder().removeUnfinished();
    if (!removed.isEmpty())
        logEvent(LogLevel::Warning, u"backup",
                 QStringLiteral("removed what a backup cut short left: %1").arg(removed.join(QStringLiteral(", "))));
    if (removeUnfinishedRestore(databaseFile()))
        logEvent(LogLevel::Warning, u"backup", QStringLiteral("removed a restore cut short"));
}

DatabaseAccount BackupKeeper::serviceAccount() const {
    // Before the database is opened (a damaged file is restored at the start) there is no account yet: a file is
    // its owner's.
    const DatabaseAccount& account = context_.database.account();
    return account.user.isEmpty() ? DatabaseAccount{QString::fromUtf16(kDatabaseOwner), {}} : account;
}

bool BackupKeeper::isRunning() const {
    // thread_ stays set after its work ends, so an existing thread alone does not mean work is
    // running.
    return thread_ && thread_->isRunning();
}

void BackupKeeper::startDailyBackupIfDue() {
    // A setting of 0 turns the daily backup off.
    if (onServer() || readSetting(context_.settings(), settings::backupsEnabled()) == 0)
        return;
    if (folder().hasVerifiedBackupOf(context_.services.clock->now().date()))
        return;
    // The flag is set only when the work actually started, so a refused start leaves nothing to
    // tell.
    tellFaulty_ = runBackup(true);
}

bool BackupKeeper::startBackup() {
    return runBackup(false);
}

bool BackupKeeper::runBackup(bool validate) {
    if (onServer())
        return false;
    // Read here and captured by value, so the worker thread touches none of context_ or the
    // settings.
    const BackupFolder backups = folder();
    const QString database = databaseFile();
    const DatabaseAccount account = serviceAccount();
    const QDateTime now = context_.services.clock->now();
    const int keep = readSetting(context_.settings(), settings::backupsKept());
    return start([this, backups, database, account, now, keep, validate] {
        // Emitted on the worker thread; receivers in other threads get each line queued.
        const auto progress = [this](const QString& text) { Q_EMIT line(text); };
        try {
            const BackupEntry made = backups.makeBackup(database, account, now, keep, progress);
            // An unverified backup is reported without running the validation.
            if (!made.verified) {
                Q_EMIT backupFinished(
                    true, false,
                    QStringLiteral("Резервная копия %1 не прошла проверку: %2. Она сохранена под этим именем; "
                                   "последняя проверенная копия не удалена.")
                        .arg(QFileInfo(made.file).fileName(), made.failure),
                    false);
                return;
            }
            const QString madeText = QStringLiteral("Резервная копия сделана и проверена: %1 (%2)")
                                         .arg(QFileInfo(made.file).fileName(), sizeText(made.bytes));
            // The engine's validation reads what a backup does not: the indexes, and pages no row leads to. A
            // validation that does not finish takes nothing from the backup made.
            ValidationFindings found;
            // Only the daily backup validates, since only startDailyBackupIfDue passes true.
            try {
                if (validate)
                    found = validateDatabase(database, account, progress);
            } catch (const DatabaseDamaged& damage) {
                // Damage met by the validation counts as a finding, exactly as errors it reports.
                logEvent(LogLevel::Error, u"backup", damage.text());
                found.damaged.append(damage.reason());
            } catch (const Failure& failure) {
                // An unfinished validation is only logged, and the backup is still reported as
                // made and verified.
                logEvent(LogLevel::Warning, u"backup",
                         QStringLiteral("the validation did not finish: %1").arg(failure.text()));
            }
            if (!found.passedOver.isEmpty())
                logEvent(LogLevel::Warning, u"backup",
                         QStringLiteral("the validation passed over tables changed in this session: %1")
                             .arg(found.passedOver.join(QStringLiteral(", "))));
            const QStringList& damaged = found.damaged;
            if (damaged.isEmpty()) {
                Q_EMIT backupFinished(true, true, madeText, false);
                return;
            }
            logEvent(LogLevel::Error, u"backup",
                     QStringLiteral("the validation found the database damaged: %1").arg(damaged.join(u"; ")));
            // Made and verified, but damaged: the text names the errors and the way back.
            Q_EMIT backupFinished(true, true,
                                  QStringLiteral("База данных повреждена: проверка нашла ошибки (%1). ")
                                          .arg(damaged.join(QStringLiteral("; "))) +
                                      wayBack(backups),
                                  true);
        } catch (const DatabaseDamaged& damage) {
            // The engine's own words go into the log, for whoever mends the file.
            logEvent(LogLevel::Error, u"backup", damage.text());
            // The backup failed on the damaged database itself, so nothing was made and the way
            // back is offered.
            Q_EMIT backupFinished(false, false,
                                  QStringLiteral("Резервная копия не сделана: ") + damage.reason() +
                                      QStringLiteral(". ") + wayBack(backups),
                                  true);
        } catch (const Failure& failure) {
            // Any other failure is not treated as damage, so the daily handler only informs.
            Q_EMIT backupFinished(false, false, QStringLiteral("Резервная копия не сделана: ") + failure.text(), false);
        }
    });
}

bool BackupKeeper::startRestore(const BackupEntry& backup) {
    if (onServer())
        return false;
    const BackupFolder backups = folder();
    // The restore writes to the pending file, never to the open database, so the running program
    // keeps working on its database.
    const QString target = pendingRestoreOf(databaseFile());
    const DatabaseAccount account = serviceAccount();
    return start([this, backups, backup, target, account] {
        try {
            QFile::remove(target); // an earlier restore that never took the database's place
            backups.restore(backup, target, account, [this](const QString& text) { Q_EMIT line(text); });
            Q_EMIT restoreFinished(true, QStringLiteral("База данных восстановлена из копии от %1.")
                                             .arg(backup.made.toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
        } catch (const Failure& failure) {
            Q_EMIT restoreFinished(false, QStringLiteral("База данных не восстановлена: ") + failure.text() +
                                              QStringLiteral(" Программа работает с прежней базой данных."));
        }
    });
}

bool BackupKeeper::start(std::function<void()> work) {
    if (isRunning())
        return false;
    // A thread that is no longer running returns at once here. The old QThread is then deleted by
    // reset.
    if (thread_)
        thread_->wait();
    thread_.reset(QThread::create(std::move(work)));
    thread_->start();
    return true;
}

} // namespace vornic
