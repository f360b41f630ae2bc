/*
 * Checks how a spreadsheet report reaches a workbook. writeSpreadsheetReport drives a spreadsheet
 * server through these steps: attach to or start an application, add a workbook, take its first
 * sheet, set column widths and cell texts, make it visible, then save. Recording doubles log each
 * call as text, so whole sequences can be compared, and any call listed in refused fails, which
 * shows which failures are told and which are passed over. saveReport is checked to ask only for
 * the chosen format's content. The xlsx-backed server runs against a temporary home and temporary
 * folder, and its files are read back by unzipping their XML parts.
 */
#include "base/Failure.h"
#include "reports/ExcelSheet.h"
#include "reports/ReportSave.h"
#include "reports/Spreadsheet.h"
#include "reports/XlsxSpreadsheet.h"
#include "support/RecordingSpreadsheet.h"
#include "support/TestServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace vornic {
namespace {

// Expected information texts: a failed start yields both, the application text first and then the
// workbook one; a failed workbook or sheet yields only the second.
const QString kNoApplication =
    u"Невозможно открыть Microsoft Excel! Возможно этого приложения на компьютере не установлено. "_s;
const QString kNoWorkbook = u"Ошибка открытия книги Microsoft Excel!"_s;

// A small report in the shape every window gives: widths of its columns, then its cells.
SpreadsheetReport smallReport(const QString& first) {
    // Widths come first and apply to columns 1 and 2. Each cell is row, column, text, so {3, 1,
    // "12,5"} becomes Cells(3,1).Value=12,5 with the comma kept as text.
    return {{25, 40}, {{1, 1, first}, {3, 1, u"12,5"_s}}};
}

// Calls logged for a small report whose first cell is "Абонент", in the order the writer makes
// them: workbook, sheet 1, widths on row 1, cells in report order, visibility, then SaveAs of the
// workbook at position workbook. That position is 1 for a freshly started application and 2 when
// one workbook was open before.
QStringList callsOfSmallReport(int workbook) {
    return {u"WorkBooks.add"_s,
            u"WorkSheets(1)"_s,
            u"Cells(1,1).ColumnWidth=25"_s,
            u"Cells(1,2).ColumnWidth=40"_s,
            u"Cells(1,1).Value=Абонент"_s,
            u"Cells(3,1).Value=12,5"_s,
            u"Visible=true"_s,
            u"WorkBooks(%1).SaveAs(MyTest)"_s.arg(workbook)};
}

TEST(ReportSpreadsheetWriter, StartsTheApplicationOnceAndSavesEachReportsOwnWorkbook) {
    RecordingSpreadsheetServer server;
    RecordingMessageBoxes messages;

    // With nothing running, attach fails and start follows.
    writeSpreadsheetReport(server, messages, smallReport(u"Абонент"_s));
    EXPECT_EQ(server.calls, (QStringList{u"attach"_s, u"start"_s} + callsOfSmallReport(1)));

    // The next report attaches to the running application; its workbook is the second one there, and that one
    // is saved, not the first.
    server.calls.clear();
    writeSpreadsheetReport(server, messages, smallReport(u"Абонент"_s));
    EXPECT_EQ(server.calls, QStringList{u"attach"_s} + callsOfSmallReport(2));

    EXPECT_TRUE(messages.shown.isEmpty());
    // Once the report returns, only the server's own pointer still holds the application.
    EXPECT_EQ(server.instance.use_count(), 1); // the report let go of the application, which keeps running
}

TEST(ReportSpreadsheetWriter, FailuresOfCellsAndOfSavingAreIgnored) {
    RecordingSpreadsheetServer server;
    // With one workbook already open, attach succeeds without start and the report's workbook is
    // number 2.
    server.run(1); // the operator's own workbook is open already
    // These two calls fail, yet the log still runs to visibility and the save, with no message.
    server.refused = {u"Cells(1,1).Value=Абонент"_s, u"WorkBooks(2).SaveAs(MyTest)"_s};
    RecordingMessageBoxes messages;
    SpreadsheetReport report = smallReport(u"Абонент"_s);
    // A cell in row 0 lies off the sheet; the expected log has no call for it, so the writer makes
    // none.
    report.cells.insert(1, {0, 1, u"вне листа"_s});

    EXPECT_NO_THROW(writeSpreadsheetReport(server, messages, report));

    EXPECT_EQ(server.calls, QStringList{u"attach"_s} + callsOfSmallReport(2));
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST(ReportSpreadsheetWriter, ApplicationOrWorkbookThatCannotBeHadIsToldAndEndsTheReportAtTheWidths) {
    // Each case refuses one call. The log stops at that call, before any width, and the writer
    // throws Failure after telling the operator.
    const struct {
        const char* name;
        QStringList refused;
        QStringList calls;
        QStringList messages;
    } cases[] = {
        {"no application", {u"start"_s}, {u"attach"_s, u"start"_s}, {kNoApplication, kNoWorkbook}},
        {"no workbook", {u"WorkBooks.add"_s}, {u"attach"_s, u"start"_s, u"WorkBooks.add"_s}, {kNoWorkbook}},
        {"no sheet",
         {u"WorkSheets(1)"_s},
         {u"attach"_s, u"start"_s, u"WorkBooks.add"_s, u"WorkSheets(1)"_s},
         {kNoWorkbook}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSpreadsheetServer server;
        server.refused = c.refused;
        RecordingMessageBoxes messages;

        EXPECT_THROW(writeSpreadsheetReport(server, messages, smallReport(u"Абонент"_s)), Failure);

        EXPECT_EQ(server.calls, c.calls);
        EXPECT_EQ(messages.shown.size(), c.messages.size());
        EXPECT_EQ(messages.texts(), c.messages);
        // Every message is information, never an error.
        for (const ShownMessage& shown : messages.shown)
            EXPECT_EQ(shown.kind, MessageKind::Information);
    }
}

TEST(ReportSave, AsksOnlyForTheContentOfTheChosenForm) {
    ScopedTestServices services;
    RecordingSpreadsheetServer server;
    // While inForce lives, the recording server serves saveReport, so the spreadsheet save shows
    // up in server.calls.
    ScopedSpreadsheetServer inForce(server);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two names for the two file forms, taken in order; the spreadsheet save still logs
    // SaveAs(MyTest) without a name from here.
    services.files.names = {dir.filePath(u"a.txt"_s), dir.filePath(u"a.xml"_s)};
    QStringList asked;
    // Each form gives only its own part; a part left out is an empty function, which throws when called.
    ReportContent text;
    text.lines = [&] {
        asked.append(u"lines"_s);
        return QStringList{u"x"_s};
    };
    ReportContent xml;
    xml.elements = [&] {
        asked.append(u"elements"_s);
        return QList<XmlElement>{};
    };
    ReportContent sheet;
    sheet.sheet = [&] {
        asked.append(u"sheet"_s);
        return smallReport(u"Абонент"_s);
    };

    saveReport(ReportFormat::Text, vornic::services(), text);
    saveReport(ReportFormat::Xml, vornic::services(), xml);
    saveReport(ReportFormat::Spreadsheet, vornic::services(), sheet);

    // Each function was called once, in the order of the saves, and no other part was asked for.
    EXPECT_EQ(asked, (QStringList{u"lines"_s, u"elements"_s, u"sheet"_s}));
    EXPECT_TRUE(QFile::exists(dir.filePath(u"a.txt"_s)));
    EXPECT_TRUE(QFile::exists(dir.filePath(u"a.xml"_s)));
    EXPECT_EQ(server.calls, (QStringList{u"attach"_s, u"start"_s} + callsOfSmallReport(1)));
}

// Sets an environment variable for the object's lifetime.
class ScopedVariable final {
public:
    // The old value is kept only when the variable is set, so the destructor can tell an unset
    // variable from an empty one. The new value is encoded as a file name.
    ScopedVariable(const char* name, const QString& value) : name_(name) {
        if (qEnvironmentVariableIsSet(name))
            previous_ = qgetenv(name);
        qputenv(name, QFile::encodeName(value));
    }
    // Restores the earlier value, or unsets the variable if it had none.
    ~ScopedVariable() {
        if (previous_)
            qputenv(name_, *previous_);
        else
            qunsetenv(name_);
    }
    // No copies or moves, so the variable is restored exactly once.
    Q_DISABLE_COPY_MOVE(ScopedVariable)

private:
    // Kept as a pointer, so it must outlive the object; each use here passes a literal.
    const char* name_;
    std::optional<QByteArray> previous_;
};

// What a spreadsheet program reads from a workbook file: the cells' texts by reference ("A1") and the columns'
// widths by number, both taken from the file's parts.
struct WorkbookContent {
    // A shared-string cell holds its text; any other type is kept as "<type value>", so a cell
    // saved as a number never equals its text.
    QMap<QString, QString> cells;
    // Keyed by the 1-based column number taken from the col element's min.
    QMap<int, double> widths;
};

// Runs unzip -p to print one member of the archive, waiting up to 10 seconds and showing its error
// output on a non-zero exit. Whatever it printed is returned, empty if it failed.
QByteArray part(const QString& file, const QString& name) {
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-p"_s, file, name});
    EXPECT_TRUE(unzip.waitForFinished(10000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();
    return unzip.readAllStandardOutput();
}

WorkbookContent readWorkbook(const QString& file) {
    QStringList shared;
    QXmlStreamReader strings(part(file, u"xl/sharedStrings.xml"_s));
    while (!strings.atEnd()) {
        strings.readNext();
        // Each si starts a new shared string and every t inside it is appended, so a text split
        // into runs reads as one string. A cell's v holds the index into this list.
        if (strings.isStartElement() && strings.name() == u"si")
            shared.append(QString());
        else if (strings.isStartElement() && strings.name() == u"t")
            shared.last() += strings.readElementText();
    }
    EXPECT_FALSE(strings.hasError()) << strings.errorString().toStdString();
    WorkbookContent content;
    QXmlStreamReader sheet(part(file, u"xl/worksheets/sheet1.xml"_s));
    // Set by each c element and used by the v that follows inside it.
    QString reference;
    QString type;
    while (!sheet.atEnd()) {
        sheet.readNext();
        if (!sheet.isStartElement())
            continue;
        const QXmlStreamAttributes attributes = sheet.attributes();
        if (sheet.name() == u"col") {
            // Each col must cover exactly one column and carry a custom width.
            EXPECT_EQ(attributes.value(u"min"_s), attributes.value(u"max"_s));
            EXPECT_EQ(attributes.value(u"customWidth"_s), u"1");
            content.widths[attributes.value(u"min"_s).toInt()] = attributes.value(u"width"_s).toDouble();
        } else if (sheet.name() == u"c") {
            reference = attributes.value(u"r"_s).toString();
            type = attributes.value(u"t"_s).toString();
        } else if (sheet.name() == u"v") {
            // shared.value gives an empty string for an index out of range.
            const QString value = sheet.readElementText();
            // Text cells only: a reading must not turn into a number on the way.
            content.cells[reference] = type == u"s" ? shared.value(value.toInt()) : u"<%1 %2>"_s.arg(type, value);
        }
    }
    EXPECT_FALSE(sheet.hasError()) << sheet.errorString().toStdString();
    return content;
}

// A column width as the spreadsheet program shows it: the file holds it with the padding of the cell margins.
int shownWidth(double stored) {
    // Flooring drops the margin padding: a stored 25.7 shows as 25, and 40.7 as 40.
    return static_cast<int>(std::floor(stored));
}

// Members are built in declaration order. root_ comes first, so home() and temp() name paths
// inside it, and services_ comes before server_, which takes vornic::services(). SetUp makes only
// the temporary folder, so home and its documents folder start out missing.
class XlsxWorkbookTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        ASSERT_TRUE(QDir().mkpath(temp()));
    }

    QString home() const { return root_.filePath(u"home"_s); }
    QString documents() const { return root_.filePath(u"home/Documents"_s); }
    QString temp() const { return root_.filePath(u"tmp"_s); }

    // Reports go through the same writer as in the recording tests, with messages going to the
    // test services.
    void write(const SpreadsheetReport& report) { writeSpreadsheetReport(server_, services_.messages, report); }

    QTemporaryDir root_;
    ScopedVariable home_{"HOME", home()};
    ScopedVariable config_{"XDG_CONFIG_HOME", root_.filePath(u"config"_s)};
    ScopedVariable tmpdir_{"TMPDIR", temp()};
    ScopedTestServices services_;
    XlsxSpreadsheetServer server_{vornic::services()};
};

TEST_F(XlsxWorkbookTest, SavedWorkbookHoldsTheCellsAsTextAndTheColumnWidths) {
    // C3 is written and then cleared by an empty text, so it must not appear. Column 30 of row 40
    // is AD40, and row 0 is off the sheet. Texts that look like numbers, leading zeros and blanks
    // must all come back unchanged.
    const SpreadsheetReport report{{25, 25, 40},
                                   {{1, 1, u"Абонент: Иванов,  ул. Мира"_s},
                                    {2, 3, u"12,5"_s},
                                    {2, 1, u"0012"_s},
                                    {3, 2, u"  с пробелами  "_s},
                                    {3, 3, u"стерто"_s},
                                    {3, 3, QString()},
                                    {40, 30, u"16777217"_s},
                                    {0, 2, u"вне листа"_s}}};

    write(report);

    const QString file = QDir(documents()).filePath(u"MyTest.xlsx"_s);
    ASSERT_TRUE(QFile::exists(file)) << "the documents folder is made when missing";
    struct stat made {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &made), 0);
    // Only the owner's read and write bits are set, 0600.
    EXPECT_EQ(made.st_mode & 0777, 0600u) << "the workbook names subscribers: the account alone reads it";
    // The saved file is handed to the shell once, to be opened.
    EXPECT_EQ(services_.shell.targets, QStringList{file});
    EXPECT_TRUE(services_.messages.shown.isEmpty());
    const WorkbookContent content = readWorkbook(file);
    EXPECT_EQ(content.cells, (QMap<QString, QString>{{u"A1"_s, u"Абонент: Иванов,  ул. Мира"_s},
                                                     {u"C2"_s, u"12,5"_s},
                                                     {u"A2"_s, u"0012"_s},
                                                     {u"B3"_s, u"  с пробелами  "_s},
                                                     {u"AD40"_s, u"16777217"_s}}));
    QMap<int, int> widths;
    // Stored widths are compared as the program shows them.
    for (auto it = content.widths.cbegin(); it != content.widths.cend(); ++it)
        widths[it.key()] = shownWidth(it.value());
    EXPECT_EQ(widths, (QMap<int, int>{{1, 25}, {2, 25}, {3, 40}}));
}

// A month of every object's readings is a workbook of over a million cells: it is written while the event loop
// turns, and once saved the application, kept for the run, no longer holds its cells.
TEST_F(XlsxWorkbookTest, LargeWorkbookIsWrittenWhileEventsAreHandledAndThenLivesOnInItsFile) {
    // 20000 rows of 4 columns give 80000 cells, and the cell at row r, column c holds r*10+c, so
    // A1 is 11 and D20000 is 200004.
    const std::shared_ptr<SpreadsheetApplication> application = server_.start();
    Workbook& workbook = application->WorkBooks().add();
    Worksheet& sheet = application->WorkSheets(1);
    constexpr int kRows = 20000;
    for (int row = 1; row <= kRows; ++row)
        for (int column = 1; column <= 4; ++column)
            sheet.Cells(row, column).setValue(QString::number(row * 10 + column));
    bool handledWhileSaving = false;
    bool saved = false;
    // The zero timer runs only when events are handled; it records whether that happened before
    // SaveAs returned.
    QTimer::singleShot(0, [&] { handledWhileSaving = !saved; });

    workbook.SaveAs(u"Месяц"_s);
    saved = true;

    EXPECT_TRUE(handledWhileSaving);
    const QString file = QDir(documents()).filePath(u"Месяц.xlsx"_s);
    const WorkbookContent content = readWorkbook(file);
    EXPECT_EQ(content.cells.size(), kRows * 4);
    EXPECT_EQ(content.cells.value(u"D20000"_s), u"200004"_s);
    EXPECT_EQ(content.cells.value(u"A1"_s), u"11"_s);
    // After the save, the workbook and its cells refuse changes with Failure, and the file keeps
    // its content.
    EXPECT_THROW(sheet.Cells(1, 1).setValue(u"позже"_s), Failure);
    EXPECT_THROW(workbook.SaveAs(u"Ещё раз"_s), Failure);
    EXPECT_EQ(readWorkbook(file).cells.value(u"A1"_s), u"11"_s);
}

TEST_F(XlsxWorkbookTest, EachReportTakesTheNextFreeNameAndSavesItsOwnCells) {
    // An earlier report already holds MyTest.xlsx, so the first new one becomes "MyTest (2)" and
    // the next "MyTest (3)"; the earlier file is left as it was.
    ASSERT_TRUE(QDir().mkpath(documents()));
    QFile earlier(QDir(documents()).filePath(u"MyTest.xlsx"_s));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier report");
    earlier.close();

    write(smallReport(u"первый"_s));
    write(smallReport(u"второй"_s));

    const QString second = QDir(documents()).filePath(u"MyTest (2).xlsx"_s);
    const QString third = QDir(documents()).filePath(u"MyTest (3).xlsx"_s);
    EXPECT_EQ(services_.shell.targets, (QStringList{second, third}));
    EXPECT_EQ(readWorkbook(second).cells.value(u"A1"_s), u"первый"_s);
    EXPECT_EQ(readWorkbook(third).cells.value(u"A1"_s), u"второй"_s);
    QFile kept(earlier.fileName());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("an earlier report"));
    ASSERT_TRUE(server_.instance());
    EXPECT_EQ(server_.instance()->count(), 2); // both in the one running application
}

TEST_F(XlsxWorkbookTest, HiddenApplicationOpensNothingUntilItIsMadeVisible) {
    const std::shared_ptr<SpreadsheetApplication> application = server_.start();
    application->WorkBooks().add();
    application->WorkSheets(1).Cells(1, 1).setValue(u"скрыто"_s);
    // The name already ends in .xlsx, and the file keeps it as given.
    application->WorkBooks().item(1).SaveAs(u"Итоги.xlsx"_s);
    // Nothing is opened while the application is hidden.
    EXPECT_TRUE(services_.shell.targets.isEmpty());

    // Making it visible opens the file saved earlier.
    application->setVisible(true);

    const QString file = QDir(documents()).filePath(u"Итоги.xlsx"_s);
    EXPECT_EQ(services_.shell.targets, QStringList{file});
    EXPECT_EQ(readWorkbook(file).cells.value(u"A1"_s), u"скрыто"_s);
}

TEST_F(XlsxWorkbookTest, WorkbookGoesToTheTemporaryFolderOrIsToldWhenItCannotBeWrittenAnywhere) {
    // A file where a folder should be cannot be written into, whoever runs the test.
    const auto block = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    ASSERT_TRUE(QDir().mkpath(home()));
    // With documents being a file, the save falls back to the temporary folder without a message.
    block(documents());

    write(smallReport(u"первый"_s));

    const QString inTemp = QDir(temp()).filePath(u"MyTest.xlsx"_s);
    EXPECT_EQ(services_.shell.targets, QStringList{inTemp});
    EXPECT_EQ(readWorkbook(inTemp).cells.value(u"A1"_s), u"первый"_s);
    EXPECT_TRUE(services_.messages.shown.isEmpty());

    // Now both folders are files, so the save fails everywhere. The writer tells the operator
    // once, as information and naming the documents folder, and does not throw.
    ASSERT_TRUE(QDir(temp()).removeRecursively());
    block(temp());
    services_.shell.targets.clear();

    EXPECT_NO_THROW(write(smallReport(u"второй"_s)));

    EXPECT_TRUE(services_.shell.targets.isEmpty());
    ASSERT_EQ(services_.messages.shown.size(), 1);
    EXPECT_EQ(services_.messages.shown[0].kind, MessageKind::Information);
    const QString told = services_.messages.shown[0].text;
    EXPECT_TRUE(told.startsWith(u"Книгу Microsoft Excel «MyTest» не удалось сохранить."_s)) << told.toStdString();
    EXPECT_TRUE(told.contains(QDir::toNativeSeparators(documents()))) << told.toStdString();
}

} // namespace
} // namespace vornic
