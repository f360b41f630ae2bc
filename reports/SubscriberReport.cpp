/*
 * Makes one subscriber's readings report for a period, as text lines, XML elements or spreadsheet
 * cells, together with its consumption. readingsFrom copies the query's rows, newest first, into
 * SubscriberReading values. consumptionOf takes the newest and oldest whole-number readings as the
 * period's end and start. It then hands the rows, reversed to oldest first, to the meter history,
 * whose replacements and rollovers correct the difference and give the note. readingIncreases
 * applies the same corrections to each row's rise for the sheet; the three report builders only
 * lay out what they are given.
 */
#include "reports/SubscriberReport.h"

#include "base/DateText.h"
#include "base/ReadingText.h"
#include "base/Trimmed.h"
#include "db/DataSet.h"
#include "db/ObjectsTable.h"
#include "db/ReadingsTable.h"
#include "reports/MeterHistory.h"

#include <QHash>

#include <cmath>

#include <limits>

using namespace Qt::StringLiterals;

namespace vornic {
namespace {

// The warning that closes every form of the report: the consumption rests on recognised readings only.
const QString kConsumptionWarning =
    u"Расход за период  вычисляется только с распознанных данных, если данные не распознаны или распознаны не "
    u"верно они пропускаются. Внимательно проверяйте полученную сумму в расхода."_s;

constexpr int kSheetColumnWidth = 25;
constexpr int kSheetWidthColumns = 5; // the network type keeps the sheet's default width
constexpr int kFirstReadingRow = 3;   // under the subscriber and the titles

// A null or invalid value gives an empty text, whatever its conversion would give.
QString textOf(const QVariant& value) {
    if (value.isNull() || !value.isValid())
        return {};
    return value.toString();
}

// A date-only value becomes the start of its day, so a date column still gives a valid time; null
// gives an invalid one, which meterReadingsOf counts as day 0.
QDateTime dateTimeOf(const QVariant& value) {
    if (value.isNull() || !value.isValid())
        return {};
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay();
    return value.toDateTime();
}

QString subscriberName(const Subscriber& subscriber) {
    // The separator stays when either part is empty, so that the line always reads the same way.
    return trimmed(subscriber.fio) + u",  "_s + trimmed(subscriber.address);
}

} // namespace

Subscriber currentSubscriber(DataSet& objects) {
    // The braces fill the subscriber's members in their declared order, so the four fields must
    // follow it: name, address, object ID, scanner.
    const auto text = [&](const QString& name) { return objects.field(name).asString(); };
    return {text(ObjectsTable::kFio), text(ObjectsTable::kAddress), text(ObjectsTable::kId),
            text(ObjectsTable::kScanner)};
}

namespace {

QList<SubscriberReading> readingsFrom(DataSet& result, int first) {
    // The result is fetched whole before its rows are counted.
    result.fetchAll();
    // Column positions are looked up once, not for each row.
    const int dat = result.fieldIndex(ReadingsTable::kDate);
    const int readings = result.fieldIndex(ReadingsTable::kReadings);
    const int bat = result.fieldIndex(ReadingsTable::kBattery);
    const int csq = result.fieldIndex(ReadingsTable::kSignal);
    const int nsmod = result.fieldIndex(ReadingsTable::kNetwork);
    const int recognition = result.fieldIndex(ReadingsTable::kRecognition);
    const int oldMeter = result.fieldIndex(ReadingsTable::kOldMeterReading);
    QList<SubscriberReading> rows;
    rows.reserve(result.rowCount() - first);
    for (int row = first; row < result.rowCount(); ++row)
        rows.append({dateTimeOf(result.value(row, dat)), textOf(result.value(row, readings)),
                     textOf(result.value(row, bat)), textOf(result.value(row, csq)), textOf(result.value(row, nsmod)),
                     textOf(result.value(row, recognition)), textOf(result.value(row, oldMeter))});
    return rows;
}

// The whole-number readings oldest first, with what tells a new meter and a counter's capacity.
MeterReadingList meterReadingsOf(const QList<SubscriberReading>& readingsNewestFirst, const MeterJudgement& judgement) {
    MeterReadingList list;
    // Row 0 is the newest, so walking up from the last row adds the readings oldest first, as
    // MeterReadingList expects.
    for (qsizetype row = readingsNewestFirst.size() - 1; row >= 0; --row) {
        const SubscriberReading& reading = readingsNewestFirst.at(row);
        // Only a whole-number text counts as a reading; any other still adds a slot without a
        // number and keeps the old-meter mark it may carry.
        const std::optional<qint32> value = wholeNumberReading(reading.readings);
        list.add(reading.dat.isValid() ? reading.dat.date().toJulianDay() : 0,
                 value ? std::optional<double>(*value) : std::nullopt, judgement.capacityOf(reading.recognition),
                 numericReading(reading.oldMeterReading));
    }
    return list;
}

} // namespace

QList<SubscriberReading> resultReadings(DataSet& result) {
    // Reads from the current row down, or from the first row when there is no current row (a
    // negative one).
    return readingsFrom(result, std::max(result.currentRow(), 0));
}

QString subscriberReportSelect(const QString& idObject, const QString& startText, const QString& endText) {
    using namespace ReadingsTable;
    // The pieces are joined in order, with the object's ID and the period's two texts set between
    // them as given.
    return kOfObjectInPeriodStart + idObject + kOfObjectInPeriodFrom + startText + kOfObjectInPeriodUntil + endText +
           kOfObjectInPeriodEnd;
}

std::optional<qint32> wholeNumberReading(QStringView readings) {
    // " -0012 " becomes -12, while "+" alone, "12.5" or "1 2" give nothing.
    const QString text = trimmed(readings);
    QStringView digits(text);
    bool negative = false;
    if (!digits.isEmpty() && (digits.front() == u'-' || digits.front() == u'+')) {
        negative = digits.front() == u'-';
        digits = digits.sliced(1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    // Only the digits 0 to 9: a meter's reading is never written in other scripts' digits, nor with blanks.
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    // Leading zeros are dropped so that the length check counts significant digits; "000" keeps
    // one 0.
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.sliced(1);
    // At most ten digits can never overflow the 64-bit sum below; "12345678901" is turned away
    // here.
    if (digits.size() > 10)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits)
        value = value * 10 + (c.unicode() - u'0');
    if (negative)
        value = -value;
    // Ten digits may still exceed 32 bits: "2147483648" gives nothing, while "-2147483648" is
    // kept.
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(value);
}

SubscriberConsumption consumptionOf(const QStringList& readingsNewestFirst) {
    SubscriberConsumption consumption;
    const int rows = static_cast<int>(readingsNewestFirst.size());
    if (rows == 0)
        return consumption;
    // The end is the first whole-number reading from the top, the newest one.
    for (int row = 0; row < rows; ++row) {
        if (const std::optional<qint32> value = wholeNumberReading(readingsNewestFirst.at(row))) {
            consumption.endValue = *value;
            break;
        }
    }
    // startRow stays 0 when no reading is a number, and the values are then left as constructed.
    consumption.startRow = 0;
    // The start is the first whole-number reading from the bottom: for "110", "abc", "100" it is
    // 100 at row 2, and the difference is 10.
    for (int row = rows - 1; row >= 0; --row) {
        if (const std::optional<qint32> value = wholeNumberReading(readingsNewestFirst.at(row))) {
            consumption.startValue = *value;
            consumption.startRow = row;
            break;
        }
    }
    consumption.difference = consumption.endValue - consumption.startValue;
    return consumption;
}

SubscriberConsumption consumptionOf(const QList<SubscriberReading>& readingsNewestFirst,
                                    const MeterJudgement& judgement) {
    QStringList texts;
    texts.reserve(readingsNewestFirst.size());
    for (const SubscriberReading& reading : readingsNewestFirst)
        texts.append(reading.readings);
    // The plain difference comes first, so an object without events keeps it unchanged.
    SubscriberConsumption consumption = consumptionOf(texts);
    const MeterReadingList meter = meterReadingsOf(readingsNewestFirst, judgement);
    const QList<MeterEvent> events = meterEvents(meter.readings(), judgement.factor);
    if (events.isEmpty())
        return consumption;
    double hidden = 0;
    for (const MeterEvent& event : events)
        hidden += event.correction();
    // The corrections are summed as doubles and rounded once to a whole number; a replacement from
    // 12950 to 3 adds 12947.
    consumption.difference += std::llround(hidden);
    consumption.note = meterEventsNote(events, meter.readings());
    return consumption;
}

SubscriberConsumption PeriodConsumption(DataSet& result, const MeterJudgement& judgement) {
    // The rows are always read from the first, whatever the current row is.
    const SubscriberConsumption consumption = consumptionOf(readingsFrom(result, 0), judgement);
    // The rows are read in place and the result moved once, so that a list showing it follows one move only.
    if (consumption.startRow >= 0)
        result.moveTo(consumption.startRow);
    return consumption;
}

QList<std::optional<qint64>> readingIncreases(const QList<SubscriberReading>& readings,
                                              const MeterJudgement& judgement) {
    QList<std::optional<qint64>> increases(readings.size());
    const MeterReadingList meter = meterReadingsOf(readings, judgement);
    // Several events before one reading add up in one entry.
    QHash<int, double> hiddenBefore; // by the index of the reading after the event
    for (const MeterEvent& event : meterEvents(meter.readings(), judgement.factor))
        hiddenBefore[event.index] += event.correction();
    // From the oldest up, each whole-number reading is compared with the last one seen below it. A reading that is
    // no number is passed over rather than counted as 0, which would show a consumption of the whole reading and
    // then as much again negative.
    std::optional<qint64> older;
    for (qsizetype row = readings.size() - 1; row >= 0; --row) {
        const std::optional<qint32> value = wholeNumberReading(readings.at(row).readings);
        if (!value)
            continue;
        if (older) {
            qint64 increase = *value - *older;
            // indexOfAdded runs oldest first, so the newest-first row is mirrored: of 5 rows, row
            // 4 was added first and row 0 last. The row holds a number here, so its index is a
            // real place in readings().
            const int index = meter.indexOfAdded().at(readings.size() - 1 - row);
            if (const auto hidden = hiddenBefore.constFind(index); hidden != hiddenBefore.cend())
                increase += std::llround(*hidden);
            // The oldest whole-number reading and the rows without a number get no increase.
            increases[row] = increase;
        }
        older = *value;
    }
    return increases;
}

QStringList subscriberReportLines(const Subscriber& subscriber, const QList<SubscriberReading>& readings,
                                  const QString& consumption, const QString& note) {
    QStringList lines;
    lines.reserve(readings.size() + 5);
    lines.append(u" Абонент: "_s + subscriberName(subscriber));
    lines.append(u" ID абонента: "_s + trimmed(subscriber.idObject));
    lines.append(u" ID Сканера: "_s + trimmed(subscriber.idScanner));
    // Readings are trimmed; battery, signal and network go as stored.
    for (const SubscriberReading& reading : readings)
        lines.append(u"  Дата:"_s + dateTimeText(reading.dat) + u"  Показания:"_s + trimmed(reading.readings) +
                     u"  Батарея:"_s + reading.bat + u"  Уровень сигнала:"_s + reading.csq + u"  Тип сети:"_s +
                     reading.nsmod);
    // The consumption line always follows the readings; a note line is added only when there is a
    // note.
    lines.append(u" Расход за период*  : "_s + trimmed(consumption));
    if (!note.isEmpty())
        lines.append(u" Примечание: "_s + note);
    lines.append(u' ' + kConsumptionWarning + u' ');
    return lines;
}

QList<XmlElement> subscriberReportElements(const Subscriber& subscriber, const QList<SubscriberReading>& readings,
                                           const QString& consumption, const QString& note) {
    QList<XmlElement> elements;
    elements.reserve(readings.size() + 5);
    // The three subscriber elements share one name and differ only in their attribute.
    elements.append({u"inf_abo"_s, {{u"abonent"_s, subscriberName(subscriber)}}});
    elements.append({u"inf_abo"_s, {{u"id_abonent"_s, trimmed(subscriber.idObject)}}});
    elements.append({u"inf_abo"_s, {{u"id_scaner"_s, trimmed(subscriber.idScanner)}}});
    for (const SubscriberReading& reading : readings)
        elements.append({u"row"_s,
                         {{u"date"_s, dateTimeText(reading.dat)},
                          {u"READINGS"_s, trimmed(reading.readings)},
                          {u"BAT"_s, reading.bat},
                          {u"CSQ"_s, reading.csq},
                          {u"NSMOD"_s, trimmed(reading.nsmod)}}});
    XmlElement total{u"rasxod"_s, {{u"rasxod"_s, trimmed(consumption)}}};
    if (!note.isEmpty())
        total.attributes.append({u"note"_s, note});
    elements.append(std::move(total));
    elements.append({u"rasxod"_s, {{u"inf_rasxod"_s, kConsumptionWarning}}});
    return elements;
}

SpreadsheetReport subscriberReportSheet(const Subscriber& subscriber, const QList<SubscriberReading>& readings,
                                        const QString& consumption, const QString& note,
                                        const MeterJudgement& judgement) {
    SpreadsheetReport sheet;
    sheet.widths = QList<int>(kSheetWidthColumns, kSheetColumnWidth);
    QList<ReportCell>& cells = sheet.cells;
    cells.reserve(readings.size() * 6 + 12);
    // Each cell is given as row, column, text: the subscriber goes across row 1 and the column
    // titles across row 2.
    cells.append({1, 1, u"Абонент: "_s + trimmed(subscriber.fio)});
    cells.append({1, 2, u"Адрес: "_s + trimmed(subscriber.address)});
    cells.append({1, 3, u" ID абонента: "_s + trimmed(subscriber.idObject)});
    cells.append({1, 4, u" ID Сканера: "_s + trimmed(subscriber.idScanner)});
    cells.append({2, 1, u"Дата: "_s});
    cells.append({2, 2, u"Показания: "_s});
    cells.append({2, 3, u"Расход: "_s});
    cells.append({2, 4, u"Батарея: "_s});
    cells.append({2, 5, u"Уровень сигнала:  "_s});
    cells.append({2, 6, u"Тип сети: "_s});

    const QList<std::optional<qint64>> increases = readingIncreases(readings, judgement);
    for (qsizetype k = 0; k < readings.size(); ++k) {
        const SubscriberReading& reading = readings.at(k);
        const int row = kFirstReadingRow + static_cast<int>(k);
        cells.append({row, 1, dateTimeText(reading.dat)});
        cells.append({row, 2, reading.readings});
        // A row without an increase leaves its consumption column empty.
        if (const std::optional<qint64> increase = increases.at(k))
            cells.append({row, 3, QString::number(*increase)});
        cells.append({row, 4, reading.bat});
        cells.append({row, 5, reading.csq});
        cells.append({row, 6, reading.nsmod});
    }

    // One empty row between the readings and the closing row.
    const int closing = kFirstReadingRow + static_cast<int>(readings.size()) + 1;
    // With two readings in rows 3 and 4, row 5 stays empty and the closing row is 6.
    cells.append({closing, 1, u"!!! "_s + kConsumptionWarning});
    cells.append({closing, 2, u"Расход за период*: "_s + trimmed(consumption)});
    if (!note.isEmpty())
        cells.append({closing, 3, u"Примечание: "_s + note});
    return sheet;
}

} // namespace vornic
