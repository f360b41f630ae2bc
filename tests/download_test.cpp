/*
 * Drives Thread_loadF, the worker that fetches readings and pictures for a list of objects,
 * against a local ReadingsServer with scripted answers and injected faults. Each test checks what
 * ends up in the readings table, the log lines the run signals and the requests the server
 * counted. DownloadTest builds a test database and a settings file; startServer points the
 * settings' link at the server, and start connects the worker's signals to a RunRecord through a
 * receiver object. Further tests cover HttpClient on its own (header lines, allowed schemes,
 * certificate checks), the number of requests in flight seen through a recording proxy, and the
 * memory a huge answer costs.
 */
#include "base/EventLog.h"
#include "base/IniFile.h"
#include "db/DatabaseError.h"
#include "db/Statement.h"
#include "download/HttpClient.h"
#include "download/ReadingsProtocol.h"
#include "download/Thread_loadf.h"
#include "support/TestCertificates.h"
#include "support/TestDatabase.h"
#include "support/Waits.h"
#include "tools/readings_server/ReadingsServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>

using namespace vornic;
using vornic::test::CertificateTime;
using vornic::test::makeTestCertificates;
using vornic::test::TestCertificates;
using vornic::test::TestDatabase;
using Fault = ReadingsServer::Fault;

namespace {

// How long a stopped run may take to end: a generous ceiling, half as long as a stalled transfer lasts.
constexpr int kStopBound = 10000;

// A fixed today: the server's data set and the worker's window are counted back from it, so with
// depth 3 the answer is asked for from 8 to 10 March 2018.
const QDate kToday(2018, 3, 10);

// Three days of three readings give nine readings per scanner, the figure many tests expect; no
// value is left empty unless a test raises emptyPokPercent.
ReadingsServer::Options dataSet(int scanners = 2) {
    ReadingsServer::Options options;
    options.scanners = scanners;
    options.days = 3;
    options.readingsPerDay = 3;
    options.doubtfulPercent = 30;
    options.emptyPokPercent = 0;
    options.today = kToday;
    return options;
}

// Held by shared_ptr so the connected lambdas and the test share it; each field changes only when
// the matching worker signal arrives.
struct RunRecord {
    QStringList log;
    int objectsDone = 0;
    QList<int> answerMaxima;
    bool finished = false;
};

class DownloadTest : public ::testing::Test {
protected:
    TestDatabase fixture;
    std::unique_ptr<ReadingsServer> server;
    QList<Thread_loadF::Object> objects;

    // Each call replaces any earlier server and writes its address into the settings' link, so the
    // next run asks this server.
    void startServer(const ReadingsServer::Options& options) {
        server = std::make_unique<ReadingsServer>(options);
        server->start();
        IniFile settings(fixture.folder() + QStringLiteral("options.ini"));
        settings.writeString(QStringLiteral("Edit_link"), QStringLiteral("link"), server->baseAddress());
    }

    // Written to the settings file, which a worker reads when it is made, so this call must come
    // before start.
    void setParallel(int parallel) {
        IniFile(fixture.folder() + QStringLiteral("options.ini"))
            .writeInteger(QStringLiteral("Download"), QStringLiteral("parallel"), parallel);
    }

    // The scanner text is kept as given, blanks included, so the worker receives it untrimmed.
    void addObject(const QString& scanner) {
        const int id = fixture.addObject(QStringLiteral("Объект ") + scanner, scanner);
        objects.append({QString::number(id), scanner});
    }

    // Starts a run; the returned record fills in as the run's signals arrive.
    std::shared_ptr<RunRecord> start(int depth = 3, Thread_loadF** started = nullptr) {
        // The settings are read from options.ini at this moment, so every setting a test writes
        // must come before the call. When started is given, it receives the worker for requestStop
        // or delete; the worker has no parent.
        auto run = std::make_shared<RunRecord>();
        const IniFile settings(fixture.folder() + QStringLiteral("options.ini"));
        auto* worker = new Thread_loadF(fixture.db(), settings, depth, kToday, objects);
        QObject::connect(worker, &Thread_loadF::logLine, &receiver, [run](const QString& line) { run->log << line; });
        QObject::connect(worker, &Thread_loadF::objectDone, &receiver, [run] { ++run->objectsDone; });
        QObject::connect(worker, &Thread_loadF::answerProgressMaximum, &receiver,
                         [run](int maximum) { run->answerMaxima << maximum; });
        QObject::connect(worker, &Thread_loadF::runFinished, &receiver, [run] { run->finished = true; });
        if (started)
            *started = worker;
        worker->start();
        return run;
    }

    std::shared_ptr<RunRecord> runToEnd(int depth = 3) {
        auto run = start(depth);
        // The wait runs in its own void lambda, so the record is returned after at most 30 seconds
        // whether or not finished was set.
        [&] { VORNIC_WAIT_FOR(run->finished, 30000); }();
        return run;
    }

    // The condition is pasted into the SQL text; the default 1=1 counts every reading.
    int storedCount(const QString& where = QStringLiteral("1=1")) {
        return fixture.committedValue(QStringLiteral("SELECT COUNT(*) FROM IMAGE_OBJECT_DATE WHERE ") + where).toInt();
    }

