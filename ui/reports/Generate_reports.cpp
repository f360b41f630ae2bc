/*
 * Builds a consumption report for the main window's current object over a period picked by the
 * operator, and saves it in a chosen format. Build puts a statement for the object's readings in
 * the period into result_, opens it through work_ so that it can be interrupted, and works out the
 * consumption from it. The consumption and its note are shown in Edit1. Saving uses the rows in
 * result_, the text of Edit1, and the note_ and judgement_ kept by the last Build. Activation
 * fills in the subscriber's labels and the start day kept in the settings, and a close stores the
 * start day again.
 */
#include "ui/reports/Generate_reports.h"

#include "base/Services.h"
#include "base/Settings.h"
#include "base/Trimmed.h"
#include "db/ObjectsTable.h"
#include "db/ReadingsTable.h"
#include "reports/ImplausibleReadings.h"
#include "reports/ReportSave.h"
#include "reports/SubscriberReport.h"
#include "ui/common/DataSetModel.h"
#include "ui/common/DbGrid.h"
#include "ui/common/ErrorReport.h"
#include "ui/reports/ReportSaving.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QShowEvent>

#include <utility>

using namespace vornic;

namespace {} // namespace

TForm3::TForm3(WindowContext& context, DataSet& objects, QWidget* parent)
    : OpeningDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                Qt::MSWindowsFixedSizeDialogHint),
      context_(context), objects_(objects), result_(context.database),
      work_(this, QStringLiteral("Формирование отчёта")) {
    ui.setupUi(this);
    // The window keeps the size it was designed with.
    setFixedSize(size());

    // FormActivate sets both pickers again at each opening, and these days remain only when that
    // fails.
    ui.DateTimePicker1->setDay(QDate(2013, 1, 1));
    ui.DateTimePicker2->setDay(QDate(2014, 1, 1));
    setUpFormatChoice(*ui.ComboBox1);

    // The statement is the Build's to give; until then the list is empty.
    ui.DBGrid1->bind(result_, {
                                  {ReadingsTable::kDate, QStringLiteral("Дата"), true, 143},
                                  {ReadingsTable::kReadings, QStringLiteral("Показания"), true, 85},
                                  {ReadingsTable::kBattery, QStringLiteral("Батарея"), true, 84},
                                  {ReadingsTable::kSignal, QStringLiteral("Уровень сигнала"), true, 96},
                                  {ReadingsTable::kNetwork, QStringLiteral("Тип сети"), true,
                                   ui.DBGrid1->horizontalHeader()->defaultSectionSize()},
                              });

    connect(ui.Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(ui.Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    connect(ui.Button3, &QPushButton::clicked, this, &QDialog::close);
}

void TForm3::FormActivate() {
    reportFailures([&] {
        // The result of an earlier opening, perhaps of another object, is dropped, so nothing can
        // be saved until Build runs again.
        result_.close();
        // The labels describe the current row of the main window's object list at the moment of
        // activation.
        const Subscriber subscriber = currentSubscriber(objects_);
        ui.Label5->setText(QStringLiteral("Абонент: ") + trimmed(subscriber.fio) + QStringLiteral(",  ") +
                           trimmed(subscriber.address));
        ui.Label6->setText(QStringLiteral("ID абонента: ") + trimmed(subscriber.idObject));
        ui.Label7->setText(QStringLiteral("ID сканера: ") + trimmed(subscriber.idScanner));
        // A first opening, with no start stored yet, offers the current month instead of failing.
        ui.DateTimePicker1->loadDay(context_.settings(), settings::subscriberReportStart(), *context_.services.clock);
        ui.DateTimePicker2->setDay(context_.services.clock->today());
    });
}

void TForm3::FormClose() {
    reportFailures([&] { ui.DateTimePicker1->saveDay(context_.settings(), settings::subscriberReportStart()); });
}

void TForm3::Button1Click() {
    if (work_.isRunning())
        return;
    reportFailures([&] {
        result_.close();
        // The statement is made from the object's id and the pickers' date texts, so a change of
        // the pickers counts only at the next Build.
        result_.setSelectSql(subscriberReportSelect(objects_.field(ObjectsTable::kId).asString(),
                                                    ui.DateTimePicker1->dateText(), ui.DateTimePicker2->dateText()));
        // The engine sorts the period's readings before it gives the first: where years of readings with their
        // pictures lie far apart on the disk, that alone can take a second or more.
        if (work_.openAside(result_) == WorkEnd::Interrupted)
            return;
        // Kept for saving, where the sheet judges the readings by the same factor and meter
        // capacity as this Build.
        judgement_ = {implausibleFactor(context_.settings()),
                      capacityOfDigits(objects_.field(ObjectsTable::kMeterDigits).value())};
        // The consumption is worked out from the rows result_ now holds.
        const SubscriberConsumption consumption = PeriodConsumption(result_, judgement_);
        ui.Edit1->setText(QString::number(consumption.difference));
        // Kept so that the saved report carries the same note as the one shown.
        note_ = consumption.note;
        // The figure is not the difference of the two readings shown: the field says why.
        ui.Edit1->setToolTip(note_);
        // With no note the field returns to its usual look.
        ui.Edit1->setStyleSheet(note_.isEmpty() ? QString() : QStringLiteral("background: #E8F0FF"));
    });
}

void TForm3::Button2Click() {
    if (work_.isRunning())
        return;
    reportFailures([&] {
        // When no format is chosen, nothing is saved and the result stays as it is.
        const std::optional<ReportFormat> format = chosenFormat(*ui.ComboBox1);
        if (!format)
            return;
        // Before Build the result is closed, and this fails with the data set's own reason.
        result_.first();
        // The subscriber and the consumption are read at the moment of saving: the object's
        // current row and the text of Edit1 as it stands.
        const Subscriber subscriber = currentSubscriber(objects_);
        const QList<SubscriberReading> readings = resultReadings(result_);
        const QString consumption = ui.Edit1->text();
        ReportContent content;
        // The three makers capture locals by reference, so they are valid only during saveReport.
        content.lines = [&] { return subscriberReportLines(subscriber, readings, consumption, note_); };
        content.elements = [&] { return subscriberReportElements(subscriber, readings, consumption, note_); };
        content.sheet = [&] { return subscriberReportSheet(subscriber, readings, consumption, note_, judgement_); };
        saveReport(*format, context_.services, content);
        // The data set is put back on its first row after the readings have been taken, so the
        // grid shows the top of the result.
        result_.first();
    });
}
