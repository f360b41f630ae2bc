#include "app/ClientEnd.h"
#include "app/Startup.h"
#include "app/TerminationSignals.h"
#include "base/DataFolder.h"
#include "base/IniFile.h"
#include "db/BackupFolder.h"
#include "db/Database.h"
#include "db/DatabaseReason.h"
#include "support/MainWindowFixture.h"
#include "support/TerminationRequest.h"
#include "support/Waits.h"
#include "tools/readings_server/ReadingsServer.h"
#include "ui/common/ErrorReport.h"
#include "ui/main/Glav_form.h"
#include "ui/update/Updatesoftware.h"
#include "update/Threadupdate.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>

#include <gtest/gtest.h>

using namespace vornic;
using namespace Qt::StringLiterals;

namespace {

constexpr int kStuck = 99;

// The program as start-up runs it, on a fresh database, with the update window shown beside the main window and a
// change posted and not yet committed: each way of ending must end the event loop within 2 s, with the change
// committed, the main window's settings written and the update window gone with the rest.
class ClientEndTest : public ::testing::Test {
protected:
    ScopedTestServices services;
    test::TestDatabase fixture;
    test::ScopedDataHome home{fixture.dataHome()};
    std::unique_ptr<ClientEnd> end = std::make_unique<ClientEnd>(); // the process end in force from here on
    // A request from outside reaches the end in force, as start-up arranges it.
    const TerminationSignals termination{[this] { end->exitProcess(0); }};
    std::unique_ptr<ClientWindows> windows;
    int object = 0;

    void TearDown() override {
        end.reset();
        connectionLostReported = false;
    }

    void start() {
        object = fixture.addObject(QStringLiteral("Иванов"), QStringLiteral("860001"));
        windows = createClientWindows(fixture.folder());
        ASSERT_TRUE(windows);
        windows->session->context().database.execute(
            QStringLiteral("UPDATE LIST_OBJECTS SET FIO = 'Петров' WHERE ID_OBJECT = %1").arg(object));
    }

    // Runs the program until it ends; the way of ending is taken once the main window is up. Returns the exit code.
    int runEndingWith(const std::function<void()>& way, qint64* elapsed) {
        QElapsedTimer timer;
        ClientWindows* shown = windows.get();
        QTimer::singleShot(50, [&] {
            EXPECT_TRUE(shown->form1->isVisible());
            shown->form9->show();
            QCoreApplication::processEvents();
            timer.start();
            way();
        });
        // A program that does not end fails here instead of hanging the test run.
        QTimer stuck;
        stuck.setSingleShot(true);
        QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(kStuck); });
        stuck.start(5000);
        const int code = runClientWindows(std::move(windows), *end);
        *elapsed = timer.elapsed();
        return code;
    }

    void expectOrderlyEnd(qint64 elapsed) {
        EXPECT_LT(elapsed, 2000);
        EXPECT_EQ(
            fixture.committedValue(QStringLiteral("SELECT FIO FROM LIST_OBJECTS WHERE ID_OBJECT = %1").arg(object)),
            QVariant(QStringLiteral("Петров")))
            << "the pending change is committed";
        EXPECT_NE(IniFile(fixture.folder() + QStringLiteral("options.ini"))
                      .readInteger(QStringLiteral("TForm1"), QStringLiteral("Panel2"), -1),
                  -1)
            << "the main window's settings are written";
        for (QWidget* widget : QApplication::topLevelWidgets())
            EXPECT_FALSE(widget->isVisible()) << widget->objectName().toStdString();
    }
};