    // The context object of every connection made in start. Declared last, it is destroyed first,
    // which disconnects the lambdas before the other members go.
    QObject receiver;
};

// The process's peak resident memory so far.
qint64 peakKilobytes() {
    // VmHWM in /proc/self/status is the peak resident size in kilobytes. Without the file or the
    // line, 0 is returned, and the memory checks then compare zeros.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

QString timeText(const QString& date) {
    // Turns a yyyyMMddHHmmss stamp into the log's form: "20180310101500" becomes "10.03.2018
    // 10:15:00".
    return date.mid(6, 2) + u'.' + date.mid(4, 2) + u'.' + date.left(4) + u' ' + date.mid(8, 2) + u':' +
           date.mid(10, 2) + u':' + date.mid(12, 2);
}

} // namespace

TEST_F(DownloadTest, NewReadingsAreStoredWithEveryColumnAndTheExactPictureAndASecondRunChangesNothing) {
    startServer(dataSet());
    addObject(QStringLiteral("860001"));
    addObject(QStringLiteral(" 860002 ")); // blanks around the modem id are not sent
    // Two objects with nine readings each give 18 rows.
    const auto run = runToEnd();

    const QList<ReadingsServer::Reading> first = server->readings(860001);
    ASSERT_EQ(first.size(), 9);
    EXPECT_EQ(storedCount(), 18);
    EXPECT_EQ(run->objectsDone, 2);
    ASSERT_GE(run->log.size(), 3);
    EXPECT_EQ(run->log.first(),
              QStringLiteral(" Данные 860001 на время: ") + timeText(first[0].date) + QStringLiteral("  получены"));
    EXPECT_EQ(run->log[9], QStringLiteral("Данные по №860001 обновлены и актуальны "));
    EXPECT_EQ(run->log[19], QStringLiteral("Данные по №860002 обновлены и актуальны "));
    EXPECT_EQ(run->log.last(), QStringLiteral("Обновление завершено"));
    EXPECT_EQ(run->log.size(), 21);

    const ReadingsServer::Reading& sample = first[4];
    Statement stored(fixture.db(), QStringLiteral("SELECT ID_OBJECT, DAT, RECOGNITION, READINGS, BAT, CSQ, NSMOD, "
                                                  "ERROR, IMAGE FROM IMAGE_OBJECT_DATE WHERE ID_IMAG = ?"));
    stored.bind(0, sample.id);
    stored.open();
    ASSERT_TRUE(stored.fetch());
    EXPECT_EQ(stored.value(0).toString(), objects[0].id);
    EXPECT_EQ(stored.value(1).toDateTime(), QDateTime::fromString(sample.date, QStringLiteral("yyyyMMddHHmmss")));
    // RECOGNITION and READINGS both start as the served pok.
    EXPECT_EQ(stored.value(2).toString(), sample.pok);
    EXPECT_EQ(stored.value(3).toString(), sample.pok);
    EXPECT_EQ(stored.value(4).toInt(), sample.bat);
    EXPECT_EQ(stored.value(5).toInt(), sample.csq);
    EXPECT_EQ(stored.value(6).toInt(), sample.nsmod);
    EXPECT_EQ(stored.value(7).toInt(), sample.er);
    QByteArray served;
    // get returns a failure only when one happened, so ASSERT_FALSE means the picture was fetched;
    // the stored blob must equal it byte for byte.
    ASSERT_FALSE(HttpClient().get(server->baseAddress() + sample.img, served));
    EXPECT_EQ(fixture.db().readBlob(stored.value(8).value<BlobId>()), served);
    stored.close();

    // The second run asks only for the two answers: stored readings need no picture, and each
    // object logs just its summary.
    const int requests = server->requestCount();
    const auto again = runToEnd();
    EXPECT_EQ(storedCount(), 18);
    EXPECT_EQ(again->log, QStringList({QStringLiteral("Данные по №860001 обновлены и актуальны "),
                                       QStringLiteral("Данные по №860002 обновлены и актуальны "),
                                       QStringLiteral("Обновление завершено")}));
    EXPECT_EQ(server->requestCount(), requests + 2) << "no picture is fetched for stored readings";
}

TEST_F(DownloadTest, EmptyValuesAreCompletedLaterAndStoredValuesAreNeverChanged) {
    ReadingsServer::Options options = dataSet(1);
    // With emptyPokPercent at 40, some readings arrive without a value and are stored with
    // READINGS NULL.
    options.emptyPokPercent = 40;
    startServer(options);
    addObject(QStringLiteral("860001"));
    runToEnd();
    const int empty = storedCount(QStringLiteral("READINGS IS NULL"));
    ASSERT_GT(empty, 0);
    // The operator corrects one stored reading; the server will never overwrite it.
    fixture.exec(QStringLiteral("UPDATE IMAGE_OBJECT_DATE SET READINGS='77777', ERROR=99 WHERE READINGS IS NOT NULL "
                                "AND ID_IMAG='2'"));
    // While the server still has no value for them, a run leaves them alone: no picture, no log line.
    const int requests = server->requestCount();
    EXPECT_EQ(runToEnd()->log.filter(QStringLiteral(" Обновлены")).size(), 0);
    EXPECT_EQ(server->requestCount(), requests + 1);
    // The sum of BAT, CSQ, NSMOD and ERROR over every row, taken after the operator's change,
    // shows below that completion touches none of these columns.
    const QVariant batBefore =
        fixture.committedValue(QStringLiteral("SELECT SUM(BAT + CSQ + NSMOD + ERROR) FROM IMAGE_OBJECT_DATE"));

    // From here on, the server gives values for the readings it served empty.
    server->completeEmptyReadings();
    const auto run = runToEnd();
    EXPECT_EQ(storedCount(QStringLiteral("READINGS IS NULL")), 0);
    // The one row whose READINGS differs from RECOGNITION is the operator's corrected reading,
    // left as it was; each completed row gets the same text in both columns.
    EXPECT_EQ(storedCount(QStringLiteral("READINGS <> RECOGNITION")), 1);
    EXPECT_EQ(fixture.committedValue(QStringLiteral("SELECT SUM(BAT + CSQ + NSMOD + ERROR) FROM IMAGE_OBJECT_DATE")),
              batBefore);
    // One updated line for each reading that was empty.
    EXPECT_EQ(run->log.filter(QStringLiteral(" Обновлены")).size(), empty);
    EXPECT_TRUE(run->log.first().startsWith(QStringLiteral(" Показания на дату  ")));
    EXPECT_EQ(storedCount(QStringLiteral("IMAGE IS NULL")), 0) << "completion brings the picture too";
}

TEST_F(DownloadTest, ErrorElementsModemZeroAndAnEmptySetOfObjects) {
    ReadingsServer::Options options = dataSet(2);
    // The server answers for 860002 with an error element, in a windows-1251 encoded answer that
    // the worker has to decode.
    options.errorScanners = {860002};
    options.encoding = QStringLiteral("windows-1251");
    startServer(options);
    // With no objects, the run logs only its final line.
    EXPECT_EQ(runToEnd()->log, QStringList{QStringLiteral("Обновление завершено")});

    addObject(QStringLiteral("0"));
    addObject(QStringLiteral("860002"));
    const int requests = server->requestCount();
    const auto run = runToEnd();
    // Object "0" is never requested yet is reported current; 860002's error element logs a
    // not-found line before its summary.
    EXPECT_EQ(run->log, QStringList({QStringLiteral("Данные по №0 обновлены и актуальны "),
                                     QStringLiteral("Данные по №860002 контроллера не найдены Нет данных по "
                                                    "контроллеру"),
                                     QStringLiteral("Данные по №860002 обновлены и актуальны "),
                                     QStringLiteral("Обновление завершено")}));
    // Only one request is made: 860002's answer.
    EXPECT_EQ(server->requestCount(), requests + 1) << "modem id 0 is never asked for";
    EXPECT_EQ(run->objectsDone, 2);
    EXPECT_EQ(storedCount(), 0);
}

TEST_F(DownloadTest, AStoredIdThatBeginsWithTheNewIdDoesNotHideIt) {
    startServer(dataSet(1));
    addObject(QStringLiteral("860001"));
    const QList<ReadingsServer::Reading> served = server->readings(860001);
    // The stored reading's id is the first served id with a 9 appended; a match on the id's
    // beginning would take the new reading as already stored and skip it.
    fixture.addReading({objects[0].id.toInt(),
                        served[0].id + QStringLiteral("9"),
                        QDateTime(kToday, QTime(1, 0)),
                        {},
                        QStringLiteral("1"),
                        {},
                        {},
                        {},
                        0});
    runToEnd();
    // The served reading is stored once, and the longer id remains beside the nine served ones:
    // ten rows in all.
    EXPECT_EQ(storedCount(QStringLiteral("ID_IMAG = '%1'").arg(served[0].id)), 1);
    EXPECT_EQ(storedCount(), served.size() + 1);
}

TEST_F(DownloadTest, FailedRequestsAreNotRepeatedAndTheRunGoesOn) {
    startServer(dataSet(3));
    addObject(QStringLiteral("860001"));
    addObject(QStringLiteral("860002"));
    addObject(QStringLiteral("860003"));
    // Faults with count 1: a 404 on 860001's answer, a non-XML answer for 860002, and a reset
    // connection on one of 860003's pictures.
    server->injectFault(Fault::HttpStatus404, 1, QStringLiteral("idmodem=860001"));
    server->injectFault(Fault::NotXml, 1, QStringLiteral("idmodem=860002"));
    server->injectFault(Fault::ResetConnection, 1, QStringLiteral("photos/860003/"));
    const auto run = runToEnd();

    EXPECT_EQ(storedCount(QStringLiteral("ID_OBJECT = %1").arg(objects[0].id)), 0);
    EXPECT_EQ(storedCount(QStringLiteral("ID_OBJECT = %1").arg(objects[1].id)), 0);
    EXPECT_EQ(storedCount(QStringLiteral("ID_OBJECT = %1").arg(objects[2].id)), 9) << "the run went on";
    // The reading whose picture failed keeps its row, with IMAGE NULL.
    EXPECT_EQ(storedCount(QStringLiteral("ID_OBJECT = %1 AND IMAGE IS NULL").arg(objects[2].id)), 1)
        << "the reading whose picture failed is stored with what arrived";
    EXPECT_TRUE(run->log[0].contains(QStringLiteral("860001")) && run->log[0].contains(QStringLiteral("404")));
    EXPECT_EQ(run->log[1], QStringLiteral("Данные по №860001 не обновлены"));
    EXPECT_TRUE(run->log[2].startsWith(QStringLiteral("Ответ сервера по №860002 не прочитан")));
    EXPECT_EQ(run->log[3], QStringLiteral("Данные по №860002 не обновлены"));
    EXPECT_TRUE(run->log.contains(QStringLiteral("Данные по №860003 обновлены не полностью: не получено снимков: 1")));
    EXPECT_EQ(run->log.last(), QStringLiteral("Обновление завершено"));
    // Traced: three answers plus nine pictures of 860003 make 12. The failed picture counts once
    // and is not asked for again, and the failed answers lead to no picture requests.
    EXPECT_EQ(server->requestCount(), 3 + 9) << "one request per object and per new reading, none repeated";
}

// The administrator's log gets every line the window shows, in the same order; a failed request is an error there.
TEST_F(DownloadTest, EveryLineOfARunReachesTheLogFileWithFailuresAsErrors) {
    QTemporaryDir logFolder;
    const QString path = logFolder.filePath(QStringLiteral("log/VornicClient.log"));
    // The log stays installed while installed lives, so the run's lines are written to this file.
    EventLog log(path);
    const InstalledEventLog installed(log);
    startServer(dataSet(2));
    addObject(QStringLiteral("860001"));
    addObject(QStringLiteral("860002"));
    server->injectFault(Fault::HttpStatus404, 1, QStringLiteral("idmodem=860001"));
    const auto run = runToEnd();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    static const QRegularExpression shape(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (ERROR|WARNING|INFO) download: (.*)$)"));
    QStringList logged;
    QStringList errors;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = shape.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        logged << match.captured(2);
        if (match.captured(1) == QStringLiteral("ERROR"))
            errors << match.captured(2);
    }
    QStringList shown;
    for (const QString& line : run->log)
        shown << line.trimmed();
    EXPECT_EQ(logged, shown);
    ASSERT_GT(run->log.size(), 3);
    // Only the 404 line and its object's not-updated line are errors; every other line has another
    // level.
    EXPECT_EQ(errors, QStringList({run->log[0], QStringLiteral("Данные по №860001 не обновлены")}));
}

