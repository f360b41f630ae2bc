/*
 * Turns one object's reading history into a chart's daily bars for a period, and reads that
 * history from the database. objectHistory gives the readings oldest first, up to the end of the
 * last day, each carrying the object's meter capacity. consumptionSeries passes them in order
 * through the implausibility judge and feeds them to MeterReadingList. It then spreads each rise
 * between counted readings, with any replacement or rollover correction, over the days that rise
 * covers.
 */
#include "reports/ConsumptionSeries.h"

#include "db/Database.h"
#include "db/ObjectsTable.h"
#include "db/ReadingsTable.h"
#include "db/Statement.h"
#include "reports/ConsumptionReport.h"
#include "reports/MeterHistory.h"

using namespace Qt::StringLiterals;

namespace vornic {

ConsumptionSeries consumptionSeries(const QList<HistoryReading>& history, QDate first, QDate last, double factor) {
    ConsumptionSeries series;
    // An invalid or reversed period gives an empty series, with no days at all.
    if (!first.isValid() || !last.isValid() || last < first)
        return series;
    for (QDate day = first; day <= last; day = day.addDays(1))
        series.days.append({day, std::nullopt});

    ImplausibleReadingJudge judge(factor);
    // The readings that make bars, and the day each falls on; a replacement or a rollover between two of them adds
    // its correction to the later one's bar, so that the day gets what was used, not the fall of the counter.
    MeterReadingList list;
    QList<QDate> days;
    for (const HistoryReading& reading : history) {
        const QDate day = reading.at.date();
        // The history is oldest first, so the first reading past the period ends the loop.
        // Readings before first still go to the judge and the list, which need the months before.
        if (day > last)
            break;
        const bool inPeriod = day >= first;
        std::optional<ImplausibleReading> verdict = judge.judge(reading);
        const std::optional<double> value = numericReading(reading.text);
        if (inPeriod && value)
            series.readings.append({reading.at, *value, verdict.has_value()});
        const bool counted = value && !verdict;
        if (verdict && inPeriod)
            series.implausible.append(std::move(*verdict));
        // A doubted or non-numeric reading still goes in, without a value, so that a new meter
        // recorded on it is kept. Only counted readings add to days, which the loop below reads by
        // the meter's index.
        list.add(day.toJulianDay(), counted ? value : std::nullopt, reading.capacity(),
                 numericReading(reading.oldMeterReading));
        if (counted)
            days.append(day);
    }
    const QList<MeterReading>& meter = list.readings();
    const QList<MeterEvent> events = meterEvents(meter, factor);
    qsizetype nextEvent = 0;
    const auto addTo = [&](QDate day, double amount) {
        // first.daysTo(day) is the day's index in days: with first on the 1st, a reading of the
        // 4th adds to days[3].
        std::optional<double>& bar = series.days[static_cast<int>(first.daysTo(day))].consumption;
        bar = bar.value_or(0) + amount;
    };
    for (qsizetype i = 1; i < meter.size(); ++i) {
        double rise = meter[i].value - meter[i - 1].value;
        // Events are walked with one cursor as the index rises, and several events at one reading
        // all add their corrections.
        while (nextEvent < events.size() && events[nextEvent].index == i)
            rise += events[nextEvent++].correction();
        // A rise from a reading before the period belongs to the period before, so it makes no
        // bar.
        if (days[i - 1] < first)
            continue;
        const qint64 span = days[i - 1].daysTo(days[i]);
        if (span == 0) {
            addTo(days[i], rise);
            continue;
        }
        // The last day takes what the shares leave, so that the days together get the rise itself.
        const double share = rise / static_cast<double>(span);
        for (qint64 d = 1; d < span; ++d)
            addTo(days[i - 1].addDays(d), share);
        addTo(days[i], rise - share * static_cast<double>(span - 1));
    }
    return series;
}

QList<HistoryReading> objectHistory(Database& database, int object, QDate last) {
    auto unit = database.lock();
    Statement readings(database, ReadingsTable::kHistorySelect);
    readings.bind(0, object);
    // Bound to midnight after last, so every reading of the last day is included.
    readings.bind(1, QDateTime(last.addDays(1), QTime(0, 0)));
    readings.open();
    QList<HistoryReading> history;
    while (readings.fetch()) {
        const QVariant at = readings.value(1);
        if (at.isNull())
            continue;
        history.append({readings.value(0).toInt(), at.toDateTime(), readings.value(2).toString(),
                        readings.value(3).toString(), readings.value(4).toInt(), readings.value(5).toString(),
                        readings.value(6).toString(), 0});
    }
    Statement digits(database, ObjectsTable::kMeterDigitsOfObject);
    digits.bind(0, object);
    digits.open();
    // Without a capacity row, the readings keep objectCapacity 0, which HistoryReading::capacity()
    // takes as none and falls back to the recognition's counter capacity.
    if (digits.fetch()) {
        const double capacity = capacityOfDigits(digits.value(0));
        digits.close();
        for (HistoryReading& reading : history)
            reading.objectCapacity = capacity;
    }
    return history;
}

} // namespace vornic
