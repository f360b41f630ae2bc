// The database shared on a server by several operators' clients: what the data-set layer, a download and the
// main window do when another connection works on the same database at the same time, and when the server goes.

#include "app/ClientEnd.h"
#include "app/ClientSession.h"
#include "app/TerminationSignals.h"
#include "base/IniFile.h"
#include "db/DataSet.h"
#include "db/DatabaseError.h"
#include "db/DatabaseReason.h"
#include "db/Statement.h"
#include "download/Thread_loadf.h"
#include "server/PrivateServer.h"
#include "support/TerminationRequest.h"
#include "support/TestServices.h"
#include "support/Waits.h"
#include "tools/readings_server/ReadingsServer.h"
#include "ui/common/ErrorReport.h"
#include "ui/main/DatabaseLogin.h"
#include "ui/main/Glav_form.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>

using namespace vornic;
using vornic::test::PrivateServer;
using vornic::test::ServerDatabase;

namespace {

const QString kObjectsSelect = QStringLiteral("SELECT ID_OBJECT, FIO, CHECK_GRID FROM LIST_OBJECTS ORDER BY ID_OBJECT");
const QString kObjectsModify =
    QStringLiteral("UPDATE LIST_OBJECTS SET FIO=:FIO, CHECK_GRID=:CHECK_GRID WHERE ID_OBJECT=?old_ID_OBJECT");

int addObject(Database& db, const QString& fio, const QString& scanner) {
    Statement insert(db, QStringLiteral("INSERT INTO LIST_OBJECTS (FIO, ID_SCANNER, CHECK_GRID, STATUS) "
                                        "VALUES (?, ?, 0, ' ') RETURNING ID_OBJECT"));
    insert.bind(0, fio);
    insert.bind(1, scanner);
    insert.execute();
    const int id = insert.value(0).toInt();
    db.commitRetaining();
    return id;
}

QVariant valueOf(Database& db, const QString& sql) {
    Statement statement(db, sql);
    statement.open();
    return statement.fetch() ? statement.value(0) : QVariant();
}

void openObjects(DataSet& objects) {
    objects.setSelectSql(kObjectsSelect);
    objects.setModifySql(kObjectsModify);
    objects.open();
}

// Sets or clears an environment variable for the object's lifetime.
class ScopedVariable final {
public:
    ScopedVariable(const char* name, const QString& value) : name_(name), previous_(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
    ~ScopedVariable() {
        if (previous_.isNull())
            qunsetenv(name_);
        else
            qputenv(name_, previous_);
    }
    Q_DISABLE_COPY_MOVE(ScopedVariable)

private:
    const char* name_;
    QByteArray previous_;
};

class SharedDatabaseTest : public ::testing::Test {
protected:
    ServerDatabase shared;
    Database first;
    Database second;