TEST_F(DownloadTest, AStopDuringAPictureGivesUpItsTransferAndEndsTheRunBeforeTheTransferWould) {
    ReadingsServer::Options options = dataSet(2);
    options.stallMs = 2 * kStopBound; // a run that waited for the stalled transfer would not end within the bound
    startServer(options);
    setParallel(1); // the stalled picture is the first row's: the requests go one at a time
    addObject(QStringLiteral("860001"));
    addObject(QStringLiteral("860002"));
    // The first picture request stalls; with one request at a time, no other picture is under way.
    server->injectFault(Fault::Stall, 1, QStringLiteral("photos/"));
    Thread_loadF* worker = nullptr;
    const auto run = start(3, &worker);
    // Two requests: the answer for 860001 and its stalled first picture.
    VORNIC_WAIT_FOR(server->requestCount() >= 2, 10000); // the first picture is on its way, stalled
    worker->requestStop();
    VORNIC_WAIT_FOR(run->finished, kStopBound);
    EXPECT_EQ(storedCount(), 0) << "the row whose picture was given up is not stored";
    EXPECT_EQ(run->log, QStringList({QStringLiteral("Данные по №860001 не обновлены: загрузка остановлена"),
                                     QStringLiteral("Обновление завершено")}));
    // The stop leaves 860002 unasked: the count stays at the two requests made before it.
    EXPECT_EQ(server->requestCount(), 2) << "no further object is asked for";
}

TEST_F(DownloadTest, AbandoningGivesUpTheTransferAndStoresNoHalfRow) {
    ReadingsServer::Options options = dataSet(1);
    options.stallMs = 60000; // the picture never comes while the test runs; a stopping server ends the stall
    startServer(options);
    setParallel(1); // the stalled picture is the first row's: the requests go one at a time
    addObject(QStringLiteral("860001"));
    server->injectFault(Fault::Stall, 1, QStringLiteral("photos/"));
    Thread_loadF* worker = nullptr;
    const auto run = start(3, &worker);
    VORNIC_WAIT_FOR(server->requestCount() >= 2, 10000);
    QElapsedTimer ending;
    ending.start();
    delete worker; // as the program does when it closes during a run; it waits for the worker's thread
    // The deletion must end well before the stall would, in under 30 seconds.
    EXPECT_LT(ending.elapsed(), options.stallMs / 2) << "the end waited for the stalled picture";
    EXPECT_EQ(storedCount(), 0);
    // The abandoned run never emits runFinished.
    EXPECT_FALSE(run->finished) << "an abandoned run says nothing more";
}

