/*
 * Tests the consumption report from its number parsing and text formats up to the report window,
 * where a build fills the grid and a save writes the TXT, XML or XLS form. Each window test opens
 * the main window first, then the report through openReport, builds it with Button1Click and saves
 * it with saveAs. File names given to services.files.names answer the save dialogs in turn, and
 * services.files.calls records each dialog shown. The recording spreadsheet server keeps the text
 * of each spreadsheet call, so a whole workbook can be compared as a list of strings. The test
 * clock and the fixture database fix the period and the readings.
 */
#include "base/IniFile.h"
#include "base/Windows1251.h"
#include "reports/ConsumptionReport.h"
#include "reports/Spreadsheet.h"
#include "support/MainWindowFixture.h"
#include "support/RecordingSpreadsheet.h"
#include "ui/reports/Expense_reports.h"

#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace vornic {
namespace {

// Commas and dots both act as the decimal sign, surrounding blanks are ignored and an exponent is
// allowed. Two separators, an inner blank, inf, hex, a lone sign or exponent and a value out of
// double range all give no number.
TEST(ConsumptionReading, IsReadWithEitherDecimalSignAndNothingElse) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"12.5", 12.5},
        {"12,5", 12.5},
        {" 1500\t", 1500},
        {"-3", -3},
        {"16777217", 16777217},
        {"123.45", 123.45},
        {",5", 0.5},
        {"1e3", 1000},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"ошибка", std::nullopt},
        {"12,5,3", std::nullopt},
        {"1 500", std::nullopt},
        {"inf", std::nullopt},
        {"0x10", std::nullopt},
        {"-", std::nullopt},
        {"1e", std::nullopt},
        {"1e999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The texts contain Cyrillic, so they are kept as UTF-8 char literals and converted here.
        EXPECT_EQ(numericReading(QString::fromUtf8(c.text)), c.value);
    }
}

// Readings print with only the digits they have and a comma as the decimal sign, and -0.0 prints
// as "0". Consumption always gets one decimal, rounded half away from zero, so -3.25 gives "-3,3".
// A negative value that rounds to zero, such as -0.04, prints "0,0" without a minus sign.
TEST(ConsumptionReading, ReadingsPrintAsReadAndConsumptionWithOneDecimalRoundedHalfAwayFromZero) {
    const struct {
        double reading;
        const char* text;
    } readings[] = {
        {1475, "1475"}, {12.5, "12,5"}, {123.45, "123,45"}, {16777217, "16777217"}, {99999999.99, "99999999,99"},
        {0, "0"},       {-0.0, "0"},
    };
    for (const auto& c : readings) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readingText(c.reading), QString::fromUtf8(c.text));
    }

    const struct {
        double consumption;
        const char* text;
    } consumptions[] = {
        {25, "25,0"},
        {-3, "-3,0"},
        {-3.25, "-3,3"},
        {0, "0,0"},
        {-0.04, "0,0"},
        {0.05, "0,1"},
        // 12.349999999999994 in binary: the readings say 12.35, which rounds up.
        {112.35 - 100, "12,4"},
        {16777217 - 123.45, "16777093,6"},
    };
    for (const auto& c : consumptions) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(consumptionText(c.consumption), QString::fromUtf8(c.text));
    }
}

// The test clock says 11.11.2014, so a first opening offers the period 01.11.2014 to 11.11.2014 23:59:59.
class ConsumptionReportTest : public test::MainWindowTest {
protected:
    // Each spreadsheet call is recorded as text in spreadsheet.calls.
    RecordingSpreadsheetServer spreadsheet;
    // Declared after spreadsheet, so it is built after the recorder and destroyed before it while
    // it still refers to it.
    ScopedSpreadsheetServer spreadsheetInForce{spreadsheet};
    // Created on the first openReport and reused by every later opening, so what closing saves is
    // seen by the next opening.
    std::unique_ptr<TForm13> report;
    // Each added reading takes the next number as its id, so after addReading this counter is the
    // id of the reading just added.
    int readingsAdded = 0;

    // A fatal failure in openWindow stops SetUp, and gtest then skips the test body.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openWindow()); }
    // Destroys the report window here, while the main window and the recording server it uses
    // still exist.
    void TearDown() override { report.reset(); }

