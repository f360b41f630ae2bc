/*
 * Unit tests for the meter-history calculations. The counter's capacity comes from the recognised
 * text or from an object's digit count. meterEvents finds replacements and rollovers in a run of
 * daily readings, and meterConsumption adds up each meter's rise given those events.
 * meterEventsNote puts the events into a sentence with days and readings.
 */
#include "reports/MeterHistory.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace vornic;

namespace {

constexpr double kFactor = 5;
const qint64 kFirstDay = QDate(2014, 11, 1).toJulianDay();

// A reading a day from the first of November, its counter of five drums.
MeterReading on(int day, double value, std::optional<double> oldMeterReading = std::nullopt) {
    // Every reading here has capacity 100000. A value in oldMeterReading marks the first reading
    // of a new meter and carries the old meter's last reading.
    return {kFirstDay + day, value, 100000, oldMeterReading};
}

} // namespace

TEST(CounterCapacity, IsTenToTheWholeDigitsOfTheRecognisedText) {
    // The capacity is 10 to the power of the digits before any comma: "0123,45" has four → 10^4 =
    // 10000, and "7" has one → 10. Text with no digits gives 0.
    EXPECT_EQ(counterCapacity(u"00123"), 100000);
    EXPECT_EQ(counterCapacity(u"12345"), 100000);
    EXPECT_EQ(counterCapacity(u"0123,45"), 10000);
    EXPECT_EQ(counterCapacity(u"7"), 10);
    EXPECT_EQ(counterCapacity(u""), 0);
    EXPECT_EQ(counterCapacity(u"нет"), 0);
}

TEST(CounterCapacity, TheObjectsOwnDigitsGoBeforeTheRecognisedOnes) {
    // An object's digit count from 1 to 15 gives 10^count. Null, 0, 16 and −5 give 0, meaning no
    // stored capacity.
    EXPECT_EQ(capacityOfDigits(QVariant(6)), 1000000);
    EXPECT_EQ(capacityOfDigits(QVariant(15)), 1e15);
    for (const QVariant& none : {QVariant(), QVariant(0), QVariant(16), QVariant(-5)})
        EXPECT_EQ(capacityOfDigits(none), 0) << none.toString().toStdString();
    // A non-zero object capacity wins over the text. With 0 the capacity falls back to the
    // recognised "00123" → 100000.
    EXPECT_EQ((MeterJudgement{5, 1000000}).capacityOf(u"00123"), 1000000);
    EXPECT_EQ((MeterJudgement{5, 0}).capacityOf(u"00123"), 100000);
}

TEST(MeterHistory, ConsumptionCountsEachMetersRiseAndTheCapacityOfEachRollover) {
    const struct {
        const char* what;
        QList<MeterReading> readings;
        double consumption;
        QList<MeterEvent::Kind> events;
    } cases[] = {
        {"neither", {on(0, 100), on(1, 110), on(2, 125)}, 25, {}},
        {"a replacement mid-period: 100 → 125 on the old meter, 3 → 10 on the new",
         {on(0, 100), on(1, 110), on(2, 120), on(3, 3, 125), on(4, 10)},
         32,
         {MeterEvent::Kind::Replacement}},
        {"a replacement on the period's first reading: only the new meter's rise is inside",
         {on(3, 3, 125), on(4, 10), on(5, 18)},
         15,
         {}},
        {"a replacement on the period's last reading: the old meter up to its last reading",
         {on(0, 100), on(1, 110), on(2, 3, 118)},
         18,
         {MeterEvent::Kind::Replacement}},
        {"two replacements",
         {on(0, 100), on(1, 5, 110), on(2, 15), on(3, 50000, 20), on(4, 50010)},
         10 + 15 + 10,
         {MeterEvent::Kind::Replacement, MeterEvent::Kind::Replacement}},
        {"a rollover at the usual rise",
         {on(0, 99960), on(1, 99970), on(2, 99980), on(3, 99990), on(4, 5)},
         45,
         {MeterEvent::Kind::Rollover}},
        {"a rollover with no usual rise known yet: from the top tenth into the bottom one",
         {on(0, 99950), on(1, 20)},
         70,
         {MeterEvent::Kind::Rollover}},
        {"a rollover after a replacement",
         {on(0, 500), on(1, 99985, 510), on(2, 99995), on(3, 5), on(4, 15), on(5, 25)},
         10 + 40,
         {MeterEvent::Kind::Replacement, MeterEvent::Kind::Rollover}},
        {"a fall that is neither stays a fall", {on(0, 500), on(1, 510), on(2, 520), on(3, 530), on(4, 400)}, -100, {}},
        {"a fall from near the top too far for the usual rise",
         {on(0, 99000), on(1, 99010), on(2, 99020), on(3, 99030), on(4, 50000)},
         -49000,
         {}},
    };
    // Each case checks the kinds of events found and the consumption computed from those same
    // events, so a wrong event shows up in both.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<MeterEvent> events = meterEvents(c.readings, kFactor);
        QList<MeterEvent::Kind> kinds;
        for (const MeterEvent& event : events)
            kinds << event.kind;
        EXPECT_EQ(kinds, c.events);
        EXPECT_DOUBLE_EQ(meterConsumption(c.readings, events), c.consumption);
    }
}

// Days count from 1 November 2014: day 9 is 10.11.2014 and day 11 is 12.11.2014. An empty event
// list gives an empty note.
TEST(MeterHistory, TheNoteNamesEachEventWithItsDayAndReadings) {
    const QList<MeterReading> readings = {on(0, 500), on(9, 99985, 510), on(10, 99995), on(11, 5)};
    EXPECT_EQ(meterEventsNote(meterEvents(readings, kFactor), readings),
              QStringLiteral("Замена счётчика 10.11.2014: последнее показание старого 510, первое нового 99985; "
                             "переход счётчика через 0 12.11.2014 (с 99995 на 5)"));
    EXPECT_EQ(meterEventsNote({}, readings), QString());
}
