/*
 * Tests for the event log: how one line is formatted, how level names parse and filter lines,
 * rotation at a size bound, skipping a log that cannot be written, whole lines from concurrent
 * threads, and the modes and group of the files and folder it makes. Each test writes through an
 * EventLog in a temporary folder, lets it go out of scope where the file must be complete, then
 * reads the files back with linesOf. The access test sets the process-wide operator file access
 * and resets it afterwards, so later tests see the default again.
 */
#include "base/EventLog.h"
#include "base/OperatorFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace vornic {
namespace {

// Reads a file back as lines for checking. A file that cannot be opened, including one never made,
// gives an empty list, so a skipped write shows up as no lines.
QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // A final newline leaves an empty last item after the split, and it is dropped. An empty file,
    // which splits to one empty item, becomes an empty list.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

TEST(EventLogLine, IsTheLocalTimeTheLevelTheSourceAndTheTextOnOneUtf8Line) {
    const QDateTime at(QDate(2024, 3, 7), QTime(9, 5, 2));
    // A newline inside the text becomes a space, so one event always takes exactly one line.
    EXPECT_EQ(EventLog::line(at, LogLevel::Warning, u"change", u"Запись изменена\nдругим оператором "_s),
              QByteArray("2024-03-07 09:05:02 WARNING change: ") + u"Запись изменена другим оператором\n"_s.toUtf8());
    // The leading space is dropped, and the CR and the LF each become a space, which is why two
    // spaces appear before the last word.
    EXPECT_EQ(EventLog::line(at, LogLevel::Error, u"database", u" Нет\r\nподключения"_s),
              QByteArray("2024-03-07 09:05:02 ERROR database: ") + u"Нет  подключения\n"_s.toUtf8());
}

TEST(EventLogLevels, ANameGivesItsLevelAndEachLevelLetsItsOwnAndGraverLinesThrough) {
    EXPECT_EQ(logLevelNamed(u"info"), LogLevel::Info);
    // Surrounding spaces and letter case do not matter to the parse.
    EXPECT_EQ(logLevelNamed(u" WARNING "), LogLevel::Warning);
    EXPECT_EQ(logLevelNamed(u"Error"), LogLevel::Error);
    EXPECT_EQ(logLevelNamed(u"off"), LogLevel::Off);
    // An empty name, an unknown name, a prefix of a name and a number all give no level.
    for (const QString& wrong : {u""_s, u"debug"_s, u"inf"_s, u"1"_s})
        EXPECT_EQ(logLevelNamed(wrong), std::nullopt) << wrong.toStdString();

    // Each case pairs the log's threshold with the level names expected in the file, in the order
    // they were written.
    const struct {
        LogLevel level;
        QStringList written;
    } cases[] = {
        {LogLevel::Off, {}},
        {LogLevel::Error, {u"ERROR"_s}},
        {LogLevel::Warning, {u"ERROR"_s, u"WARNING"_s}},
        {LogLevel::Info, {u"ERROR"_s, u"WARNING"_s, u"INFO"_s}},
    };
    static const QRegularExpression shape(
        uR"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (ERROR|WARNING|INFO) download: an event$)"_s);
    for (const auto& [level, written] : cases) {
        SCOPED_TRACE(logLevelName(level).toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath(u"log/VornicClient.log"_s);
        {
            EventLog log(path, level);
            // An event at Off is also written, and it must never reach the file at any threshold.
            for (const LogLevel event : {LogLevel::Error, LogLevel::Warning, LogLevel::Info, LogLevel::Off})
                log.write(event, u"download", u"an event"_s);
        }
        QStringList levels;
        for (const QString& line : linesOf(path)) {
            const QRegularExpressionMatch match = shape.match(line);
            EXPECT_TRUE(match.hasMatch()) << line.toStdString();
            levels << match.captured(1);
        }
        EXPECT_EQ(levels, written);
        // The folder is made only by a write that passes the threshold, so at Off it never
        // appears.
        EXPECT_EQ(QDir(dir.path()).exists(u"log"_s), level != LogLevel::Off) << "the folder is made when needed";
    }
}

// A file that would pass its bound becomes ".1", the older ones move on, five are kept, and no line is lost or
// split between the files that are kept.
TEST(EventLogRotation, AtTheBoundTheFileMovesOnAndFiveOlderOnesAreKept) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"VornicClient.log"_s);
    constexpr qint64 bound = 200;
    constexpr int count = 100; // five lines to a file: far more than six files' worth
    // Every message is zero-padded to three digits and the timestamp has a fixed width, so this
    // one size holds for every line written below.
    const qint64 lineSize = EventLog::line(QDateTime::currentDateTime(), LogLevel::Info, u"test", u"line 000"_s).size();
    {
        EventLog log(path, LogLevel::Info, bound);
        for (int i = 0; i < count; ++i)
            log.write(LogLevel::Info, u"test", u"line %1"_s.arg(i, 3, 10, QChar(u'0')));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              QStringList({u"VornicClient.log"_s, u"VornicClient.log.1"_s, u"VornicClient.log.2"_s,
                           u"VornicClient.log.3"_s, u"VornicClient.log.4"_s, u"VornicClient.log.5"_s}));
    QStringList kept;
    for (int number = 5; number >= 1; --number) {
        const QString older = path + u'.' + QString::number(number);
        EXPECT_LE(QFile(older).size(), bound);
        // Together with the check above, this pins each older file to the largest whole number of
        // lines that fits under 200 bytes.
        EXPECT_GT(QFile(older).size() + lineSize, bound) << "a file is moved on only when the next line does not fit";
        kept += linesOf(older);
    }
    EXPECT_LE(QFile(path).size(), bound);
    kept += linesOf(path);
    ASSERT_FALSE(kept.isEmpty());
    for (qsizetype i = 0; i < kept.size(); ++i)
        EXPECT_TRUE(kept[i].endsWith(u"INFO test: line %1"_s.arg(count - kept.size() + i, 3, 10, QChar(u'0'))))
            << kept[i].toStdString();