TEST_F(DownloadTest, PicturesNotServedWholeAreStoredAsNullWithALineAndFetchedOnALaterRun) {
    startServer(dataSet(1));
    addObject(QStringLiteral("860001"));
    const QList<ReadingsServer::Reading> served = server->readings(860001);
    struct {
        Fault fault;
        QString line;
    } refused[] = {
        {Fault::HttpStatus404, QStringLiteral("HTTP 404 Not Found")},
        {Fault::Redirect302, QStringLiteral("HTTP 302 Found")},
        {Fault::HttpStatus500, QStringLiteral("HTTP 500 Internal Server Error")},
        {Fault::HugeBody, QStringLiteral("больше 16 МБ")},
        {Fault::HugeChunkedBody, QStringLiteral("больше 16 МБ")},
        {Fault::ResetConnection, QStringLiteral("ошибка сокета 10054 (соединение разорвано)")},
        {Fault::NotXml, QStringLiteral("получено не изображение JPEG (13 байт)")},
        {Fault::HalfPicture, QStringLiteral("изображение JPEG получено не полностью (%1 байт)")},
    };
    // Eight refusals, for the first eight of the nine served pictures; the ninth is left without a
    // fault.
    const int refusedCount = static_cast<int>(std::size(refused));
    QByteArray wholePicture;
    // The half-picture line names the bytes received, half the whole picture's size. The whole
    // picture is fetched here, before the faults are injected, to learn that size: 30000 bytes
    // would give a line with 15000.
    ASSERT_FALSE(HttpClient().get(server->baseAddress() + served[refusedCount - 1].img, wholePicture));
    refused[refusedCount - 1].line = refused[refusedCount - 1].line.arg(wholePicture.size() / 2);
    for (int i = 0; i < refusedCount; ++i)
        server->injectFault(refused[i].fault, 1, served[i].img);
    const auto first = runToEnd();
    EXPECT_EQ(storedCount(), served.size());
    // The eight refused pictures leave IMAGE NULL; no error page or partial body is stored as a
    // picture.
    EXPECT_EQ(storedCount(QStringLiteral("IMAGE IS NULL")), refusedCount) << "no error page is a picture";
    for (int i = 0; i < refusedCount; ++i) {
        SCOPED_TRACE(refused[i].line.toStdString());
        // Each refusal logs exactly one line, naming the picture, its time and the reason.
        EXPECT_EQ(first->log.count(QStringLiteral(" Снимок ") + served[i].id +
                                   QStringLiteral(" по №860001 на время: ") + timeText(served[i].date) +
                                   QStringLiteral(" не получен: ") + refused[i].line),
                  1);
    }

    const int requests = server->requestCount();
    const auto second = runToEnd();
    EXPECT_EQ(storedCount(QStringLiteral("IMAGE IS NULL")), 0) << "the server gives them now";
    // One answer plus the eight missing pictures; the ninth, already stored, is not asked for
    // again.
    EXPECT_EQ(server->requestCount(), requests + 1 + refusedCount) << "only the missing pictures are asked for";
    EXPECT_EQ(second->log.filter(QRegularExpression(QStringLiteral("^ Снимок на дату  .* получен$"))).size(),
              refusedCount);
    const auto third = runToEnd();
    // Only the object's summary and the run's final line are left.
    EXPECT_EQ(third->log.size(), 2) << "nothing is left to fetch";

    // What an older program stored from an error page or a picture cut short is fetched again.
    fixture.exec(
        QStringLiteral("UPDATE IMAGE_OBJECT_DATE SET IMAGE = '<html>' WHERE ID_IMAG = '%1'").arg(served[0].id));
    fixture.exec(QStringLiteral("UPDATE IMAGE_OBJECT_DATE SET IMAGE = SUBSTRING(IMAGE FROM 1 FOR 100) WHERE ID_IMAG = "
                                "'%1'")
                     .arg(served[1].id));
    // Both damaged pictures, an HTML text and a 100-byte stub, are asked for again, after which no
    // stored picture is shorter than 200 bytes.
    const auto fourth = runToEnd();
    EXPECT_EQ(fourth->log.filter(QRegularExpression(QStringLiteral("^ Снимок на дату  .* получен$"))).size(), 2);
    EXPECT_EQ(storedCount(QStringLiteral("OCTET_LENGTH(IMAGE) < 200")), 0);
}

TEST_F(DownloadTest, HugeStalledAndRedirectedAnswersAreFailedRequestsWithTheirLinesAndMemoryStaysBounded) {
    startServer(dataSet(4));
    for (const char* scanner : {"860001", "860002", "860003", "860004"})
        addObject(QString::fromLatin1(scanner));
    IniFile settings(fixture.folder() + QStringLiteral("options.ini"));
    // A stall_timeout of one second ends the stalled answer quickly.
    settings.writeInteger(QStringLiteral("Download"), QStringLiteral("stall_timeout"), 1);
    server->injectFault(Fault::HugeBody, 1, QStringLiteral("idmodem=860001"));
    server->injectFault(Fault::HugeChunkedBody, 1, QStringLiteral("idmodem=860002"));
    server->injectFault(Fault::Stall, 1, QStringLiteral("idmodem=860003"));
    server->injectFault(Fault::Redirect302, 1, QStringLiteral("idmodem=860004"));
    const qint64 peakBefore = peakKilobytes();
    const auto run = runToEnd();
    // Traced: both oversized answers are refused at 32 MB, the stall ends as socket error 10060,
    // and the 302 is counted as a failure rather than followed; each object then logs that it was
    // not updated. The 16 MB limit in the picture lines above is a separate limit from this answer
    // limit.
    EXPECT_EQ(run->log, QStringList({
                            QStringLiteral("Ответ сервера по №860001 отклонён: больше 32 МБ"),
                            QStringLiteral("Данные по №860001 не обновлены"),
                            QStringLiteral("Ответ сервера по №860002 отклонён: больше 32 МБ"),
                            QStringLiteral("Данные по №860002 не обновлены"),
                            QStringLiteral("Нет ответа сервера по №860003: ошибка сокета 10060 (сервер не отвечает)"),
                            QStringLiteral("Данные по №860003 не обновлены"),
                            QStringLiteral("Нет ответа сервера по №860004: HTTP 302 Found"),
                            QStringLiteral("Данные по №860004 не обновлены"),
                            QStringLiteral("Обновление завершено"),
                        }));
    // No reading is stored from any of the four answers.
    EXPECT_EQ(storedCount(), 0);
    // Two answers of 64 MB went by; a client that kept one would have grown by at least that much. What is left is
    // the answer buffer up to the 32 MB limit, with its growth reserve. AddressSanitizer keeps freed memory in
    // quarantine, so the figure says nothing there.
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(peakKilobytes() - peakBefore, 60 * 1024);
#else
    Q_UNUSED(peakBefore);
#endif
}

TEST_F(DownloadTest, ADatabaseErrorIsLoggedAndEndsTheRun) {
    startServer(dataSet(2));
    setParallel(1); // so that the requests made are counted exactly
    addObject(QStringLiteral("860001"));
    addObject(QStringLiteral("860002"));
    // The object's number becomes text the insert cannot convert, so the first reading of 860001
    // fails in the database.
    objects[0].id = QStringLiteral("не число"); // the insert cannot convert it
    const auto run = runToEnd();
    // Three lines: the database error, the object's partial summary and the run's end; the run
    // stops instead of going on.
    ASSERT_EQ(run->log.size(), 3);
    EXPECT_TRUE(run->log[0].startsWith(QStringLiteral("Ошибка базы данных при записи показаний №860001")))
        << run->log[0].toStdString();
    EXPECT_EQ(run->log[1],
              QStringLiteral("Данные по №860001 обновлены не полностью: запись прервана ошибкой базы данных"));
    EXPECT_EQ(run->log[2], QStringLiteral("Обновление завершено"));
    EXPECT_EQ(storedCount(), 0);
    EXPECT_EQ(server->requestCount(), 2) << "the next object is not asked for";
}

