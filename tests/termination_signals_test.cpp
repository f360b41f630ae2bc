#include "app/TerminationSignals.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "support/TestDatabase.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>

#include <gtest/gtest.h>

// The database client takes SIGTERM for itself once a connection is open; the program's own handling must win,
// and must give the signal back when it is gone.
TEST(TerminationSignals, ATerminationRequestReachesTheUserInterfaceThreadInsteadOfTheDatabaseClient) {
    vornic::test::TestDatabase fixture; // a connection is open, as in the running program
    int requests = 0;
    {
        vornic::TerminationSignals termination([&] { ++requests; });
        ::raise(SIGTERM);
        VORNIC_WAIT_FOR_EQ(requests, 1, 5000);
        ::raise(SIGINT);
        VORNIC_WAIT_FOR_EQ(requests, 2, 5000);
        EXPECT_TRUE(fixture.db().isConnected());
        EXPECT_EQ(fixture.value(QStringLiteral("SELECT COUNT(*) FROM LIST_OBJECTS")).toInt(), 0)
            << "the connection still works";
    }
    struct sigaction current {};
    ::sigaction(SIGTERM, nullptr, &current);
    EXPECT_NE(current.sa_handler, SIG_IGN);
}

namespace {

constexpr char kFirstAttachment[] = "VORNIC_FIRST_ATTACHMENT";

// In a process of its own, whose first attachment to a database this is: the program's handling is in force
// before the engine starts, as start-up installs it. A failed attachment, then one that opens the database. Each
// call into the engine comes after a call that a signal interrupted, as when a request comes while a message box
// waits: errno still reads EINTR.
void attachFirstWithTheProgramsHandlingInForce(const QString& databaseFile) {
    int requests = 0;
    const vornic::TerminationSignals termination([&] { ++requests; });
    vornic::Database database;
    errno = EINTR;
    EXPECT_THROW(database.connect(databaseFile + QStringLiteral(".missing")), vornic::DatabaseError);
    errno = EINTR;
    database.connect(databaseFile);
    ::raise(SIGTERM);
    VORNIC_WAIT_FOR_EQ(requests, 1, 5000);
    ::raise(SIGINT);
    VORNIC_WAIT_FOR_EQ(requests, 2, 5000);
    EXPECT_NO_THROW(database.execute(QStringLiteral("UPDATE LIST_OBJECTS SET FIO = FIO")))
        << "the engine did not shut the connection down";
    errno = EINTR; // the detachment, last in the process, opens the engine's shared files again
}

} // namespace

// The engine takes SIGINT and SIGTERM for itself at its first attachment in a process, whose handler drops every
// connection and leaves the program running: the program's handling, installed before, stays in force. And the
// attachment and the detachment end although an earlier call was interrupted by a signal.
TEST(TerminationSignals, TheEnginesFirstAttachmentLeavesTheProgramsHandlingInForce) {
    if (qEnvironmentVariableIsSet(kFirstAttachment)) {
        attachFirstWithTheProgramsHandlingInForce(qEnvironmentVariable(kFirstAttachment));
        return;
    }
    // The database is made by another process, and this test is run again in a process of its own: in this one
    // the engine has long started.
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("FB_PROJECT.GDB"));
    ASSERT_EQ(QProcess::execute(QStringLiteral(VORNIC_MAKE_DATABASE_PATH), {file}), 0);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kFirstAttachment), file);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral(
                    "--gtest_filter=TerminationSignals.TheEnginesFirstAttachmentLeavesTheProgramsHandlingInForce")});
    child.waitForFinished(30000);
    ASSERT_EQ(child.state(), QProcess::NotRunning) << "the test run of its own did not end";
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}