    // Made once, as start-up makes it; each call opens it as the main window's menu does.
    void openReport() {
        // Only the first call constructs the window; later calls show the same one again.
        if (!report)
            report = std::make_unique<TForm13>(context());
        report->show();
        // Waits, with qWaitFor's default timeout, until the window is active, and fails the test
        // otherwise.
        ASSERT_TRUE(QTest::qWaitFor([&] { return report->isActiveWindow(); }));
    }

    // Only object, id, time and value are set, and the rest of the reading keeps its defaults. A
    // QVariant value lets a test store a non-numeric text as it is.
    void addReading(int object, const QDateTime& at, const QVariant& value) {
        test::TestDatabase::Reading reading;
        reading.object = object;
        reading.id = QString::number(++readingsAdded);
        reading.at = at;
        reading.readings = value;
        fixture.addReading(reading);
    }

    // Readings newest first: 1500, a text that is no number, 1490, 1475, on the first and last second of the
    // period, and one reading on either side of it that must not count.
    int addSmallFixture() {
        const int object = fixture.addObject(u"Иванов И.И. "_s, u"860001"_s);
        // Midnight of 12.11 is one second past the period's end and 31.10 23:59:59 one second
        // before its start, so the row reads 1500 - 1475 = 25 and ignores 1 and 9999.
        addReading(object, QDateTime(QDate(2014, 11, 12), QTime(0, 0)), u"1"_s);
        addReading(object, QDateTime(QDate(2014, 11, 11), QTime(23, 59, 59)), u"1500"_s);
        addReading(object, QDateTime(QDate(2014, 11, 10), QTime(12, 0)), u"ошибка"_s);
        addReading(object, QDateTime(QDate(2014, 11, 5), QTime(9, 5)), u"1490"_s);
        addReading(object, QDateTime(QDate(2014, 11, 1), QTime(0, 0)), u"1475"_s);
        addReading(object, QDateTime(QDate(2014, 10, 31), QTime(23, 59, 59)), u"9999"_s);
        return object;
    }

    QString reportPath(const QString& name) const { return fixture.folder() + name; }

    // The format is chosen by setting the combo's text, which may be a text that is no item. XLS
    // is called without a file because it goes to the recording spreadsheet, with no save dialog.
    void saveAs(const QString& format, const QString& file = {}) {
        report->form().ComboBox1->setCurrentText(format);
        if (!file.isEmpty())
            services.files.names = {reportPath(file)};
        report->Button2Click();
    }

    QByteArray fileBytes(const QString& name) const {
        QFile file(reportPath(name));
        // Only EXPECT here, so a missing file fails the test and yields empty bytes that also fail
        // the comparison.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return file.readAll();
    }

    // An unencodable text gives empty bytes rather than a throw.
    static QByteArray cp1251(const QString& text) { return windows1251::encode(text).value_or(QByteArray()); }

    // The calls a consumption workbook makes up to its rows, and after them.
    QStringList sheetHead() const {
        QStringList calls = {u"attach"_s, u"start"_s, u"WorkBooks.add"_s, u"WorkSheets(1)"_s};
        for (int c = 1; c <= 6; ++c)
            calls.append(u"Cells(1,%1).ColumnWidth=%2"_s.arg(c).arg(c == 6 ? 40 : 25));
        // These dates are the first opening's period; the empty-period test replaces them.
        calls += {u"Cells(1,1).Value=Отчет потребления "_s, u"Cells(1,2).Value=С: 01.11.2014"_s,
                  u"Cells(1,3).Value=По: 11.11.2014 23:59:59"_s};
        const QStringList titles = consumptionTitles();
        for (int c = 0; c < 6; ++c)
            calls.append(u"Cells(2,%1).Value=%2"_s.arg(c + 1).arg(titles.at(c)));
        return calls;
    }
    static QStringList sheetTail() { return {u"Visible=true"_s, u"WorkBooks(1).SaveAs(MyTest)"_s}; }
};

