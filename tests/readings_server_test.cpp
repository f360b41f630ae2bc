/*
 * Exercises ReadingsServer by starting it on a loopback port and fetching from it with httplib or
 * a raw socket: readings answers, JPEG pictures, update files and injected faults. Each test
 * builds its own server from Options, usually the small set from smallDataSet. It then compares
 * what comes over the wire, parsed by ParseReadingsAnswer, with what server.readings() reports for
 * the same scanner. readings() and replacedMeters() are read without start(). A server is started
 * before baseAddress() or any request is used. requestCount() counts every request a server
 * received, including those a fault answered.
 */
#include "base/Windows1251.h"
#include "download/ReadingsProtocol.h"
#include "reports/ScannerMaintenance.h"
#include "tools/readings_server/ReadingsServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <variant>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vornic;
using Fault = ReadingsServer::Fault;

namespace {

// Three scanners (860001 to 860003) over the three days up to 10.03.2018 at four readings a day,
// so 12 readings per scanner. The 30 percent shares make sure even this small set holds doubtful
// and empty readings, and 860003 answers only the no-data error.
ReadingsServer::Options smallDataSet() {
    ReadingsServer::Options options;
    options.scanners = 3;
    options.days = 3;
    options.readingsPerDay = 4;
    options.doubtfulPercent = 30;
    options.emptyPokPercent = 30;
    options.errorScanners = {860003};
    options.today = QDate(2018, 3, 10);
    return options;
}

// Days go in as dd.MM.yyyy, and the defaults span the whole small set, so a known scanner answers
// all 12 of its rows.
std::string readingsPath(const char* modem, const char* firstDay = "08.03.2018", const char* lastDay = "10.03.2018") {
    return std::string("/range_photo_xml.php?idmodem=") + modem + "&bdate=" + firstDay + "&edate=" + lastDay +
           "&order=0";
}

// Copies the body byte for byte without decoding, so the encoding test sees the raw Windows-1251
// or UTF-8 bytes.
QByteArray bytesOf(const std::string& body) {
    return QByteArray(body.data(), qsizetype(body.size()));
}

// Every element of the answer is expected to be a row; an error element fails the test but is
// skipped, so the caller still gets the rows that did come.
QList<AnswerRow> rowsOf(const ReadingsAnswer& answer) {
    QList<AnswerRow> rows;
    for (const AnswerElement& element : answer.elements) {
        EXPECT_TRUE(std::holds_alternative<AnswerRow>(element));
        if (const auto* row = std::get_if<AnswerRow>(&element))
            rows.append(*row);
    }
    return rows;
}

// A request on a raw socket, so that a reset shows as the socket error itself rather than as a client's summary.
int errnoOfRawRequest(int port, const std::string& path) {
    // Returns -1 when it cannot connect, 0 when the server closed the connection normally, and the
    // errno of the failed receive otherwise.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    // Connection: close makes the server end the connection after its answer, so a normal answer
    // ends the receive loop with 0 rather than a wait.
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    char buffer[4096];
    ssize_t received = ::send(socket, request.data(), request.size(), MSG_NOSIGNAL);
    int error = 0;
    // Drains the whole answer; only a receive that fails, such as on a reset, leaves received
    // negative and sets errno.
    while ((received = ::recv(socket, buffer, sizeof buffer, 0)) > 0) {
    }
    if (received < 0)
        error = errno;
    ::close(socket);
    return error;
}

} // namespace

