/*
 * Keeps a meter replacement in two places that must agree: the mark on a reading row (the old
 * meter's last reading and the new number) and one entry in the object's service journal.
 * StoredReplacement captures the mark as it was stored before a change. ObjectJournal uses it to
 * find the entry that mark produced, because the entry's text is built from the same values.
 * recordMeterReplacement and removeMeterReplacement post the reading first and then correct the
 * journal, while lastOfOldRefusal and readingBefore only read, for checks made before recording.
 */
#include "db/MeterReplacementRecord.h"

#include "base/Failure.h"
#include "base/ReadingText.h"
#include "base/Trimmed.h"
#include "db/DataSet.h"
#include "db/Database.h"
#include "db/ObjectsTable.h"
#include "db/ReadingsTable.h"
#include "db/ServiceJournalTable.h"
#include "db/Statement.h"

#include <QDate>

#include <functional>

namespace vornic {

namespace {

// Every entry form begins with this, and isMeterReplacementEntry tests for it.
const QString kEntryStart = QStringLiteral("Замена счётчика: ");
// More whole digits than this no double holds exactly, and no report counts a counter of more (capacityOfDigits).
constexpr int kMostWholeDigits = 15;

// The parts of an entry after the reading's time: "последнее показание старого 12950, первое нового 3, номер нового
// 778899". Entries written before the time was part of them are the start and this alone.
QString entryParts(const QString& lastOfOld, const QString& firstOfNew, const QString& newMeterNumber) {
    // Values are trimmed here, so "12950 ", "3" and "" give "последнее показание старого 12950,
    // первое нового 3" with no number part.
    QString parts =
        QStringLiteral("последнее показание старого %1, первое нового %2").arg(trimmed(lastOfOld), trimmed(firstOfNew));
    if (!trimmed(newMeterNumber).isEmpty())
        parts += QStringLiteral(", номер нового ") + trimmed(newMeterNumber);
    return parts;
}

QString timeStart(const QTime& readingTime) {
    // H gives the hour without a leading zero: 8:30 reads "Замена счётчика: показания в 8:30:00,
    // ".
    return kEntryStart + QStringLiteral("показания в %1, ").arg(readingTime.toString(QStringLiteral("H:mm:ss")));
}

// A replacement as stored on its reading, before a change: what finds its entry in the journal.
struct StoredReplacement {
    QDate day;
    QTime time;
    QString lastOfOld;
    QString firstOfNew;
    QString newMeterNumber;

    // Its entry as written now, the entry of its reading's time whatever else changed since, and its entry as
    // written before entries named the time.
    QString entry() const { return timeStart(time) + entryParts(lastOfOld, firstOfNew, newMeterNumber); }
    QString olderEntry() const { return kEntryStart + entryParts(lastOfOld, firstOfNew, newMeterNumber); }
};

// The object's journal, read now, to which the replacement's entry goes.
class ObjectJournal {
public:
    // Reads every journal row of the object at construction, so removeEntryOf searches the whole
    // journal and not just the rows fetched so far.
    ObjectJournal(Database& database, const QVariant& object) : journal_(database) {
        journal_.setSelectSql(ServiceJournalTable::kOfObjectSelect);
        journal_.setInsertSql(ServiceJournalTable::kInsert);
        journal_.setDeleteSql(ServiceJournalTable::kDelete);
        journal_.setParameter(ServiceJournalTable::kObject, object);
        journal_.open();
        journal_.fetchAll();
    }

    // Removes the one entry of the replacement; another replacement's entry of the day stays.
    void removeEntryOf(const StoredReplacement& replacement) {
        const int dateColumn = journal_.fieldIndex(ServiceJournalTable::kDate);
        const int textColumn = journal_.fieldIndex(ServiceJournalTable::kText);
        const QString time = timeStart(replacement.time);
        // Tried from strictest to loosest: exact current text, then any entry of the same time
        // whatever its values, then the older form. Each pass scans all rows before the next pass
        // begins, so an exact match is removed ahead of another entry of that time.
        const std::function<bool(const QString&)> matches[] = {
            [&](const QString& text) { return text == replacement.entry(); },
            // The reading's value corrected since the replacement was recorded.
            [&](const QString& text) { return text.startsWith(time); },
            [&](const QString& text) { return text == replacement.olderEntry(); },
        };
        for (const auto& match : matches) {
            for (int row = 0; row < journal_.rowCount(); ++row) {
                // Rows of another day never match, so an entry of the same time on a different day
                // stays.
                if (journal_.value(row, dateColumn).toDate() != replacement.day ||
                    !match(journal_.value(row, textColumn).toString()))
                    continue;
                journal_.moveTo(row);
                journal_.remove();
                // Only the first match is removed; if no pass matches, the journal is left as it
                // is.
                return;
            }
        }
    }

