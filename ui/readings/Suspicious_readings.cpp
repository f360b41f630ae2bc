/*
 * Lists the readings that look implausible across all objects, found by findImplausibleReadings
 * with the factor from the settings and the clock's current time, in a table whose column widths
 * are kept in the settings. Each search runs through work_ on a connection of its own, and a
 * search already running makes every button and double-click do nothing. Double-clicking a row
 * emits readingChosen with that reading's object and id, then searches again. Each search keeps
 * the selection at the same row number, so the operator moves down the list as readings are
 * handled.
 */
#include "ui/readings/Suspicious_readings.h"

#include "base/DateText.h"
#include "base/IniFile.h"
#include "base/Services.h"
#include "base/Settings.h"
#include "db/Database.h"
#include "db/ObjectsTable.h"
#include "db/ReadingsTable.h"
#include "reports/ConsumptionReport.h"
#include "ui/common/ErrorReport.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QShowEvent>
#include <QTableWidgetItem>

#include <algorithm>
#include <utility>

using namespace vornic;

namespace {

// The list's columns; the field is the name its width is kept under.
const QList<ListColumn> kColumns = {
    {ObjectsTable::kFio, QStringLiteral("Объект"), 220},
    {ObjectsTable::kScanner, QStringLiteral("Сканер"), 90},
    {ReadingsTable::kDate, QStringLiteral("Дата и время"), 135},
    {ReadingsTable::kReadings, QStringLiteral("Показание"), 90},
    {QStringLiteral("PREVIOUS"), QStringLiteral("Предыдущее"), 100},
    {QStringLiteral("REASON"), QStringLiteral("Причина"), 300},
};

// Gives the six texts in kColumns order. The name, scanner and value are trimmed, and the previous
// column is empty when the reading has no earlier reading to compare with.
QStringList cells(const ImplausibleReading& reading) {
    return {reading.fio.trimmed(),
            reading.scanner.trimmed(),
            dateTimeText(reading.at),
            reading.value.trimmed(),
            reading.previous ? readingText(*reading.previous) : QString(),
            reading.reason};
}

} // namespace

TForm14::TForm14(WindowContext& context, QWidget* parent)
    : OpeningDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                                Qt::WindowCloseButtonHint),
      context_(context), work_(this, QStringLiteral("Поиск подозрительных показаний")) {
    ui.setupUi(this);
    // The column count comes from kColumns, so a column added there also gets a title and a width
    // kept in the settings.
    ui.StringGrid1->setColumnCount(static_cast<int>(kColumns.size()));
    QStringList titles;
    QList<LayoutColumn> layoutColumns;
    for (const ListColumn& column : kColumns) {
        // A layout column's index is the position of its title, so a stored width goes back to the
        // same column: "PREVIOUS" is index 4.
        layoutColumns.append({column.field, static_cast<int>(titles.size()), column.designWidth});
        titles.append(column.title);
    }
    ui.StringGrid1->setHorizontalHeaderLabels(titles);
    ui.StringGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The widths are restored at each activation and saved at each close, under the section for
    // this window.
    layout_.emplace(settings::implausibleWindowSection(), this, ui.StringGrid1, layoutColumns);

    // Only the row is used; a double-click on any cell of a row picks the same reading.
    connect(ui.StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { StringGrid1DblClick(row); });
    connect(ui.Button1, &QPushButton::clicked, this, &TForm14::Button1Click);
    connect(ui.Button2, &QPushButton::clicked, this, &QDialog::close);
}

void TForm14::FormActivate() {
    reportFailures([&] { layout_->restore(context_.settings()); });
    readList();
}

void TForm14::FormClose() {
    reportFailures([&] {
        IniFile settings = context_.settings();
        layout_->save(settings);
    });
}

void TForm14::Button1Click() {
    readList();
}

void TForm14::readList() {
    // The selection and listed_ must not change under a search still running, so a second request
    // is dropped rather than queued.
    if (work_.isRunning())
        return;
    // The operator goes down the list: after a reading is handled the same place stays selected, which is now
    // the next reading.
    const int selected = ui.StringGrid1->currentRow();
    QList<ImplausibleReading> found;
    WorkEnd end = WorkEnd::Finished;
    const bool read = reportFailures([&] {
        // All objects' readings are read on a connection of the pass's own, so that the windows go on meanwhile.
        const double factor = implausibleFactor(context_.settings());
        const QDateTime now = context_.services.clock->now();
        end = work_.readAside(context_.database, [&](Database& database) {
            found = findImplausibleReadings(database, factor, std::nullopt, now);
        });
    });
    // An interrupted pass leaves the list as it was; a failed one leaves it empty.
    if (read && end == WorkEnd::Interrupted)
        return;
    listed_ = std::move(found);
    // Clearing to zero rows first drops every item of the old list before the new rows are filled.
    ui.StringGrid1->setRowCount(0);
    ui.StringGrid1->setRowCount(static_cast<int>(listed_.size()));
    for (int row = 0; row < listed_.size(); ++row) {
        const QStringList texts = cells(listed_.at(row));
        for (int column = 0; column < texts.size(); ++column)
            ui.StringGrid1->setItem(row, column, new QTableWidgetItem(texts.at(column)));
    }
    ui.Label2->setText(QStringLiteral("Подозрительных показаний: ") + QString::number(listed_.size()));
    // The old selection is fitted to the new length: row 5 with 3 readings found selects row 2,
    // and no selection (-1) selects row 0.
    if (!listed_.isEmpty())
        ui.StringGrid1->selectRow(std::clamp(selected, 0, static_cast<int>(listed_.size()) - 1));
}

void TForm14::StringGrid1DblClick(int row) {
    // Rows of a list being searched again, or outside listed_, are ignored.
    if (work_.isRunning() || row < 0 || row >= listed_.size())
        return;
    // The reading is copied, so it stays whole while readList replaces listed_ after the signal.
    const ImplausibleReading reading = listed_.at(row);
    Q_EMIT readingChosen(reading.object, reading.id);
    readList();
}