// Two days of 860002 at four readings a day give the eight rows asserted below.
TEST(ReadingsServer, AnswersTheRowsOfTheRequestedDaysOldestFirst) {
    ReadingsServer server(smallDataSet());
    const int port = server.start();
    EXPECT_EQ(server.baseAddress(), QStringLiteral("http://127.0.0.1:%1/").arg(port));
    httplib::Client client("127.0.0.1", port);

    // The client's own URL, minus the base address, is what the server answers.
    const QString url =
        FormatReadingsUrl(server.baseAddress(), QStringLiteral("860002"), QDate(2018, 3, 9), QDate(2018, 3, 10));
    const auto result = client.Get(url.mid(server.baseAddress().size() - 1).toStdString());
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200);
    const ReadingsAnswer answer = ParseReadingsAnswer(bytesOf(result->body));
    const QList<AnswerRow> rows = rowsOf(answer);
    EXPECT_EQ(answer.childNodeCount, 8);

    // Reading dates are yyyyMMddHHmmss strings, so a plain string comparison against "20180309"
    // keeps exactly the readings from 09.03 on, in order.
    QList<ReadingsServer::Reading> expected;
    for (const ReadingsServer::Reading& reading : server.readings(860002))
        if (reading.date >= QStringLiteral("20180309"))
            expected.append(reading);
    ASSERT_EQ(rows.size(), expected.size());
    ASSERT_EQ(rows.size(), 8);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const AnswerRow& row = rows[i];
        const ReadingsServer::Reading& reading = expected[i];
        EXPECT_EQ(row.id, reading.id);
        EXPECT_EQ(row.img, QStringLiteral("photos/860002/%1.jpg").arg(reading.id));
        EXPECT_EQ(row.date, reading.date);
        // A reading the server serves empty comes with no value at all, not its generated one.
        EXPECT_EQ(row.pok, reading.servedEmpty ? QString() : reading.pok);
        EXPECT_EQ(row.bat, QString::number(reading.bat));
        EXPECT_EQ(row.csq, QString::number(reading.csq));
        EXPECT_EQ(row.nsmod, QString::number(reading.nsmod));
        EXPECT_EQ(row.er, reading.er);
        EXPECT_TRUE(ReadingTimeText(row.date).valid) << row.date.toStdString();
        if (i > 0) {
            // Rows must arrive oldest first, strictly rising in date.
            EXPECT_LT(rows[i - 1].date, row.date);
        }
    }
    // One request counts as one, even though it was built from the client's own URL.
    EXPECT_EQ(server.requestCount(), 1);
}

// A scanner sends a reading after it took it: the server never serves a reading dated after the moment it answers,
// by its own clock or by the moment a test sets.
TEST(ReadingsServer, NoReadingIsServedBeforeItsTime) {
    // Starts the given server, asks for 860002 between the two days and returns the dates of the
    // rows that came back, in order.
    const auto servedDates = [](ReadingsServer& server, QDate first, QDate last) {
        httplib::Client client("127.0.0.1", server.start());
        const QString url = FormatReadingsUrl(server.baseAddress(), QStringLiteral("860002"), first, last);
        const auto result = client.Get(url.mid(server.baseAddress().size() - 1).toStdString());
        QStringList dates;
        EXPECT_TRUE(result);
        if (result)
            for (const AnswerRow& row : rowsOf(ParseReadingsAnswer(bytesOf(result->body))))
                dates.append(row.date);
        return dates;
    };
    ReadingsServer::Options options = smallDataSet();
    // servedAt fixes the answering moment at 12:00 on the last day, so the server answers as if it
    // were noon.
    options.servedAt = QDateTime(options.today, QTime(12, 0));
    ReadingsServer noon(options);
    QStringList expected;
    // All four readings of 09.03 plus those of 10.03 up to 12:00:00, six in all, so two of the
    // last day's four fall before noon.
    for (const ReadingsServer::Reading& reading : noon.readings(860002))
        if (reading.date >= QStringLiteral("20180309") && reading.date <= QStringLiteral("20180310120000"))
            expected.append(reading.date);
    EXPECT_EQ(expected.size(), 6) << "the day's readings of the afternoon and the evening are still to come";
    EXPECT_EQ(servedDates(noon, QDate(2018, 3, 9), QDate(2018, 3, 10)), expected);

    options = smallDataSet();
    // Without servedAt the server goes by its own clock, and a data set ending today has readings
    // still ahead of it.
    options.today = QDate::currentDate();
    ReadingsServer now(options);
    const QStringList dates = servedDates(now, options.today.addDays(-1), options.today);
    // Taken after the answer arrived, so every served date must be no later than this moment.
    const QString answered = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    EXPECT_FALSE(dates.isEmpty());
    for (const QString& date : dates)
        EXPECT_LE(date, answered);
}

