#pragma once

#include "reports/ImplausibleReadings.h"

#include <QDate>
#include <QDateTime>
#include <QList>

#include <optional>

namespace vornic {

class Database;

// What the consumption chart of one object shows for a period of days.

struct ConsumptionDay {
    QDate day;
    // What the day used: each rise between consecutive numeric readings of the period shared evenly by the days
    // after the earlier one's up to the later one's (all of it on that day when both are of one day). Nothing on a
    // day no such rise covers, before the period's first reading or after its last: a day nobody read around is not
    // a day nothing was used.
    std::optional<double> consumption;
};

struct ChartReading {
    QDateTime at;
    double value = 0;
    bool implausible = false;
};

struct ConsumptionSeries {
    QList<ConsumptionDay> days;            // every day of the period, the first to the last
    QList<ChartReading> readings;          // the numeric readings of the period, oldest first
    QList<ImplausibleReading> implausible; // those of the period, a text that is no number among them
};

// history is one object's readings, oldest first, from its first reading on: the judge needs its months before the
// period. The rise from the last reading before the period to its first is the period before's, as the consumption
// report counts, so the bars of a period sum to the report's figure for it. An implausible reading is drawn and
// marked but makes no bar: one misreading would otherwise stand as a spike followed by a negative day.
ConsumptionSeries consumptionSeries(const QList<HistoryReading>& history, QDate first, QDate last, double factor);

// The object's readings up to the end of the last day, read from the database.
QList<HistoryReading> objectHistory(Database& database, int object, QDate last);

} // namespace vornic
