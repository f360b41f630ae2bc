/*
 * Shows one object's daily consumption over a chosen span of days as bars, with its meter readings
 * drawn as a line over them and the readings judged implausible marked in red, and can save that
 * picture as a PNG file. Opening the window sets the span to the thirty days ending today and
 * draws at once. Button1 reads the object's history on a connection of its own through work_,
 * turns it into series_ with consumptionSeries, and hands it to draw. draw builds a whole new
 * chart from series_ and the two date pickers, then puts it in the view in place of the previous
 * chart.
 */
#include "ui/readings/Consumption_chart.h"

#include "base/Failure.h"
#include "base/Services.h"
#include "db/Database.h"
#include "ui/common/ErrorReport.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QLineSeries>
#include <QPixmap>
#include <QScatterSeries>
#include <QShowEvent>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace vornic;

namespace {

// The opening shows a month: enough days to see a habit and a misreading against it.
constexpr int kOpeningDays = 30;
// Date labels under the bars: more than this many crowd into one another.
constexpr int kMostDateLabels = 15;
// Turns a reading's time of day into a fraction of a day on the date axis.
constexpr double kSecondsPerDay = 86400;

const QColor kBars(79, 129, 189);
const QColor kReadingsLine(192, 80, 77);
const QColor kImplausibleMark(230, 0, 0);

QString dayLabel(QDate day, bool showYear) {
    return day.toString(showYear ? QStringLiteral("dd.MM.yy") : QStringLiteral("dd.MM"));
}

// The days between date labels: one, two, a week, a fortnight, a month...: steps the eye counts in.
int labelStep(int days) {
    // The first step whose label count, rounded up, is fifteen or fewer wins. Example: 60 days
    // gives 60 labels at step 1 and 30 at step 2, but 9 at step 7, so the labels come weekly.
    // Spans too long for 182-day steps fall back to a year.
    for (const int step : {1, 2, 7, 14, 28, 56, 91, 182})
        if ((days + step - 1) / step <= kMostDateLabels)
            return step;
    return 365;
}

// An axis range with some room above and below the values, so that no point sits on the frame.
std::pair<double, double> paddedRange(double low, double high) {
    // A single value has no spread to pad by, so the room is 5% of its size, at least 1: 200 gives
    // 190 to 210, and 0 gives -1 to 1.
    if (low == high) {
        const double room = std::max(1.0, std::abs(low) * 0.05);
        return {low - room, high + room};
    }
    // Otherwise the room is 8% of the spread on each side: 100 to 150 gives 96 to 154.
    const double room = (high - low) * 0.08;
    return {low - room, high + room};
}

} // namespace

TForm15::TForm15(WindowContext& context, int object, QString fio, QString scanner, QWidget* parent)
    : OpeningDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                                Qt::WindowCloseButtonHint),
      context_(context), object_(object), fio_(std::move(fio)), scanner_(std::move(scanner)),
      work_(this, QStringLiteral("Построение графика")) {
    ui.setupUi(this);
    // The view starts with an empty chart, so draw always has a previous chart to delete.
    view_ = new QChartView(new QChart(), ui.Panel1);
    view_->setObjectName(QStringLiteral("Chart1"));
    view_->setRenderHint(QPainter::Antialiasing);
    ui.LayoutChart->addWidget(view_);
    connect(ui.Button1, &QPushButton::clicked, this, &TForm15::Button1Click);
    connect(ui.Button2, &QPushButton::clicked, this, &TForm15::Button2Click);
    connect(ui.Button3, &QPushButton::clicked, this, &QDialog::close);
}

QChart* TForm15::chart() const {
    return view_->chart();
}

void TForm15::FormActivate() {
    reportFailures([&] {
        const QDate today = context_.services.clock->today();
        ui.DateTimePicker2->setDay(today);
        // Both ends of the span count, so going back 29 days from today gives thirty days.
        ui.DateTimePicker1->setDay(today.addDays(1 - kOpeningDays));
    });
    Button1Click();
}

void TForm15::Button1Click() {
    // A press while the history is still being read returns without starting a second reading.
    if (work_.isRunning())
        return;
    reportFailures([&] {
        const QDate first = ui.DateTimePicker1->day();
        const QDate last = ui.DateTimePicker2->day();
        if (last < first) {
            context_.services.messages->inform(QStringLiteral("Начальная дата позже конечной."));
            return;
        }
        const double factor = implausibleFactor(context_.settings());
        // The object's history is read on a connection of its own, so that the windows go on meanwhile; an
        // interrupted reading leaves the chart as it was.
        QList<HistoryReading> history;
        const int object = object_;
        if (work_.readAside(context_.database, [&](Database& database) {
                // Only the last day bounds this read; the first day is applied later, by
                // consumptionSeries.
                history = objectHistory(database, object, last);
            }) == WorkEnd::Interrupted)
            return;
        series_ = consumptionSeries(history, first, last, factor);
        draw();
    });
}