// Reads the generated data directly, with no server started.
TEST(ReadingsServer, DataSetIsFixedBySeedWithGrowingValuesAndIdsThatArePrefixesOfOthers) {
    const ReadingsServer::Options options = smallDataSet();
    ReadingsServer server(options);
    QSet<QString> ids;
    bool someIdIsAPrefixOfAnother = false;
    for (int scanner = 860001; scanner <= 860003; ++scanner) {
        const QList<ReadingsServer::Reading> readings = server.readings(scanner);
        ASSERT_EQ(readings.size(), 12);
        for (qsizetype i = 0; i < readings.size(); ++i) {
            const ReadingsServer::Reading& reading = readings[i];
            // Values are five characters wide, so the string comparison below is also a numeric
            // one.
            EXPECT_EQ(reading.pok.size(), 5);
            EXPECT_TRUE(reading.bat >= 0 && reading.bat <= 100 && reading.csq >= 0 && reading.csq <= 100);
            EXPECT_TRUE(reading.nsmod >= 1 && reading.nsmod <= 5);
            if (i > 0) {
                EXPECT_GT(reading.pok, readings[i - 1].pok);
            }
            // Each new id is checked only against the ids seen before it, across all scanners.
            for (const QString& id : std::as_const(ids))
                someIdIsAPrefixOfAnother = someIdIsAPrefixOfAnother || reading.id.startsWith(id);
            EXPECT_FALSE(ids.contains(reading.id)) << reading.id.toStdString();
            ids.insert(reading.id);
        }
    }
    // The set must hold at least one id that extends another, for code that matches ids by prefix.
    EXPECT_TRUE(someIdIsAPrefixOfAnother);
    // The small set has three scanners, so a fourth number has no readings.
    EXPECT_TRUE(server.readings(860004).isEmpty());

    // The same options give the same data, while another seed changes it.
    ReadingsServer same(options);
    EXPECT_EQ(same.readings(860002).last().pok, server.readings(860002).last().pok);
    EXPECT_EQ(same.readings(860002).last().date, server.readings(860002).last().date);
    ReadingsServer::Options reseeded = options;
    reseeded.seed = 2;
    EXPECT_NE(ReadingsServer(reseeded).readings(860002).last().pok, server.readings(860002).last().pok);
}

// The error scanner, an unknown number and an empty idmodem must all get the same no-data error.
TEST(ReadingsServer, UnknownAndErrorScannersGetTheNoDataErrorInTheChosenEncoding) {
    const QString noData = QStringLiteral("Нет данных по контроллеру");
    for (const QString& encoding : {QStringLiteral("utf-8"), QStringLiteral("windows-1251")}) {
        ReadingsServer::Options options = smallDataSet();
        options.encoding = encoding;
        ReadingsServer server(options);
        httplib::Client client("127.0.0.1", server.start());
        for (const char* modem : {"860003", "999", ""}) {
            const auto result = client.Get(readingsPath(modem));
            ASSERT_TRUE(result);
            const QByteArray body = bytesOf(result->body);
            EXPECT_TRUE(body.startsWith("<?xml version=\"1.0\" encoding=\"" + encoding.toLatin1() + "\"?>"));
            // The expected bytes in each encoding, produced here rather than written out.
            const QByteArray expectedBytes =
                encoding == u"utf-8" ? noData.toUtf8() : windows1251::encode(noData).value();
            EXPECT_TRUE(body.contains(expectedBytes)) << encoding.toStdString() << ' ' << modem;
            const ReadingsAnswer answer = ParseReadingsAnswer(body);
            ASSERT_EQ(answer.elements.size(), 1);
            // Whichever encoding was used on the wire, the parser gives back the same text.
            EXPECT_EQ(std::get<AnswerError>(answer.elements.first()).text, noData);
        }
        // rows of a known scanner come in the chosen encoding too
        EXPECT_EQ(rowsOf(ParseReadingsAnswer(bytesOf(client.Get(readingsPath("860001"))->body))).size(), 12);
    }
}