    // A file left by an earlier run near its bound is moved on before it passes it.
    EventLog(path, LogLevel::Info, bound).write(LogLevel::Info, u"test", u"next run"_s);
    // The file left above is already near the bound, so a fresh log rotates before writing, and
    // the new file holds only this line.
    ASSERT_EQ(linesOf(path).size(), 1);
    EXPECT_TRUE(linesOf(path).first().endsWith(u"next run"_s));
}

// A log that cannot be written is skipped without a word; once it can be, the next line goes in.
TEST(EventLogUnwritable, ALineThatCannotBeWrittenIsSkippedAndALaterOneTriesAgain) {
    QTemporaryDir dir;
    // A file where the log's folder should be: no account, the superuser's included, can make the folder.
    QFile blocker(dir.filePath(u"log"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = dir.filePath(u"log/VornicClient.log"_s);
    // The path cannot be made while the blocking file sits where the folder goes, so every write
    // to it fails.
    EventLog log(path);
    EXPECT_NO_THROW(log.write(LogLevel::Error, u"database", u"lost"_s));
    EXPECT_FALSE(QFile::exists(path));

    ASSERT_TRUE(blocker.remove());
    // Nothing is remembered from the failure, so this write makes the folder and the file.
    log.write(LogLevel::Error, u"database", u"back"_s);
    ASSERT_EQ(linesOf(path).size(), 1);
    EXPECT_TRUE(linesOf(path).first().endsWith(u"ERROR database: back"_s));
}

// Lines written from several threads at once, across rotations, each arrive whole.
TEST(EventLogThreads, LinesFromSeveralThreadsArriveWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"VornicClient.log"_s);
    constexpr int threads = 4;
    constexpr int perThread = 200;
    {
        // Eight hundred lines of roughly sixty bytes pass 16 KiB a few times, which forces
        // rotations while still fitting in the kept files.
        EventLog log(path, LogLevel::Info, 16 * 1024);
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t)
            writers.emplace_back([&log, t] {
                for (int i = 0; i < perThread; ++i)
                    log.write(LogLevel::Info, u"download", u"thread %1 line %2 of the run"_s.arg(t).arg(i));
            });
        for (std::thread& writer : writers)
            writer.join();
    }
    QStringList lines;
    // Read from the oldest kept file to the newest, so the lines come in the order they were
    // written.
    for (int number = EventLog::kOlderFilesKept; number >= 1; --number)
        lines += linesOf(path + u'.' + QString::number(number));
    lines += linesOf(path);
    // The count holds only if no line was lost to a race or to a rotation.
    EXPECT_EQ(lines.size(), threads * perThread);
    static const QRegularExpression whole(uR"( INFO download: thread \d line \d+ of the run$)"_s);
    for (const QString& line : lines)
        EXPECT_TRUE(whole.match(line).hasMatch()) << line.toStdString();
}

