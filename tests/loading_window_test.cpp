/*
 * Drives the readings-loading window (TForm2) against a ReadingsServer that SetUp starts afresh
 * for each test. The tests cover how the depth field is checked and kept in options.ini, and how a
 * run fills the log, the progress bar and the main window's readings. They also cover what happens
 * when the window is closed mid-run or the program ends mid-parse. SetUp writes the server's
 * address into the settings before any window exists, so every TForm2 built later finds it.
 * Holding the program database's lock or stalling the server keeps a run in a known state. Counts
 * read back from IMAGE_OBJECT_DATE show what a run really committed.
 */
#include "base/IniFile.h"
#include "support/MainWindowFixture.h"
#include "support/Waits.h"
#include "tools/readings_server/ReadingsServer.h"
#include "ui/readings/Loading_data.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

using namespace vornic;

namespace {

// The first test expects this message once for each refused depth, so three refusals give a list
// of three copies.
const QString kDepthMessage =
    QStringLiteral("Глубина обновления указана в недопустимой форме. Укажите числовое значение от 1-999.");

class LoadingWindowTest : public vornic::test::MainWindowTest {
protected:
    std::unique_ptr<ReadingsServer> server;

    // With 2 days × 2 readings a day, each scanner the server serves has 4 readings. That is why
    // one marked object gives four reading lines in the log and two objects give eight stored
    // rows.
    void SetUp() override {
        ReadingsServer::Options options;
        options.scanners = 2;
        options.days = 2;
        options.readingsPerDay = 2;
        options.emptyPokPercent = 0;
        // The served dates are taken from the program's own clock, so the readings fall within the
        // depth the window asks for.
        options.today = services.clock.today();
        server = std::make_unique<ReadingsServer>(options);
        server->start();
        // The window reads the server's base address from this key. It has to be written before
        // any TForm2 is constructed.
        settings().writeString(QStringLiteral("Edit_link"), QStringLiteral("link"), server->baseAddress());
    }

    // A new IniFile on each call, so a read after a window closes sees what that window wrote on
    // closing.
    IniFile settings() { return IniFile(fixture.folder() + QStringLiteral("options.ini")); }
};

} // namespace

TEST_F(LoadingWindowTest, TheDepthIsCheckedAndKeptAsAWholeNumber) {
    openWindow();
    {
        // The inner scope ends this window's life, which runs its close path and stores the depth
        // before the settings are read below.
        TForm2 loading(context(), window.get());
        EXPECT_EQ(loading.form().Edit1->text(), QStringLiteral("0")) << "no stored depth";
        // Zero, empty and "000" are all refused: "000" is three digits but still zero, and an
        // empty field has no number. Each press shows one message and starts no worker.
        for (const QString& depth : {QStringLiteral("0"), QString(), QStringLiteral("000")}) {
            loading.form().Edit1->setText(depth);
            loading.Button1Click();
        }
        EXPECT_EQ(services.messages.texts(), QStringList(3, kDepthMessage));
        EXPECT_EQ(loading.runningWorker(), nullptr);
        EXPECT_EQ(loading.form().Edit1->maxLength(), 3);
        loading.form().Edit1->clear();
        // The field takes only digits: of "0a-7" the letter and the minus are dropped, leaving
        // "07". The field is limited to three characters.
        QTest::keyClicks(loading.form().Edit1, QStringLiteral("0a-7"));
        EXPECT_EQ(loading.form().Edit1->text(), QStringLiteral("07")) << "only digits are taken";
        // "007" is stored as the integer 7, so the leading zeros are not kept in the settings.
        loading.form().Edit1->setText(QStringLiteral("007"));
        QTest::keyClick(&loading, Qt::Key_Escape); // closes like the close box
    }
    EXPECT_EQ(settings().readInteger(QStringLiteral("TForm2"), QStringLiteral("Edit1"), -1), 7);
    {
        TForm2 loading(context(), window.get());
        EXPECT_EQ(loading.form().Edit1->text(), QStringLiteral("7"));
        loading.form().Edit1->clear();
        // A cleared field is not a depth, so closing writes nothing and the 7 from the first
        // window survives.
        loading.close(); // an empty depth leaves the stored one
    }
    EXPECT_EQ(settings().readInteger(QStringLiteral("TForm2"), QStringLiteral("Edit1"), -1), 7);
}

TEST_F(LoadingWindowTest, ARunFillsTheLogAndTheMainWindowAndANewRunAppendsBelow) {
    // The third argument marks only the first object, so the "marked" run below covers one object
    // and the "all" run covers two.
    fixture.addObject(QStringLiteral("Первый"), QStringLiteral("860001"), 1);
    fixture.addObject(QStringLiteral("Второй"), QStringLiteral("860002"), 0);
    openWindow();
    readings().open();
    EXPECT_TRUE(window->IBDataSet2().isEmpty());

    TForm2 loading(context(), window.get());
    loading.form().Edit1->setText(QStringLiteral("2"));
    loading.form().RadioButtonMarked->setChecked(true);
    loading.Button1Click();
    EXPECT_FALSE(loading.form().Button1->isEnabled());
    // The progress bar's maximum is the number of objects in the run: 1 for the marked run, 2 for
    // the all run. Its value counts the objects finished.
    EXPECT_EQ(loading.form().ProgressBar2->maximum(), 1);
    EXPECT_EQ(loading.form().ProgressBar2->value(), 0);
    VORNIC_WAIT_FOR(loading.form().Button1->isEnabled(), 20000);
    EXPECT_EQ(loading.form().ProgressBar2->value(), 1);
    EXPECT_EQ(loading.form().Label1->text(), QStringLiteral("Обновление завершено"));
    const QStringList firstRun = loading.form().Memo1->toPlainText().split(u'\n');
    // 6 lines in all: one per reading (4), one for the object, one for the completion line.
    EXPECT_EQ(firstRun.size(), 4 + 1 + 1) << "four readings, the object, the end";
    EXPECT_EQ(window->IBDataSet2().rowCount(), 4) << "the main window's readings list was read again";

    loading.form().RadioButtonAll->setChecked(true);
    loading.Button1Click();
    EXPECT_EQ(loading.form().ProgressBar2->maximum(), 2);
    VORNIC_WAIT_FOR(loading.form().Button1->isEnabled(), 20000);
    const QStringList bothRuns = loading.form().Memo1->toPlainText().split(u'\n');
    EXPECT_EQ(bothRuns.mid(0, firstRun.size()), firstRun) << "the log keeps the earlier run";
    EXPECT_EQ(bothRuns.last(), QStringLiteral("Обновление завершено"));
    // 8 = four readings for each of two objects. The second run went over the first object again
    // without adding its four readings a second time.
    EXPECT_EQ(fixture.committedValue(QStringLiteral("SELECT COUNT(*) FROM IMAGE_OBJECT_DATE")).toInt(), 8);
}

