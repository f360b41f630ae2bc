/*
 * Tells a meter's falls that are no running back apart from real ones, and figures consumption
 * across them. Capacities come from the operator's digit setting or from the recognised text.
 * MeterReadingList turns an object's readings, oldest first, into a numeric list, carrying a new
 * meter's mark forward to the first reading with a number. meterEvents walks neighbouring pairs
 * and records each replacement and each fall that isRollover accepts, working out the usual daily
 * rise only once it meets a fall. meterConsumption and meterEventsNote then read those events,
 * whose index points into the same list.
 */
#include "reports/MeterHistory.h"

#include "reports/ConsumptionReport.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace vornic {
namespace {

// As the implausible readings judge: a median of one or two rises says nothing about a meter, and a quiet meter
// is allowed a unit a day.
constexpr size_t kFewestRises = 3;
constexpr double kUsualRiseFloor = 1;

QString dayText(qint64 julianDay) {
    return QDate::fromJulianDay(julianDay).toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// A null value counts no digits; "5" gives 10^5 = 100000, while "0", "16" or a value that is no
// number gives 0.
double capacityOfDigits(const QVariant& digits) {
    bool isNumber = false;
    const int count = digits.isNull() ? 0 : digits.toInt(&isNumber);
    return isNumber && count >= 1 && count <= 15 ? std::pow(10.0, count) : 0;
}

// Only the digits before the first comma or point count, and other characters are skipped:
// "00123,4" has five, giving 100000.
double counterCapacity(QStringView recognition) {
    int digits = 0;
    for (const QChar c : recognition) {
        if (c == u',' || c == u'.')
            break; // the drums after the point do not carry into the whole ones' capacity
        if (c.isDigit())
            ++digits;
    }
    // More drums than a double holds exactly would make the capacity a guess.
    return digits == 0 || digits > 15 ? 0 : std::pow(10.0, digits);
}

bool isRollover(double previous, double value, double capacity, qint64 days, std::optional<double> usualDailyRise,
                double factor) {
    // Not a rollover when there is no fall at all, when the previous reading is one the counter
    // could not show, when the reading is negative, or when the capacity is unknown.
    if (capacity <= 0 || value >= previous || previous >= capacity || value < 0)
        return false;
    const double rise = capacity - previous + value;
    // From 99987 to 12 on a 100000 counter the rise is 25. With a usual rise of 10 a day, factor 3
    // and two days apart, up to 60 passes, so it is a rollover. A same-day pair counts as one day.
    if (usualDailyRise)
        return rise <= factor * *usualDailyRise * static_cast<double>(std::max<qint64>(1, days));
    // With no usual rise the same fall still passes: 99987 is at least 90000 and 12 is under
    // 10000.
    return previous >= capacity * 0.9 && value < capacity * 0.1;
}

std::optional<double> usualDailyRise(const QList<MeterReading>& readings) {
    std::vector<double> rises;
    for (qsizetype i = 1; i < readings.size(); ++i) {
        const MeterReading& previous = readings[i - 1];
        const MeterReading& reading = readings[i];
        if (reading.oldMeterReading || reading.value < previous.value)
            continue;
        rises.push_back((reading.value - previous.value) /
                        static_cast<double>(std::max<qint64>(1, reading.day - previous.day)));
    }
    if (rises.size() < kFewestRises)
        return std::nullopt;
    std::sort(rises.begin(), rises.end());
    // Rises 2, 4, 6, 8 give middle 2 and the median (4 + 6) / 2 = 5; a median of 0.3 is then
    // raised to 1.
    const size_t middle = rises.size() / 2;
    const double median = rises.size() % 2 == 0 ? (rises[middle] + rises[middle - 1]) / 2 : rises[middle];
    return std::max(median, kUsualRiseFloor);
}

void MeterReadingList::add(qint64 day, std::optional<double> value, double capacity,
                           std::optional<double> oldMeterReading) {
    // A later mark replaces one that is still waiting.
    if (oldMeterReading)
        pendingMark_ = oldMeterReading;
    if (!value) {
        // A reading without a number keeps its slot in the add order, so callers can map each
        // reading they added to its place in readings().
        indexOfAdded_.append(-1);
        return;
    }
    indexOfAdded_.append(static_cast<int>(readings_.size()));
    // exchange hands the waiting mark to this reading and clears it. A mark of 12950 on a reading
    // without a number, followed by 3, gives the 3 the old meter's 12950 and gives no later
    // reading any mark.
    readings_.append({day, *value, capacity, std::exchange(pendingMark_, std::nullopt)});
}

QList<MeterEvent> meterEvents(const QList<MeterReading>& readings, double factor) {
    QList<MeterEvent> events;
    std::optional<double> usual;
    bool usualFound = false;
    for (qsizetype i = 1; i < readings.size(); ++i) {
        const MeterReading& previous = readings[i - 1];
        const MeterReading& reading = readings[i];
        MeterEvent event;
        event.index = static_cast<int>(i);
        event.before = previous.value;
        event.after = reading.value;
        // A replacement is recorded whether the reading fell or rose, and its pair is never judged
        // as a rollover.
        if (reading.oldMeterReading) {
            event.kind = MeterEvent::Kind::Replacement;
            event.lastOfOld = *reading.oldMeterReading;
            events.append(event);
            continue;
        }
        if (reading.value >= previous.value)
            continue;
        if (!usualFound) { // only a history with a fall in it needs its usual rise
            usual = usualDailyRise(readings);
            usualFound = true;
        }
        // The capacity of the reading before the fall, else the one after it; if both are unknown
        // it stays 0, which isRollover never accepts.
        const double capacity = previous.capacity > 0 ? previous.capacity : reading.capacity;
        if (isRollover(previous.value, reading.value, capacity, reading.day - previous.day, usual, factor)) {
            event.kind = MeterEvent::Kind::Rollover;
            event.capacity = capacity;
            events.append(event);
        }
    }
    return events;
}

double meterConsumption(const QList<MeterReading>& readings, const QList<MeterEvent>& events) {
    if (readings.isEmpty())
        return 0;
    // The difference first, as it has always been taken, so that an object without events keeps its figure to
    // the last bit.
    double consumption = readings.constLast().value - readings.constFirst().value;
    for (const MeterEvent& event : events)
        consumption += event.correction();
    return consumption;
}

QString meterEventsNote(const QList<MeterEvent>& events, const QList<MeterReading>& readings) {
    QStringList parts;
    for (const MeterEvent& event : events) {
        const QString day = dayText(readings.value(event.index).day);
        if (event.kind == MeterEvent::Kind::Replacement)
            parts << QStringLiteral("Замена счётчика %1: последнее показание старого %2, первое нового %3")
                         .arg(day, readingText(event.lastOfOld), readingText(event.after));
        else
            parts << QStringLiteral("переход счётчика через 0 %1 (с %2 на %3)")
                         .arg(day, readingText(event.before), readingText(event.after));
    }
    QString note = parts.join(QStringLiteral("; "));
    if (!note.isEmpty())
        note[0] = note[0].toUpper();
    return note;
}

} // namespace vornic