TEST_F(ClientEndTest, EveryWayOfEndingEndsTheProgramInAnOrderlyWay) {
    const struct {
        const char* name;
        std::function<void(ClientWindows&)> way;
        int code;
    } cases[] = {
        {"menu Выход", [](ClientWindows& w) { w.form1->form().N16->trigger(); }, 0},
        {"close box", [](ClientWindows& w) { w.form1->close(); }, 0},
        {"SIGTERM", [](ClientWindows&) { ::raise(SIGTERM); }, 0},
        {"Выход of the update window, then the close box",
         [](ClientWindows& w) {
             w.form9->Button1Click();
             w.form1->close();
         },
         0},
        {"lost server connection",
         [](ClientWindows&) {
             reportFailures([] { throw DatabaseError(lostConnectionReason(), QStringLiteral("connection lost")); });
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        end.reset(); // the test's process end comes back before the next one takes its place
        end = std::make_unique<ClientEnd>();
        connectionLostReported = false;
        start();
        ClientWindows* shown = windows.get();
        qint64 elapsed = 0;
        EXPECT_EQ(runEndingWith([&] { c.way(*shown); }, &elapsed), c.code);
        expectOrderlyEnd(elapsed);
        QFile::remove(fixture.folder() + QStringLiteral("options.ini"));
        fixture.db().execute(QStringLiteral("DELETE FROM LIST_OBJECTS"));
        fixture.db().commit();
    }
}

// The downloaded update is opened and the client ends the same way, while its download runs and the update check
// wind down.
TEST_F(ClientEndTest, TheOpenedUpdateEndsTheProgramInAnOrderlyWay) {
    QTemporaryDir updateFolder;
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile file(QDir(updateFolder.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const QByteArray update(100 * 1024, 'x');
    put(QStringLiteral("Update_inf.XML"),
        (QStringLiteral("<?xml version=\"1.0\"?><Update>") +
         signedUpdateRow(QStringLiteral("84"), QStringLiteral("VornicClient_84.exe"), update) +
         QStringLiteral("</Update>"))
            .toUtf8());
    put(QStringLiteral("VornicClient_84.exe"), update);
    ReadingsServer::Options options;
    options.updateFolder = updateFolder.path();
    ReadingsServer server(options);
    server.start();
    IniFile(fixture.folder() + QStringLiteral("options.ini"))
        .writeString(QStringLiteral("Edit_link"), QStringLiteral("link"), server.baseAddress());

    start();
    VORNIC_WAIT_FOR(windows->form9->updateCheck().waitingForOperator(), 5000);
    TForm9* form9 = windows->form9.get();
    qint64 elapsed = 0;
    EXPECT_EQ(runEndingWith([form9] { form9->Button2Click(); }, &elapsed), 0);
    EXPECT_EQ(services.shell.targets, QStringList{fixture.folder() + QStringLiteral("Updates/VornicClient_84.exe")});
    // The time counts the download too: 100 KB from this computer.
    expectOrderlyEnd(elapsed);
}

} // namespace

namespace {

// The start's message boxes, each open until something closes it, as a modal box is, while a termination request
// comes: the request is sent as the box is shown.
class BoxesOpenUntilClosed final : public MessageBoxes {
public:
    void inform(const QString& text) override { showUntilClosed(text); }
    void reportError(const QString& text) override { showUntilClosed(text); }
    bool ask(const QString& text) override {
        showUntilClosed(text);
        return false; // closed, not answered
    }

    QStringList shown;
    bool leftOpen = false; // nothing closed a box

private:
    void showUntilClosed(const QString& text) {
        shown << text;
        if (!vornic::test::closedByATerminationRequest())
            leftOpen = true;
    }
};

// The end asked for outside the application's event loop leaves every later loop ending at once; a turn of the
// application's own loop clears that for the next test, as the program's next start would begin without it.
void clearTheEnd() {
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

} // namespace

// SIGTERM while a message box of the start is open closes the box, and the start goes no further: no other box,
// no list read after it, no main window; the process end has the signal's code. Whatever the box follows, the
// database connection stays the program's, to be committed and closed.
TEST(StartUpEnd, ATerminationRequestWhileABoxOfTheStartIsOpenClosesItAndTheStartGoesNoFurther) {
    enum class Start { NoDatabase, RefusedSchemaDescription, DamagedDatabaseWithABackup };
    const struct {
        const char* what;
        Start start;
        QString box;
    } cases[] = {
        {"no database: the failed connection's box", Start::NoDatabase,
         QStringLiteral("Нет подключения к Базе Данных. Проверьте подключение в Базе Данных.")},
        {"a refused schema description, after the connection", Start::RefusedSchemaDescription,
         QStringLiteral("не является правильным XML-документом")},
        {"a damaged database: the offer to restore the verified backup", Start::DamagedDatabaseWithABackup,
         QStringLiteral("Есть проверенная резервная копия")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTestServices services;
        BoxesOpenUntilClosed boxes;
        vornic::services().messages = &boxes;
        test::TestDatabase fixture;
        fixture.addObject(QStringLiteral("Иванов"), QStringLiteral("860001"));
        const QTemporaryDir empty;
        const test::ScopedDataHome home(c.start == Start::NoDatabase ? empty.path() : fixture.dataHome());
        if (c.start == Start::RefusedSchemaDescription) {
            QFile description(fixture.folder() + QStringLiteral("compare_bd.xml"));
            ASSERT_TRUE(description.open(QIODevice::WriteOnly));
            description.write("<root><LIST_OBJECTS>");
        }
        if (c.start == Start::DamagedDatabaseWithABackup) {
            const BackupEntry made = BackupFolder(fixture.folder() + QStringLiteral("Backup"))
                                         .makeBackup(fixture.path(), {QStringLiteral("SYSDBA"), {}},
                                                     QDateTime(QDate(2014, 11, 10), QTime(9, 0)), 14);
            ASSERT_TRUE(made.verified) << made.failure.toStdString();
            fixture.disconnect();
            QFile damaged(fixture.path());
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            damaged.write(QByteArray(64 * 1024, char(0xA5)));
        }
        {
            ClientEnd end;
            const TerminationSignals termination([&end] { end.exitProcess(0); });
            std::unique_ptr<ClientWindows> windows = createClientWindows(dataFolder());
            EXPECT_EQ(windows, nullptr) << "the start went on";
            EXPECT_FALSE(boxes.leftOpen) << "the request did not close the box";
            ASSERT_EQ(boxes.shown.size(), 1) << boxes.shown.join(u"\n---\n").toStdString();
            EXPECT_TRUE(boxes.shown[0].contains(c.box)) << boxes.shown[0].toStdString();
            EXPECT_TRUE(end.requested());
            EXPECT_EQ(end.code(), 0);
        }
        for (QWidget* widget : QApplication::topLevelWidgets())
            EXPECT_FALSE(widget->isVisible()) << widget->objectName().toStdString();
        if (c.start == Start::RefusedSchemaDescription) {
            EXPECT_EQ(fixture.value(QStringLiteral("SELECT COUNT(*) FROM LIST_OBJECTS")).toInt(), 1)
                << "the database engine was not shut down by the signal";
        }
        if (c.start == Start::DamagedDatabaseWithABackup) {
            EXPECT_EQ(QDir(QFileInfo(fixture.path()).path()).entryList(QDir::Files), QStringList{u"FB_PROJECT.GDB"_s})
                << "nothing was restored";
        }
        clearTheEnd();
    }
}

// The client itself, started where its database cannot be opened: SIGTERM while the box that says so is open ends
// the process with 0, at once, instead of waiting for OK.
TEST(StartUpEnd, SigtermWhileTheFailedConnectionBoxIsOpenEndsTheClient) {
    const QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("Vornic_Client"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile settings(folder + QStringLiteral("/options.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(QStringLiteral("[BD]\nBD_path=%1\n").arg(home.filePath(QStringLiteral("missing.gdb"))).toUtf8());
    settings.close();
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    client.setProcessEnvironment(environment);
    client.start(QStringLiteral(VORNIC_CLIENT_PATH), {});
    ASSERT_TRUE(client.waitForStarted());
    // The log's line on the failed connection comes as the box is shown.
    const auto logged = [&] {
        QFile log(folder + QStringLiteral("/log/VornicClient.log"));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    };
    VORNIC_WAIT_FOR(logged().contains(" ERROR database: no connection"), 20000);
    ::kill(static_cast<pid_t>(client.processId()), SIGTERM);
    const bool ended = client.waitForFinished(10000);
    EXPECT_TRUE(ended) << "the box kept the client after SIGTERM";
    if (!ended) {
        client.kill();
        client.waitForFinished();
        return;
    }
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);
    EXPECT_TRUE(logged().contains(" INFO end: exit code 0"));
}