void TForm15::draw() {
    auto* chart = new QChart();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    QFont titleFont = chart->titleFont();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);

    const QDate first = ui.DateTimePicker1->day();
    const QDate last = ui.DateTimePicker2->day();
    QString title = QStringLiteral("Потребление: ") + fio_.trimmed();
    if (!scanner_.trimmed().isEmpty())
        title += QStringLiteral(" (сканер ") + scanner_.trimmed() + QStringLiteral(")");
    title += QStringLiteral(", ") + first.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" – ") +
             last.toString(QStringLiteral("dd.MM.yyyy"));
    if (series_.readings.isEmpty())
        title += QStringLiteral("<br>нет показаний за период");
    chart->setTitle(title);

    const int days = static_cast<int>(series_.days.size());
    auto* bars = new QBarSet(QStringLiteral("Потребление за сутки"));
    bars->setColor(kBars);
    bars->setBorderColor(kBars.darker(120));
    // Both bar bounds start at zero, so the consumption axis always takes in zero, and a negative
    // day lowers it.
    double barLow = 0;
    double barHigh = 0;
    for (const ConsumptionDay& day : series_.days) {
        // A day no rise between readings covers has no bar; zero height draws none.
        const double value = day.consumption.value_or(0);
        bars->append(value);
        barLow = std::min(barLow, value);
        barHigh = std::max(barHigh, value);
    }
    auto* barSeries = new QBarSeries();
    barSeries->append(bars);
    barSeries->setBarWidth(0.7);
    chart->addSeries(barSeries);

    auto* line = new QLineSeries();
    line->setName(QStringLiteral("Показания"));
    line->setPen(QPen(kReadingsLine, 2));
    // Points are drawn only for at most sixty readings, twice the opening's days.
    line->setPointsVisible(series_.readings.size() <= 2 * kOpeningDays);
    auto* marks = new QScatterSeries();
    marks->setName(QStringLiteral("Подозрительные показания"));
    marks->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    marks->setMarkerSize(12);
    marks->setColor(kImplausibleMark);
    marks->setBorderColor(Qt::black);
    // The reading bounds are taken from the first reading on, not from zero, so the readings axis
    // fits the readings themselves.
    double readingLow = 0;
    double readingHigh = 0;
    for (int i = 0; i < series_.readings.size(); ++i) {
        const ChartReading& reading = series_.readings.at(i);
        // Bar i stands on the middle of day i, so a reading sits within its day's bar at its time of day.
        const double x = static_cast<double>(first.daysTo(reading.at.date())) - 0.5 +
                         reading.at.time().msecsSinceStartOfDay() / 1000.0 / kSecondsPerDay;
        line->append(x, reading.value);
        if (reading.implausible)
            marks->append(x, reading.value);
        readingLow = i == 0 ? reading.value : std::min(readingLow, reading.value);
        readingHigh = i == 0 ? reading.value : std::max(readingHigh, reading.value);
    }
    chart->addSeries(line);
    chart->addSeries(marks);

    auto* dates = new QCategoryAxis();
    dates->setTitleText(QStringLiteral("Дата"));
    dates->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // The range covers the full width of every bar; with no days it still spans one unit, so it is
    // never empty.
    dates->setRange(-0.5, std::max(days, 1) - 0.5);
    dates->setStartValue(-0.5);
    // The year appears in the labels only when the span crosses into another year.
    const bool showYear = first.year() != last.year();
    const int step = labelStep(days);
    for (int i = 0; i < days; i += step)
        dates->append(dayLabel(first.addDays(i), showYear), i);
    chart->addAxis(dates, Qt::AlignBottom);

    auto* consumption = new QValueAxis();
    consumption->setTitleText(QStringLiteral("Потребление за сутки, куб.м"));
    // Since barLow is at most zero and barHigh at least zero, equal bounds mean every bar is zero;
    // the axis then spans 0 to 1. Otherwise the top gets 10% of room above the tallest bar.
    consumption->setRange(barLow, barHigh > barLow ? barHigh * 1.1 : barLow + 1);
    consumption->applyNiceNumbers();
    consumption->setLabelFormat(QStringLiteral("%.4g"));
    chart->addAxis(consumption, Qt::AlignLeft);

    auto* readings = new QValueAxis();
    readings->setTitleText(QStringLiteral("Показания, куб.м"));
    // With no readings the axis gets a fixed 0 to 1, since there are no bounds to pad.
    const auto [low, high] = series_.readings.isEmpty() ? std::pair(0.0, 1.0) : paddedRange(readingLow, readingHigh);
    readings->setRange(low, high);
    readings->applyNiceNumbers();
    readings->setLabelFormat(QStringLiteral("%.10g"));
    readings->setGridLineVisible(false);
    readings->setLinePenColor(kReadingsLine);
    readings->setLabelsColor(kReadingsLine);
    chart->addAxis(readings, Qt::AlignRight);

    barSeries->attachAxis(dates);
    barSeries->attachAxis(consumption);
    for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(line), static_cast<QAbstractSeries*>(marks)}) {
        series->attachAxis(dates);
        series->attachAxis(readings);
    }

    // The view releases its previous chart without deleting it, so it is deleted here, only after
    // the new chart is set in its place.
    QChart* previous = view_->chart();
    view_->setChart(chart);
    delete previous;
}

void TForm15::Button2Click() {
    reportFailures([&] {
        const QString name = context_.services.files->saveFileName(
            QStringLiteral("Рисунок PNG (*.png)|*.png"), QStringLiteral("График потребления ") + scanner_.trimmed(),
            QStringLiteral("png"));
        // An empty name means no file was chosen, and nothing is saved.
        if (name.isEmpty())
            return;
        // The picture is grabbed from the view as shown, at its current window size.
        if (!view_->grab().save(name, "PNG"))
            throw Failure(QStringLiteral("Не удалось сохранить рисунок в файл ") + name);
    });
}