// The period start is stored under expense_reports when the window closes. At the next opening
// that stored start is restored, while the end is always today at 23:59:59.
TEST_F(ConsumptionReportTest, FirstOpeningOffersThisMonthAndClosingKeepsTheStartForTheNextOpening) {
    ASSERT_NO_FATAL_FAILURE(openReport());
    EXPECT_EQ(report->form().DateTimePicker1->dateTime(), QDateTime(QDate(2014, 11, 1), QTime(0, 0)));
    EXPECT_EQ(report->form().DateTimePicker2->dateTime(), QDateTime(QDate(2014, 11, 11), QTime(23, 59, 59)));
    EXPECT_TRUE(services.messages.shown.isEmpty());

    report->form().DateTimePicker1->setDay(QDate(2014, 3, 15));
    report->form().DateTimePicker2->setDay(QDate(2014, 3, 20));
    QTest::keyClick(report.get(), Qt::Key_Escape); // closes like the close box
    EXPECT_FALSE(report->isVisible());
    EXPECT_EQ(context().settings().readDate(u"expense_reports"_s, u"DateTimePicker1"_s, QDate()), QDate(2014, 3, 15));

    // The clock moves to 03.02.2015, so the end follows the new today while the start stays at the
    // stored 15.03.2014.
    services.clock.current = QDateTime(QDate(2015, 2, 3), QTime(8, 0));
    ASSERT_NO_FATAL_FAILURE(openReport());
    EXPECT_EQ(report->form().DateTimePicker1->dateTime(), QDateTime(QDate(2014, 3, 15), QTime(0, 0)));
    EXPECT_EQ(report->form().DateTimePicker2->dateTime(), QDateTime(QDate(2015, 2, 3), QTime(23, 59, 59)));
    EXPECT_TRUE(services.messages.shown.isEmpty());
}

TEST_F(ConsumptionReportTest, SmallFixtureInTheGridAndInAllThreeFormsWhole) {
    addSmallFixture();
    ASSERT_NO_FATAL_FAILURE(openReport());
    report->Button1Click();

    // The grid keeps the name as stored; the files trim it.
    const QStringList row = {u"860001"_s, u"Иванов И.И. "_s, u"25,0"_s,
                             u"1475"_s,   u"1500"_s,         u"01.11.2014 - 11.11.2014"_s};
    EXPECT_EQ(report->resultRows(), QList<QStringList>{row});
    EXPECT_EQ(report->form().SG->rowCount(), 2); // the object and the empty row below the title row

    saveAs(u"TXT"_s, u"report.txt"_s);
    saveAs(u"XML"_s, u"report.xml"_s);
    // XLS shows no save dialog, so services.files.calls below lists only the TXT and XML dialogs.
    saveAs(u"XLS"_s);

    // The TXT form is Windows-1251 with CRLF line ends. Its first line gives the period, and each
    // object gets one line with the titled fields.
    EXPECT_EQ(fileBytes(u"report.txt"_s),
              cp1251(u"Отчет расхода с: 01.11.2014 по: 11.11.2014 23:59:59\r\n"
                     "  ID Сканера 860001  Абонент Иванов И.И.  Потребление куб.м 25,0  Показание на начало периода "
                     "куб.м 1475  Показания на конец периода куб.м 1500  Период потребление 01.11.2014 - 11.11.2014"
                     "\r\n"_s));
    // The XML form is UTF-8. A first row element carries the period and one row follows per
    // object, with a final newline.
    EXPECT_EQ(fileBytes(u"report.xml"_s).toStdString(),
              u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><UR_1>"
              "<row date1=\"01.11.2014\" date2=\"11.11.2014 23:59:59\"/>"
              "<row id_object=\"860001\" abonent=\"Иванов И.И.\" consuming=\"25,0\" date1=\"1475\" date2=\"1500\" "
              "time_period=\"01.11.2014 - 11.11.2014\"/></UR_1>\n"_s.toStdString());
    const QStringList cells = {u"Cells(3,1).Value=860001"_s, u"Cells(3,2).Value=Иванов И.И."_s,
                               u"Cells(3,3).Value=25,0"_s,   u"Cells(3,4).Value=1475"_s,
                               u"Cells(3,5).Value=1500"_s,   u"Cells(3,6).Value=01.11.2014 - 11.11.2014"_s};
    EXPECT_EQ(spreadsheet.calls, sheetHead() + cells + sheetTail());
    EXPECT_EQ(services.files.calls, (QList<SaveDialogCall>{{u"Файлы TXT|*.txt"_s, u"Отчет"_s, u".txt"_s},
                                                           {u"Файлы XML|*.xml"_s, u"Отчет"_s, u".xml"_s}}));
    EXPECT_TRUE(services.messages.shown.isEmpty());
}