TEST_F(DownloadTest, AnIdTwiceInOneAnswerIsCompletedAndBrokenRowsAreSkippedWithALogLine) {
    startServer(dataSet(1));
    addObject(QStringLiteral("860001"));
    // Scripted rows: 900 with an empty pok, 901 with no pok at all, 902 with a non-numeric value
    // in its last attribute, 903 in month 13, 904 with a battery that is no number, then 900 again
    // with its value and other columns.
    server->scriptAnswer(QStringLiteral("860001"), R"xml(<?xml version="1.0" encoding="utf-8"?>
<answer>
  <row id="900" img="" date="20180310101500" pok="" bat="50" csq="20" nsmod="2" er="1"/>
  <row id="901" img="" date="20180310111500" bat="50" csq="20" nsmod="2" er="0"/>
  <row id="902" img="" date="20180310121500" pok="5" bat="50" csq="20" nsmod="2" er="x"/>
  <row id="903" img="" date="20181310121500" pok="5" bat="50" csq="20" nsmod="2" er="0"/>
  <row id="904" img="" date="20180310121500" pok="5" bat="полно" csq="20" nsmod="2" er="0"/>
  <row id="900" img="" date="20180310101500" pok="01234" bat="99" csq="99" nsmod="5" er="0"/>
</answer>)xml");
    const auto run = runToEnd();
    // Only reading 900 is stored, with the value from its second occurrence.
    EXPECT_EQ(storedCount(), 1);
    EXPECT_EQ(fixture.committedValue(QStringLiteral("SELECT READINGS FROM IMAGE_OBJECT_DATE")).toString(),
              QStringLiteral("01234"));
    // BAT + ERROR is 50 + 1 from the first occurrence, not 99 + 0 from the second.
    EXPECT_EQ(fixture.committedValue(QStringLiteral("SELECT BAT + ERROR FROM IMAGE_OBJECT_DATE")).toInt(), 51)
        << "the completion changes no other column";
    ASSERT_EQ(run->log.size(), 8);
    EXPECT_EQ(run->log[0], QStringLiteral(" Данные 860001 на время: 10.03.2018 10:15:00  получены"));
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(run->log[i].startsWith(QStringLiteral("Строка «90%1» ответа по №860001 пропущена").arg(i)))
            << run->log[i].toStdString();
    EXPECT_EQ(run->log[5], QStringLiteral(" Показания на дату  10.03.2018 10:15:00 Обновлены"));
    EXPECT_EQ(run->log[6], QStringLiteral("Данные по №860001 обновлены не полностью: пропущено строк: 4"));
}

TEST(HttpClientHeaders, EveryRequestCarriesTheClientsHeaderLines) {
    // A local server on a free port records the two header values the client sends.
    httplib::Server http;
    std::string accept, agent;
    http.Get("/x", [&](const httplib::Request& request, httplib::Response& response) {
        accept = request.get_header_value("Accept");
        agent = request.get_header_value("User-Agent");
        response.set_content("ok", "text/plain");
    });
    const int port = http.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { http.listen_after_bind(); });
    // Waits until the listener thread is running, so the request cannot reach a port that is not
    // listening yet.
    while (!http.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Each header line is given in Name: value form, and the request must carry both.
    const HttpClient client(nullptr, {},
                            {QByteArrayLiteral("Accept: text/html"), QByteArrayLiteral("User-Agent: Test/1")});
    QByteArray body;
    const auto failure = client.get(QStringLiteral("http://127.0.0.1:%1/x").arg(port), body);
    // The server is stopped and its thread joined before the checks, so accept and agent are no
    // longer written.
    http.stop();
    listener.join();
    EXPECT_FALSE(failure.has_value());
    EXPECT_EQ(body, QByteArrayLiteral("ok"));
    EXPECT_EQ(accept, "text/html");
    EXPECT_EQ(agent, "Test/1");
}

// The base address is a setting: whatever it names, only a web server is asked, never a file or another scheme.
TEST(HttpClientSchemes, OnlyHttpAndHttpsAreRequested) {
    const QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("secret");
    file.close();
    const HttpClient client(nullptr, {}, {});
    // The file exists and holds text, so a client that read file URLs would return a body; ftp and
    // gopher point at port 1 on the local machine. Each address must fail with an empty body.
    for (const QString& address : {QStringLiteral("file://") + file.fileName(), QStringLiteral("ftp://127.0.0.1:1/x"),
                                   QStringLiteral("gopher://127.0.0.1:1/x")}) {
        QByteArray body;
        const auto failure = client.get(address, body);
        EXPECT_TRUE(failure.has_value()) << address.toStdString();
        EXPECT_TRUE(body.isEmpty()) << address.toStdString();
    }
}

// A secure server is read only when its certificate checks against the authority the settings name, or the
// system's when they name none: whoever else answers for the address gets no request, and the log says why.
TEST_F(DownloadTest, OverHttpsOnlyAServerWhoseCertificateChecksIsRead) {
    const QTemporaryDir folder;
    const TestCertificates office = makeTestCertificates(folder.path(), QStringLiteral("office"));
    const TestCertificates stranger = makeTestCertificates(folder.path(), QStringLiteral("stranger"));
    const TestCertificates expired =
        makeTestCertificates(folder.path(), QStringLiteral("expired"), CertificateTime::Expired);
    // A path in the temporary folder that is never written.
    const QString missing = folder.filePath(QStringLiteral("missing.pem"));
    const QString unchecked = QStringLiteral("сертификат сервера не прошёл проверку (%1)");
    const QString untrusted = unchecked.arg(QStringLiteral("сертификат выдан центром, которому нет доверия"));
    struct Case {
        const char* what;
        std::optional<TestCertificates> served; // none: a plain server asked for with "https://"
        QString authorityFile;
        QString reason; // empty: the readings are stored
    };
    // Every failing case sends nothing to the server's handlers and logs its reason; only the last
    // case stores readings. It must stay last, because rows are never deleted between cases, so
    // counts of zero hold only before it.
    const Case cases[] = {
        {"another office's authority", stranger, office.authorityFile, untrusted},
        {"the system's authorities", office, {}, untrusted},
        {"an expired certificate", expired, expired.authorityFile,
         unchecked.arg(QStringLiteral("срок действия сертификата истёк"))},
        {"an authority file that is not there", office, missing,
         QStringLiteral("не читается файл центра сертификации ") + missing},
        {"a server that speaks no TLS", std::nullopt, office.authorityFile,
         QStringLiteral("защищённое соединение с сервером не установлено")},
        {"the office's own authority", office, office.authorityFile, {}},
    };
    addObject(QStringLiteral("860001"));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ReadingsServer::Options options = dataSet(1);
        if (test.served) {
            options.certificateFile = test.served->certificateFile;
            options.keyFile = test.served->keyFile;
        }
        // A new server for each case, whose request count starts again.
        startServer(options);
        // The settings get the same address with https in place of http, so the client tries TLS
        // against whatever the server speaks. An empty ca_file means the system's authorities,
        // against which the office's own authority does not check.
        IniFile settings(fixture.folder() + QStringLiteral("options.ini"));
        settings.writeString(QStringLiteral("Edit_link"), QStringLiteral("link"),
                             server->baseAddress().replace(QStringLiteral("http://"), QStringLiteral("https://")));
        settings.writeString(QStringLiteral("Edit_link"), QStringLiteral("ca_file"), test.authorityFile);
        const auto run = runToEnd();
        if (test.reason.isEmpty()) {
            EXPECT_EQ(storedCount(), 9);
            EXPECT_TRUE(run->log.contains(QStringLiteral("Данные по №860001 обновлены и актуальны ")));
        } else {
            EXPECT_EQ(storedCount(), 0);
            EXPECT_EQ(run->log.value(0), QStringLiteral("Нет ответа сервера по №860001: ") + test.reason);
            EXPECT_EQ(run->log.value(1), QStringLiteral("Данные по №860001 не обновлены"));
            EXPECT_EQ(server->requestCount(), 0) << "nothing reached the server's handlers";
        }
    }
}

