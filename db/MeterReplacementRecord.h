#pragma once

#include <QString>

namespace vornic {

class DataSet;

// A meter replaced: recorded on the first reading of the new meter with the removed meter's last reading (read off
// that meter, which the scanner never saw) and, when the operator gives it, the new meter's number, and told in the
// object's service journal by an entry of the reading's day. Both are stored on the reading's own connection and
// transaction, each change applied only to the row as it was read; the caller commits.

// The journal entry of a replacement: "Замена счётчика: последнее показание старого 12950, первое нового 3,
// номер нового 778899" (the number only when given).
QString meterReplacementEntry(const QString& lastOfOld, const QString& firstOfNew, const QString& newMeterNumber);
bool isMeterReplacementEntry(const QString& text);

// Records the replacement on the current row of readings (a data set whose change statement writes the mark) and
// puts its entry into the journal in place of an earlier entry of a replacement on that day. lastOfOld must be a
// reading number; the new meter's number is kept trimmed, none when empty.
void recordMeterReplacement(DataSet& readings, const QString& lastOfOld, const QString& newMeterNumber);

// Takes the mark off the current row of readings and the replacement's entries of its day out of the journal.
void removeMeterReplacement(DataSet& readings);

// Whether the current row of readings carries the mark.
bool hasMeterReplacement(DataSet& readings);

} // namespace vornic
