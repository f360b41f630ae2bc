#include "ui/reports/Expense_reports.h"

#include "base/Services.h"
#include "base/Settings.h"
#include "reports/ConsumptionReport.h"
#include "reports/ImplausibleReadings.h"
#include "ui/common/ErrorReport.h"
#include "ui/common/WindowLayout.h"
#include "ui/reports/ReportSaving.h"

#include <QCloseEvent>
#include <QColor>
#include <QHeaderView>
#include <QShowEvent>
#include <QTableWidgetItem>

#include <algorithm>
#include <optional>
#include <utility>

using namespace vornic;

namespace {

// The result grid's columns, in pixels.
constexpr int kColumnWidths[] = {65, 195, 114, 138, 157, 148};

// A row whose consumption has a note (a new meter, a rollover) keeps it on its first cell, for the saved forms, and
// shows it as the row's tip on a colour of its own.
constexpr int kNoteRole = Qt::UserRole + 1;
const QColor kNoteBackground(0xE8, 0xF0, 0xFF);

} // namespace

TForm13::TForm13(WindowContext& context, QWidget* parent)
    : OpeningDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      context_(context), objects_(context.database), work_(this, QStringLiteral("Формирование отчёта")) {
    ui.setupUi(this);
    // The header is the grid's title row; below it the rows of the last Build and one empty row.
    ui.SG->setHorizontalHeaderLabels(consumptionTitles());
    ui.SG->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = 0; c < ui.SG->columnCount(); ++c)
        ui.SG->setColumnWidth(c, openingWidth(ui.SG, c, kColumnWidths[c]));
    setUpFormatChoice(*ui.ComboBox1);

    connect(ui.Button1, &QPushButton::clicked, this, &TForm13::Button1Click);
    connect(ui.Button2, &QPushButton::clicked, this, &TForm13::Button2Click);
    connect(ui.Button3, &QPushButton::clicked, this, &QDialog::close);
}

void TForm13::FormActivate() {
    reportFailures([&] {
        // A first opening has no stored start yet: the picker then offers the first day of this month.
        ui.DateTimePicker1->loadDay(context_.settings(), settings::consumptionReportStart(), *context_.services.clock);
        ui.DateTimePicker2->setDay(context_.services.clock->today());
    });
}

void TForm13::FormClose() {
    reportFailures([&] { ui.DateTimePicker1->saveDay(context_.settings(), settings::consumptionReportStart()); });
}

void TForm13::showResult(const QList<QStringList>& rows) {
    // The header is the grid's title row; below it the rows and one empty row.
    ui.SG->clearContents();
    ui.SG->setRowCount(static_cast<int>(rows.size()) + 1);
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList& row = rows.at(r);
        const QString note = row.value(ui.SG->columnCount());
        for (int c = 0; c < std::min<qsizetype>(row.size(), ui.SG->columnCount()); ++c) {
            auto* item = new QTableWidgetItem(row.at(c));
            // Why the consumption is not the difference of the two readings shown: a new meter or a rollover.
            if (!note.isEmpty()) {
                item->setToolTip(note);
                item->setBackground(kNoteBackground);
                if (c == 0)
                    item->setData(kNoteRole, note);
            }
            ui.SG->setItem(r, c, item);
        }
    }
}

QList<QStringList> TForm13::resultRows() const {
    QList<QStringList> rows;
    const int objects = ui.SG->rowCount() - 1;
    rows.reserve(objects);
    for (int r = 0; r < objects; ++r) {
        QStringList cells;
        for (int c = 0; c < ui.SG->columnCount(); ++c) {
            const QTableWidgetItem* item = ui.SG->item(r, c);
            cells.append(item ? item->text() : QString());
        }
        if (const QTableWidgetItem* first = ui.SG->item(r, 0); first && !first->data(kNoteRole).toString().isEmpty())
            cells.append(first->data(kNoteRole).toString());
        rows.append(cells);
    }
    return rows;
}

void TForm13::Button1Click() {
    if (work_.isRunning())
        return;
    reportFailures([&] {
        const ConsumptionPeriod period{ui.DateTimePicker1->dateText(), ui.DateTimePicker2->dateText()};
        ConsumptionReportBuild build(objects_, context_.database, period, implausibleFactor(context_.settings()));
        // The objects' statement finds each object's newest reading of the period before it gives its first row:
        // on a year of readings with their pictures, where those lie far apart on the disk, that alone can take a
        // second or more.
        build.selectObjects();
        if (work_.openAside(build.objects()) == WorkEnd::Interrupted)
            return;
        QList<QStringList> rows;
        bool started = false;
        WorkEnd end = WorkEnd::Interrupted;
        try {
            end = work_.run([&] {
                if (!std::exchange(started, true)) {
                    build.start();
                } else if (std::optional<QStringList> row = build.next()) {
                    rows.append(std::move(*row));
                } else {
                    return false;
                }
                work_.setProgress(build.done(), build.total());
                return true;
            });
        } catch (...) {
            // A statement refused halfway leaves the rows made before it.
            showResult(rows);
            throw;
        }
        // An interrupted Build leaves the grid as it was.
        if (end == WorkEnd::Finished)
            showResult(rows);
    });
}

void TForm13::Button2Click() {
    if (work_.isRunning())
        return;
    const std::optional<ReportFormat> format = chosenFormat(*ui.ComboBox1);
    if (!format)
        return;
    reportFailures([&] {
        // The files hold the grid as it stands and the period the pickers show now.
        const ConsumptionPeriod period{ui.DateTimePicker1->dateText(), ui.DateTimePicker2->dateText()};
        const QList<QStringList> rows = resultRows();
        ReportContent content;
        content.lines = [&] { return consumptionReportLines(period, rows); };
        content.elements = [&] { return consumptionReportElements(period, rows); };
        content.sheet = [&] { return consumptionReportSheet(period, rows); };
        saveReport(*format, context_.services, content);
    });
}
