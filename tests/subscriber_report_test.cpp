/*
 * Tests the subscriber report, from its reading arithmetic up to the open form. The first tests
 * call the free functions directly. wholeNumberReading reads one text, consumptionOf gives the
 * period's consumption and readingIncreases gives each row's increase, including across a new
 * meter and a rollover. SubscriberReportTest then drives TForm3 over the fixture's database and
 * main window. Build fills the grid and the consumption field, and Save writes the result as text,
 * XML or spreadsheet calls, which the recording server captures. The fixture's clock, settings,
 * file dialog and message box are all checked.
 */
#include "base/IniFile.h"
#include "base/Windows1251.h"
#include "reports/Spreadsheet.h"
#include "reports/SubscriberReport.h"
#include "support/MainWindowFixture.h"
#include "support/RecordingSpreadsheet.h"
#include "ui/reports/Generate_reports.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;
using namespace vornic;

namespace {

// The note that each saved form prints beside the consumption. It is compared character for
// character, so its double space and wording must stay as the report writes them.
const QString kWarning = u"Расход за период  вычисляется только с распознанных данных, если данные не распознаны "
                         u"или распознаны не верно они пропускаются. Внимательно проверяйте полученную сумму в "
                         u"расхода."_s;

// A reading counts only when its trimmed text is a sign and ASCII digits within qint32. Leading
// zeros are allowed, and 16777217, which is above 2^24 and not exact in a single-precision float,
// must come back unchanged. Decimals, inner blanks, trailing letters, a bare sign and digits of
// other scripts all give nullopt.
TEST(SubscriberReportReadings, WholeNumberIsASignedDecimalOfThe32BitRange) {
    const struct {
        const char* text;
        std::optional<qint32> value;
    } cases[] = {
        {"1500", 1500},
        {" \t0042\r\n", 42},
        {"-7", -7},
        {"+7", 7},
        {"0", 0},
        {"000000000000000000001475", 1475},
        {"16777217", 16777217},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999", std::nullopt},
        {"12.5", std::nullopt},
        {"12,5", std::nullopt},
        {"1 500", std::nullopt},
        {"1500a", std::nullopt},
        {"ошибка", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"", std::nullopt},
        {"١٥٠٠", std::nullopt}, // digits of another script
    };
    // SCOPED_TRACE puts the input text into any failure, so a failing case can be found among the
    // table's rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wholeNumberReading(QString::fromUtf8(c.text)), c.value);
    }
}

