#include "db/DatabaseBackup.h"

#include "db/DatabaseDamage.h"
#include "db/Firebird.h"
#include "db/Statement.h"

#include <QByteArray>
#include <QRegularExpression>

namespace vornic {

using namespace Firebird;

namespace {

// The engine's service manager: on the machine itself, through the engine the program has loaded.
constexpr char kServiceManager[] = "service_mgr";

fb::Handle<IService> attachServiceManager(const DatabaseAccount& account) {
    fb::Status status;
    fb::Handle<IXpbBuilder> spb(fb::util()->getXpbBuilder(&status, IXpbBuilder::SPB_ATTACH, nullptr, 0));
    if (!account.user.isEmpty())
        spb->insertString(&status, isc_spb_user_name, account.user.toUtf8().constData());
    if (!account.password.isEmpty())
        spb->insertString(&status, isc_spb_password, account.password.toUtf8().constData());
    fb::Handle<IProvider> provider(fb::master()->getDispatcher());
    return fb::Handle<IService>(provider->attachServiceManager(&status, kServiceManager, spb->getBufferLength(&status),
                                                               spb->getBuffer(&status)));
}

// Reads the service's report line by line until it has finished, and returns its last line; a failure the
// engine notices comes as the failure of a query.
QString followService(IService* service, const ServiceLine& line) {
    QString last;
    fb::Status status;
    const unsigned char wanted[] = {isc_info_svc_line};
    QByteArray answer(32 * 1024, '\0'); // the length travels in 16 bits
    for (;;) {
        service->query(&status, 0, nullptr, sizeof wanted, wanted, static_cast<unsigned>(answer.size()),
                       reinterpret_cast<unsigned char*>(answer.data()));
        const auto* p = reinterpret_cast<const unsigned char*>(answer.constData());
        const auto* end = p + answer.size();
        bool finished = false;
        while (p < end && *p != isc_info_end) {
            const unsigned char item = *p++;
            if (item != isc_info_svc_line || end - p < 2)
                break;
            const int length = p[0] | (p[1] << 8);
            p += 2;
            if (length == 0 || end - p < length) {
                finished = length == 0;
                break;
            }
            const QString text = QString::fromLocal8Bit(reinterpret_cast<const char*>(p), length).trimmed();
            if (!text.isEmpty())
                last = text;
            if (line)
                line(text);
            p += length;
        }
        if (finished)
            return last;
    }
}

// The service tells of some failures only in its report: a backup cut short restores its first tables and
// stops without an error. A run counts as done only when its report says so; finished is the words of the line
// that says it. The report's last line goes with a failure. A database damaged on the disk is told as such.
void runService(const DatabaseAccount& account, unsigned char action, const QString& databaseFile,
                const std::function<void(IXpbBuilder*, fb::Status&)>& options, const QString& finished,
                const QString& failure, const ServiceLine& line) {
    QString last;
    bool done = false;
    try {
        fb::Handle<IService> service = attachServiceManager(account);
        fb::Status status;
        fb::Handle<IXpbBuilder> spb(fb::util()->getXpbBuilder(&status, IXpbBuilder::SPB_START, nullptr, 0));
        spb->insertTag(&status, action);
        spb->insertString(&status, isc_spb_dbname, databaseFile.toLocal8Bit().constData());
        if (options)
            options(spb.get(), status);
        service->start(&status, spb->getBufferLength(&status), spb->getBuffer(&status));
        last = followService(service.get(), [&](const QString& text) {
            done = done || text.contains(finished); // the validation's lines begin with the time
            if (line)
                line(text);
        });
        service->detach(&status);
        service.forget();
    } catch (const FbException& error) {
        if (const QString damage = damageReason(error.getStatus()->getErrors()); !damage.isEmpty())
            throw DatabaseDamaged(damage, fb::errorText(error));
        throw fb::databaseError(error);
    }
    if (!done)
        throw DatabaseError(failure, last);
}

// The backup file and a report line by line, which tells the rows of each table.
std::function<void(IXpbBuilder*, fb::Status&)> backupFileOptions(const QString& backupFile,
                                                                 unsigned restoreOptions = 0) {
    return [backupFile, restoreOptions](IXpbBuilder* spb, fb::Status& status) {
        spb->insertString(&status, isc_spb_bkp_file, backupFile.toLocal8Bit().constData());
        spb->insertTag(&status, isc_spb_verbose);
        if (restoreOptions != 0)
            spb->insertInt(&status, isc_spb_options, static_cast<int>(restoreOptions));
    };
}

qint64 count(Database& database, const QString& sql) {
    Statement statement(database, sql);
    statement.open();
    qint64 rows = 0;
    if (statement.fetch()) {
        rows = statement.value(0).toLongLong();
        statement.close();
    }
    return rows;
}

} // namespace

TableCounts backupDatabase(const QString& databaseFile, const QString& backupFile, const DatabaseAccount& account,
                           const ServiceLine& line) {
    // The report names each table ("gbak:    writing data for table IMAGE_OBJECT_DATE") and then the rows it
    // wrote of it ("gbak:730000 records written").
    static const QRegularExpression tableLine(QStringLiteral("^gbak:\\s*writing data for table (\\S+)"));
    static const QRegularExpression rowsLine(QStringLiteral("^gbak:\\s*(\\d+) records written"));
    TableCounts counts;
    qint64* table = nullptr;
    runService(account, isc_action_svc_backup, databaseFile, backupFileOptions(backupFile),
               QStringLiteral("gbak:closing file"), QStringLiteral("резервная копия не дописана до конца"),
               [&](const QString& text) {
                   if (const QRegularExpressionMatch named = tableLine.match(text); named.hasMatch()) {
                       const QString name = named.captured(1);
                       table = name == QStringLiteral("LIST_OBJECTS")        ? &counts.objects
                               : name == QStringLiteral("IMAGE_OBJECT_DATE") ? &counts.readings
                               : name == QStringLiteral("STATUS_OBJECT")     ? &counts.journal
                                                                             : nullptr;
                   } else if (const QRegularExpressionMatch rows = rowsLine.match(text); rows.hasMatch() && table) {
                       *table = rows.captured(1).toLongLong();
                   }
                   if (line)
                       line(text);
               });
    return counts;
}

void restoreDatabase(const QString& backupFile, const QString& databaseFile, const DatabaseAccount& account,
                     const ServiceLine& line) {
    runService(account, isc_action_svc_restore, databaseFile, backupFileOptions(backupFile, isc_spb_res_create),
               QStringLiteral("gbak:finishing, closing"), QStringLiteral("резервная копия повреждена или неполна"),
               line);
}

ValidationFindings validateDatabase(const QString& databaseFile, const DatabaseAccount& account,
                                    const ServiceLine& line) {
    QStringList report;
    runService(
        account, isc_action_svc_validate, databaseFile,
        [](IXpbBuilder* spb, fb::Status& status) { spb->insertInt(&status, isc_spb_val_lock_timeout, 1); },
        QStringLiteral("Validation finished"), QStringLiteral("проверка базы данных не завершена"),
        [&](const QString& text) {
            report.append(text);
            if (line)
                line(text);
        });
    return validationFindings(report);
}

TableCounts tableCounts(Database& database) {
    auto unit = database.lock();
    return {count(database, QStringLiteral("SELECT COUNT(*) FROM LIST_OBJECTS")),
            count(database, QStringLiteral("SELECT COUNT(*) FROM IMAGE_OBJECT_DATE")),
            count(database, QStringLiteral("SELECT COUNT(*) FROM STATUS_OBJECT"))};
}

} // namespace vornic