// A new meter: the old one's rise up to its last reading and the new one's from its first. A rollover: the
// capacity of the counter, ten to its drums, comes in once. Each object's row says why in a note, in every form.
TEST_F(ConsumptionReportTest, ANewMeterAndARolloverCountWhatWasUsedAndAreNotedInEveryForm) {
    const int replaced = fixture.addObject(u"Иванов"_s, u"860001"_s);
    addReading(replaced, QDateTime(QDate(2014, 11, 1), QTime(9, 0)), u"1475"_s);
    addReading(replaced, QDateTime(QDate(2014, 11, 5), QTime(9, 0)), u"1490"_s);
    addReading(replaced, QDateTime(QDate(2014, 11, 8), QTime(9, 0)), u"3"_s);
    // readingsAdded is the id of the reading of 3 just added, so only that reading carries the old
    // meter's last value and the new meter's number.
    fixture.exec(
        u"UPDATE IMAGE_OBJECT_DATE SET OLD_METER_READING='1496', NEW_METER_NUMBER='N-7' WHERE ID_IMAG='%1'"_s.arg(
            readingsAdded));
    addReading(replaced, QDateTime(QDate(2014, 11, 11), QTime(9, 0)), u"10"_s);
    const int rolled = fixture.addObject(u"Петров"_s, u"860002"_s);
    const char* values[] = {"99970", "99980", "99990", "99995", "5"};
    for (int day = 0; day < 5; ++day)
        addReading(rolled, QDateTime(QDate(2014, 11, 1 + day), QTime(9, 0)), QString::fromLatin1(values[day]));
    // Pads each recognition to five digits, which gives the counter five drums and a capacity of
    // 100000.
    fixture.exec(u"UPDATE IMAGE_OBJECT_DATE SET RECOGNITION=LPAD(READINGS, 5, '0') WHERE ID_OBJECT=%1"_s.arg(rolled));
    const int plain = fixture.addObject(u"Сидоров"_s, u"860003"_s);
    addReading(plain, QDateTime(QDate(2014, 11, 2), QTime(9, 0)), u"500"_s);
    addReading(plain, QDateTime(QDate(2014, 11, 3), QTime(9, 0)), u"400"_s); // a fall that is neither

    ASSERT_NO_FATAL_FAILURE(openReport());
    report->Button1Click();
    const QString replacement = u"Замена счётчика 08.11.2014: последнее показание старого 1496, первое нового 3"_s;
    const QString rollover = u"Переход счётчика через 0 05.11.2014 (с 99995 на 5)"_s;
    const QList<QStringList> rows = {
        {u"860001"_s, u"Иванов"_s, u"28,0"_s, u"1475"_s, u"10"_s, u"01.11.2014 - 11.11.2014"_s, replacement},
        {u"860002"_s, u"Петров"_s, u"35,0"_s, u"99970"_s, u"5"_s, u"01.11.2014 - 05.11.2014"_s, rollover},
        {u"860003"_s, u"Сидоров"_s, u"-100,0"_s, u"500"_s, u"400"_s, u"02.11.2014 - 03.11.2014"_s},
    };
    // A row has a seventh field only when there is a note; Сидоров's fall gets none.
    EXPECT_EQ(report->resultRows(), rows);
    // The consumption cell carries the row's note as its tooltip.
    EXPECT_EQ(report->form().SG->item(0, 2)->toolTip(), replacement);

    saveAs(u"TXT"_s, u"report.txt"_s);
    saveAs(u"XML"_s, u"report.xml"_s);
    saveAs(u"XLS"_s);
    const QString text = windows1251::decode(fileBytes(u"report.txt"_s));
    const QStringList lines = text.split(u"\r\n"_s);
    ASSERT_GE(lines.size(), 6);
    EXPECT_TRUE(lines[1].contains(u"Потребление куб.м 28,0"_s));
    EXPECT_EQ(lines[2], u"  Примечание: "_s + replacement);
    EXPECT_EQ(lines[4], u"  Примечание: "_s + rollover);
    EXPECT_TRUE(lines[5].contains(u"860003"_s));
    const QString xml = QString::fromUtf8(fileBytes(u"report.xml"_s));
    EXPECT_TRUE(xml.contains(u"consuming=\"28,0\" date1=\"1475\" date2=\"10\" time_period=\"01.11.2014 - "
                             "11.11.2014\" note=\""_s +
                             replacement + u'"'))
        << xml.toStdString();
    // The spreadsheet gains a seventh column, titled in row 2, with each note in its object's row.
    EXPECT_TRUE(spreadsheet.calls.contains(u"Cells(2,7).Value=Примечание"_s));
    EXPECT_TRUE(spreadsheet.calls.contains(u"Cells(3,7).Value="_s + replacement));
    EXPECT_TRUE(spreadsheet.calls.contains(u"Cells(4,7).Value="_s + rollover));
    EXPECT_TRUE(spreadsheet.calls.contains(u"Cells(4,3).Value=35,0"_s));
    EXPECT_TRUE(services.messages.shown.isEmpty());
}