// The log names subscribers: the account alone reads it, or the database's group where an administrator gave the
// database one; a log an earlier version left readable is closed too, and so is the file begun after a rotation.
TEST(EventLogAccess, TheLogIsReadableByTheAccountOrTheDatabasesGroupAlone) {
    // The expected octal permission bits for the files and the folder in each case.
    const struct {
        const char* what;
        FileAccess access;
        bool earlierLog;
        unsigned mode;
        unsigned folderMode;
    } cases[] = {
        {"a new log", {}, false, 0600, 0700},
        {"a log an earlier version left readable", {}, true, 0600, 0755},
        {"a new log of a database shared with a group", {FileAccess{100}}, false, 0640, 0750},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"log/VornicClient.log"_s);
        if (c.earlierLog) {
            ASSERT_TRUE(QDir().mkpath(dir.filePath(u"log"_s)));
            ::chmod(QFile::encodeName(dir.filePath(u"log"_s)).constData(), 0755);
            QFile earlier(path);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("2024-03-07 09:05:02 INFO start: earlier\n");
            earlier.close();
            ::chmod(QFile::encodeName(path).constData(), 0644);
            // An older file that is left open too; rotation moves it on, and it must still end up
            // closed.
            ASSERT_TRUE(QFile::copy(path, path + u".1"_s));
            ::chmod(QFile::encodeName(path + u".1"_s).constData(), 0644);
        }
        // Process-wide state, cleared right after the log is destroyed so other tests get the
        // default access.
        setOperatorsFileAccess(c.access);
        {
            // With a 100-byte bound the second line cannot fit, so a rotation makes a new file
            // whose mode is checked as well.
            EventLog log(path, LogLevel::Info, 100);
            log.write(LogLevel::Info, u"start", u"Иванов И. И., ул. Ленина, 1"_s);
            log.write(LogLevel::Info, u"start", u"Петров П. П., ул. Ленина, 2, a line past the bound"_s);
        }
        setOperatorsFileAccess({});
        const QStringList files = QDir(dir.filePath(u"log"_s)).entryList(QDir::Files);
        EXPECT_GE(files.size(), 2) << files.join(u", "_s).toStdString();
        for (const QString& name : files) {
            const QString file = dir.filePath(u"log/"_s + name);
            struct stat made {};
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &made), 0) << file.toStdString();
            EXPECT_EQ(made.st_mode & 0777, c.mode) << file.toStdString();
            // The group is the database's group when one is configured, and otherwise the
            // process's own group.
            EXPECT_EQ(made.st_gid, c.access.group ? *c.access.group : ::getgid()) << file.toStdString();
        }
        struct stat folder {};
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(u"log"_s)).constData(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 0777, c.folderMode) << "a folder made is closed too, one there is left";
    }
}

} // namespace
} // namespace vornic