// Compares a server that pads pictures to 70000 bytes with one that serves them at their natural
// size.
TEST(ReadingsServer, PicturesAreJpegDialsOfTheirReading) {
    ReadingsServer::Options options = smallDataSet();
    options.pictureBytes = 70000;
    ReadingsServer padded(options);
    options.pictureBytes = 0;
    ReadingsServer natural(options);
    httplib::Client naturalClient("127.0.0.1", natural.start());
    httplib::Client paddedClient("127.0.0.1", padded.start());

    const QList<ReadingsServer::Reading> readings = natural.readings(860001);
    QByteArray previous;
    // The first and the last reading of 860001 must get pictures that differ from each other.
    for (const ReadingsServer::Reading& reading : {readings.first(), readings.last()}) {
        // img is a relative path such as "photos/860001/<id>.jpg", so it needs a leading slash to
        // be requested.
        const std::string path = '/' + reading.img.toStdString();
        const auto result = naturalClient.Get(path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), "image/jpeg");
        const QByteArray jpeg = bytesOf(result->body);
        // Start and end markers of a JPEG stream.
        EXPECT_TRUE(jpeg.startsWith("\xFF\xD8") && jpeg.endsWith("\xFF\xD9"));
        EXPECT_EQ(QImage::fromData(jpeg, "JPEG").size(), QSize(320, 240));
        EXPECT_NE(jpeg, previous) << "two readings, one picture";
        previous = jpeg;
        // served again from the cache, byte for byte
        EXPECT_EQ(bytesOf(naturalClient.Get(path)->body), jpeg);

        const QByteArray large = bytesOf(paddedClient.Get(path)->body);
        // The padded file may fall up to three bytes short of the requested size but never exceeds
        // it, and it decodes to the very same image as the natural one.
        EXPECT_GE(large.size(), 70000 - 3);
        EXPECT_LE(large.size(), 70000);
        EXPECT_EQ(QImage::fromData(large, "JPEG"), QImage::fromData(jpeg, "JPEG"));
    }

    // An unknown id, id 1 (a reading of 860001) under 860002's folder, and a name that is not .jpg
    // are all answered 404.
    for (const char* missing : {"/photos/860001/999999.jpg", "/photos/860002/1.jpg", "/photos/860001/1.png"})
        EXPECT_EQ(naturalClient.Get(missing)->status, 404) << missing;
}

// A fault is armed with a hit count and a text the request must contain; requests that do not
// match pass untouched.
TEST(ReadingsServer, InjectedFaultsHitTheMatchingRequestsOnly) {
    ReadingsServer server(smallDataSet());
    const int port = server.start();
    httplib::Client client("127.0.0.1", port);

    const struct {
        Fault fault;
        int status;
        std::string body;
    } answered[] = {
        {Fault::HttpStatus404, 404, "Not Found"},
        {Fault::HttpStatus500, 500, "Internal Server Error"},
        {Fault::NotXml, 200, "<html>not xml"},
    };
    for (const auto& c : answered) {
        // Arms the fault for the next two requests whose text contains idmodem=860002.
        server.injectFault(c.fault, 2, QStringLiteral("idmodem=860002"));
        // A request for another scanner neither meets the fault nor uses up its count.
        EXPECT_EQ(client.Get(readingsPath("860001"))->status, 200);
        for (int time = 0; time < 2; ++time) {
            const auto result = client.Get(readingsPath("860002"));
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, c.status);
            EXPECT_EQ(result->body, c.body);
        }
        // After its two hits the fault is spent and the scanner answers normally again.
        const auto healed = client.Get(readingsPath("860002"));
        EXPECT_EQ(healed->status, 200);
        EXPECT_EQ(rowsOf(ParseReadingsAnswer(bytesOf(healed->body))).size(), 12);
    }

    // One reset aimed at picture requests: the readings request just before it passes with a clean
    // close.
    server.injectFault(Fault::ResetConnection, 1, QStringLiteral("photos/"));
    EXPECT_EQ(errnoOfRawRequest(port, readingsPath("860001")), 0);
    EXPECT_EQ(errnoOfRawRequest(port, "/photos/860001/1.jpg"), ECONNRESET);
    // Armed with no count or text, the fault hits the very next request, here a picture, and then
    // only once.
    server.injectFault(Fault::ResetConnection);
    const auto reset = client.Get("/photos/860001/1.jpg");
    EXPECT_FALSE(reset);
    // httplib reports the reset as a read error.
    EXPECT_EQ(reset.error(), httplib::Error::Read);
    EXPECT_EQ(client.Get("/photos/860001/1.jpg")->status, 200) << "the server goes on after a reset";

    // A slow answer takes at least 1400 ms but still brings the full answer.
    server.injectFault(Fault::SlowAnswer);
    QElapsedTimer clock;
    clock.start();
    const auto slow = client.Get(readingsPath("860001"));
    EXPECT_GE(clock.elapsed(), 1400);
    ASSERT_TRUE(slow);
    EXPECT_EQ(rowsOf(ParseReadingsAnswer(bytesOf(slow->body))).size(), 12);

    // Three faults times four requests (one passing, two hit, one healed) give 12, plus the two
    // raw requests, the two picture requests and the slow one: 17. Requests a fault answered count
    // too.
    EXPECT_EQ(server.requestCount(), 3 * 4 + 2 + 2 + 1);
}

