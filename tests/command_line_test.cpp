#include "app/DisplayCheck.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct ProgramRun {
    int code = -1;
    QString out;
    QString err;
};

// The program run as from a terminal over SSH: no display, a data folder of its own, in a folder of its own.
// display: the X display the environment names, none when empty.
ProgramRun run(const QString& program, const QStringList& arguments, const QTemporaryDir& home,
               const QString& display = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.remove(u"QT_QPA_PLATFORM"_s);
    if (!display.isEmpty())
        environment.insert(u"DISPLAY"_s, display);
    environment.insert(u"XDG_DATA_HOME"_s, home.path());
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(home.path());
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

} // namespace

// --help and --version answer without a display and leave the data folder alone; an unknown option or argument, and
// a log level that is none of the four or is missing, are refused with a message and 2.
TEST(CommandLine, TheClientAnswersHelpAndVersionAndRefusesWhatItDoesNotKnow) {
    QTemporaryDir home;
    const QString client = QStringLiteral(VORNIC_CLIENT_PATH);
    const ProgramRun help = run(client, {u"--help"_s}, home);
    EXPECT_EQ(help.code, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith(u"Usage: VornicClient"_s)) << help.out.toStdString();
    const ProgramRun version = run(client, {u"--version"_s}, home);
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, u"VornicClient %1\n"_s.arg(VORNIC_VERSION));
    EXPECT_TRUE(help.out.contains(u"--log-level LEVEL"_s)) << help.out.toStdString();
    // A valid log level is taken and the program goes on to the next option.
    for (const QStringList& taken : {QStringList{u"--log-level"_s, u"warning"_s, u"--version"_s},
                                     QStringList{u"--log-level=OFF"_s, u"--version"_s}}) {
        SCOPED_TRACE(taken.join(u' ').toStdString());
        const ProgramRun answered = run(client, taken, home);
        EXPECT_EQ(answered.code, 0) << answered.err.toStdString();
        EXPECT_EQ(answered.out, version.out);
    }
    const struct {
        QStringList arguments;
        QString named; // what the message names
    } wrongs[] = {
        {{u"--bogus"_s}, u"--bogus"_s},
        {{u"database.gdb"_s}, u"database.gdb"_s},
        {{u"--log-level"_s, u"debug"_s, u"--version"_s}, u"debug"_s},
        {{u"--log-level="_s, u"--version"_s}, u"off, error, warning or info"_s},
        {{u"--log-level"_s}, u"off, error, warning or info"_s},
    };
    for (const auto& [arguments, named] : wrongs) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const ProgramRun refused = run(client, arguments, home);
        EXPECT_EQ(refused.code, 2);
        EXPECT_TRUE(refused.err.contains(named)) << refused.err.toStdString();
        EXPECT_TRUE(refused.out.isEmpty());
    }
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList())
        << "the data folder is not touched";
}

// Started where no window can be shown, the client says so in the operator's words and ends with 1, as the manual
// page says, where the toolkit would abort it (134, a core dump): no display named at all, or one named that is not
// there. The data folder is not touched.
TEST(CommandLine, WithoutADisplayTheClientSaysSoAndEndsWithOne) {
    QTemporaryDir home;
    const QString client = QStringLiteral(VORNIC_CLIENT_PATH);
    const struct {
        const char* what;
        QString display;
        QString said;
    } cases[] = {
        {"no display", QString(), u"VornicClient: дисплей не найден (не заданы ни DISPLAY, ни WAYLAND_DISPLAY)"_s},
        {"a display that is not there", u":79"_s, u"VornicClient: не удалось открыть дисплей :79"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun started = run(client, {}, home, c.display);
        EXPECT_EQ(started.code, 1) << started.err.toStdString();
        EXPECT_TRUE(started.err.contains(c.said)) << started.err.toStdString();
    }
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// Only a platform that opens a display needs one: the toolkit's own choice (X), X and Wayland, alone or as the
// fallbacks of each other. A display named in the environment or on the command line is for the toolkit to try.
TEST(DisplayCheck, ADisplayIsMissingOnlyWhereEveryPlatformAskedForNeedsOneAndNoneIsNamed) {
    const struct {
        QStringList arguments;
        QByteArray platform;
        QByteArray display;
        QByteArray waylandDisplay;
        bool missing;
    } cases[] = {
        {{}, "", "", "", true},
        {{}, "xcb", "", "", true},
        {{}, "wayland;xcb", "", "", true},
        {{}, "xcb:nograb", "", "", true},
        {{}, "", ":0", "", false},
        {{}, "", "", "wayland-0", false},
        {{}, "offscreen", "", "", false},
        {{}, "xcb;offscreen", "", "", false},
        {{u"-platform"_s, u"offscreen"_s}, "", "", "", false},
        {{u"--platform"_s, u"vnc"_s}, "xcb", "", "", false},
        {{u"-platform"_s, u"xcb"_s}, "offscreen", "", "", true},
        {{u"-display"_s, u":3"_s}, "", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.arguments.join(u' ') + u" QT_QPA_PLATFORM="_s + QString::fromLatin1(c.platform) +
                      u" DISPLAY="_s + QString::fromLatin1(c.display))
                         .toStdString());
        const vornic::DisplaySetting setting{QStringList{u"VornicClient"_s} + c.arguments, c.platform, c.display,
                                             c.waylandDisplay};
        EXPECT_EQ(vornic::missingDisplay(setting).has_value(), c.missing);
    }
}

// make_database answers --help, and neither makes a file named after a mistyped option nor touches a file that is
// there already.
TEST(CommandLine, MakeDatabaseRefusesAnOptionAndAnExistingFile) {
    QTemporaryDir home;
    const QString tool = QStringLiteral(VORNIC_MAKE_DATABASE_PATH);
    const ProgramRun help = run(tool, {u"--help"_s}, home);
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith(u"usage: make_database"_s));
    const ProgramRun option = run(tool, {u"--bogus"_s}, home);
    EXPECT_EQ(option.code, 2);
    EXPECT_FALSE(QFile::exists(home.filePath(u"--bogus"_s)));

    QFile existing(home.filePath(u"kept.gdb"_s));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("не база данных");
    existing.close();
    const ProgramRun there = run(tool, {existing.fileName()}, home);
    EXPECT_EQ(there.code, 2);
    EXPECT_TRUE(there.err.contains(u"exists already"_s)) << there.err.toStdString();
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("не база данных"));
}
