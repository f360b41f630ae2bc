/*
 * Drives the update window and its check end to end against a local readings server whose update
 * folder each test fills. serve() writes the description and starts the server, and
 * createUpdateWindow() stores the address and builds the window, which starts the check.
 * waitForOffer() or waitForEnd() then turns the event loop until the check waits for the operator
 * or has finished. The shell and process-control doubles record what would be opened and how the
 * client would end, and the fixture's data folder shows what was written. Free-standing tests
 * cover failure captions, removal of installed updates, the description parser and the file-name
 * rule.
 */
#include "base/EventLog.h"
#include "base/Failure.h"
#include "db/Database.h"
#include "support/MainWindowFixture.h"
#include "support/TestCertificates.h"
#include "support/Waits.h"
#include "tools/readings_server/ReadingsServer.h"
#include "ui/common/WindowContext.h"
#include "ui/update/Updatesoftware.h"
#include "update/Threadupdate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace vornic;
using namespace Qt::StringLiterals;

namespace {

// The description's name in the served folder; deleting it there makes the server answer 404 for
// it.
const QString kDescription = QStringLiteral("Update_inf.XML");

// Wraps the rows in an XML declaration and an Update root element, encoded as UTF-8.
QByteArray description(const QString& rows) {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Update>") + rows + QStringLiteral("</Update>"))
        .toUtf8();
}

// Byte i is the low eight bits of i * 7 + 3: i = 0 gives 3, and i = 37 gives 262, stored as 6. The
// content depends on the size alone, so two calls with the same size always give equal files.
QByteArray updateBytes(qsizetype size) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

// The update window over a main window on a fresh database, against a local server whose "Software_Update/" folder
// the test fills.
class UpdateCheckTest : public test::MainWindowTest {
protected:
    // The folder the server serves; the description and the update files are written into it.
    QTemporaryDir updateFolder;
    std::unique_ptr<ReadingsServer> server;
    std::unique_ptr<TForm9> form9;

    void SetUp() override { openWindow(); }

    void TearDown() override {
        form9.reset(); // the check ends before the server goes
        server.reset();
    }

    // With certificates the server uses that certificate and key, otherwise it runs without them.
    // pieceDelayMs slows the transfer so a test can act while it runs. Each call replaces the
    // running server.
    void serve(const QByteArray& updateDescription, int pieceDelayMs = 0,
               const std::optional<test::TestCertificates>& certificates = std::nullopt) {
        writeFile(kDescription, updateDescription);
        ReadingsServer::Options options;
        options.updateFolder = updateFolder.path();
        options.updatePieceDelayMs = pieceDelayMs;
        if (certificates) {
            options.certificateFile = certificates->certificateFile;
            options.keyFile = certificates->keyFile;
        }
        server = std::make_unique<ReadingsServer>(options);
        server->start();
    }

    void writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(QDir(updateFolder.path()).filePath(name));
        // Truncate leaves no tail of a longer earlier file. The assertion returns from this helper
        // only, not from the test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Start-up's creation of the update window, with the server (or the given address) as the base address.
    TForm9& createUpdateWindow(const QString& link = {}, const QString& clientVersion = QStringLiteral(" 83 ")) {
        // A null link means the running server's address; a non-null one, even "0", is stored as
        // given.
        context().settings().writeString(QStringLiteral("Edit_link"), QStringLiteral("link"),
                                         link.isNull() ? server->baseAddress() : link);
        // The default client version " 83 " has spaces around it. The first test's equal-version
        // case, a row of 83 that is not offered, shows that the spaces do not change the
        // comparison.
        form9 = std::make_unique<TForm9>(context(), clientVersion, TForm9::MainWindow{window.get(), window->Timer1()});
        return *form9;
    }

    // Waits until the check has ended and its last signals have reached the windows.
    void waitForEnd() {
        VORNIC_WAIT_FOR(form9->updateCheck().isFinished(), 15000);
        // processEvents delivers the signals queued as the check finished, before the test reads
        // the window.
        QCoreApplication::processEvents();
    }

    void waitForOffer() {
        VORNIC_WAIT_FOR(form9->updateCheck().waitingForOperator(), 15000);
        QCoreApplication::processEvents();
    }

    QString caption() const { return form9->windowTitle(); }