// An empty reading is served without its value until completeEmptyReadings() fills it in, after
// which its row carries the generated value.
TEST(ReadingsServer, EmptyReadingsAreServedWithTheirValueOnceCompleted) {
    ReadingsServer server(smallDataSet());
    httplib::Client client("127.0.0.1", server.start());
    const auto rowsNow = [&] { return rowsOf(ParseReadingsAnswer(bytesOf(client.Get(readingsPath("860001"))->body))); };

    const QList<ReadingsServer::Reading> readings = server.readings(860001);
    const QList<AnswerRow> before = rowsNow();
    ASSERT_EQ(before.size(), readings.size());
    int empty = 0;
    for (qsizetype i = 0; i < before.size(); ++i)
        empty += before[i].pok.isEmpty() ? 1 : 0;
    // The set must hold both kinds of reading, so the comparison below covers a change and a
    // non-change.
    ASSERT_GT(empty, 0) << "the data set should hold empty readings";
    ASSERT_LT(empty, before.size());

    server.completeEmptyReadings();
    const QList<AnswerRow> after = rowsNow();
    ASSERT_EQ(after.size(), readings.size());
    for (qsizetype i = 0; i < after.size(); ++i) {
        // Completing changes values only: the rows keep their ids and their order.
        EXPECT_EQ(after[i].id, before[i].id);
        EXPECT_EQ(after[i].pok, readings[i].pok);
    }
}

// Update files are served only under /Software_Update/, only from the configured folder, and only
// when such a folder is given.
TEST(ReadingsServer, UpdateFilesComeFromTheUpdateFolderOnly) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("Update_inf.XML")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<update/>");
    file.close();

    ReadingsServer::Options options = smallDataSet();
    options.updateFolder = folder.path();
    ReadingsServer withFolder(options);
    ReadingsServer withoutFolder(smallDataSet());
    httplib::Client client("127.0.0.1", withFolder.start());
    httplib::Client other("127.0.0.1", withoutFolder.start());

    const auto found = client.Get("/Software_Update/Update_inf.XML");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->status, 200);
    EXPECT_EQ(found->body, "<update/>");
    EXPECT_EQ(client.Get("/Software_Update/missing.exe")->status, 404);
    // An encoded "../" must not reach a file, even one that exists in the folder.
    EXPECT_EQ(client.Get("/Software_Update/..%2FUpdate_inf.XML")->status, 404);
    // A server without an update folder finds nothing.
    EXPECT_EQ(other.Get("/Software_Update/Update_inf.XML")->status, 404);
}