    void SetUp() override {
        first.connect(shared.name());
        second.connect(shared.name());
    }
};

} // namespace

TEST(DatabaseNames, ServerNamesAreToldFromFileNames) {
    const struct {
        QString name;
        bool server;
    } cases[] = {
        {QStringLiteral("office:/srv/db/FB_PROJECT.GDB"), true},
        {QStringLiteral("192.168.1.10/3051:/srv/db/FB_PROJECT.GDB"), true},
        {QStringLiteral("inet://office/FB_PROJECT.GDB"), true},
        {QStringLiteral("/home/operator/.local/share/Vornic_Client/DB/FB_PROJECT.GDB"), false},
        {QStringLiteral("/mnt/a:b/FB_PROJECT.GDB"), false},
        {QStringLiteral("./DB/FB_PROJECT.GDB"), false},
        {QStringLiteral("C:\\Vornic_Client\\DB\\FB_PROJECT.GDB"), false},
        {QStringLiteral("FB_PROJECT.GDB"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(namesDatabaseServer(c.name), c.server) << c.name.toStdString();
}

TEST_F(SharedDatabaseTest, EachConnectionSeesTheOthersCommittedWorkAfterAReRead) {
    addObject(first, QStringLiteral("Иванов"), QStringLiteral("860001"));
    DataSet mine(first);
    DataSet theirs(second);
    openObjects(mine);
    openObjects(theirs);
    ASSERT_EQ(theirs.rowCount(), 1);

    mine.edit();
    mine.field(QStringLiteral("CHECK_GRID")).setValue(1);
    mine.post();
    theirs.reopen();
    EXPECT_EQ(theirs.field(QStringLiteral("CHECK_GRID")).asInteger(), 0) << "a change not yet committed shows";

    first.commitRetaining();
    theirs.reopen();
    EXPECT_EQ(theirs.field(QStringLiteral("CHECK_GRID")).asInteger(), 1);

    // And the other way, with a new row.
    const int added = addObject(second, QStringLiteral("Петров"), QStringLiteral("860002"));
    mine.reopen();
    ASSERT_EQ(mine.rowCount(), 2);
    mine.last();
    EXPECT_EQ(mine.field(QStringLiteral("ID_OBJECT")).asInteger(), added);
    EXPECT_EQ(mine.field(QStringLiteral("FIO")).asString(), QStringLiteral("Петров"));
}

TEST_F(SharedDatabaseTest, ADownloadWritesWhileAnotherConnectionReadsTheReadings) {
    ReadingsServer::Options options;
    options.scanners = 8;
    options.days = 3;
    options.readingsPerDay = 4;
    options.pictureBytes = 20000;
    options.today = QDate(2018, 3, 10);
    ReadingsServer readingsServer(options);
    readingsServer.start();
    QTemporaryDir folder;
    IniFile settings(folder.filePath(QStringLiteral("options.ini")));
    settings.writeString(QStringLiteral("Edit_link"), QStringLiteral("link"), readingsServer.baseAddress());

    QList<Thread_loadF::Object> objects;
    for (int i = 0; i < options.scanners; ++i) {
        const QString scanner = QString::number(options.firstScanner + i);
        objects.append({QString::number(addObject(first, QStringLiteral("Объект ") + scanner, scanner)), scanner});
    }
    const int expected = options.scanners * options.days * options.readingsPerDay;

    QStringList log;
    bool finished = false;
    QObject receiver;
    auto* worker = new Thread_loadF(first, settings, options.days, options.today, objects);
    QObject::connect(worker, &Thread_loadF::logLine, &receiver, [&log](const QString& line) { log << line; });
    QObject::connect(worker, &Thread_loadF::runFinished, &receiver, [&finished] { finished = true; });
    worker->start();

    // The other operator keeps reading the list while the rows come: every row read is whole, and the list only
    // grows.
    DataSet readings(second);
    readings.setSelectSql(QStringLiteral("SELECT ID_IMAG, READINGS, IMAGE FROM IMAGE_OBJECT_DATE ORDER BY ID_IMAG"));
    QList<int> counts;
    int partRows = 0;
    QElapsedTimer clock;
    clock.start();
    while (!finished && clock.elapsed() < 60000) {
        readings.open();
        readings.fetchAll();
        for (int row = 0; row < readings.rowCount(); ++row) {
            readings.moveTo(row);
            if (!readings.field(QStringLiteral("IMAGE")).asBytes().startsWith("\xFF\xD8"))
                ++partRows;
        }
        counts << readings.rowCount();
        readings.close();
        QTest::qWait(20);
    }
    ASSERT_TRUE(finished) << log.join(u'\n').toStdString();
    EXPECT_EQ(partRows, 0) << "rows read without their picture";
    EXPECT_EQ(log.last(), QStringLiteral("Обновление завершено")) << log.join(u'\n').toStdString();
    EXPECT_GT(counts.size(), 1) << "the list was not read while the run went on";
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(valueOf(second, QStringLiteral("SELECT COUNT(*) FROM IMAGE_OBJECT_DATE")).toInt(), expected);
}

// A download run on one workstation's connection, its log and its end.
struct DownloadRun {
    QStringList log;
    bool finished = false;
    QObject receiver;

    DownloadRun(Database& database, const IniFile& settings, const ReadingsServer::Options& options,
                const QList<Thread_loadF::Object>& objects) {
        auto* worker = new Thread_loadF(database, settings, options.days, options.today, objects);
        QObject::connect(worker, &Thread_loadF::logLine, &receiver, [this](const QString& line) { log << line; });
        QObject::connect(worker, &Thread_loadF::runFinished, &receiver, [this] { finished = true; });
        worker->start();
    }
    // The run ended as a whole one does: no database failure, every object up to date.
    void expectCompleteFor(const QStringList& scanners) const {
        const std::string shown = log.join(u'\n').toStdString();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.last(), QStringLiteral("Обновление завершено")) << shown;
        for (const QString& line : log)
            EXPECT_FALSE(line.contains(QStringLiteral("Ошибка базы данных"))) << shown;
        for (const QString& scanner : scanners)
            EXPECT_TRUE(
                log.contains(QStringLiteral("Данные по №") + scanner + QStringLiteral(" обновлены и актуальны ")))
                << shown;
    }
};

// A readings server of made-up readings of two days, settings that point at it, and its scanners as objects of the
// shared database.
struct ServedObjects {
    ReadingsServer::Options options;
    std::unique_ptr<ReadingsServer> server;
    QTemporaryDir folder;
    std::unique_ptr<IniFile> settings;
    QList<Thread_loadF::Object> objects;
    QStringList scanners;

    ServedObjects(Database& database, int scannerCount, int readingsPerDay) {
        options.scanners = scannerCount;
        options.days = 2;
        options.readingsPerDay = readingsPerDay;
        options.today = QDate(2018, 3, 10);
        server = std::make_unique<ReadingsServer>(options);
        server->start();
        settings = std::make_unique<IniFile>(folder.filePath(QStringLiteral("options.ini")));
        settings->writeString(QStringLiteral("Edit_link"), QStringLiteral("link"), server->baseAddress());
        for (int i = 0; i < options.scanners; ++i) {
            const QString scanner = QString::number(options.firstScanner + i);
            scanners << scanner;
            objects.append(
                {QString::number(addObject(database, QStringLiteral("Объект ") + scanner, scanner)), scanner});
        }
    }
    int servedReadings() const { return options.scanners * options.days * options.readingsPerDay; }
};

// Two workstations press "Обновить данные" within seconds of each other: a reading the other stored after this run
// looked it up is the same reading, passed over as one already stored, and the run goes on to its end.
TEST_F(SharedDatabaseTest, AReadingAnotherWorkstationStoresWhileThisRunFetchesItIsPassedOverAndTheRunGoesOn) {
    ServedObjects served(first, 2, 3);
    served.settings->writeString(QStringLiteral("Download"), QStringLiteral("parallel"), QStringLiteral("1"));

    // The other workstation has the first reading of the answer on its way into the database, not yet committed: this
    // run's look-up does not see it.
    const ReadingsServer::Reading taken = served.server->readings(860001).first();
    Statement insert(second, QStringLiteral("INSERT INTO IMAGE_OBJECT_DATE (ID_OBJECT, DAT, ID_IMAG, IMAGE, READINGS, "
                                            "RECOGNITION, ERROR) VALUES (?, ?, ?, ?, ?, ?, 0)"));
    insert.bind(0, served.objects[0].id.toInt());
    insert.bind(1, QDateTime::fromString(taken.date, QStringLiteral("yyyyMMddHHmmss")));
    insert.bind(2, taken.id);
    insert.bind(3, QByteArray("\xFF\xD8 the other's picture \xFF\xD9"));
    insert.bind(4, taken.pok);
    insert.bind(5, taken.pok);
    insert.execute();

    DownloadRun run(first, *served.settings, served.options, served.objects);
    // One request at a time: the first picture is asked for only after its reading was looked up.
    VORNIC_WAIT_FOR(served.server->requestCount() >= 2, 30000);
    second.commitRetaining();
    VORNIC_WAIT_FOR(run.finished, 60000);

    run.expectCompleteFor(served.scanners);
    EXPECT_EQ(valueOf(second, QStringLiteral("SELECT COUNT(*) FROM IMAGE_OBJECT_DATE")).toInt(),
              served.servedReadings());
    EXPECT_EQ(valueOf(second, QStringLiteral("SELECT COUNT(*) FROM IMAGE_OBJECT_DATE WHERE ID_IMAG='%1' AND "
                                             "OCTET_LENGTH(IMAGE) < 40")
                                  .arg(taken.id))
                  .toInt(),
              1)
        << "the other workstation's reading stays as it stored it";
}

// The same two workstations with nothing held back: each run ends whole, and every reading is stored once.
TEST_F(SharedDatabaseTest, TwoWorkstationsDownloadingTheSameObjectsAtOnceBothEndWhole) {
    ServedObjects served(first, 4, 6);
    DownloadRun mine(first, *served.settings, served.options, served.objects);
    DownloadRun theirs(second, *served.settings, served.options, served.objects);
    VORNIC_WAIT_FOR(mine.finished && theirs.finished, 60000);

    mine.expectCompleteFor(served.scanners);
    theirs.expectCompleteFor(served.scanners);
    EXPECT_EQ(valueOf(second, QStringLiteral("SELECT COUNT(*) FROM IMAGE_OBJECT_DATE")).toInt(),
              served.servedReadings());
}

TEST_F(SharedDatabaseTest, AChangeToARowTheOtherHoldsWaitsForTheLockTimeOutAndLosesNothing) {
    const int held = addObject(first, QStringLiteral("Иванов"), QStringLiteral("860001"));
    addObject(first, QStringLiteral("Петров"), QStringLiteral("860002"));
    second.setLockTimeout(2);
    second.commit(); // the next transaction waits as set
    DataSet mine(first);
    DataSet theirs(second);
    openObjects(mine);
    openObjects(theirs);

    mine.edit();
    mine.field(QStringLiteral("FIO")).setValue(QStringLiteral("Иванов И. И."));
    mine.post(); // posted, not committed

    // The other operator has already stored a change to another row in the same transaction.
    theirs.last();
    theirs.edit();
    theirs.field(QStringLiteral("CHECK_GRID")).setValue(1);
    theirs.post();
    theirs.first();
    theirs.edit();
    theirs.field(QStringLiteral("FIO")).setValue(QStringLiteral("Сидоров"));
    QElapsedTimer waited;
    waited.start();
    try {
        theirs.post();
        FAIL() << "the held row was changed";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("Изменение не сохранено: запись изменена или заблокирована другим "
                                               "пользователем; повторите позже"));
    }
    // The server counts the time-out in whole seconds from a tick of its own: a wait of two comes to more than one.
    EXPECT_GE(waited.elapsed(), 1000) << "refused without waiting for the lock";
    EXPECT_LT(waited.elapsed(), 10000);
    EXPECT_EQ(theirs.state(), DataSet::State::Browse);
    EXPECT_EQ(theirs.field(QStringLiteral("FIO")).asString(), QStringLiteral("Иванов"));

    // Both sides keep what they stored: the refusal ended neither transaction.
    first.commitRetaining();
    second.commitRetaining();
    Database third;
    third.connect(shared.name());
    EXPECT_EQ(valueOf(third, QStringLiteral("SELECT FIO FROM LIST_OBJECTS WHERE ID_OBJECT=%1").arg(held)),
              QVariant(QStringLiteral("Иванов И. И.")));
    EXPECT_EQ(valueOf(third, QStringLiteral("SELECT SUM(CHECK_GRID) FROM LIST_OBJECTS")).toInt(), 1);
}

// An office's tools name the account in ISC_USER and ISC_PASSWORD; without both, a connection carries no password,
// and no server lets it in.
TEST_F(SharedDatabaseTest, TheEnvironmentsAccountLogsInAndNoAccountGetsIn) {
    const DatabaseAccount operator1 = shared.addOperator();
    const struct {
        QString user;
        QString password;
        QString loggedInAs; // empty: refused
    } cases[] = {
        {operator1.user, operator1.password, operator1.user},
        {operator1.user.toLower(), operator1.password, operator1.user},
        {operator1.user, QStringLiteral("wrong"), QString()},
        {operator1.user, QString(), QString()}, // a name alone is no account
        {QString(), QString(), QString()},
        {QStringLiteral("SYSDBA"), QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user.toStdString() + "/" + c.password.toStdString());
        const ScopedVariable user("ISC_USER", c.user);
        const ScopedVariable password("ISC_PASSWORD", c.password);
        Database db;
        if (c.loggedInAs.isEmpty()) {
            try {
                db.connect(shared.name());
                ADD_FAILURE() << "logged in without the account's password";
            } catch (const DatabaseError& error) {
                EXPECT_EQ(error.reason(), refusedLoginReason());
            }
            continue;
        }
        db.connect(shared.name());
        EXPECT_EQ(valueOf(db, QStringLiteral("SELECT CURRENT_USER FROM RDB$DATABASE")).toString().trimmed(),
                  c.loggedInAs);
    }
}

// Without an account in the environment, the program asks the operator: a refused login asks again with the
// server's reason, the user name is remembered in the settings and the password only in the keyring, and only when
// the operator asked for it.
TEST_F(SharedDatabaseTest, TheOperatorLogsInWithTheirOwnAccountThroughTheLoginWindow) {
    const DatabaseAccount operator1 = shared.addOperator();
    const ScopedVariable user("ISC_USER", QString());
    const ScopedVariable password("ISC_PASSWORD", QString());
    QTemporaryDir folder;
    IniFile settings(folder.filePath(QStringLiteral("options.ini")));
    ScopedTestServices services;
    const QString entry = keyringEntry(operator1.user, shared.name());

    // A wrong password, then the right one with "Запомнить".
    services.login.answers = {{operator1.user, QStringLiteral("wrong"), false},
                              {operator1.user, operator1.password, true}};
    Database db;
    connectProgramDatabase(db, shared.name(), settings, vornic::services());
    ASSERT_EQ(services.login.requests.size(), 2);
    EXPECT_EQ(services.login.requests[0].refusal, QString());
    EXPECT_EQ(services.login.requests[0].databaseName, shared.name());
    EXPECT_EQ(services.login.requests[1].refusal, refusedLoginReason());
    EXPECT_EQ(valueOf(db, QStringLiteral("SELECT CURRENT_USER FROM RDB$DATABASE")).toString().trimmed(),
              operator1.user);
    EXPECT_EQ(valueOf(db, QStringLiteral("SELECT COUNT(*) FROM LIST_OBJECTS")).toInt(), 0) << "the grants hold";
    EXPECT_EQ(settings.readString(QStringLiteral("BD"), QStringLiteral("user"), QString()), operator1.user);
    EXPECT_EQ(services.keyring.passwords.value(entry), operator1.password);
    QFile written(folder.filePath(QStringLiteral("options.ini")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_FALSE(written.readAll().contains(operator1.password.toUtf8())) << "no password in a file";

    // The next start logs in with the kept password and shows no window.
    Database again;
    connectProgramDatabase(again, shared.name(), settings, vornic::services());
    EXPECT_EQ(services.login.requests.size(), 2);

    // A kept password the server no longer takes is forgotten, and the window asks with the name offered.
    services.keyring.passwords[entry] = QStringLiteral("changed");
    services.login.answers = {{operator1.user, operator1.password, false}};
    Database third;
    connectProgramDatabase(third, shared.name(), settings, vornic::services());
    ASSERT_EQ(services.login.requests.size(), 3);
    EXPECT_EQ(services.login.requests[2].user, operator1.user);
    EXPECT_EQ(services.login.requests[2].refusal, refusedLoginReason());
    EXPECT_FALSE(services.keyring.passwords.contains(entry)) << "without \"Запомнить\" nothing is kept";

    // "Отмена" gives the login up as a failed connection.
    Database cancelled;
    EXPECT_THROW(connectProgramDatabase(cancelled, shared.name(), settings, vornic::services()), Failure);
    EXPECT_FALSE(cancelled.isConnected());
}

// The server stops while the program runs: the operator is told once, the program ends, and nothing that runs on
// the way out shows another box or hangs.
TEST(LostServer, TheOperatorIsToldOnceAndTheProgramEnds) {
    PrivateServer server;
    ServerDatabase database(server);
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("Vornic_Client/"));
    QDir().mkpath(folder);
    IniFile(folder + QStringLiteral("options.ini"))
        .writeString(QStringLiteral("BD"), QStringLiteral("BD_path"), database.name());
    {
        Database db;
        db.connect(database.name());
        addObject(db, QStringLiteral("Иванов"), QStringLiteral("860001"));
    }

    ScopedTestServices services;
    connectionLostReported = false;
    auto session = std::make_unique<ClientSession>(folder);
    auto window = std::make_unique<TForm1>(session->context());
    ASSERT_TRUE(window->FormCreate());
    ASSERT_EQ(window->IBDataSet1().rowCount(), 1);
    ASSERT_TRUE(services.messages.shown.isEmpty()) << services.messages.texts().join(u'\n').toStdString();

    server.stop();
    window->refreshLists();
    ASSERT_EQ(services.messages.shown.size(), 1);
    EXPECT_EQ(services.messages.shown[0].kind, MessageKind::Error);
    EXPECT_TRUE(services.messages.shown[0].text.startsWith(
        QStringLiteral("Связь с сервером базы данных потеряна; перезапустите программу\n")))
        << services.messages.shown[0].text.toStdString();
    EXPECT_EQ(services.process.exitCodes, QList<int>{1});

    // What else the operator or a timer might start before the program is gone.
    window->refreshReadings();
    window->DBGrid1TitleClick(1);
    window->Edit1Change(QStringLiteral("Ив"));
    QElapsedTimer ending;
    ending.start();
    window->close();
    window.reset();
    session.reset();
    EXPECT_LT(ending.elapsed(), 5000);
    EXPECT_EQ(services.messages.shown.size(), 1) << services.messages.texts().join(u'\n').toStdString();
    EXPECT_EQ(services.process.exitCodes, QList<int>{1});
    connectionLostReported = false;
}

namespace {

class LoginWindowOpenUntilClosed final : public LoginPrompt {
public:
    std::optional<LoginAnswer> ask(const LoginRequest&) override {
        ++shown;
        closed = vornic::test::closedByATerminationRequest();
        return std::nullopt; // closed, as by "Отмена"
    }
    int shown = 0;
    bool closed = false;
};

class BoxesOpenUntilClosed final : public MessageBoxes {
public:
    void inform(const QString& text) override { show(text); }
    void reportError(const QString& text) override { show(text); }
    bool ask(const QString& text) override {
        show(text);
        return false;
    }
    QStringList shown;
    bool closed = false;

private:
    void show(const QString& text) {
        shown << text;
        closed = vornic::test::closedByATerminationRequest();
    }
};

} // namespace

// SIGTERM while the login window, or the box that the keyring would not keep the password, is open at the start:
// the window closes, nothing more is shown and the start goes no further; the process ends with the signal's code.
TEST_F(SharedDatabaseTest, ATerminationRequestWhileTheLoginWindowOrThePasswordBoxIsOpenEndsTheStart) {
    const DatabaseAccount operator1 = shared.addOperator();
    const ScopedVariable user("ISC_USER", QString());
    const ScopedVariable password("ISC_PASSWORD", QString());
    for (const bool loginWindow : {true, false}) {
        SCOPED_TRACE(loginWindow ? "the login window" : "\"Пароль не запомнен\"");
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("Vornic_Client/"));
        QDir().mkpath(folder);
        IniFile(folder + QStringLiteral("options.ini"))
            .writeString(QStringLiteral("BD"), QStringLiteral("BD_path"), shared.name());
        ScopedTestServices services;
        LoginWindowOpenUntilClosed waitingLogin;
        BoxesOpenUntilClosed boxes;
        vornic::services().messages = &boxes;
        if (loginWindow) {
            vornic::services().login = &waitingLogin;
        } else {
            services.login.answers = {{operator1.user, operator1.password, true}};
            services.keyring.refusal = QStringLiteral("на этом рабочем столе нет хранилища паролей");
        }
        auto session = std::make_unique<ClientSession>(folder);
        {
            ClientEnd end;
            const TerminationSignals termination([&end] { end.exitProcess(0); });
            auto window = std::make_unique<TForm1>(session->context());
            EXPECT_FALSE(window->FormCreate()) << "the start went on";
            EXPECT_FALSE(window->IBDataSet1().isOpen());
            EXPECT_EQ(end.code(), 0);
            EXPECT_TRUE(end.requested());
        }
        if (loginWindow) {
            EXPECT_EQ(waitingLogin.shown, 1);
            EXPECT_TRUE(waitingLogin.closed) << "the request did not close the login window";
            EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(boxes.shown.size(), 1) << boxes.shown.join(u'\n').toStdString();
            EXPECT_TRUE(boxes.shown[0].startsWith(QStringLiteral("Пароль не запомнен")))
                << boxes.shown[0].toStdString();
            EXPECT_TRUE(boxes.closed) << "the request did not close the box";
            EXPECT_TRUE(session->context().database.isConnected()) << "the connection is the program's to close";
        }
        session.reset();
        // The end asked for outside the application's event loop: a turn of it clears that for what follows.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
}