    void add(const QVariant& object, const QDate& day, const QString& text) {
        journal_.append();
        journal_.field(ServiceJournalTable::kKey).setValue(0); // assigned by the database
        journal_.field(ServiceJournalTable::kObject).setValue(object);
        journal_.field(ServiceJournalTable::kDate).setValue(day);
        journal_.field(ServiceJournalTable::kText).setValue(text);
        journal_.post();
    }

private:
    DataSet journal_;
};

QDateTime readingTime(DataSet& readings) {
    return readings.field(ReadingsTable::kDate).asDateTime();
}

// Thrown before anything is read or written, so a call without a current reading changes nothing.
void requireCurrentReading(DataSet& readings) {
    if (!readings.isOpen() || readings.currentRow() < 0)
        throw Failure(QStringLiteral("Нет выбранного показания."));
}

// Read before the row is edited, so it holds the values the existing journal entry was built from;
// firstOfNew is the reading's own value.
std::optional<StoredReplacement> storedReplacement(DataSet& readings) {
    if (!hasMeterReplacement(readings))
        return std::nullopt;
    const QDateTime at = readingTime(readings);
    return StoredReplacement{at.date(), at.time(), readings.field(ReadingsTable::kOldMeterReading).asString(),
                             readings.field(ReadingsTable::kReadings).asString(),
                             readings.field(ReadingsTable::kNewMeterNumber).asString()};
}

// The whole digits of a reading number, leading zeros not counted: what the counter's drums must show.
int wholeDigits(const QString& reading) {
    // Counting stops at the first comma or point: "0012950,5" skips the two leading zeros and
    // counts 1, 2, 9, 5, 0, giving 5; "000" gives 0.
    const QString number = trimmed(reading);
    int digits = 0;
    bool leading = true;
    for (const QChar c : number) {
        if (c == u',' || c == u'.')
            break;
        leading = leading && c == u'0';
        if (!leading)
            ++digits;
    }
    return digits;
}

} // namespace

QString meterReplacementEntry(const QTime& readingTime, const QString& lastOfOld, const QString& firstOfNew,
                              const QString& newMeterNumber) {
    // Builds the same text as StoredReplacement::entry, which lets removeEntryOf find this entry
    // exactly later.
    return timeStart(readingTime) + entryParts(lastOfOld, firstOfNew, newMeterNumber);
}

bool isMeterReplacementEntry(const QString& text) {
    return text.startsWith(kEntryStart);
}

bool hasMeterReplacement(DataSet& readings) {
    // The mark is a non-empty old meter reading after trimming; a new meter's number alone does
    // not count.
    return readings.isOpen() && readings.currentRow() >= 0 &&
           !trimmed(readings.field(ReadingsTable::kOldMeterReading).asString()).isEmpty();
}

QString lastOfOldRefusal(DataSet& readings, const QString& lastOfOld) {
    requireCurrentReading(readings);
    QVariant digits;
    {
        Database& database = readings.database();
        // The lock lives only to the end of this block, around the one query, and is released
        // before the text is built.
        auto unit = database.lock();
        Statement object(database, ObjectsTable::kMeterDigitsOfObject);
        object.bind(0, readings.field(ReadingsTable::kObject).value());
        object.open();
        if (object.fetch()) {
            digits = object.value(0);
            object.close();
        }
    }
    bool isNumber = false;
    // A missing row or a null leaves digits null, which counts as no digit count set.
    const int meterDigits = digits.isNull() ? 0 : digits.toInt(&isNumber);
    // A count outside 1 to 15, or one that is not a number, falls back to 15. With 5 set, "123456"
    // has 6 whole digits and is refused with the 5-digit text, while "12345" passes.
    const bool digitsSet = isNumber && meterDigits >= 1 && meterDigits <= kMostWholeDigits;
    const int most = digitsSet ? meterDigits : kMostWholeDigits;
    if (wholeDigits(lastOfOld) <= most)
        return {};
    const QString check = QStringLiteral(" Проверьте последнее показание старого счётчика.");
    if (digitsSet)
        return QStringLiteral("Счётчик объекта %1-разрядный: показания %2 на нём быть не может.")
                   .arg(QString::number(meterDigits), trimmed(lastOfOld)) +
               check;
    return QStringLiteral("Показания длиннее %1 цифр до запятой на счётчике быть не может.")
               .arg(QString::number(kMostWholeDigits)) +
           check;
}

std::optional<EarlierReading> readingBefore(DataSet& readings) {
    requireCurrentReading(readings);
    // Time, picture and row are taken before fetchAll reads the rest of the list in.
    const QDateTime at = readingTime(readings);
    const QString picture = readings.field(ReadingsTable::kPictureId).asString();
    const int current = readings.currentRow();
    readings.fetchAll();
    const int dateColumn = readings.fieldIndex(ReadingsTable::kDate);
    const int pictureColumn = readings.fieldIndex(ReadingsTable::kPictureId);
    const int valueColumn = readings.fieldIndex(ReadingsTable::kReadings);
    std::optional<EarlierReading> found;
    QString foundPicture;
    for (int row = 0; row < readings.rowCount(); ++row) {
        if (row == current)
            continue;
        const QDateTime time = readings.value(row, dateColumn).toDateTime();
        const QString rowPicture = readings.value(row, pictureColumn).toString();
        const QString text = readings.value(row, valueColumn).toString();
        const std::optional<double> value = numericReading(text);
        // Rows with no valid time, or with a value that is not a number, are passed over.
        if (!time.isValid() || !value)
            continue;
        // Picture ids are compared as text only to order readings of equal time. For example, with
        // the current reading at 10:00 with picture "5", rows at 9:00 and at 10:00 with picture
        // "3" both count as before it, and the 10:00 one is kept as the later.
        const bool before = time < at || (time == at && rowPicture < picture);
        const bool later = !found || time > found->at || (time == found->at && rowPicture > foundPicture);
        if (before && later) {
            found = EarlierReading{*value, trimmed(text), time};
            foundPicture = rowPicture;
        }
    }
    return found;
}

void recordMeterReplacement(DataSet& readings, const QString& lastOfOld, const QString& newMeterNumber) {
    requireCurrentReading(readings);
    // Checked before anything is written, so a refused number leaves both row and journal as they
    // were.
    if (!isReadingNumber(lastOfOld))
        throw Failure(readingNumberRule());
    // Must be taken before edit overwrites the fields the old entry was built from.
    const std::optional<StoredReplacement> before = storedReplacement(readings);
    const QString number = trimmed(newMeterNumber);
    readings.edit();
    readings.field(ReadingsTable::kOldMeterReading).setValue(trimmed(lastOfOld));
    readings.field(ReadingsTable::kNewMeterNumber).setValue(number.isEmpty() ? QVariant() : QVariant(number));
    // The reading is posted before the journal is touched; if posting throws, the journal is not
    // changed.
    readings.post();

    const QVariant object = readings.field(ReadingsTable::kObject).value();
    const QDateTime at = readingTime(readings);
    ObjectJournal journal(readings.database(), object);
    if (before)
        journal.removeEntryOf(*before);
    // The new meter's first reading in the entry is the row's reading value, and the entry's day
    // and time come from that same reading.
    journal.add(
        object, at.date(),
        meterReplacementEntry(at.time(), lastOfOld, readings.field(ReadingsTable::kReadings).asString(), number));
}

void removeMeterReplacement(DataSet& readings) {
    requireCurrentReading(readings);
    // Taken before the fields are cleared, for the same reason as when recording.
    const std::optional<StoredReplacement> before = storedReplacement(readings);
    readings.edit();
    readings.field(ReadingsTable::kOldMeterReading).setValue(QVariant());
    readings.field(ReadingsTable::kNewMeterNumber).setValue(QVariant());
    readings.post();

    // Without a mark before, there is no entry to remove and the journal is not opened.
    if (before) {
        ObjectJournal journal(readings.database(), readings.field(ReadingsTable::kObject).value());
        journal.removeEntryOf(*before);
    }
}

} // namespace vornic