// The demo's set: 12 scanners, 10 days on the server, of which a download of depth 7 brings the last 7.
TEST(ReadingsServer, AWeekOrMoreHoldsTheCasesAnOperatorHasToNoticeAndOtherwiseThePlainSet) {
    // The full set with its cases switched on by default; a second server built from the same
    // options with the cases switched off gives the plain set to compare against.
    ReadingsServer::Options options;
    options.scanners = 12;
    options.days = 10;
    options.today = QDate(2018, 3, 10);
    const ReadingsServer server(options);
    options.withCases = false;
    const ReadingsServer plain(options);
    // Today minus six days is the first of the seven days a download of depth 7 brings: 20180304.
    const QString firstDay = options.today.addDays(-6).toString(QStringLiteral("yyyyMMdd"));
    // Scanners whose cases change their values, so only their values may differ from the plain
    // set.
    const QList<int> changedValues = {860006, 860007, 860008, 860009, 860010, 860011};
    const QMap<int, ReadingsServer::ReplacedMeter> replaced = server.replacedMeters();
    ASSERT_EQ(replaced.keys(), QList<int>{860010});

    QMap<int, QString> verdicts;
    QStringList outOfLine;
    for (int scanner = 860001; scanner <= 860012; ++scanner) {
        QList<ReadingsServer::Reading> downloaded;
        QList<MaintenanceReading> history;
        // A date "20180304HHmmss" starts with firstDay and is longer, so it compares greater and
        // the first day is kept.
        for (const ReadingsServer::Reading& reading : server.readings(scanner))
            if (reading.date >= firstDay) {
                downloaded.append(reading);
                history.append(
                    {QDateTime::fromString(reading.date, QStringLiteral("yyyyMMddHHmmss")), reading.bat, reading.csq});
            }
        // The maintenance verdict is computed from the downloaded week's battery and signal
        // history alone.
        const MaintenanceRow row = maintenanceRow({scanner, {}, {}, {}, false}, history, options.today, {});
        if (!row.verdictText.isEmpty())
            verdicts.insert(scanner, row.verdictText);
        if (scanner == 860002) {
            ASSERT_TRUE(row.batterySpent);
            // The battery of 860002 must run out between 7 and 21 days after today.
            EXPECT_TRUE(options.today.daysTo(*row.batterySpent) >= 7 && options.today.daysTo(*row.batterySpent) <= 21);
        }

        for (qsizetype i = 1; i < downloaded.size(); ++i) {
            const int step = downloaded[i].pok.toInt() - downloaded[i - 1].pok.toInt();
            // A drop right after a jump of more than 1000 is the return from a misreading, not a
            // fault of its own.
            const bool afterAJump = i > 1 && downloaded[i - 1].pok.toInt() - downloaded[i - 2].pok.toInt() > 1000;
            // A fall of more than 99000 is the counter passing 99999 and starting again.
            if (scanner == 860009 && step < -99000) {
                outOfLine.append(QStringLiteral("860009: past 99999"));
            } else if (scanner == 860010 && downloaded[i].id == replaced[860010].firstReadingId) {
                outOfLine.append(QStringLiteral("860010: a new meter"));
                EXPECT_LT(downloaded[i].pok.toInt(), 50);
                EXPECT_GE(replaced[860010].lastOfOld, downloaded[i - 1].pok.toInt());
                EXPECT_LT(replaced[860010].lastOfOld, downloaded[i - 1].pok.toInt() + 40);
            } else if (step > 1000 || (step < 0 && !afterAJump)) {
                // A misreading sits about 5000 above the reading before it.
                outOfLine.append(
                    QStringLiteral("%1: %2").arg(scanner).arg(step > 1000 ? qRound(step / 1000.0) * 1000 : step));
                EXPECT_EQ(downloaded[i].er, 0) << "recognised with confidence";
                EXPECT_FALSE(downloaded[i].servedEmpty);
            }
        }

        // The cases change values only: the other readings are those of the plain set.
        const QList<ReadingsServer::Reading> expected = plain.readings(scanner);
        const QList<ReadingsServer::Reading> held = server.readings(scanner);
        // 860003 holds 16 readings fewer than in the plain set; all the others hold the same
        // number.
        ASSERT_EQ(held.size(), expected.size() - (scanner == 860003 ? 16 : 0));
        for (qsizetype i = 0; i < held.size(); ++i) {
            EXPECT_EQ(held[i].id, expected[i].id);
            EXPECT_EQ(held[i].date, expected[i].date);
            if (!changedValues.contains(scanner)) {
                EXPECT_EQ(held[i].pok, expected[i].pok);
            }
        }
    }
    // Exactly these three scanners get a verdict, and none of the others.
    ASSERT_EQ(verdicts.keys(), (QList<int>{860002, 860003, 860008}));
    EXPECT_TRUE(verdicts[860002].startsWith(QStringLiteral("Заменить батарею до ")));
    // The verdict for 860003 names four days without contact.
    EXPECT_EQ(verdicts[860003], QStringLiteral("Нет связи 4 дня"));
    EXPECT_EQ(verdicts[860008], QStringLiteral("Слабый сигнал"));
    // Listed in scanner order and, within a scanner, by time; 860007 holds two misreadings.
    EXPECT_EQ(outOfLine, (QStringList{QStringLiteral("860006: -90"), QStringLiteral("860007: 5000"),
                                      QStringLiteral("860007: 5000"), QStringLiteral("860009: past 99999"),
                                      QStringLiteral("860010: a new meter"), QStringLiteral("860011: 5000")}));
}