// A single reading gives 0 with equal start and end, a fall gives a negative figure, and text that
// is no number is skipped. An object with no numeric reading at all gets 0,0 with start and end 0
// and the period " - ".
TEST_F(ConsumptionReportTest, EachObjectsReadingsGiveItsRow) {
    const struct {
        const char* scanner;
        QStringList readings; // newest first, one a day from 10.11.2014 back
        QStringList row;      // consumption, start, end, period
    } cases[] = {
        {"1", {u"14.5"_s, u"12,5"_s}, {u"2,0"_s, u"12,5"_s, u"14,5"_s, u"09.11.2014 - 10.11.2014"_s}},
        {"2", {u"1500"_s}, {u"0,0"_s, u"1500"_s, u"1500"_s, u"10.11.2014 - 10.11.2014"_s}},
        {"3", {u"1487"_s, u"1490"_s}, {u"-3,0"_s, u"1490"_s, u"1487"_s, u"09.11.2014 - 10.11.2014"_s}},
        {"4",
         {u"16777217"_s, u"нет"_s, u"123.45"_s},
         {u"16777093,6"_s, u"123,45"_s, u"16777217"_s, u"08.11.2014 - 10.11.2014"_s}},
        {"5", {u"112.35"_s, u"100"_s}, {u"12,4"_s, u"100"_s, u"112,35"_s, u"09.11.2014 - 10.11.2014"_s}},
        {"6", {u"ошибка"_s, u""_s, u" "_s}, {u"0,0"_s, u"0"_s, u"0"_s, u" - "_s}},
    };
    QList<QStringList> expected;
    for (const auto& c : cases) {
        const QString scanner = QString::fromUtf8(c.scanner);
        const int object = fixture.addObject(u"Абонент "_s + scanner, scanner);
        // Reading i lies i days before 10.11 at noon, so the first text in each case is the
        // newest.
        for (int i = 0; i < c.readings.size(); ++i)
            addReading(object, QDateTime(QDate(2014, 11, 10).addDays(-i), QTime(12, 0)), c.readings.at(i));
        expected.append(QStringList{scanner, u"Абонент "_s + scanner} + c.row);
    }
    // Two readings of one second: the one with the greater picture number is the newer, at either end.
    const int tied = fixture.addObject(u"Абонент 8"_s, u"8"_s);
    // The tied readings get ids 21 to 24: "30" and "20" on the 10th, "10" and "5" on the 9th. The
    // newest, id 22 with 20, ends the period, and the oldest, id 23 with 10, starts it, giving
    // 10,0.
    readingsAdded = 20;
    for (const auto& [value, day] : {std::pair{"30", 10}, {"20", 10}, {"10", 9}, {"5", 9}})
        addReading(tied, QDateTime(QDate(2014, 11, day), QTime(12, 0)), QString::fromUtf8(value));
    expected.append({u"8"_s, u"Абонент 8"_s, u"10,0"_s, u"10"_s, u"20"_s, u"09.11.2014 - 10.11.2014"_s});
    // An object without readings gets no row, since expected has none for it.
    fixture.addObject(u"Без показаний"_s, u"7"_s);
    ASSERT_NO_FATAL_FAILURE(openReport());

    report->Button1Click();

    // The objects come in the database's order, which nothing relies on.
    QList<QStringList> rows = report->resultRows();
    // Sorted by scanner id, so the check does not depend on the order the rows arrive in.
    std::sort(rows.begin(), rows.end(), [](const QStringList& a, const QStringList& b) { return a[0] < b[0]; });
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(services.messages.shown.isEmpty());
}