namespace {

// Stands between the worker and the readings server: notes the address of every request in the order they come and
// how many were going at once at the most.
class RecordingProxy final {
public:
    // Forwards every GET to the readings server on upstreamPort, recording its target and the most
    // requests in flight at once; the constructor returns only once the listener is running.
    explicit RecordingProxy(int upstreamPort) {
        http_.Get(".*", [this, upstreamPort](const httplib::Request& request, httplib::Response& response) {
            {
                const std::lock_guard lock(mutex_);
                targets_ << QString::fromStdString(request.target);
            }
            most_ = std::max(most_.load(), ++going_);
            // A new client for each request, so forwarded requests do not share one connection.
            httplib::Client upstream("127.0.0.1", upstreamPort);
            if (const auto answer = upstream.Get(request.target.c_str())) {
                response.status = answer->status;
                // Only the status, the body and Content-Type are passed back; a failed upstream
                // request becomes 502.
                response.set_content(answer->body, answer->get_header_value("Content-Type").c_str());
            } else {
                response.status = 502;
            }
            --going_;
        });
        port_ = http_.bind_to_any_port("127.0.0.1");
        listener_ = std::thread([this] { http_.listen_after_bind(); });
        while (!http_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~RecordingProxy() {
        http_.stop();
        listener_.join();
    }
    // Copying and moving are disabled because the handler and the thread hold this pointer.
    Q_DISABLE_COPY_MOVE(RecordingProxy)

    QString baseAddress() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }
    // Returns a copy taken under the lock, which the handler's threads cannot change afterwards.
    QStringList targets() {
        const std::lock_guard lock(mutex_);
        return targets_;
    }
    int most() const { return most_; }

private:
    httplib::Server http_;
    std::thread listener_;
    int port_ = 0;
    std::mutex mutex_;
    QStringList targets_;
    std::atomic<int> going_ = 0;
    std::atomic<int> most_ = 0;
};

// Connections of this process to the port that are still open on the client's side.
int clientConnectionsTo(int port) {
    // Walks this process's descriptors; getsockname and getpeername both succeed only on connected
    // sockets. A connection counts when it is IPv4, its peer port is the given port and its own
    // port differs. That rule leaves out the server's accepted ends in this process, whose own
    // port is the given one.
    int count = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& name : descriptors.entryList(QDir::Files | QDir::System)) {
        const int descriptor = name.toInt();
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &localSize) == 0 &&
            getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0 &&
            local.sin_family == AF_INET && ntohs(peer.sin_port) == port && ntohs(local.sin_port) != port)
            ++count;
    }
    return count;
}

} // namespace

TEST_F(DownloadTest, TheRequestsAtOnceComeFromTheSettingsWithinBounds) {
    const struct {
        const char* text;
        int parallel;
    } cases[] = {{nullptr, 8}, {"1", 1}, {"6", 6}, {"16", 16}, {"17", 16}, {"0", 8}, {"-2", 8}, {"много", 8}};
    // Traced: no setting gives 8; 1, 6 and 16 are taken as they are; 17 is capped at 16; 0, -2 and
    // a non-number fall back to 8. The case without text must stay first, because the settings
    // file keeps each value written.
    for (const auto& [text, parallel] : cases) {
        SCOPED_TRACE(text ? text : "(none)");
        IniFile settings(fixture.folder() + QStringLiteral("options.ini"));
        if (text)
            settings.writeString(QStringLiteral("Download"), QStringLiteral("parallel"), QString::fromUtf8(text));
        // The worker is only constructed, never started; parallel() reflects the settings it read
        // when made.
        const Thread_loadF worker(fixture.db(), settings, 1, kToday, {});
        EXPECT_EQ(worker.parallel(), parallel);
    }
}

// The same answers, with pictures that come late, fail or are refused, into the same database: whatever the
// number of requests at once, the same rows are stored with the same values and pictures, and the log is the same.
TEST_F(DownloadTest, FetchingAheadStoresAndLogsExactlyWhatOneRequestAtATimeDoes) {
    ReadingsServer::Options options = dataSet(3);
    options.errorScanners = {860003};
    // SlowAnswer holds one picture for 300 ms, so pictures fetched ahead of it arrive first; a
    // latency of 10 ms keeps requests overlapping.
    options.slowAnswerMs = 300;
    options.latencyMs = 10;
    startServer(options);
    addObject(QStringLiteral("860001"));
    addObject(QStringLiteral("860002"));
    addObject(QStringLiteral("860003"));
    const QList<ReadingsServer::Reading> first = server->readings(860001);
    const QList<ReadingsServer::Reading> second = server->readings(860002);
    // An id twice (the second time with its value), a row without "pok" and one whose battery is no number.
    const auto row = [](const ReadingsServer::Reading& reading, const QString& pok, const QString& bat) {
        return QStringLiteral(R"(<row id="%1" img="%2" date="%3" pok="%4" bat="%5" csq="1" nsmod="1" er="0"/>)")
            .arg(reading.id, reading.img, reading.date, pok, bat);
    };
    // 860002's answer: its first reading with an empty value, its second without pok, its third
    // with battery x, the first again with value 01234, and its fourth.
    server->scriptAnswer(QStringLiteral("860002"),
                         (QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?><answer>)") +
                          row(second[0], {}, QStringLiteral("40")) +
                          QStringLiteral(R"(<row id="%1" img="%2" date="%3" bat="1" csq="1" nsmod="1" er="0"/>)")
                              .arg(second[1].id, second[1].img, second[1].date) +
                          row(second[2], QStringLiteral("5"), QStringLiteral("x")) +
                          row(second[0], QStringLiteral("01234"), QStringLiteral("41")) +
                          row(second[3], QStringLiteral("7"), QStringLiteral("42")) + QStringLiteral("</answer>"))
                             .toUtf8());

    // Resets the table and the faults before each run, because faults injected with count 1 are
    // used up by a run. Three of 860001's readings are stored beforehand: one complete, one
    // without a picture and one without a value.
    const auto prepare = [&] {
        fixture.exec(QStringLiteral("DELETE FROM IMAGE_OBJECT_DATE"));
        const int object = objects[0].id.toInt();
        const auto stored = [&](const ReadingsServer::Reading& reading, QVariant image, QVariant value) {
            fixture.addReading(
                {object, reading.id, QDateTime(kToday, QTime(1, 0)), std::move(image), std::move(value), 1, 1, 1, 0});
        };
        stored(first[0], QByteArray("stored picture"), QStringLiteral("1")); // nothing to do
        stored(first[1], {}, QStringLiteral("2"));                           // its picture is asked for again
        stored(first[2], QByteArray("stored picture"), {});                  // its value comes now
        // The slow picture holds back the rows after it, whose pictures fetched ahead arrive
        // first, yet those rows must still be stored in order.
        server->injectFault(Fault::SlowAnswer, 1, first[3].img); // the rows after it get their pictures first
        server->injectFault(Fault::HttpStatus404, 1, first[5].img);
        server->injectFault(Fault::ResetConnection, 1, first[6].img);
    };
    // Every stored reading, its picture as a digest.
    const auto snapshot = [&] {
        // Each row becomes its nine columns as text plus its picture as an MD5 digest, ordered by
        // ID_IMAG, so the two runs compare line by line.
        QStringList rows;
        Statement select(fixture.db(), QStringLiteral("SELECT ID_IMAG, ID_OBJECT, DAT, RECOGNITION, READINGS, BAT, "
                                                      "CSQ, NSMOD, ERROR, IMAGE FROM IMAGE_OBJECT_DATE ORDER BY 1"));
        select.open();
        while (select.fetch()) {
            QStringList values;
            for (int column = 0; column < 9; ++column)
                values << select.value(column).toString();
            const QVariant image = select.value(9);
            values << (image.isNull()
                           ? QStringLiteral("NULL")
                           : QString::fromLatin1(QCryptographicHash::hash(fixture.db().readBlob(image.value<BlobId>()),
                                                                          QCryptographicHash::Md5)
                                                     .toHex()));
            rows << values.join(u'|');
        }
        select.close();
        fixture.db().commitRetaining();
        return rows;
    };

    prepare();
    setParallel(1);
    const QStringList oneLog = runToEnd()->log;
    const QStringList oneRows = snapshot();
    // With one request at a time there are two refused pictures, the 404 and the reset, and two
    // updated values: the stored reading without a value and 860002's repeated reading.
    ASSERT_EQ(oneLog.filter(QStringLiteral(" не получен: ")).size(), 2);
    ASSERT_EQ(oneLog.filter(QStringLiteral(" Обновлены")).size(), 2);

    prepare();
    setParallel(4);
    const int requestsBefore = server->requestCount();
    const QStringList fourLog = runToEnd()->log;
    EXPECT_EQ(fourLog, oneLog);
    EXPECT_EQ(snapshot(), oneRows);
    // The first run started on a fresh server, so requestsBefore is exactly what it asked for; the
    // second run must ask for the same number again.
    EXPECT_EQ(server->requestCount() - requestsBefore, requestsBefore) << "the same requests, each once";

    // The failed and the refused picture leave only their own rows without one; the others are whole.
    int whole = 0;
    // Readings 1 to 8 of 860001 plus 860002's fourth. first[1] had no picture and first[2] held a
    // short stub, and both are fetched now; only the 404 and reset pictures stay NULL, which
    // leaves 7 whole.
    for (const ReadingsServer::Reading& reading : first.mid(1) + second.mid(3, 1)) {
        const QVariant image = fixture.committedValue(
            QStringLiteral("SELECT IMAGE FROM IMAGE_OBJECT_DATE WHERE ID_IMAG = '%1'").arg(reading.id));
        if (reading.id == first[5].id || reading.id == first[6].id) {
            EXPECT_TRUE(image.isNull()) << reading.id.toStdString();
            continue;
        }
        QByteArray served;
        ASSERT_FALSE(HttpClient().get(server->baseAddress() + reading.img, served));
        EXPECT_EQ(fixture.db().readBlob(image.value<BlobId>()), served) << reading.id.toStdString();
        ++whole;
    }
    EXPECT_EQ(whole, 7);
}