    // The check ended with the newer version refused: the window, once the timer shows it, says why on a line of
    // its own and offers nothing; nothing is opened and the client goes on.
    void expectRefusal(const QString& why) {
        const Ui::TForm9& ui = form9->form();
        EXPECT_FALSE(ui.LabelRefusal->isHidden());
        EXPECT_TRUE(ui.LabelRefusal->wordWrap());
        EXPECT_TRUE(ui.LabelRefusal->text().startsWith(why)) << ui.LabelRefusal->text().toStdString();
        EXPECT_TRUE(ui.Button2->isHidden()) << "no \"Скачать\"";
        EXPECT_TRUE(ui.LabelVersion->isHidden()) << "no \"Доступна версия\"";
        EXPECT_FALSE(ui.Button1->isHidden());
        EXPECT_EQ(caption().toStdString(), "Обновление отклонено") << "the caption only names it";
        EXPECT_TRUE(window->Timer1().isActive()) << "the window is shown with the refusal";
        EXPECT_TRUE(services.shell.targets.isEmpty());
        EXPECT_TRUE(services.process.exitCodes.isEmpty());
    }
    QStringList dataFolderFiles() const {
        // Lists files only, so the DB and Updates folders never appear.
        return QDir(fixture.folder()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }
    QString updatesFolder() const { return fixture.folder() + QStringLiteral("Updates/"); }
    QStringList updateFolderFiles() const {
        // Folders and hidden entries count too, so any leftover of a transfer shows up.
        return QDir(updatesFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The client's own files, by name in the data folder, with their bytes; a missing one is listed empty.
    QMap<QString, QByteArray> clientFiles() const {
        QStringList names = {QStringLiteral("options.ini"), QStringLiteral("compare_bd.xml"),
                             QStringLiteral("DB/FB_PROJECT.GDB")};
        // Adds whatever files are in the data folder at that moment, so a file the update created
        // there enters the map and makes it differ from an earlier one.
        names += dataFolderFiles();
        QMap<QString, QByteArray> files;
        for (const QString& name : names) {
            QFile file(fixture.folder() + name);
            files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        }
        return files;
    }
};

TEST_F(UpdateCheckTest, OnlyTheFirstNewerRowLeadsToAnOfferAndSwitchesTheTimerOn) {
    struct Case {
        const char* name;
        QByteArray description;
        bool offered;
    };
    // In "older row first", 82 is not newer and an element other than row is no entry, so the
    // signed 84 row is offered. In "a bad version ends the check", a row without Version ends the
    // check before the 84 row is read.
    const Case cases[] = {
        {"equal version", description(QStringLiteral("<row Version=\"83\" Put=\"VornicClient.exe\"/>")), false},
        {"older version", description(QStringLiteral("<row Version=\"9\" Put=\"VornicClient.exe\"/>")), false},
        {"newer version", description(signedUpdateRow(QStringLiteral("84"), QStringLiteral("VornicClient.exe"), {})),
         true},
        {"older row first",
         description(QStringLiteral("<row Version=\"82\" Put=\"a.exe\"/><other Version=\"99\"/>") +
                     signedUpdateRow(QStringLiteral("84"), QStringLiteral("b.exe"), {})),
         true},
        {"version not a number", description(QStringLiteral("<row Version=\"8x4\" Put=\"VornicClient.exe\"/>")), false},
        {"a bad version ends the check before a newer row",
         description(QStringLiteral("<row Put=\"a.exe\"/><row Version=\"84\" Put=\"b.exe\"/>")), false},
        {"not XML", QByteArray("<html>no description"), false},
        {"only other elements", description(QStringLiteral("<Row Version=\"84\"/>")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.description);
        // The timer runs before the window is made, so the next check shows that creating the
        // window switches it off.
        window->Timer1().start();
        createUpdateWindow();
        EXPECT_FALSE(window->Timer1().isActive()) << "switched off as the check is made";
        if (c.offered)
            waitForOffer();
        else
            waitForEnd();
        // Only an offer turns the timer back on; the window itself stays hidden either way.
        EXPECT_EQ(window->Timer1().isActive(), c.offered);
        EXPECT_EQ(caption(), QStringLiteral("Поиск новой версии ПО")) << "nothing is reported";
        EXPECT_FALSE(form9->isVisible());
        // Each case stops the timer and drops the window before its server, so the next case
        // starts with neither.
        window->Timer1().stop();
        form9.reset();
        server.reset();
    }
    EXPECT_TRUE(services.shell.targets.isEmpty());
    EXPECT_TRUE(services.process.exitCodes.isEmpty());
}

TEST(UpdateFailureCaption, FollowsTheStatusOrTheSocketError) {
    using Kind = HttpFailure::Kind;
    // An empty optional means updateFailureCaption must give no caption for that failure.
    const std::optional<QString> none;
    const QString unreachable = QStringLiteral("Не удалось подключится к удалённому серверу");
    const struct {
        HttpFailure failure;
        std::optional<QString> caption;
    } cases[] = {
        {{Kind::Protocol, 400, QStringLiteral("Bad Request")},
         QStringLiteral("400 C") + QStringLiteral("ервер обнаружил в запросе клиента синтаксическую ошибку")},
        {{Kind::Protocol, 401, QStringLiteral("Unauthorized")},
         QStringLiteral("401 Запрос требует идентификации пользователя.")},
        {{Kind::Protocol, 404, QStringLiteral("Not Found")}, QStringLiteral("404 Страница не найдена")},
        {{Kind::Protocol, 503, QStringLiteral("Service Unavailable")}, QStringLiteral("503 Service Unavailable")},
        {{Kind::Socket, 11001, {}}, unreachable},
        {{Kind::Socket, 10054, {}}, unreachable},
        {{Kind::Socket, 10061, {}}, none},
        {{Kind::Socket, 10060, {}}, none},
        {{Kind::TooLarge, 1024, {}}, none},
        {{Kind::Interrupted, 0, {}}, none},
        {{Kind::Certificate, 10,
          QStringLiteral("сертификат сервера не прошёл проверку (срок действия сертификата истёк)")},
         unreachable + QStringLiteral(": сертификат сервера не прошёл проверку (срок действия сертификата истёк)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure.describe().toStdString());
        const std::optional<QString> caption = updateFailureCaption(c.failure);
        // Presence is asserted first, so a missing caption is never dereferenced below.
        ASSERT_EQ(caption.has_value(), c.caption.has_value());
        if (caption) {
            EXPECT_EQ(caption->toStdString(), c.caption->toStdString());
        }
    }
}

TEST_F(UpdateCheckTest, AFailedDescriptionRequestLeavesItsCaptionOnTheHiddenWindow) {
    // The server starts with an empty description, which is then deleted, so every request for it
    // is answered 404.
    serve(QByteArray());
    QFile::remove(QDir(updateFolder.path()).filePath(kDescription)); // the server answers 404
    // The first case asks the server, the second a host under the reserved .invalid domain, which
    // never resolves, and the third the address "0".
    const struct {
        const char* name;
        QString link;
        QString caption;
    } cases[] = {
        {"404", server->baseAddress(), QStringLiteral("404 Страница не найдена")},
        {"host not found", QStringLiteral("http://no-such-host.invalid/"),
         QStringLiteral("Не удалось подключится к удалённому серверу")},
        {"no address set", QStringLiteral("0"), QStringLiteral("Не удалось подключится к удалённому серверу")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each window replaces the previous one while the same server keeps running.
        createUpdateWindow(c.link);
        waitForEnd();
        EXPECT_EQ(caption().toStdString(), c.caption.toStdString());
        EXPECT_FALSE(form9->isVisible());
        EXPECT_FALSE(window->Timer1().isActive());
    }
}

// An update server at an "https" address is asked only when its certificate checks against the office's authority.
TEST_F(UpdateCheckTest, OverHttpsTheOfferComesOnlyFromAServerWhoseCertificateChecks) {
    const QTemporaryDir folder;
    // Two independent authorities; ca_file tells the client to trust only the office's.
    const test::TestCertificates office = test::makeTestCertificates(folder.path(), QStringLiteral("office"));
    const test::TestCertificates stranger = test::makeTestCertificates(folder.path(), QStringLiteral("stranger"));
    const QByteArray file = updateBytes(1024);
    const QByteArray offer =
        description(signedUpdateRow(QStringLiteral("84"), QStringLiteral("VornicClient_84.exe"), file));
    context().settings().writeString(QStringLiteral("Edit_link"), QStringLiteral("ca_file"), office.authorityFile);

    // The first server shows the stranger's certificate, so the connection fails before any
    // request is counted.
    serve(offer, 0, stranger);
    writeFile(QStringLiteral("VornicClient_84.exe"), file);
    createUpdateWindow();
    waitForEnd();
    EXPECT_EQ(caption().toStdString(),
              "Не удалось подключится к удалённому серверу: сертификат сервера не прошёл проверку (сертификат выдан "
              "центром, которому нет доверия)");
    EXPECT_EQ(server->requestCount(), 0);

    // The first window goes before serve() replaces its server.
    form9.reset();
    serve(offer, 0, office);
    createUpdateWindow();
    waitForOffer();
    // Pressing Скачать fetches the file, which must land in Updates/ byte for byte.
    form9->Button2Click();
    waitForEnd();
    QFile saved(updatesFolder() + QStringLiteral("VornicClient_84.exe"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), file);
}

// How the client then ends, its pending work committed and its settings written, is the orderly end's (ClientEnd).
TEST_F(UpdateCheckTest, DownloadSavesOpensAndAsksTheClientToEnd) {
    const QByteArray file = updateBytes(300 * 1024);
    // An older row comes first and is skipped, and the signed 84 row follows. With 20 ms between
    // pieces, the download lasts long enough for the checks made while it runs.
    serve(description(QStringLiteral("<row Version=\"80\" Put=\"old.exe\"/>") +
                      signedUpdateRow(QStringLiteral("84"), QStringLiteral("VornicClient_84.exe"), file)),
          20);
    writeFile(QStringLiteral("VornicClient_84.exe"), file);

    createUpdateWindow();
    waitForOffer();
    form9->show();
    form9->Button2Click();
    // The press starts the download at once: the button is disabled and the check no longer waits
    // for the operator.
    EXPECT_FALSE(form9->form().Button2->isEnabled());
    EXPECT_FALSE(form9->updateCheck().proceed()) << "a second press finds no check waiting";
    VORNIC_WAIT_FOR_EQ(caption(), QStringLiteral("Идет загрузка обновления"), 5000);
    waitForEnd();

    const QString target = updatesFolder() + QStringLiteral("VornicClient_84.exe");
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), file);
    // The bar's maximum and value both end at the file's byte count, here 300 * 1024 = 307200.
    EXPECT_EQ(form9->form().ProgressBar1->maximum(), file.size());
    EXPECT_EQ(form9->form().ProgressBar1->value(), file.size());
    // The saved file is handed to the shell, and the client asks to exit with code 0.
    EXPECT_EQ(services.shell.targets, QStringList{target});
    EXPECT_EQ(services.process.exitCodes, QList<int>{0});
}

// The bar has carried the description's own transfer while the window was hidden: the offer shows the version
// and an empty bar, neither full nor busy, until the update itself is fetched.
TEST_F(UpdateCheckTest, TheOfferNamesItsVersionAndWaitsWithAnEmptyBar) {
    const QByteArray file = updateBytes(64 * 1024);
    serve(description(signedUpdateRow(QStringLiteral("84"), QStringLiteral("VornicClient_84.exe"), file)));
    writeFile(QStringLiteral("VornicClient_84.exe"), file);
    createUpdateWindow();
    waitForOffer();
    form9->show();
    const Ui::TForm9& ui = form9->form();
    EXPECT_EQ(ui.LabelVersion->text(), QStringLiteral("Доступна версия 84"));
    EXPECT_TRUE(ui.LabelVersion->isVisible());
    // The bar keeps the positive maximum left by the description's transfer, but its value is back
    // at 0.
    EXPECT_GT(ui.ProgressBar1->maximum(), 0);
    EXPECT_EQ(ui.ProgressBar1->value(), 0);

    form9->Button2Click();
    waitForEnd();
    EXPECT_EQ(ui.ProgressBar1->maximum(), file.size());
    EXPECT_EQ(ui.ProgressBar1->value(), file.size());
}

// A downloaded update waits in Updates/ until the client runs as its version: from then on it is needless.
TEST_F(UpdateCheckTest, ADownloadedUpdateGoesAtTheFirstStartOfItsVersion) {
    const QByteArray file = updateBytes(4096);
    serve(description(signedUpdateRow(QStringLiteral("84"), QStringLiteral("VornicClient_84.exe"), file)));
    writeFile(QStringLiteral("VornicClient_84.exe"), file);
    createUpdateWindow();
    waitForOffer();
    form9->Button2Click();
    waitForEnd();
    // The download leaves the file and a record of its version beside it, and nothing else.
    const QStringList downloaded = {QStringLiteral("VornicClient_84.exe"),
                                    QStringLiteral("VornicClient_84.exe.version")};
    ASSERT_EQ(updateFolderFiles(), downloaded);
    form9.reset();

    // Creating the window runs the removal. Under version 83 the update is not yet installed and
    // stays; under 84 both files go.
    createUpdateWindow({}, QStringLiteral("83"));
    EXPECT_EQ(updateFolderFiles(), downloaded) << "not installed yet";
    form9.reset();
    createUpdateWindow({}, QStringLiteral("84"));
    EXPECT_EQ(updateFolderFiles(), QStringList());
}

TEST_F(UpdateCheckTest, ExitWhileTheFileIsFetchedWritesItAndOpensNothing) {
    const QByteArray file = updateBytes(640 * 1024); // ten pieces, a second in all
    serve(description(signedUpdateRow(QStringLiteral("84"), QStringLiteral("VornicClient_84.exe"), file)), 100);
    writeFile(QStringLiteral("VornicClient_84.exe"), file);
    createUpdateWindow();
    waitForOffer();
    form9->show();
    form9->Button2Click();
    // Waits until the size is known and some bytes have arrived, then checks that not all have, so
    // Выход is pressed midway.
    VORNIC_WAIT_FOR_EQ(form9->form().ProgressBar1->maximum(), file.size(), 5000);
    VORNIC_WAIT_FOR(form9->form().ProgressBar1->value() > 0, 5000);
    ASSERT_LT(form9->form().ProgressBar1->value(), file.size());
    // Выход hides the window, but the transfer goes on to its end.
    form9->Button1Click();
    EXPECT_FALSE(form9->isVisible());
    waitForEnd();

    QFile saved(updatesFolder() + QStringLiteral("VornicClient_84.exe"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), file) << "the transfer completes in the background";
    EXPECT_TRUE(services.shell.targets.isEmpty());
    EXPECT_TRUE(services.process.exitCodes.isEmpty());
}

// Operators install what waits in the data folder, so a transfer that does not complete must leave nothing there:
// neither an empty file nor the part that arrived, nor a temporary one.
TEST_F(UpdateCheckTest, AFailedOrInterruptedDownloadLeavesNoFile) {
    const QByteArray file = updateBytes(640 * 1024); // a second in all
    serve(description(signedUpdateRow(QStringLiteral("84"), QStringLiteral("VornicClient_84.exe"), file)), 100);
    // The client's settings file is the only file expected in the data folder.
    const QStringList onlySettings{QStringLiteral("options.ini")};
    {
        SCOPED_TRACE("the server answers 404");
        // No update file has been written to the server's folder yet, so after the offer the
        // request for it is answered 404.
        createUpdateWindow();
        waitForOffer();
        form9->Button2Click();
        waitForEnd();
        EXPECT_EQ(caption().toStdString(), "404 Страница не найдена");
        EXPECT_EQ(dataFolderFiles(), onlySettings);
        EXPECT_EQ(updateFolderFiles(), QStringList());
    }
    {
        SCOPED_TRACE("the program ends midway");
        writeFile(QStringLiteral("VornicClient_84.exe"), file);
        createUpdateWindow();
        waitForOffer();
        form9->Button2Click();
        VORNIC_WAIT_FOR(form9->form().ProgressBar1->value() > 0, 5000);
        // Dropping the window while bytes arrive stands for the program ending; no partial file
        // may remain afterwards.
        form9.reset();
        EXPECT_EQ(dataFolderFiles(), onlySettings);
        EXPECT_EQ(updateFolderFiles(), QStringList());
    }
    EXPECT_TRUE(services.shell.targets.isEmpty());
    EXPECT_TRUE(services.process.exitCodes.isEmpty());
}

TEST_F(UpdateCheckTest, ExitWhileTheOfferWaitsEndsTheCheckWithoutADownload) {
    serve(description(signedUpdateRow(QStringLiteral("84"), QStringLiteral("VornicClient_84.exe"), updateBytes(10))));
    writeFile(QStringLiteral("VornicClient_84.exe"), updateBytes(10));
    createUpdateWindow();
    waitForOffer();
    const QStringList before = dataFolderFiles();
    // Выход while the offer waits ends the check without fetching anything.
    form9->Button1Click();
    waitForEnd();
    form9->Button2Click(); // no check waits: nothing happens
    // One request, for the description; the file is never asked for.
    EXPECT_EQ(server->requestCount(), 1) << "the description only";
    EXPECT_EQ(dataFolderFiles(), before);
    EXPECT_TRUE(services.shell.targets.isEmpty());
}

TEST_F(UpdateCheckTest, AFileNameThatLeavesTheDataFolderIsRefused) {
    serve(QByteArray());
    writeFile(QStringLiteral("x.exe"), updateBytes(10));
    context().settings().writeString(QStringLiteral("Edit_link"), QStringLiteral("link"), server->baseAddress());
    const QStringList before = dataFolderFiles();
    // The names cover empty and dot names, relative and absolute paths with either separator,
    // drive-letter forms, and a name that ends in a tab once XML resolves &#9;.
    const char* const names[] = {"",          ".",       "..",        "../x.exe",  "sub/x.exe",
                                 "..\\x.exe", "C:x.exe", "C:\\x.exe", "x.exe&#9;", "/tmp/x.exe"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Each name goes into an unsigned row, yet the expected refusal names the file name, so
        // the name is judged before the seal.
        writeFile(kDescription,
                  description(QStringLiteral("<row Version=\"84\" Put=\"%1\"/>").arg(QString::fromUtf8(name))));
        const int requests = server->requestCount();
        createUpdateWindow();
        waitForEnd();
        expectRefusal(u"Обновление до версии 84 отклонено: сервер указал недопустимое имя файла обновления"_s);
        EXPECT_TRUE(form9->form().LabelVersion->text().isEmpty()) << "never offered";
        // Only the description is fetched for a refused row.
        EXPECT_EQ(server->requestCount(), requests + 1) << "the description only";
        window->Timer1().stop();
        form9.reset();
    }
    EXPECT_EQ(dataFolderFiles(), before);
    EXPECT_TRUE(services.shell.targets.isEmpty());
    EXPECT_TRUE(services.process.exitCodes.isEmpty());
}

// The server names the file, and a name of the client's own must not replace the client's file: settings pointing
// at other hosts, or a schema description that changes the database at the next start.
TEST_F(UpdateCheckTest, TheUpdateGoesIntoItsOwnFolderWhateverItsNameAndTheClientsFilesStayAsTheyWere) {
    serve(QByteArray());
    context().settings().writeString(QStringLiteral("Edit_link"), QStringLiteral("link"), server->baseAddress());
    // The names of the client's settings, schema description, database folder and database file;
    // the last is taken from the fixture.
    const QStringList names = {QStringLiteral("options.ini"), QStringLiteral("compare_bd.xml"), QStringLiteral("DB"),
                               QFileInfo(fixture.path()).fileName()};
    // The fixture's file must have the name the client uses, or the last case would test nothing.
    ASSERT_EQ(names.last(), QStringLiteral("FB_PROJECT.GDB"));
    const QByteArray update = updateBytes(4096);
    for (const QString& name : names) {
        for (const bool served : {true, false}) {
            SCOPED_TRACE(name.toStdString() + (served ? ", answered 200" : ", answered 404"));
            // Each round starts with no Updates folder and with the shell and process records
            // cleared.
            QDir(updatesFolder()).removeRecursively();
            writeFile(kDescription, description(signedUpdateRow(QStringLiteral("84"), name, update)));
            // When served, the name is answered 200 with the update. Otherwise its file is removed
            // from the server's folder and the request is answered 404.
            if (served)
                writeFile(name, update);
            else
                QFile::remove(QDir(updateFolder.path()).filePath(name));
            services.shell.targets.clear();
            services.process.exitCodes.clear();
            createUpdateWindow();
            waitForOffer();
            // Taken once the offer waits, after any start-up writes, and compared after the
            // download.
            const QMap<QString, QByteArray> before = clientFiles();
            // A non-empty settings file and database make sure the comparison covers real
            // contents.
            ASSERT_FALSE(before.value(QStringLiteral("options.ini")).isEmpty());
            ASSERT_FALSE(before.value(QStringLiteral("DB/FB_PROJECT.GDB")).isEmpty());
            form9->Button2Click();
            waitForEnd();

            EXPECT_TRUE(clientFiles() == before) << "the client's files are untouched";
            if (served) {
                const QString target = updatesFolder() + name;
                QFile saved(target);
                ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
                EXPECT_EQ(saved.readAll(), update);
                EXPECT_EQ(updateFolderFiles(), (QStringList{name, name + QStringLiteral(".version")}))
                    << "and its version's record, nothing else, no temporary file";
                EXPECT_EQ(services.shell.targets, QStringList{target});
            } else {
                EXPECT_EQ(caption().toStdString(), "404 Страница не найдена");
                EXPECT_EQ(updateFolderFiles(), QStringList());
                EXPECT_TRUE(services.shell.targets.isEmpty());
            }
            form9.reset();
        }
    }
}

TEST(InstalledUpdates, OnlyThoseOfTheRunningVersionOrOlderGoAndOnlyWithTheirRecords) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString dataFolder = data.path() + QStringLiteral("/");
    // Without an Updates folder nothing is removed and an empty list comes back.
    EXPECT_EQ(removeInstalledUpdates(dataFolder, QStringLiteral("84")), QStringList()) << "no folder yet";

    const QDir updates(updateFolder(dataFolder));
    ASSERT_TRUE(QDir().mkpath(updates.path()));
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(updates.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // Each record holds the version its update installs. A record at or below the running version
    // removes both the update and the record; one that is newer, missing, empty or not a number
    // leaves both. "already-gone" is reported removed with its record although its file is absent,
    // and " 84\n" counts as 84.
    const struct {
        QString update;
        std::optional<QByteArray> record; // nothing: no record beside it
        bool present;
        bool removed;
    } files[] = {
        {QStringLiteral("older.deb"), QByteArray("83"), true, true},
        {QStringLiteral("installed.deb"), QByteArray(" 84\n"), true, true},
        {QStringLiteral("newer.deb"), QByteArray("85"), true, false},
        {QStringLiteral("unrecorded.deb"), std::nullopt, true, false},
        {QStringLiteral("garbled.deb"), QByteArray("8x"), true, false},
        {QStringLiteral("empty-record.deb"), QByteArray(), true, false},
        {QStringLiteral("already-gone.deb"), QByteArray("80"), false, true},
    };
    QStringList removed;
    QStringList staying;
    for (const auto& file : files) {
        if (file.present)
            write(file.update, "package");
        if (file.record)
            write(file.update + QStringLiteral(".version"), *file.record);
        if (file.removed)
            removed.append(file.update);
        else
            staying << file.update << (file.record ? file.update + QStringLiteral(".version") : QString());
    }
    // Updates without a record added an empty name to staying, which is taken out before
    // comparing.
    staying.removeAll(QString());
    removed.sort();
    staying.sort();

    // The running version is passed with spaces around it, which the comparison ignores.
    QStringList actuallyRemoved = removeInstalledUpdates(dataFolder, QStringLiteral(" 84 "));
    actuallyRemoved.sort();
    EXPECT_EQ(actuallyRemoved, removed);
    // Hidden files are listed too, so a leftover record would show.
    EXPECT_EQ(updates.entryList(QDir::Files | QDir::Hidden, QDir::Name), staying);
}

TEST(UpdateDescription, OnlyTheRootsRowElementsAreEntriesAndABrokenDeepOrLargeDescriptionIsRefused) {
    // Wraps inner in depth levels of a elements: depth 2 gives <a><a>inner</a></a>.
    const auto nested = [](int depth, const QByteArray& inner) {
        return QByteArray("<a>").repeated(depth) + inner + QByteArray("</a>").repeated(depth);
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QList<std::pair<QString, QString>>> rows; // nothing: refused
    };
    // Only row elements directly under the root are entries, whatever their attribute order or
    // content. Processing instructions, comments, and nested, differently cased or prefixed rows
    // are not entries. With limit L, "as deep as allowed" puts the innermost row at depth 1 + (L -
    // 2) + 1 = L and is read, while the next case reaches L + 1 and is refused. A missing Put
    // reads as a null string.
    const QList<Case> cases = {
        {"rows among other nodes",
         "<?xml version=\"1.0\"?><U><row Version=\"1\" Put=\"a\"/><?row Version=\"2\"?><x><row Version=\"3\"/>"
         "</x><!-- <row/> --><Row Version=\"5\"/><p:row Version=\"6\"/><row Put=\"b\" Version=\"4\">text</row></U>",
         QList<std::pair<QString, QString>>{{QStringLiteral("1"), QStringLiteral("a")},
                                            {QStringLiteral("4"), QStringLiteral("b")}}},
        {"the root is no entry", "<row Version=\"84\" Put=\"a\"/>", QList<std::pair<QString, QString>>{}},
        {"as deep as allowed", "<U>" + nested(kUpdateDescriptionDepthLimit - 2, "<row/>") + "<row Version=\"7\"/></U>",
         QList<std::pair<QString, QString>>{{QStringLiteral("7"), QString()}}},
        {"one level deeper", "<U>" + nested(kUpdateDescriptionDepthLimit - 1, "<row/>") + "<row Version=\"7\"/></U>",
         std::nullopt},
        {"200,000 levels", nested(200000, {}), std::nullopt},
        {"broken after its rows", "<U><row Version=\"84\" Put=\"a\"/></U><", std::nullopt},
        {"empty", {}, std::nullopt},
        {"larger than a description may be",
         "<U><row Version=\"84\" Put=\"a\"/>" + QByteArray(kUpdateDescriptionLimit, ' ') + "</U>", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A Failure from the parser means refused. A description that parses must not be one that
        // was expected to be refused.
        try {
            QList<std::pair<QString, QString>> rows;
            for (const UpdateRow& row : parseUpdateDescription(c.bytes))
                rows.append({row.version, row.put});
            ASSERT_TRUE(c.rows.has_value()) << "read, not refused";
            EXPECT_EQ(rows, *c.rows);
        } catch (const Failure&) {
            EXPECT_FALSE(c.rows.has_value()) << "refused";
        }
    }
}

TEST(UpdateFileName, PlainNamesPass) {
    // Spaces, Cyrillic letters and two dots inside a name are all allowed.
    for (const char* name : {"VornicClient.exe", "Vornic Client 84.msi", "обновление.exe", "a..b"})
        EXPECT_TRUE(isPlainFileName(QString::fromUtf8(name))) << name;
}

TEST_F(UpdateCheckTest, WindowIsAModelessOfferCentredOnTheMainWindow) {
    serve(description(QStringLiteral("<row Version=\"83\" Put=\"VornicClient.exe\"/>")));
    createUpdateWindow();
    Ui::TForm9& ui = form9->form();
    EXPECT_EQ(caption().toStdString(), "Поиск новой версии ПО");
    EXPECT_EQ(ui.Button2->text(), QStringLiteral("Скачать"));
    EXPECT_EQ(ui.Button1->text(), QStringLiteral("Выход"));
    // The window has no system menu, close, minimise or maximise buttons, so Выход is its only way
    // to close.
    EXPECT_FALSE(form9->windowFlags().testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(form9->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(form9->windowFlags().testFlag(Qt::WindowMinMaxButtonsHint));

    window->show();
    form9->show();
    EXPECT_FALSE(form9->isModal());
    // Walks the focus chain past widgets that take no focus; the first that does must be Скачать.
    QWidget* first = form9->nextInFocusChain();
    while (first->focusPolicy() == Qt::NoFocus)
        first = first->nextInFocusChain();
    EXPECT_EQ(first, ui.Button2) << "first in the tab order";
    // The centres of the two frames may differ by at most 2 pixels in x and y together.
    const QPoint offset = form9->frameGeometry().center() - window->frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2);

    // Escape, which closes a dialog, leaves this window open.
    QTest::keyClick(form9.get(), Qt::Key_Escape);
    EXPECT_TRUE(form9->isVisible()) << "only \"Выход\" closes the window";
    window->Timer1().start();
    // Activating the window stops the main window's timer.
    form9->FormActivate();
    EXPECT_FALSE(window->Timer1().isActive());

    // A transfer that announces no size gets a busy bar, not a percentage. The check's own progress (the
    // description's) must have come before.
    waitForEnd();
    // A total of -1 means the size is unknown, and a maximum of 0 turns the bar into a busy
    // indicator.
    Q_EMIT form9->updateCheck().transferProgressed(-1, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.ProgressBar1->maximum(), 0);
    Q_EMIT form9->updateCheck().transferProgressed(2000, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.ProgressBar1->maximum(), 2000);
    EXPECT_EQ(ui.ProgressBar1->value(), 500);
}

} // namespace

// Whoever answers for the server's address can offer any file: only one that a publisher the client trusts signed,
// as it was signed, is written and opened. A row without a trusted seal is refused before it is offered, a file that
// is not the one signed after its download; each refusal names its reason on the window's line and in the log, and
// leaves nothing behind. A signed update older than the running client is never offered.
TEST_F(UpdateCheckTest, OnlyAnUpdateATrustedPublisherSignedAsItIsIsWrittenAndOpened) {
    serve(QByteArray());
    context().settings().writeString(QStringLiteral("Edit_link"), QStringLiteral("link"), server->baseAddress());
    const QString name = QStringLiteral("VornicClient_84.exe");
    const QByteArray file = updateBytes(4096);
    QByteArray tampered = file;
    // Flipping the lowest bit of one byte keeps the size but changes the hash.
    tampered[100] = static_cast<char>(tampered[100] ^ 1);
    const QString signedRow = signedUpdateRow(QStringLiteral("84"), name, file);
    // offered marks rows that pass the seal and reach the offer; their file is then judged after
    // its download. A version changed after signing no longer matches the seal over the
    // description.
    const struct {
        const char* what;
        QString row;
        QByteArray served;
        bool offered;
        QString reason; // empty: written and opened
    } cases[] = {
        {"unsigned", QStringLiteral("<row Version=\"84\" Put=\"%1\"/>").arg(name), file, false,
         QStringLiteral("Обновление до версии 84 отклонено: обновление не подписано издателем.")},
        {"signed by an unknown key", signedUpdateRow(QStringLiteral("84"), name, file, makeUpdateKeyPair()), file,
         false,
         QStringLiteral("Обновление до версии 84 отклонено: обновление подписано ключом, которому эта программа не "
                        "доверяет.")},
        {"a tampered file", signedRow, tampered, true,
         QStringLiteral("Обновление до версии 84 отклонено: файл обновления не совпадает с подписанным: контрольная "
                        "сумма другая.")},
        {"a tampered version", QString(signedRow).replace(u"Version=\"84\""_s, u"Version=\"85\""_s), file, false,
         QStringLiteral("Обновление до версии 85 отклонено: подпись не сходится с описанием обновления")},
        {"a truncated file", signedRow, file.left(4000), true,
         QStringLiteral("Обновление до версии 84 отклонено: файл обновления занимает 4000 байт, а подписано 4096.")},
        {"as signed", signedRow, file, true, QString()},
    };
    const QTemporaryDir logFolder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own log file, installed for the iteration, so each refusal's warning
        // is looked for in its own log.
        EventLog log(logFolder.filePath(QString::fromUtf8(c.what)));
        const InstalledEventLog installed(log);
        QDir(updatesFolder()).removeRecursively();
        services.shell.targets.clear();
        services.process.exitCodes.clear();
        writeFile(kDescription, description(c.row));
        writeFile(name, c.served);
        const int requests = server->requestCount();
        createUpdateWindow();
        if (c.offered) {
            waitForOffer();
            EXPECT_EQ(form9->form().LabelVersion->text(), QStringLiteral("Доступна версия 84"));
            form9->Button2Click();
        }
        waitForEnd();
        // Two requests when offered, the description and the file; one otherwise.
        EXPECT_EQ(server->requestCount(), requests + (c.offered ? 2 : 1)) << "the file is asked for only when offered";
        if (c.reason.isEmpty()) {
            QFile saved(updatesFolder() + name);
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            EXPECT_EQ(saved.readAll(), file);
            EXPECT_EQ(services.shell.targets, QStringList{updatesFolder() + name});
        } else {
            expectRefusal(c.reason);
            QFile logged(log.path());
            ASSERT_TRUE(logged.open(QIODevice::ReadOnly));
            EXPECT_TRUE(logged.readAll().contains(" WARNING update: refused ")) << "and in the log";
            // A row refused before its offer never sets the version label.
            EXPECT_TRUE(c.offered || form9->form().LabelVersion->text().isEmpty()) << "a row refused is never offered";
            EXPECT_EQ(updateFolderFiles(), QStringList());
        }
        window->Timer1().stop();
        form9.reset();
    }

    SCOPED_TRACE("a signed older version");
    // Correctly signed but older than the running 83, so it is neither offered nor fetched.
    writeFile(kDescription, description(signedUpdateRow(QStringLiteral("82"), name, file)));
    const int requests = server->requestCount();
    createUpdateWindow();
    waitForEnd();
    EXPECT_EQ(server->requestCount(), requests + 1) << "the description only";
    EXPECT_FALSE(window->Timer1().isActive()) << "no offer";
}

namespace vornic {

// An administrator's "[Update] enabled=0" for every account of the workstation: no request reaches the server and
// the window never shows, while the account's own file says nothing of it.
TEST_F(UpdateCheckTest, TheCheckTurnedOffForTheWorkstationAsksTheServerNothing) {
    QTemporaryDir system;
    // A system configuration folder holding Vornic_Client/options.ini with [Update] enabled=0.
    // XDG_CONFIG_DIRS points at it for the test and is restored at the end.
    QDir().mkpath(system.filePath(QStringLiteral("Vornic_Client")));
    QFile defaults(system.filePath(QStringLiteral("Vornic_Client/options.ini")));
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write("[Update]\nenabled=0\n"); // written by hand, with LF line ends
    defaults.close();
    const QByteArray before = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_DIRS", system.path().toLocal8Bit());
    serve(description(QStringLiteral("<row Version=\"84\" Put=\"VornicClient.exe\"/>")));
    createUpdateWindow();
    // 300 ms gives any check that did start time to reach the server.
    QTest::qWait(300);
    EXPECT_EQ(server->requestCount(), 0);
    EXPECT_FALSE(form9->isVisible());
    EXPECT_FALSE(window->Timer1().isActive());
    qputenv("XDG_CONFIG_DIRS", before);
}

} // namespace vornic
