#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace vornic {

class DataSet;

// A meter replaced: recorded on the first reading of the new meter with the removed meter's last reading (read off
// that meter, which the scanner never saw) and, when the operator gives it, the new meter's number, and told in the
// object's service journal by an entry of the reading's day, one entry for each replacement. Both are stored on the
// reading's own connection and transaction, each change applied only to the row as it was read; the caller commits.

// The journal entry of a replacement recorded on a reading of this time of day: "Замена счётчика: показания в
// 8:30:00, последнее показание старого 12950, первое нового 3, номер нового 778899" (the number only when given).
// The time tells apart two replacements of one day.
QString meterReplacementEntry(const QTime& readingTime, const QString& lastOfOld, const QString& firstOfNew,
                              const QString& newMeterNumber);
bool isMeterReplacementEntry(const QString& text);

// Why lastOfOld cannot be the last reading of the current reading's object's removed meter, or nothing: more whole
// digits than the object's counter has (ObjectsTable::kMeterDigits), or, where none is set, more than a reading can
// have to be counted exactly (15). lastOfOld must be a reading number.
QString lastOfOldRefusal(DataSet& readings, const QString& lastOfOld);

// The object's reading before the current one that is a number: the old meter's last reading in the list, which its
// last reading at the replacement should not be below. The list is read to its end for it, in whatever order it
// shows; among equal times the greater picture number is the newer reading.
struct EarlierReading {
    double value = 0;
    QString text; // as stored, trimmed
    QDateTime at;
};
std::optional<EarlierReading> readingBefore(DataSet& readings);

// Records the replacement on the current row of readings (a data set whose change statement writes the mark) and
// puts its entry into the journal, in place of the entry of the replacement recorded on it before. lastOfOld must
// be a reading number; the new meter's number is kept trimmed, none when empty.
void recordMeterReplacement(DataSet& readings, const QString& lastOfOld, const QString& newMeterNumber);

// Takes the mark off the current row of readings and its replacement's entry out of the journal; the entries of
// other replacements of that day stay.
void removeMeterReplacement(DataSet& readings);

// Whether the current row of readings carries the mark.
bool hasMeterReplacement(DataSet& readings);

} // namespace vornic