TEST_F(DownloadTest, OneAtATimeSendsTheRequestsInTheirOldOrderAndMoreNeverExceedsTheSetting) {
    ReadingsServer::Options options = dataSet(2);
    options.latencyMs = 20; // so that requests made together are under way together
    startServer(options);
    // The worker is pointed at the proxy, which forwards to the server and records each target.
    RecordingProxy proxy(server->port());
    IniFile(fixture.folder() + QStringLiteral("options.ini"))
        .writeString(QStringLiteral("Edit_link"), QStringLiteral("link"), proxy.baseAddress());
    addObject(QStringLiteral("860001"));
    addObject(QStringLiteral("860002"));
    QStringList expected;
    for (const int scanner : {860001, 860002}) {
        // The expected order: for each scanner, its answer from two days back to today, then each
        // of its pictures in served order.
        expected << FormatReadingsUrl(QStringLiteral("/"), QString::number(scanner), kToday.addDays(-2), kToday);
        for (const ReadingsServer::Reading& reading : server->readings(scanner))
            expected << u'/' + reading.img;
    }

    for (const int parallel : {1, 4}) {
        SCOPED_TRACE(parallel);
        // The table is emptied each time, so every picture is asked for again.
        fixture.exec(QStringLiteral("DELETE FROM IMAGE_OBJECT_DATE"));
        setParallel(parallel);
        const qsizetype before = proxy.targets().size();
        QElapsedTimer timer;
        timer.start();
        runToEnd();
        if (parallel == 1) {
            // With one request at a time the latencies add up: 2 answers and 18 pictures at 20 ms
            // give at least 400 ms.
            EXPECT_GE(timer.elapsed(), expected.size() * options.latencyMs) << "every answer is held back";
        }
        EXPECT_EQ(storedCount(QStringLiteral("IMAGE IS NOT NULL")), 18);
        QStringList sent = proxy.targets().mid(before);
        if (parallel == 1) {
            EXPECT_EQ(sent, expected);
            EXPECT_EQ(proxy.most(), 1);
        } else {
            // With four allowed, more than one request is in flight but never more than four; the
            // requests form the same set, in any order.
            EXPECT_GT(proxy.most(), 1) << "pictures are fetched ahead";
            EXPECT_LE(proxy.most(), parallel);
            std::sort(sent.begin(), sent.end());
            QStringList sorted = expected;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sent, sorted);
        }
    }
}

TEST_F(DownloadTest, AStopWhilePicturesAreFetchedAheadStoresNothingPastItsRowAndLeavesNoRequestGoing) {
    ReadingsServer::Options options = dataSet(2);
    options.stallMs = 2 * kStopBound;
    startServer(options);
    setParallel(4); // the row being stored and the three after it
    addObject(QStringLiteral("860001"));
    addObject(QStringLiteral("860002"));
    const QList<ReadingsServer::Reading> served = server->readings(860001);
    // Pictures 3, 4 and 5 of 860001 stall, while 0, 1, 2 and 6 arrive.
    for (int stalled = 3; stalled <= 5; ++stalled)
        server->injectFault(Fault::Stall, 1, served[stalled].img);
    Thread_loadF* worker = nullptr;
    const auto run = start(3, &worker);
    // Three rows stored; the pictures of the next four are on their way, three of them stalled.
    VORNIC_WAIT_FOR(storedCount() == 3 && server->requestCount() == 1 + 7, 10000)
        << "; stored " << storedCount() << ", requests " << server->requestCount();
    // Traced: one answer plus seven pictures, with rows 0 to 2 stored and row 6's picture already
    // fetched ahead.
    worker->requestStop();
    VORNIC_WAIT_FOR(run->finished, kStopBound); // long before the stalled pictures would end
    EXPECT_EQ(storedCount(), 3) << "the picture that came ahead of its row is dropped";
    // The three received lines come first; then the summary counts the three stored readings, and
    // the run ends.
    EXPECT_EQ(run->log.mid(3),
              QStringList({QStringLiteral("Данные по №860001 обновлены не полностью: загрузка остановлена, записано "
                                          "показаний: 3"),
                           QStringLiteral("Обновление завершено")}));
    // The run has ended and holds no connection: whatever it asked for has been counted.
    EXPECT_EQ(clientConnectionsTo(server->port()), 0);
    EXPECT_EQ(server->requestCount(), 1 + 7) << "nothing is asked for after the stop";
}