TEST_F(ConsumptionReportTest, SaveBeforeBuildAndAPeriodWithoutReadingsGiveTheFixedPartsOnly) {
    addSmallFixture();
    addReading(fixture.addObject(u"Петров"_s, u"860002"_s), QDateTime(QDate(2014, 11, 3), QTime(7, 0)), u"7"_s);
    ASSERT_NO_FATAL_FAILURE(openReport());
    const QByteArray periodLine = cp1251(u"Отчет расхода с: 01.11.2014 по: 11.11.2014 23:59:59\r\n"_s);
    const QByteArray bareXml = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><UR_1>"
                               "<row date1=\"01.11.2014\" date2=\"11.11.2014 23:59:59\"/></UR_1>"_s.toUtf8();

    saveAs(u"TXT"_s, u"before.txt"_s);
    // Before any build, the TXT form holds only the period line.
    EXPECT_EQ(fileBytes(u"before.txt"_s), periodLine);

    // A result of two objects, then one of none: the grid shrinks to its title row and the empty row.
    report->Button1Click();
    EXPECT_EQ(report->resultRows().size(), 2);
    report->form().DateTimePicker2->setDay(QDate(2014, 11, 30));
    report->form().DateTimePicker1->setDay(QDate(2014, 11, 13));
    report->Button1Click();
    EXPECT_EQ(report->form().SG->rowCount(), 1);
    EXPECT_TRUE(report->resultRows().isEmpty());

    saveAs(u"TXT"_s, u"empty.txt"_s);
    saveAs(u"XML"_s, u"empty.xml"_s);
    saveAs(u"XLS"_s);
    EXPECT_EQ(fileBytes(u"empty.txt"_s), cp1251(u"Отчет расхода с: 13.11.2014 по: 30.11.2014 23:59:59\r\n"_s));
    EXPECT_EQ(fileBytes(u"empty.xml"_s).toStdString(),
              u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><UR_1>"
              "<row date1=\"13.11.2014\" date2=\"30.11.2014 23:59:59\"/></UR_1>\n"_s.toStdString());
    // Worked: "С: 01.11.2014" becomes "С: 13.11.2014" and "По: 11.11.2014 23:59:59" becomes "По:
    // 30.11.2014 23:59:59". Neither replacement matches the other's result.
    QStringList head = sheetHead();
    head.replaceInStrings(u"01.11.2014"_s, u"13.11.2014"_s).replaceInStrings(u"11.11.2014"_s, u"30.11.2014"_s);
    EXPECT_EQ(spreadsheet.calls, head + sheetTail());
    EXPECT_TRUE(services.messages.shown.isEmpty());
}

// The objects are compared only in the order the query returns them. В has readings only before
// the period and Г has none, so neither appears.
TEST_F(ConsumptionReportTest, ObjectsComeInTheOrderOfTheJoinOrderedByTimeWithoutReadingTheYear) {
    // Newest readings of the period: 3 and 1 on 10.11 at noon (a tie), 2 on 09.11 (its reading of 11.11 after
    // the period's end does not count), 4 has readings before the period only, 5 none.
    const int first = fixture.addObject(u"Б"_s, u"860001"_s);
    const int second = fixture.addObject(u"А"_s, u"860002"_s);
    const int third = fixture.addObject(u"А"_s, u"860000"_s);
    const int outside = fixture.addObject(u"В"_s, u"860004"_s);
    fixture.addObject(u"Г"_s, u"860005"_s);
    const QTime noon(12, 0);
    addReading(first, QDateTime(QDate(2014, 11, 10), noon), u"1"_s);
    addReading(first, QDateTime(QDate(2014, 11, 2), noon), u"1"_s);
    addReading(second, QDateTime(QDate(2014, 11, 1), noon), u"1"_s);
    addReading(second, QDateTime(QDate(2014, 11, 9), noon), u"1"_s);
    addReading(second, QDateTime(QDate(2014, 11, 11), QTime(12, 0)), u"1"_s);
    addReading(third, QDateTime(QDate(2014, 11, 10), noon), u"ошибка"_s);
    addReading(outside, QDateTime(QDate(2014, 10, 30), noon), u"1"_s);
    const ConsumptionPeriod period{u"01.11.2014"_s, u"10.11.2014 23:59:59"_s};

    // Runs the given select with the period as its two parameters, fetches every row and returns
    // the scanner ids in order.
    const auto rowsOf = [&](const QString& select) {
        DataSet objects(context().database);
        objects.setSelectSql(select);
        objects.setParameter(u"PERIOD_START"_s, period.start);
        objects.setParameter(u"PERIOD_END"_s, period.end);
        objects.open();
        objects.fetchAll();
        QStringList rows;
        for (int row = 0; row < objects.rowCount(); ++row) {
            objects.moveTo(row);
            rows.append(objects.field(u"ID_SCANNER"_s).asString());
        }
        return rows;
    };
    // The plain join the report was first written with: the engine sorts it by time and keeps each object once.
    const QStringList joined = rowsOf(
        u"SELECT distinct list_objects.id_scanner, list_objects.fio, list_objects.id_object FROM Image_object_date, "
        "list_objects WHERE image_object_date.id_object=list_objects.id_object and dat>=:PERIOD_START and "
        "dat<=:PERIOD_END ORDER BY DAT DESC"_s);
    EXPECT_EQ(joined, (QStringList{u"860000"_s, u"860001"_s, u"860002"_s}));
    DataSet objects(context().database);
    // The report's own query runs through the same rowsOf, with the same parameters as the plain
    // join.
    selectConsumptionObjects(objects, period);
    EXPECT_EQ(rowsOf(objects.selectSql()), joined);
}

