/*
 * Gives tests a private Firebird server and throwaway databases on it. PrivateServer either reads
 * the folder of the server CTest started or starts its own in a temporary folder through the
 * firebird-server script. In both cases it reads the port and administrator files, and reading the
 * administrator also sets ISC_USER and ISC_PASSWORD for the whole process. ServerDatabase builds a
 * database under a fresh name from the delivered schema and hands out operator accounts. When it
 * goes, it drops those accounts and then the database, swallowing failures when the server is
 * already gone.
 */
#include "server/PrivateServer.h"

#include "base/Failure.h"
#include "db/Database.h"
#include "db/Firebird.h"
#include "db/Statement.h"
#include "tools/make_database/DatabaseMaker.h"

#include <QFile>
#include <QProcess>
#include <QUuid>

#include <stdexcept>

namespace vornic::test {
namespace {

// The error channel is forwarded to the test's own output. A run longer than 30 s, a crash or a
// non-zero exit code throws, and only the trimmed standard output is returned.
QString runScript(const QString& command, const QString& folder) {
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(QStringLiteral(VORNIC_FIREBIRD_SERVER_SCRIPT), {command, folder});
    if (!script.waitForFinished(30000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0)
        throw std::runtime_error("tools/firebird-server " + command.toStdString() + " failed");
    return QString::fromLocal8Bit(script.readAllStandardOutput()).trimmed();
}

DatabaseAccount readAdministrator(const QString& folder) {
    QFile password(folder + QStringLiteral("/sysdba.password"));
    if (!password.open(QIODevice::ReadOnly))
        throw std::runtime_error("the private database server in " + folder.toStdString() +
                                 " keeps no administrator's password");
    // Only the file's first line is read, trimmed. The user name is always kDatabaseOwner.
    DatabaseAccount administrator{QString::fromUtf16(kDatabaseOwner), QString::fromUtf8(password.readLine().trimmed())};
    // The later connections that give no account, such as Database::connect with only a name, log
    // in through these variables.
    qputenv("ISC_USER", administrator.user.toUtf8());
    qputenv("ISC_PASSWORD", administrator.password.toUtf8());
    return administrator;
}

QString readAddress(const QString& folder) {
    QFile port(folder + QStringLiteral("/port"));
    if (!port.open(QIODevice::ReadOnly))
        throw std::runtime_error("no private database server is running in " + folder.toStdString() +
                                 " (CTest starts it: run the server tests through ctest)");
    return QStringLiteral("127.0.0.1/") + QString::fromLatin1(port.readAll().trimmed());
}

} // namespace

const PrivateServer& PrivateServer::shared() {
    // The server is built once, on the first call, and throws there if CTest's server is not
    // running. Its own_ stays null, so it is never stopped from here.
    static const PrivateServer server{QStringLiteral(VORNIC_FIREBIRD_SERVER_FOLDER)};
    return server;
}

PrivateServer::PrivateServer(QString folder)
    : folder_(std::move(folder)), address_(readAddress(folder_)), administrator_(readAdministrator(folder_)) {}

// own_ is made first so the folder exists before the script starts. The address is read only after
// "start", which is when the port file is there.
PrivateServer::PrivateServer() : own_(std::make_unique<QTemporaryDir>()) {
    folder_ = own_->path();
    runScript(QStringLiteral("start"), folder_);
    address_ = readAddress(folder_);
    administrator_ = readAdministrator(folder_);
}

// A failing stop must not leave the destructor, so it is swallowed. The temporary folder then goes
// with own_.
PrivateServer::~PrivateServer() {
    if (own_) {
        try {
            stop();
        } catch (const std::exception&) {
        }
    }
}

void PrivateServer::stop() {
    if (own_)
        runScript(QStringLiteral("stop"), folder_);
}

QString PrivateServer::databaseName(const QString& fileName) const {
    return address_ + u':' + folder_ + u'/' + fileName;
}

ServerDatabase::ServerDatabase(const PrivateServer& server)
    : name_(server.databaseName(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".fdb"))),
      administrator_(server.administrator()) {
    makeDatabase(name_, deliveredSchemaScript(), administrator_);
}

DatabaseAccount ServerDatabase::addOperator() {
    // Id128 is 32 hex digits with no dashes. The name keeps the first 16 of them, upper-cased.
    const QString user = QStringLiteral("OPERATOR_") + QUuid::createUuid().toString(QUuid::Id128).left(16).toUpper();
    const QString password = QUuid::createUuid().toString(QUuid::Id128);
    Database owner;
    owner.connect(name_, administrator_);
    owner.execute(QStringLiteral("CREATE USER %1 PASSWORD '%2' USING PLUGIN Srp").arg(user, password));
    // Names are gathered and the cursor is closed before any GRANT runs on the same connection.
    Statement tables(owner, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                           "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    tables.open();
    QStringList names;
    while (tables.fetch())
        names << tables.value(0).toString();
    tables.close();
    for (const QString& table : names)
        owner.execute(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO %2").arg(table, user));
    Statement generators(owner, QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS "
                                               "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    generators.open();
    names.clear();
    while (generators.fetch())
        names << generators.value(0).toString();
    generators.close();
    for (const QString& generator : names)
        owner.execute(QStringLiteral("GRANT USAGE ON GENERATOR %1 TO %2").arg(generator, user));
    // The account and its grants take effect only with this commit. Only then is the user
    // remembered for dropping.
    owner.commit();
    operators_ << user;
    return {user, password};
}

ServerDatabase::~ServerDatabase() {
    try {
        // Accounts live on the server rather than in the database, so they are dropped separately
        // and before the database.
        if (!operators_.isEmpty()) {
            Database owner;
            owner.connect(name_, administrator_);
            for (const QString& user : operators_)
                owner.execute(QStringLiteral("DROP USER %1 USING PLUGIN Srp").arg(user));
            owner.commit();
        }
    } catch (const Failure&) {
        // The server is gone: its accounts went with it.
    }
    try {
        fb::Status status;
        fb::Handle<Firebird::IXpbBuilder> dpb = fb::accountDpb(administrator_);
        fb::Handle<Firebird::IProvider> provider(fb::master()->getDispatcher());
        // The database is attached directly through the dispatcher, as the administrator, only to
        // drop it.
        fb::Handle<Firebird::IAttachment> attachment(provider->attachDatabase(
            &status, name_.toLocal8Bit().constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status)));
        attachment->dropDatabase(&status);
        // The handle is released from ownership only after a drop that succeeded. If dropDatabase
        // throws, the handle still releases the attachment.
        attachment.forget();
    } catch (const Firebird::FbException&) {
        // The server is gone, or a connection of the test still holds the database: the file stays behind in the
        // server's folder.
    }
}

} // namespace vornic::test