TEST_F(DownloadTest, ARowTheDatabaseCannotHoldIsSkippedWithItsReasonAndTheRunGoesOn) {
    startServer(dataSet(2));
    addObject(QStringLiteral("860001"));
    addObject(QStringLiteral("860002"));
    // longId is one character over 50, longValue is 60 characters, and the emoji is a character
    // outside the Basic Multilingual Plane.
    const QString longId(51, u'7');
    const QString longValue(60, u'5');
    const QString emoji = QStringLiteral("\U0001F600");
    // The date completes "201803101" with a time, so "01500" gives 10:15:00 on 10 March 2018.
    const auto row = [](const QString& id, const QString& time, const QString& pok) {
        return QStringLiteral(R"(<row id="%1" img="" date="201803101%2" pok="%3" bat="50" csq="20" nsmod="2" er="0"/>)")
            .arg(id, time, pok);
    };
    server->scriptAnswer(QStringLiteral("860001"),
                         (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><answer>") +
                          row(QStringLiteral("800"), QStringLiteral("01500"), QStringLiteral("1")) +
                          row(longId, QStringLiteral("11500"), QStringLiteral("2")) +
                          row(QStringLiteral("801"), QStringLiteral("21500"), longValue) +
                          row(QStringLiteral("802"), QStringLiteral("31500"), QStringLiteral("12") + emoji) +
                          row(QStringLiteral("803"), QStringLiteral("41500"), QStringLiteral("4")) +
                          QStringLiteral("</answer>"))
                             .toUtf8());
    const auto run = runToEnd();
    // 800 and 803 are stored, and the three others are skipped.
    EXPECT_EQ(storedCount(QStringLiteral("ID_OBJECT = %1").arg(objects[0].id)), 2);
    EXPECT_EQ(storedCount(QStringLiteral("ID_OBJECT = %1").arg(objects[1].id)), 9) << "the next object is fetched";
    EXPECT_EQ(run->log.mid(1, 5),
              QStringList({QStringLiteral("Строка «") + longId +
                               QStringLiteral("» ответа по №860001 пропущена: «id» "
                                              "длиннее 50 знаков: «") +
                               longId + u'»',
                           QStringLiteral("Строка «801» ответа по №860001 пропущена: «pok» длиннее 50 знаков: «") +
                               longValue + u'»',
                           QStringLiteral("Строка «802» ответа по №860001 пропущена: «pok» содержит знак «") + emoji +
                               QStringLiteral("», который нельзя сохранить в базе данных"),
                           QStringLiteral(" Данные 860001 на время: 10.03.2018 14:15:00  получены"),
                           QStringLiteral("Данные по №860001 обновлены не полностью: пропущено строк: 3")}));

    // What the checks above keep from the database it still refuses on its own, and says that it is the value.
    Statement tooLong(fixture.db(), QStringLiteral("UPDATE IMAGE_OBJECT_DATE SET READINGS = ? WHERE ID_IMAG = '800'"));
    // Checked at the database itself: the 60-character value is refused with valueRefused true,
    // while text for the numeric ID_OBJECT raises an error with valueRefused false, the kind that
    // ends a run in the database error test.
    tooLong.bind(0, longValue);
    try {
        tooLong.execute();
        ADD_FAILURE() << "a text longer than its column was stored";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.valueRefused()) << error.text().toStdString();
    }
    Statement notANumber(fixture.db(),
                         QStringLiteral("UPDATE IMAGE_OBJECT_DATE SET ID_OBJECT = ? WHERE ID_IMAG = '800'"));
    notANumber.bind(0, QStringLiteral("не число"));
    try {
        notANumber.execute();
        ADD_FAILURE() << "a text was stored as a number";
    } catch (const DatabaseError& error) {
        EXPECT_FALSE(error.valueRefused()) << "an object id the program gives is no row's fault";
    }
}

TEST_F(DownloadTest, ADeepOrEndlessAnswerEndsOnlyItsOwnObject) {
    startServer(dataSet(3));
    addObject(QStringLiteral("860001"));
    addObject(QStringLiteral("860002"));
    addObject(QStringLiteral("860003"));
    // A request_timeout of two seconds bounds an answer that trickles in.
    IniFile(fixture.folder() + QStringLiteral("options.ini"))
        .writeInteger(QStringLiteral("Download"), QStringLiteral("request_timeout"), 2);
    // 200000 nested elements, far past the 32 levels the reader accepts, in a body of about 1.4
    // MB.
    constexpr int kLevels = 200000;
    server->scriptAnswer(QStringLiteral("860001"), QByteArrayLiteral("<answer>") + QByteArray("<a>").repeated(kLevels) +
                                                       QByteArray("</a>").repeated(kLevels) +
                                                       QByteArrayLiteral("</answer>"));
    server->injectFault(Fault::Trickle, 1, QStringLiteral("idmodem=860002"));
    QElapsedTimer timer;
    timer.start();
    const auto run = runToEnd();
    // The whole run, with its two-second timeout, must end within 15 seconds.
    EXPECT_LT(timer.elapsed(), 15000);
    ASSERT_GE(run->log.size(), 5);
    EXPECT_TRUE(run->log[0].startsWith(
        QStringLiteral("Ответ сервера по №860001 не прочитан: Ответ сервера показаний вложен глубже 32 уровней")))
        << run->log[0].toStdString();
    EXPECT_EQ(run->log.mid(1, 3),
              QStringList({QStringLiteral("Данные по №860001 не обновлены"),
                           QStringLiteral("Нет ответа сервера по №860002: ошибка сокета 10060 (ответ не получен "
                                          "целиком за 2 с)"),
                           QStringLiteral("Данные по №860002 не обновлены")}));
    // 860003 is still fetched whole: nine readings.
    EXPECT_EQ(storedCount(QStringLiteral("ID_OBJECT = %1").arg(objects[2].id)), 9);
}

TEST_F(DownloadTest, TheLargestAnswerAllowedIsReadRowByRowInBoundedMemory) {
    startServer(dataSet(1));
    addObject(QStringLiteral("860001"));
    // Rows of the usual size up to just under the limit; their time is broken, so each is read, logged and
    // passed over without the database's time.
    const QByteArray oneRow = QByteArrayLiteral(
        R"(<row id="1234567" img="photos/860001/1234567.jpg" date="2018031x101500" pok="012345" bat="95" )"
        R"(csq="17" nsmod="3" er="0"/>)");
    QByteArray body = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><answer>");
    // As many rows as fit within the answer limit less 1 KB, leaving room for the XML header and
    // the closing tag.
    const qsizetype rows = (Thread_loadF::kAnswerLimit - 1024) / oneRow.size();
    body.reserve(Thread_loadF::kAnswerLimit);
    for (qsizetype i = 0; i < rows; ++i)
        body += oneRow;
    body += QByteArrayLiteral("</answer>");
    server->scriptAnswer(QStringLiteral("860001"), body);
    // The local copy is released before the peak is taken, so only the server's copy and the
    // client's count.
    body = {};
    const qint64 peakBefore = peakKilobytes();

    // Only counted: the test keeps no lines, as the loading window keeps no more than its last ones.
    auto* worker =
        new Thread_loadF(fixture.db(), IniFile(fixture.folder() + QStringLiteral("options.ini")), 3, kToday, objects);
    int lines = 0;
    bool finished = false;
    QObject::connect(worker, &Thread_loadF::logLine, &receiver, [&lines](const QString&) { ++lines; });
    QObject::connect(worker, &Thread_loadF::runFinished, &receiver, [&finished] { finished = true; });
    worker->start();
    VORNIC_WAIT_FOR(finished, 120000);
    // One skipped-row line per row, then the summary and the final line.
    EXPECT_EQ(lines, rows + 2);
#if !defined(__SANITIZE_ADDRESS__)
    // The server's copy of the answer and the client's buffer make about 64 MB of it.
    EXPECT_LT(peakKilobytes() - peakBefore, 300 * 1024);
#else
    Q_UNUSED(peakBefore);
#endif
}
