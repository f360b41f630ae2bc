#pragma once

#include "base/Settings.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <optional>

namespace vornic {

// A meter's readings fall for two reasons that are no running back: the meter was replaced (the operator records it
// on the new meter's first reading, with the removed meter's last reading) or its counter passed its capacity and
// began again from nought (recognised from the readings, never stored, so a corrected reading is judged anew).
// Consumption counts the old meter up to its last reading and the new one from its first, and the capacity once
// for each rollover.

// 10 to the number of digits the operator set for an object's counter (ObjectsTable::kMeterDigits); 0 for none set or
// a number out of 1 to 15.
double capacityOfDigits(const QVariant& digits);

// The capacity of a counter whose recognised text is this: 10 to the number of its whole digits, leading zeros
// counted ("00123" has five: 100000); 0 when the text holds no digit.
double counterCapacity(QStringView recognition);

// Whether a fall from previous to value, days apart, is the counter passing its capacity: the rise through it
// (capacity - previous + value) is no more than the object usually does in that time (factor × its usual daily
// rise × the days, at least one); with no usual rise known, the fall goes from the top tenth of the counter into
// its bottom tenth.
bool isRollover(double previous, double value, double capacity, qint64 days, std::optional<double> usualDailyRise,
                double factor);

// How an object's falls are judged: by the implausible readings' factor of the usual daily rise, and with the
// object's own counter capacity where the operator set one, else each reading's recognised digits.
struct MeterJudgement {
    double factor = settings::implausibleFactor().defaultValue;
    double objectCapacity = 0;

    double capacityOf(QStringView recognition) const {
        return objectCapacity > 0 ? objectCapacity : counterCapacity(recognition);
    }
};

// One numeric reading of an object, oldest first.
struct MeterReading {
    qint64 day = 0;                        // Julian day
    double value = 0;                      // the reading
    double capacity = 0;                   // its counter's (counterCapacity, or the object's own); 0 unknown
    std::optional<double> oldMeterReading; // set on the first reading of a new meter
};

// An object's readings oldest first as consumption reads them: a reading without a number gives none, but a new
// meter's mark on it passes to the next reading that has one, the new meter's first known reading; a fall there
// must not be taken for the meter running back.
class MeterReadingList {
public:
    void add(qint64 day, std::optional<double> value, double capacity, std::optional<double> oldMeterReading);
    const QList<MeterReading>& readings() const { return readings_; }
    // The index in readings() of each reading added, -1 for one without a number.
    const QList<int>& indexOfAdded() const { return indexOfAdded_; }

private:
    QList<MeterReading> readings_;
    QList<int> indexOfAdded_;
    std::optional<double> pendingMark_;
};

// Where a reading fell without the meter running back.
struct MeterEvent {
    enum class Kind { Replacement, Rollover };
    Kind kind = Kind::Replacement;
    int index = 0;        // of the reading after the event
    double before = 0;    // the reading before it
    double after = 0;     // the reading after it
    double lastOfOld = 0; // a replacement: the removed meter's last reading
    double capacity = 0;  // a rollover: the counter's capacity

    // What a replacement or a rollover adds to the difference of the two readings around it: the old meter's
    // last reading less the new meter's first, or the capacity.
    double correction() const { return kind == Kind::Replacement ? lastOfOld - after : capacity; }
};

// The replacements and rollovers between the readings, oldest first, the first reading's own mark not counted (its
// old meter lies before them). A fall that is neither stays a fall.
QList<MeterEvent> meterEvents(const QList<MeterReading>& readings, double factor);

// The object's usual daily rise over the readings: the median of the rises between neighbouring readings per day
// (events and falls left out), at least one unit; nothing with fewer than three rises.
std::optional<double> usualDailyRise(const QList<MeterReading>& readings);

// The consumption from the first reading to the last: their difference and each event's correction.
double meterConsumption(const QList<MeterReading>& readings, const QList<MeterEvent>& events);

// The note a report gives an object whose period holds events, each with the day of the reading after it:
// "Замена счётчика 10.11.2014: последнее показание старого 12950, первое нового 3; переход счётчика через 0
// 12.11.2014 (с 99987 на 12)".
QString meterEventsNote(const QList<MeterEvent>& events, const QList<MeterReading>& readings);

} // namespace vornic
