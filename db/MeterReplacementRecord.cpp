#include "db/MeterReplacementRecord.h"

#include "base/Failure.h"
#include "base/ReadingText.h"
#include "base/Trimmed.h"
#include "db/DataSet.h"
#include "db/ReadingsTable.h"
#include "db/ServiceJournalTable.h"

#include <QDate>

namespace vornic {

namespace {

const QString kEntryStart = QStringLiteral("Замена счётчика: ");

// The object's journal, read now, to which the replacement's entry goes.
class ObjectJournal {
public:
    ObjectJournal(Database& database, const QVariant& object) : journal_(database) {
        journal_.setSelectSql(ServiceJournalTable::kOfObjectSelect);
        journal_.setInsertSql(ServiceJournalTable::kInsert);
        journal_.setDeleteSql(ServiceJournalTable::kDelete);
        journal_.setParameter(ServiceJournalTable::kObject, object);
        journal_.open();
        journal_.fetchAll();
    }

    void removeReplacementEntries(const QDate& day) {
        const int dateColumn = journal_.fieldIndex(ServiceJournalTable::kDate);
        const int textColumn = journal_.fieldIndex(ServiceJournalTable::kText);
        for (int row = journal_.rowCount() - 1; row >= 0; --row) {
            if (journal_.value(row, dateColumn).toDate() != day ||
                !isMeterReplacementEntry(journal_.value(row, textColumn).toString()))
                continue;
            journal_.moveTo(row);
            journal_.remove();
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

QDate readingDay(DataSet& readings) {
    return readings.field(ReadingsTable::kDate).asDateTime().date();
}

void requireCurrentReading(DataSet& readings) {
    if (!readings.isOpen() || readings.currentRow() < 0)
        throw Failure(QStringLiteral("Нет выбранного показания."));
}

} // namespace

QString meterReplacementEntry(const QString& lastOfOld, const QString& firstOfNew, const QString& newMeterNumber) {
    QString entry =
        kEntryStart +
        QStringLiteral("последнее показание старого %1, первое нового %2").arg(trimmed(lastOfOld), trimmed(firstOfNew));
    if (!trimmed(newMeterNumber).isEmpty())
        entry += QStringLiteral(", номер нового ") + trimmed(newMeterNumber);
    return entry;
}

bool isMeterReplacementEntry(const QString& text) {
    return text.startsWith(kEntryStart);
}

bool hasMeterReplacement(DataSet& readings) {
    return readings.isOpen() && readings.currentRow() >= 0 &&
           !trimmed(readings.field(ReadingsTable::kOldMeterReading).asString()).isEmpty();
}

void recordMeterReplacement(DataSet& readings, const QString& lastOfOld, const QString& newMeterNumber) {
    requireCurrentReading(readings);
    if (!isReadingNumber(lastOfOld))
        throw Failure(readingNumberRule());
    const QString number = trimmed(newMeterNumber);
    readings.edit();
    readings.field(ReadingsTable::kOldMeterReading).setValue(trimmed(lastOfOld));
    readings.field(ReadingsTable::kNewMeterNumber).setValue(number.isEmpty() ? QVariant() : QVariant(number));
    readings.post();

    const QVariant object = readings.field(ReadingsTable::kObject).value();
    ObjectJournal journal(readings.database(), object);
    journal.removeReplacementEntries(readingDay(readings));
    journal.add(object, readingDay(readings),
                meterReplacementEntry(lastOfOld, readings.field(ReadingsTable::kReadings).asString(), number));
}

void removeMeterReplacement(DataSet& readings) {
    requireCurrentReading(readings);
    readings.edit();
    readings.field(ReadingsTable::kOldMeterReading).setValue(QVariant());
    readings.field(ReadingsTable::kNewMeterNumber).setValue(QVariant());
    readings.post();

    ObjectJournal journal(readings.database(), readings.field(ReadingsTable::kObject).value());
    journal.removeReplacementEntries(readingDay(readings));
}

} // namespace vornic