TEST_F(LoadingWindowTest, ClosingDuringARunStopsItWithoutWaitingAndAWindowOpenedMeanwhileWaitsForItsEnd) {
    fixture.addObject(QStringLiteral("Первый"), QStringLiteral("860001"));
    fixture.addObject(QStringLiteral("Второй"), QStringLiteral("860002"));
    openWindow();
    readings().open();
    server->injectFault(ReadingsServer::Fault::Stall, 1, QStringLiteral("photos/"));
    // A QPointer turns null once the widget is deleted, which is how the test sees
    // WA_DeleteOnClose actually destroy the window after close().
    QPointer<TForm2> first = new TForm2(context(), window.get());
    first->setAttribute(Qt::WA_DeleteOnClose); // as the menu makes it
    first->form().Edit1->setText(QStringLiteral("2"));
    first->Button1Click();
    VORNIC_WAIT_FOR(server->requestCount() >= 2, 10000); // its first picture is on its way, stalled

    // The run cannot end while the database is held, so the second window finds it still ending.
    {
        // The run cannot end while the database is held here: a close that waited for it would never return.
        auto held = context().database.lock();
        // close() must return while the run is blocked on the lock held here. A close that waited
        // for the worker would hang the test at this line.
        first->close();
        VORNIC_WAIT_FOR(first.isNull(), 10000);

        TForm2 second(context(), window.get());
        second.form().Edit1->setText(QStringLiteral("2"));
        // A snapshot of the server's request count. If the second window began its own run while
        // the first was still ending, the count would grow past this.
        const int requestsOfTheFirstRun = server->requestCount(); // it fetches pictures ahead, as many as it may
        second.Button1Click();
        EXPECT_FALSE(second.form().Button1->isEnabled());
        EXPECT_EQ(second.form().Label1->text(),
                  QStringLiteral("Предыдущее обновление ещё завершается. Загрузка начнётся после него."));
        EXPECT_EQ(server->requestCount(), requestsOfTheFirstRun) << "no second run while the first is ending";
        // Releasing the lock lets the first run finish. Only then does the second window start its
        // queued run, which the wait below watches for.
        held.unlock();

        VORNIC_WAIT_FOR(second.form().Button1->isEnabled(), 20000);
        const QString log = second.form().Memo1->toPlainText();
        EXPECT_FALSE(log.contains(QStringLiteral("Ошибка"))) << log.toStdString();
        EXPECT_TRUE(log.endsWith(QStringLiteral("Обновление завершено")));
    }
    // Again four readings for each of the two objects. The abandoned first run and the second run
    // together leave no duplicates.
    EXPECT_EQ(fixture.committedValue(QStringLiteral("SELECT COUNT(*) FROM IMAGE_OBJECT_DATE")).toInt(), 8);
    VORNIC_WAIT_FOR_EQ(readings().rowCount(), 4, 5000); // the main window heard of both runs
}

TEST_F(LoadingWindowTest, TheProgramEndsWithinSecondsWhenClosedDuringTheParseOfALongAnswer) {
    fixture.addObject(QStringLiteral("Первый"), QStringLiteral("860001"));
    QByteArray answer = "<?xml version=\"1.0\" encoding=\"utf-8\"?><answer>";
    // Rows are appended until the answer reaches 30 × 1024 × 1024 = 31,457,280 bytes, big enough
    // that parsing it takes seconds.
    while (answer.size() < 30 * 1024 * 1024)
        answer += R"(<row id="1" img="" date="20180302141505" pok="1" bat="1" csq="1" nsmod="1" er="0"/>)";
    answer += "</answer>";
    server->scriptAnswer(QStringLiteral("860001"), answer);
    openWindow();
    auto* loading = new TForm2(context(), window.get());
    loading->form().Edit1->setText(QStringLiteral("2"));
    loading->Button1Click();
    VORNIC_WAIT_FOR(server->requestCount() >= 1, 10000);
    QTest::qWait(300); // the answer arrives; its parse takes seconds

    QElapsedTimer timer;
    timer.start();
    // Shutdown is timed from here. Destroying the main window also destroys the loading window it
    // parents, while its worker is still parsing.
    window.reset();  // the main window closes, and its windows with it
    session.reset(); // the end of the program: the run is abandoned, the transaction committed
    EXPECT_LT(timer.elapsed(), 2000);
    // No reading from the long answer is committed: the run is abandoned before any of its rows
    // are stored.
    EXPECT_EQ(fixture.committedValue(QStringLiteral("SELECT COUNT(*) FROM IMAGE_OBJECT_DATE")).toInt(), 0);
}