// The end is the newest whole number and the start is the oldest, with startRow its index in the
// newest-first list. In the first case the text is skipped and 1475 at row 3 gives 1500 - 1475 =
// 25. With no whole number everything is 0 and startRow is 0, but an empty list gives -1. The last
// case shows that the difference is 64-bit: 2147483647 - (-2147483648) = 4294967295 would overflow
// qint32.
TEST(SubscriberReportReadings, ConsumptionIsTheNewestWholeNumberLessTheOldest) {
    const struct {
        const char* name;
        QStringList readings; // newest first
        qint64 end, start, difference;
        int startRow;
    } cases[] = {
        {"a reading that is no number between", {u"1500"_s, u"ошибка"_s, u"1490"_s, u"1475"_s}, 1500, 1475, 25, 3},
        {"no number at either end", {u"12.5"_s, u"1500"_s, u"1475"_s, u"12,5"_s}, 1500, 1475, 25, 2},
        {"a single reading", {u"1500"_s}, 1500, 1500, 0, 0},
        {"a meter that went back", {u"1400"_s, u"1500"_s}, 1400, 1500, -100, 1},
        {"no whole number", {u"12.5"_s, u""_s}, 0, 0, 0, 0},
        {"no readings", {}, 0, 0, 0, -1},
        {"the ends of the range", {u"2147483647"_s, u"-2147483648"_s}, 2147483647, -2147483648LL, 4294967295LL, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SubscriberConsumption consumption = consumptionOf(c.readings);
        EXPECT_EQ(consumption.endValue, c.end);
        EXPECT_EQ(consumption.startValue, c.start);
        EXPECT_EQ(consumption.difference, c.difference);
        EXPECT_EQ(consumption.startRow, c.startRow);
    }
}

// Each row's increase is over the next older whole number, and non-numbers are passed over. For
// example 1500 is compared with 1490 past the text, giving 10. A row that is no number, and the
// oldest whole number, get nullopt. In the second case 1500 has no older whole number, so all
// three rows are nullopt.
TEST(SubscriberReportReadings, IncreasePassesOverAReadingThatIsNoWholeNumber) {
    // Only the second field, the reading text, is set; every other field of SubscriberReading is
    // left empty.
    const auto increases = [](const QStringList& texts) {
        QList<SubscriberReading> readings;
        for (const QString& text : texts)
            readings.append({{}, text, {}, {}, {}, {}, {}});
        return readingIncreases(readings);
    };
    using Increases = QList<std::optional<qint64>>;
    EXPECT_EQ(increases({u"1500"_s, u"ошибка"_s, u"1490"_s, u"1475"_s}),
              (Increases{10, std::nullopt, 15, std::nullopt}));
    EXPECT_EQ(increases({u"1500"_s, u"12.5"_s, u"12,5"_s}), (Increases{std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(increases({u"1400"_s, u""_s, u"1500"_s}), (Increases{-100, std::nullopt, std::nullopt}));
    EXPECT_EQ(increases({}), Increases{});
}

// Short histories, oldest first (a reading "text" or "text<last of the old meter" on a new meter's first one), with
// the report's consumption and each row's increase, newest first, as the sheet shows them.
TEST(SubscriberReportMeters, ConsumptionAndEachRowsIncreaseHonourANewMeterAndARollover) {
    using Increases = QList<std::optional<qint64>>;
    // Worked cases. A mid-period replacement gives old 125 - 100 = 25 plus new 10 - 3 = 7, so 32,
    // and the replacement row's increase is 125 - 120 = 5. Two replacements give 10 + 15 + 10 =
    // 35. The rollover gives 30 + 15 = 45. A replacement on the first reading is no change inside
    // the period, so it gets no note. When the new meter's first reading is no number, its old
    // value 115 is carried to the next number, so 5's row shows 115 - 110 = 5 and the total is 15
    // + 7 = 22.
    const std::nullopt_t none = std::nullopt;
    const struct {
        const char* what;
        QStringList oldestFirst;
        qint64 consumption;
        Increases increasesNewestFirst;
        bool noted;
    } cases[] = {
        {"neither", {u"00100"_s, u"00110"_s, u"00125"_s}, 25, {15, 10, none}, false},
        {"a replacement mid-period",
         {u"00100"_s, u"00110"_s, u"00120"_s, u"00003<125"_s, u"00010"_s},
         32,
         {7, 5, 10, 10, none},
         true},
        {"a replacement on the period's first reading",
         {u"00003<125"_s, u"00010"_s, u"00018"_s},
         15,
         {8, 7, none},
         false},
        {"two replacements",
         {u"00100"_s, u"00005<110"_s, u"00015"_s, u"50000<20"_s, u"50010"_s},
         35,
         {10, 5, 10, 10, none},
         true},
        {"a rollover", {u"99960"_s, u"99970"_s, u"99980"_s, u"99990"_s, u"00005"_s}, 45, {15, 10, 10, 10, none}, true},
        {"a rollover after a replacement",
         {u"00500"_s, u"99985<510"_s, u"99995"_s, u"00005"_s, u"00015"_s, u"00025"_s},
         50,
         {10, 10, 10, 10, 10, none},
         true},
        {"a fall that is neither",
         {u"500"_s, u"510"_s, u"520"_s, u"530"_s, u"400"_s},
         -100,
         {-130, 10, 10, 10, none},
         false},
        {"a new meter's first reading without a number: the next one is the new meter's first",
         {u"00100"_s, u"00110"_s, u"ошибка<115"_s, u"00005"_s, u"00012"_s},
         22,
         {7, 5, none, 10, none},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QList<SubscriberReading> newestFirst;
        for (qsizetype i = 0; i < c.oldestFirst.size(); ++i) {
            const QStringList parts = c.oldestFirst[i].split(u'<');
            // The case lists go oldest first, and prepending turns them newest first, with one day
            // per reading. The text after '<' goes into the last field and is empty when there is
            // none.
            newestFirst.prepend({QDateTime(QDate(2014, 11, 1 + static_cast<int>(i)), QTime(12, 0)),
                                 parts[0],
                                 {},
                                 {},
                                 {},
                                 parts[0],
                                 parts.value(1)});
        }
        const SubscriberConsumption consumption = consumptionOf(newestFirst);
        EXPECT_EQ(consumption.difference, c.consumption);
        // The note text is streamed into the failure message, so a wrong note can be read in the
        // output.
        EXPECT_EQ(!consumption.note.isEmpty(), c.noted) << consumption.note.toStdString();
        EXPECT_EQ(readingIncreases(newestFirst), c.increasesNewestFirst);
    }
}

// A six-digit counter recognised with five digits: where the operator set its six, a fall from 99990 to 5 is no
// rollover (it would be 900015 used in a day) and stays a fall.
TEST(SubscriberReportMeters, TheObjectsOwnDigitsJudgeARollover) {
    QList<SubscriberReading> newestFirst;
    const QStringList values = {u"00005"_s, u"99990"_s, u"99980"_s, u"99970"_s, u"99960"_s};
    for (int i = 0; i < values.size(); ++i)
        newestFirst.append({QDateTime(QDate(2014, 11, 10 - i), QTime(12, 0)), values[i], {}, {}, {}, values[i], {}});
    // With 0 as the second value, the five recognised digits decide: 99960 to 99990 is 30, and 5
    // after 99990 wraps over 100000 to 15, so 45. With 1000000 the wrap would be 900015 in a day,
    // so it stays the plain fall 5 - 99960 = -99955 with no note.
    EXPECT_EQ(consumptionOf(newestFirst, {5, 0}).difference, 45);
    const SubscriberConsumption sixDigits = consumptionOf(newestFirst, {5, 1000000});
    EXPECT_EQ(sixDigits.difference, 5 - 99960);
    EXPECT_TRUE(sixDigits.note.isEmpty());
}

// Runs the real TForm3 over the main window's object list. Spreadsheet output goes to a recorder,
// and saved files go to a temporary folder removed with the fixture.
class SubscriberReportTest : public vornic::test::MainWindowTest {
protected:
    // It is declared before spreadsheetInForce, so it is built first and outlives it.
    RecordingSpreadsheetServer spreadsheet;
    ScopedSpreadsheetServer spreadsheetInForce{spreadsheet};
    QTemporaryDir files;
    std::unique_ptr<TForm3> report;

    void TearDown() override {
        report.reset(); // before the main window whose list it reads
    }

    // Made once, as start-up makes it; each call opens it as the main window's menu does.
    void openReport() {
        // The form is made only once, so a second openReport reuses it and the test can check what
        // survives closing and reopening.
        if (!report)
            report = std::make_unique<TForm3>(context(), objects());
        report->show();
        // ASSERT in a helper only returns from the helper. Waiting for activation lets the form's
        // activation handling run before the test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return report->isActiveWindow(); }));
    }

    Ui::TForm3& form() { return report->form(); }

    // The object of the report and the fixture's readings, newest first: 1500, a text that is no number, 1490 and
    // 1475 from the first day of November to 11.11.2014, the clock's today; and readings just outside the period
    // and of another object, which the report leaves out.
    int addSubscriberWithReadings() {
        const int object = fixture.addObject(u"  Иванов И.И. "_s, u"860001 "_s, 0, u"ул. Мира, 5"_s);
        const int other = fixture.addObject(u"Петров"_s, u"860002"_s);
        const auto at = [](int day, QTime time) { return QDateTime(QDate(2014, 11, day), time); };
        const QDateTime beforeStart(QDate(2014, 10, 31), QTime(23, 59, 59));
        fixture.addReading({object, u"1"_s, beforeStart, {}, u"1400"_s, 99, 30, 1, 0});
        fixture.addReading({object, u"2"_s, at(1, QTime(0, 0)), {}, u"1475"_s, 88, 17, 4, 0});
        fixture.addReading({object, u"3"_s, at(3, QTime(12, 0)), {}, u"1490"_s, 90, 18, 1, 0});
        fixture.addReading({object, u"4"_s, at(5, QTime(9, 5)), {}, u"ошибка"_s, {}, {}, {}, 1});
        fixture.addReading({object, u"5"_s, at(11, QTime(23, 59, 59)), {}, u" 1500 "_s, 95, 20, 2, 0});
        fixture.addReading({object, u"6"_s, at(12, QTime(0, 0)), {}, u"1600"_s, 95, 20, 2, 0});
        fixture.addReading({other, u"7"_s, at(5, QTime(10, 0)), {}, u"9999"_s, 95, 20, 2, 0});
        return object;
    }

    // Answers the save dialog with the path, picks the format and saves. The file is then read
    // back. A failed open is only an EXPECT, so the empty result also fails the caller's
    // comparison.
    QByteArray savedBytes(int format, const QString& name) {
        const QString path = files.filePath(name);
        services.files.names = {path};
        form().ComboBox1->setCurrentIndex(format);
        report->Button2Click();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return file.readAll();
    }

    // Builds the text form's expected bytes: each line in Windows-1251 ending in CR LF. Every line
    // must be encodable, or value() fails.
    static QByteArray textFile(const QStringList& lines) {
        QByteArray bytes;
        for (const QString& line : lines)
            bytes += windows1251::encode(line).value() + "\r\n";
        return bytes;
    }
};

TEST_F(SubscriberReportTest, BuildListsThePeriodsReadingsNewestFirstWithTheirConsumption) {
    const int object = addSubscriberWithReadings();
    openWindow();
    openReport();
    EXPECT_EQ(form().Label5->text(), u"Абонент: Иванов И.И.,  ул. Мира, 5"_s);
    EXPECT_EQ(form().Label6->text(), u"ID абонента: %1"_s.arg(object));
    EXPECT_EQ(form().Label7->text(), u"ID сканера: 860001"_s);

    report->Button1Click();

    // The start day is taken from midnight and the end day up to 23:59:59, both inclusive, in the
    // database's day-first format.
    EXPECT_EQ(report->IBDataSet1().selectSql(),
              u"SELECT*FROM Image_object_date WHERE id_object=%1 and dat>='01.11.2014' and "
              u"dat<='11.11.2014 23:59:59' ORDER BY ID_OBJECT DESC, DAT DESC, ID_IMAG DESC ROWS 1 TO 2147483647"_s.arg(
                  object));
    QStringList listed;
    for (int row = 0; row < form().DBGrid1->model()->rowCount(); ++row)
        listed.append(form().DBGrid1->model()->index(row, 0).data().toString() + u" | "_s +
                      form().DBGrid1->model()->index(row, 1).data().toString());
    // The grid shows the reading as stored, blanks included, while the consumption uses the
    // trimmed number.
    EXPECT_EQ(listed, (QStringList{u"11.11.2014 23:59:59 |  1500 "_s, u"05.11.2014 9:05:00 | ошибка"_s,
                                   u"03.11.2014 12:00:00 | 1490"_s, u"01.11.2014 | 1475"_s}));
    // 1500 - 1475, with the text between passed over.
    EXPECT_EQ(form().Edit1->text(), u"25"_s);
    EXPECT_EQ(report->IBDataSet1().currentRow(), 3); // where the scan from the oldest reading stopped
    EXPECT_TRUE(services.messages.shown.isEmpty()) << services.messages.texts().join(u'\n').toStdString();

    // Coming back from a message box shown over the window keeps the result; a new opening empties it.
    QEvent activation(QEvent::WindowActivate);
    // An activation like the one after a message box leaves the dataset open. Only closing and
    // opening the form again empties the grid.
    QApplication::sendEvent(report.get(), &activation);
    EXPECT_TRUE(report->IBDataSet1().isOpen());
    report->close();
    openReport();
    EXPECT_FALSE(report->IBDataSet1().isOpen());
    EXPECT_EQ(form().DBGrid1->model()->rowCount(), 0);
    EXPECT_EQ(form().Edit1->text(), u"25"_s); // the last consumption stays until the next Build
}

// Build must let the event loop run while its statement works, and an interrupt must leave nothing
// half-filled behind.
TEST_F(SubscriberReportTest, BuildRunsItsStatementWhileEventsAreHandledAndAnInterruptedOneLeavesTheResultClosed) {
    addSubscriberWithReadings();
    openWindow();
    openReport();

    std::optional<bool> runningWhenHandled;
    auto connection = QObject::connect(&report->work(), &WorkInSteps::progressed, report.get(), [&] {
        // A zero timer fires only when events are handled, so runningWhenHandled becomes true only
        // if the event loop turned while the work was still running.
        QTimer::singleShot(0, report.get(), [&] { runningWhenHandled = report->work().isRunning(); });
    });
    report->Button1Click();
    EXPECT_EQ(runningWhenHandled, std::optional<bool>(true));
    EXPECT_EQ(form().DBGrid1->model()->rowCount(), 4);
    EXPECT_EQ(form().Edit1->text(), u"25"_s);
    QObject::disconnect(connection);

    connection =
        QObject::connect(&report->work(), &WorkInSteps::progressed, report.get(), [&] { report->work().interrupt(); });
    report->Button1Click();
    EXPECT_FALSE(report->IBDataSet1().isOpen());
    EXPECT_EQ(form().DBGrid1->model()->rowCount(), 0);
    EXPECT_EQ(form().Edit1->text(), u"25"_s);
    QObject::disconnect(connection);
    // Once the handler is disconnected, a new Build works again, so an interrupt leaves no lasting
    // state.
    report->Button1Click();
    EXPECT_EQ(form().DBGrid1->model()->rowCount(), 4);
    EXPECT_TRUE(services.messages.shown.isEmpty()) << services.messages.texts().join(u'\n').toStdString();
}

// One built result saved in all three forms. Text lines begin with a blank, and a missing battery,
// signal or network value prints as empty.
TEST_F(SubscriberReportTest, ResultIsSavedWholeInEachForm) {
    const int object = addSubscriberWithReadings();
    openWindow();
    openReport();
    report->Button1Click();

    EXPECT_EQ(
        savedBytes(0, u"Отчет.txt"_s),
        textFile({u" Абонент: Иванов И.И.,  ул. Мира, 5"_s, u" ID абонента: %1"_s.arg(object), u" ID Сканера: 860001"_s,
                  u"  Дата:11.11.2014 23:59:59  Показания:1500  Батарея:95  Уровень сигнала:20  Тип сети:2"_s,
                  u"  Дата:05.11.2014 9:05:00  Показания:ошибка  Батарея:  Уровень сигнала:  Тип сети:"_s,
                  u"  Дата:03.11.2014 12:00:00  Показания:1490  Батарея:90  Уровень сигнала:18  Тип сети:1"_s,
                  u"  Дата:01.11.2014  Показания:1475  Батарея:88  Уровень сигнала:17  Тип сети:4"_s,
                  u" Расход за период*  : 25"_s, u' ' + kWarning + u' '}));

    const QString xml =
        uR"(<?xml version="1.0" encoding="UTF-8"?><UR_1>)"
        uR"(<inf_abo abonent="Иванов И.И.,  ул. Мира, 5"/><inf_abo id_abonent="%1"/><inf_abo id_scaner="860001"/>)"
        uR"(<row date="11.11.2014 23:59:59" READINGS="1500" BAT="95" CSQ="20" NSMOD="2"/>)"
        uR"(<row date="05.11.2014 9:05:00" READINGS="ошибка" BAT="" CSQ="" NSMOD=""/>)"
        uR"(<row date="03.11.2014 12:00:00" READINGS="1490" BAT="90" CSQ="18" NSMOD="1"/>)"
        uR"(<row date="01.11.2014" READINGS="1475" BAT="88" CSQ="17" NSMOD="4"/>)"
        uR"(<rasxod rasxod="25"/><rasxod inf_rasxod="%2"/></UR_1>)"_s.arg(object)
            .arg(kWarning);
    EXPECT_EQ(QString::fromUtf8(savedBytes(1, u"Отчет.xml"_s)).trimmed(), xml);

    form().ComboBox1->setCurrentIndex(2);
    report->Button2Click();
    // The spreadsheet has title row 1, header row 2 and one row per reading from row 3. Four
    // readings fill rows 3 to 6, and the note and consumption go two rows further, on row 8.
    // Column 3 is the row's increase and is skipped where there is none.
    EXPECT_EQ(spreadsheet.calls, (QStringList{
                                     u"attach"_s,
                                     u"start"_s,
                                     u"WorkBooks.add"_s,
                                     u"WorkSheets(1)"_s,
                                     u"Cells(1,1).ColumnWidth=25"_s,
                                     u"Cells(1,2).ColumnWidth=25"_s,
                                     u"Cells(1,3).ColumnWidth=25"_s,
                                     u"Cells(1,4).ColumnWidth=25"_s,
                                     u"Cells(1,5).ColumnWidth=25"_s,
                                     u"Cells(1,1).Value=Абонент: Иванов И.И."_s,
                                     u"Cells(1,2).Value=Адрес: ул. Мира, 5"_s,
                                     u"Cells(1,3).Value= ID абонента: %1"_s.arg(object),
                                     u"Cells(1,4).Value= ID Сканера: 860001"_s,
                                     u"Cells(2,1).Value=Дата: "_s,
                                     u"Cells(2,2).Value=Показания: "_s,
                                     u"Cells(2,3).Value=Расход: "_s,
                                     u"Cells(2,4).Value=Батарея: "_s,
                                     u"Cells(2,5).Value=Уровень сигнала:  "_s,
                                     u"Cells(2,6).Value=Тип сети: "_s,
                                     u"Cells(3,1).Value=11.11.2014 23:59:59"_s,
                                     u"Cells(3,2).Value= 1500 "_s, // as read: the sheet alone keeps the blanks
                                     u"Cells(3,3).Value=10"_s,     // compared with 1490, not with the text
                                     u"Cells(3,4).Value=95"_s,
                                     u"Cells(3,5).Value=20"_s,
                                     u"Cells(3,6).Value=2"_s,
                                     u"Cells(4,1).Value=05.11.2014 9:05:00"_s,
                                     u"Cells(4,2).Value=ошибка"_s, // no increase of its own
                                     u"Cells(4,4).Value="_s,
                                     u"Cells(4,5).Value="_s,
                                     u"Cells(4,6).Value="_s,
                                     u"Cells(5,1).Value=03.11.2014 12:00:00"_s,
                                     u"Cells(5,2).Value=1490"_s,
                                     u"Cells(5,3).Value=15"_s,
                                     u"Cells(5,4).Value=90"_s,
                                     u"Cells(5,5).Value=18"_s,
                                     u"Cells(5,6).Value=1"_s,
                                     u"Cells(6,1).Value=01.11.2014"_s,
                                     u"Cells(6,2).Value=1475"_s, // the oldest: nothing to compare with
                                     u"Cells(6,4).Value=88"_s,
                                     u"Cells(6,5).Value=17"_s,
                                     u"Cells(6,6).Value=4"_s,
                                     u"Cells(8,1).Value=!!! "_s + kWarning,
                                     u"Cells(8,2).Value=Расход за период*: 25"_s,
                                     u"Visible=true"_s,
                                     u"WorkBooks(1).SaveAs(MyTest)"_s,
                                 }));

    // Only the text and XML forms ask for a file name; the spreadsheet saves under its own name.
    EXPECT_EQ(services.files.calls, (QList<SaveDialogCall>{{u"Файлы TXT|*.txt"_s, u"Отчет"_s, u".txt"_s},
                                                           {u"Файлы XML|*.xml"_s, u"Отчет"_s, u".xml"_s}}));
    EXPECT_EQ(report->IBDataSet1().currentRow(), 0); // back on the first row for the next Save
    EXPECT_TRUE(services.messages.shown.isEmpty()) << services.messages.texts().join(u'\n').toStdString();
}

// With no readings there are no data rows. The 12 cells are 4 title cells, 6 headers, the warning
// and the consumption, with the last two two rows after the header: row 4. An empty address leaves
// the trailing ", " in the name.
TEST_F(SubscriberReportTest, PeriodWithoutReadingsGivesTheFixedPartsOnly) {
    const int object = fixture.addObject(u"Сидоров"_s, u"860003"_s);
    openWindow();
    openReport();
    report->Button1Click();
    EXPECT_EQ(form().Edit1->text(), u"0"_s);

    EXPECT_EQ(savedBytes(0, u"пусто.txt"_s),
              textFile({u" Абонент: Сидоров,  "_s, u" ID абонента: %1"_s.arg(object), u" ID Сканера: 860003"_s,
                        u" Расход за период*  : 0"_s, u' ' + kWarning + u' '}));
    EXPECT_EQ(QString::fromUtf8(savedBytes(1, u"пусто.xml"_s)).trimmed(),
              uR"(<?xml version="1.0" encoding="UTF-8"?><UR_1><inf_abo abonent="Сидоров,  "/>)"
              uR"(<inf_abo id_abonent="%1"/><inf_abo id_scaner="860003"/><rasxod rasxod="0"/>)"
              uR"(<rasxod inf_rasxod="%2"/></UR_1>)"_s.arg(object)
                  .arg(kWarning));
    form().ComboBox1->setCurrentIndex(2);
    report->Button2Click();
    const QStringList cells = spreadsheet.calls.filter(u".Value="_s);
    EXPECT_EQ(cells.size(), 12);
    EXPECT_TRUE(cells.at(9).startsWith(u"Cells(2,6).Value="_s));
    EXPECT_EQ(cells.at(10), u"Cells(4,1).Value=!!! "_s + kWarning);
    EXPECT_EQ(cells.at(11), u"Cells(4,2).Value=Расход за период*: 0"_s);
    EXPECT_TRUE(services.messages.shown.isEmpty()) << services.messages.texts().join(u'\n').toStdString();
}

// On a leap year's last day of February, a first opening offers that month's first day at 00:00
// through today at 23:59:59.
TEST_F(SubscriberReportTest, OpeningTakesTheStoredStartOrTheMonthsFirstDayAndClosingStoresIt) {
    fixture.addObject(u"Иванов"_s, u"860001"_s);
    services.clock.current = QDateTime(QDate(2016, 2, 29), QTime(8, 0));
    openWindow();
    openReport();

    // A first opening has no start stored: the current month is offered, and nothing is reported.
    EXPECT_EQ(form().DateTimePicker1->dateTime(), QDateTime(QDate(2016, 2, 1), QTime(0, 0)));
    EXPECT_EQ(form().DateTimePicker2->dateTime(), QDateTime(QDate(2016, 2, 29), QTime(23, 59, 59)));
    EXPECT_TRUE(services.messages.shown.isEmpty()) << services.messages.texts().join(u'\n').toStdString();

    form().DateTimePicker1->setDay(QDate(2015, 12, 31));
    // Closing stores the start day in the settings group; reopening reads it back instead of the
    // month's first day. The end always follows the clock.
    QTest::keyClick(report.get(), Qt::Key_Escape); // closes like the close box
    EXPECT_FALSE(report->isVisible());
    EXPECT_EQ(context().settings().readDate(u"Edits_generate_reports"_s, u"DateTimePicker1"_s, QDate()),
              QDate(2015, 12, 31));

    services.clock.current = QDateTime(QDate(2016, 3, 1), QTime(0, 0, 1));
    form().DateTimePicker1->setDay(QDate(2010, 1, 1)); // what the picker shows in between is not kept
    openReport();
    EXPECT_EQ(form().DateTimePicker1->dateTime(), QDateTime(QDate(2015, 12, 31), QTime(0, 0)));
    EXPECT_EQ(form().DateTimePicker2->dateTime(), QDateTime(QDate(2016, 3, 1), QTime(23, 59, 59)));
}

// A typed format that matches no entry does nothing and shows nothing. Each real format before
// Build shows the closed-dataset error before any file dialog or spreadsheet call.
TEST_F(SubscriberReportTest, SaveDoesNothingForATypedFormatAndFailsBeforeBuild) {
    fixture.addObject(u"Иванов"_s, u"860001"_s);
    openWindow();
    openReport();

    form().ComboBox1->setEditText(u"PDF"_s);
    report->Button2Click();
    EXPECT_TRUE(services.messages.shown.isEmpty());

    for (int format : {0, 1, 2}) {
        SCOPED_TRACE(format);
        services.messages.shown.clear();
        services.files.names = {files.filePath(u"Отчет"_s)};
        form().ComboBox1->setCurrentIndex(format);
        report->Button2Click();
        EXPECT_EQ(services.messages.shown,
                  (QList<ShownMessage>{{MessageKind::Error, u"Операция невозможна: набор данных закрыт."_s}}));
    }
    EXPECT_TRUE(services.files.calls.isEmpty());
    EXPECT_TRUE(spreadsheet.calls.isEmpty());
}

// With the object list emptied there is no current row. Build reports one error, leaves the
// dataset closed and keeps the previous consumption in the field.
TEST_F(SubscriberReportTest, BuildWithoutACurrentObjectIsReportedAndKeepsTheLastConsumption) {
    addSubscriberWithReadings();
    openWindow();
    openReport();
    report->Button1Click();
    ASSERT_EQ(form().Edit1->text(), u"25"_s);

    fixture.exec(u"DELETE FROM LIST_OBJECTS"_s);
    objects().reopen();
    ASSERT_EQ(objects().currentRow(), -1);
    report->Button1Click();

    ASSERT_EQ(services.messages.shown.size(), 1);
    EXPECT_EQ(services.messages.shown[0].kind, MessageKind::Error);
    EXPECT_FALSE(report->IBDataSet1().isOpen());
    EXPECT_EQ(form().Edit1->text(), u"25"_s);
}

} // namespace

// A replaced meter and a rollover in the period: the field shows the consumption with the note as its tip, and each
// form of the report adds the note beside the consumption; the rows' increases count what was used.
TEST_F(SubscriberReportTest, ANewMeterAndARolloverInThePeriodAreCountedAndNoted) {
    const int object = fixture.addObject(u"Иванов И.И."_s, u"860001"_s, 0, u"ул. Мира, 5"_s);
    const auto at = [](int day) { return QDateTime(QDate(2014, 11, day), QTime(12, 0)); };
    const QStringList values = {u"00500"_s, u"99985"_s, u"99995"_s, u"00005"_s};
    for (int i = 0; i < values.size(); ++i)
        fixture.addReading({object, QString::number(i + 1), at(1 + i), {}, values[i], 90, 20, 2, 0});
    // Marks the second reading as a new meter's first, with 510 as the old meter's last.
    fixture.exec(u"UPDATE IMAGE_OBJECT_DATE SET OLD_METER_READING='510' WHERE ID_IMAG='2'"_s);
    openWindow();
    openReport();
    report->Button1Click();

    const QString note = u"Замена счётчика 02.11.2014: последнее показание старого 510, первое нового 99985; "
                         u"переход счётчика через 0 04.11.2014 (с 99995 на 5)"_s;
    // Old 510 - 500 = 10; new 99985 to 99995 is 10, and 5 after 99995 wraps to 10.
    EXPECT_EQ(form().Edit1->text(), u"30"_s); // 10 on the old meter, 20 on the new
    EXPECT_EQ(form().Edit1->toolTip(), note);

    const QStringList lines = windows1251::decode(savedBytes(0, u"Отчет.txt"_s)).split(u"\r\n"_s);
    const qsizetype total = lines.indexOf(u" Расход за период*  : 30"_s);
    ASSERT_GE(total, 0);
    EXPECT_EQ(lines.value(total + 1), u" Примечание: "_s + note);
    EXPECT_TRUE(
        QString::fromUtf8(savedBytes(1, u"Отчет.xml"_s)).contains(u"<rasxod rasxod=\"30\" note=\"%1\"/>"_s.arg(note)));
    form().ComboBox1->setCurrentIndex(2);
    report->Button2Click();
    // The note goes on the consumption's row, in the next free column.
    EXPECT_TRUE(spreadsheet.calls.contains(u"Cells(8,3).Value=Примечание: "_s + note));
    EXPECT_TRUE(spreadsheet.calls.contains(u"Cells(4,3).Value=10"_s)) << "99995 after 99985";
    EXPECT_TRUE(spreadsheet.calls.contains(u"Cells(3,3).Value=10"_s)) << "the rollover's day";
    EXPECT_TRUE(spreadsheet.calls.contains(u"Cells(5,3).Value=10"_s)) << "the replacement's day: 510 less 500";
    EXPECT_TRUE(services.messages.shown.isEmpty()) << services.messages.texts().join(u'\n').toStdString();
}
