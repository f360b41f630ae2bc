#include "ui/main/BackupKeeper.h"

#include "base/DataFolder.h"
#include "base/Failure.h"
#include "base/IniFile.h"
#include "base/Services.h"
#include "base/Settings.h"
#include "db/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <utility>

namespace vornic {

namespace {

QString sizeText(qint64 bytes) {
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" МБ");
}

} // namespace

BackupKeeper::BackupKeeper(WindowContext& context, QObject* parent) : QObject(parent), context_(context) {
    // The daily backup has no window of its own: a failure of it is told here, once.
    connect(this, &BackupKeeper::backupFinished, this, [this](bool, bool verified, const QString& text) {
        if (!std::exchange(tellFaulty_, false) || verified)
            return;
        if (context_.services.messages)
            context_.services.messages->inform(text);
    });
}

BackupKeeper::~BackupKeeper() {
    if (thread_)
        thread_->wait();
}

bool BackupKeeper::onServer() const {
    return namesDatabaseServer(databaseFile());
}

QString BackupKeeper::databaseFile() const {
    const QString name = context_.database.databaseName();
    return name.isEmpty() ? chooseDatabaseName(context_.settings(), context_.dataFolder) : name;
}

BackupFolder BackupKeeper::folder() const {
    const QString setting = readSetting(context_.settings(), settings::backupFolder()).trimmed();
    const QString path = setting.isEmpty() ? settings::backupFolder().defaultValue : setting;
    return BackupFolder(QDir::isAbsolutePath(path) ? path : QDir(context_.dataFolder).filePath(path));
}

DatabaseAccount BackupKeeper::serviceAccount() const {
    // Before the database is opened (a damaged file is restored at the start) there is no account yet: a file is
    // its owner's.
    const DatabaseAccount& account = context_.database.account();
    return account.user.isEmpty() ? DatabaseAccount{QString::fromUtf16(kDatabaseOwner), {}} : account;
}

bool BackupKeeper::isRunning() const {
    return thread_ && thread_->isRunning();
}

void BackupKeeper::startDailyBackupIfDue() {
    if (onServer() || readSetting(context_.settings(), settings::backupsEnabled()) == 0)
        return;
    if (folder().hasVerifiedBackupOf(context_.services.clock->now().date()))
        return;
    tellFaulty_ = true;
    startBackup();
}

bool BackupKeeper::startBackup() {
    if (onServer())
        return false;
    const BackupFolder backups = folder();
    const QString database = databaseFile();
    const DatabaseAccount account = serviceAccount();
    const QDateTime now = context_.services.clock->now();
    const int keep = readSetting(context_.settings(), settings::backupsKept());
    return start([this, backups, database, account, now, keep] {
        try {
            const BackupEntry made =
                backups.makeBackup(database, account, now, keep, [this](const QString& text) { Q_EMIT line(text); });
            const QString text =
                made.verified
                    ? QStringLiteral("Резервная копия сделана и проверена: %1 (%2)")
                          .arg(QFileInfo(made.file).fileName(), sizeText(made.bytes))
                    : QStringLiteral("Резервная копия %1 не прошла проверку: %2. Она сохранена под этим именем; "
                                     "прежние копии не удалены.")
                          .arg(QFileInfo(made.file).fileName(), made.failure);
            Q_EMIT backupFinished(true, made.verified, text);
        } catch (const Failure& failure) {
            Q_EMIT backupFinished(false, false, QStringLiteral("Резервная копия не сделана: ") + failure.text());
        }
    });
}

bool BackupKeeper::startRestore(const BackupEntry& backup) {
    if (onServer())
        return false;
    const BackupFolder backups = folder();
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
    if (thread_)
        thread_->wait();
    thread_.reset(QThread::create(std::move(work)));
    thread_->start();
    return true;
}

} // namespace vornic