TEST_F(ConsumptionReportTest, BuildLetsEventsThroughAndAnInterruptedBuildLeavesTheGridAsItWas) {
    for (int i = 1; i <= 3; ++i)
        addReading(fixture.addObject(u"Абонент"_s, QString::number(i)), QDateTime(QDate(2014, 11, 5), QTime(9, 0)),
                   QString::number(i));
    ASSERT_NO_FATAL_FAILURE(openReport());
    report->Button1Click();
    const QList<QStringList> built = report->resultRows();
    ASSERT_EQ(built.size(), 3);

    // An event posted once the first object's row is made is handled while later objects are still to come.
    qint64 objectsDone = 0;
    std::optional<qint64> objectsDoneWhenHandled;
    const auto connection =
        QObject::connect(&report->work(), &WorkInSteps::progressed, report.get(), [&](qint64 done, qint64) {
            // exchange keeps the latest count. Only the step from 0 to 1 posts the single-shot, so
            // objectsDoneWhenHandled below 4 shows the event ran before the build finished.
            if (std::exchange(objectsDone, done) == 0 && done == 1)
                QTimer::singleShot(0, report.get(), [&] { objectsDoneWhenHandled = objectsDone; });
        });
    addReading(fixture.addObject(u"Абонент"_s, u"4"_s), QDateTime(QDate(2014, 11, 6), QTime(9, 0)), u"4"_s);
    report->Button1Click();
    EXPECT_EQ(objectsDone, 4);
    ASSERT_TRUE(objectsDoneWhenHandled);
    EXPECT_LT(*objectsDoneWhenHandled, 4);
    EXPECT_EQ(report->resultRows().size(), 4);
    QObject::disconnect(connection);

    // Interrupted after its first object, the Build leaves the four rows of the one before.
    const QList<QStringList> before = report->resultRows();
    addReading(fixture.addObject(u"Абонент"_s, u"5"_s), QDateTime(QDate(2014, 11, 7), QTime(9, 0)), u"5"_s);
    // Interrupting at the first object leaves the rows built before, so the fifth object never
    // appears.
    QObject::connect(&report->work(), &WorkInSteps::progressed, report.get(), [&](qint64 done, qint64) {
        if (done == 1)
            report->work().interrupt();
    });
    report->Button1Click();
    EXPECT_EQ(report->resultRows(), before);
    EXPECT_TRUE(services.messages.shown.isEmpty());
}

// An XLSX format typed into the combo matches no item. It opens no dialog, makes no spreadsheet
// call, writes no file and shows no message.
TEST_F(ConsumptionReportTest, TypedFormatThatIsNoItemSavesNothing) {
    addSmallFixture();
    ASSERT_NO_FATAL_FAILURE(openReport());
    report->Button1Click();
    services.files.names = {reportPath(u"typed.txt"_s)};

    saveAs(u"XLSX"_s);

    EXPECT_TRUE(services.files.calls.isEmpty());
    EXPECT_TRUE(spreadsheet.calls.isEmpty());
    EXPECT_FALSE(QFile::exists(reportPath(u"typed.txt"_s)));
    EXPECT_TRUE(services.messages.shown.isEmpty());
}

} // namespace
} // namespace vornic
