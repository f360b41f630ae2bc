/*
 * Checks the demo data generator against the program's own report passes. addDemoObjects and
 * addDemoReadings fill a test database, and the returned result lists what was planted: missed
 * object-days, implausible readings, replaced meters, counter rollovers and maintenance cases.
 * Each check then runs the matching pass (findImplausibleReadings, PeriodEndReadings or
 * scannerMaintenance) and expects it to find exactly those plants. Two more tests check that no
 * reading is dated after the moment given as until, and that spliced dial pictures equal directly
 * drawn ones and decode as whole 320 by 240 JPEGs.
 */
#include "base/JpegPicture.h"
#include "db/Statement.h"
#include "reports/ConsumptionReport.h"
#include "reports/ImplausibleReadings.h"
#include "reports/ScannerMaintenance.h"
#include "support/TestDatabase.h"
#include "tools/demo_data/DemoObjects.h"
#include "tools/demo_data/DemoReadings.h"
#include "tools/demo_data/DialPictureSplicer.h"

#include <gtest/gtest.h>

#include <QSet>

#include <set>

using namespace Qt::StringLiterals;

namespace vornic {
namespace {

// A fixed newest day keeps the dates written and queried independent of the clock.
const QDate kNewest(2026, 6, 30);

// Maps each planted maintenance case to the verdict scannerMaintenance must give; cases that plant
// no fault fall through to the shared return of None.
MaintenanceVerdict expectedVerdict(DemoMaintenanceCase planted) {
    switch (planted) {
    case DemoMaintenanceCase::BatteryRunningDown:
        return MaintenanceVerdict::ReplaceBattery;
    case DemoMaintenanceCase::Silent:
        return MaintenanceVerdict::NoConnection;
    case DemoMaintenanceCase::WeakSignal:
        return MaintenanceVerdict::WeakSignal;
    case DemoMaintenanceCase::BatteryChanged: // a new battery has a long way to go
    case DemoMaintenanceCase::Mains:
    case DemoMaintenanceCase::None:
        break;
    }
    return MaintenanceVerdict::None;
}

TEST(DemoReadings, WritesEveryDayOfEveryObjectButItsGapsAndThePassesFindWhatWasPlanted) {
    test::TestDatabase database;
    addDemoObjects(database.db(), 100);
    DemoReadingsPlan plan;
    plan.days = 40;
    plan.perDay = 2;
    plan.newest = kNewest;
    const DemoReadingsResult result = addDemoReadings(database.db(), plan);

    // With 100 objects over 40 days there are 4000 object-days; there must be some gaps, but fewer
    // than 4000 / 20 = 200, that is, under one in twenty.
    EXPECT_GT(result.missedObjectDays, 0);
    EXPECT_LT(result.missedObjectDays, 100 * 40 / 20);
    // Two readings for each object-day that is not a gap: with, say, 150 gaps, (4000 - 150) * 2 =
    // 7700 readings.
    EXPECT_EQ(result.readings, (100 * 40 - result.missedObjectDays) * 2);
    EXPECT_EQ(database.committedValue(u"SELECT COUNT(*) FROM IMAGE_OBJECT_DATE"_s).toLongLong(), result.readings);
    // Readings marked ERROR = 1 must be more than one in a hundred and fewer than one in ten of
    // all readings.
    const qint64 doubtful =
        database.committedValue(u"SELECT COUNT(*) FROM IMAGE_OBJECT_DATE WHERE ERROR = 1"_s).toLongLong();
    EXPECT_GT(doubtful, result.readings / 100);
    EXPECT_LT(doubtful, result.readings / 10);
    // The cast to DATE drops the time, so only the newest day is compared.
    EXPECT_EQ(database.committedValue(u"SELECT CAST(MAX(DAT) AS DATE) FROM IMAGE_OBJECT_DATE"_s).toDate(), kNewest);

    // Two misreadings, two decreases and two texts that are no number among 100 objects, and nothing else.
    QSet<QString> listed;
    for (const ImplausibleReading& reading : findImplausibleReadings(database.db(), defaultImplausibleFactor()))
        listed.insert(reading.id);
    // Exactly six are planted and the pass lists the same set: nothing planted is missed, and
    // nothing else is listed.
    EXPECT_EQ(result.implausible.size(), 6);
    EXPECT_EQ(listed, QSet<QString>(result.implausible.begin(), result.implausible.end()));

    // Two meters replaced, with the replacement recorded on the reading and in the journal, and two counters
    // passing 99999: none listed above, and the period's consumption counts on through each, with its note.
    EXPECT_EQ(result.replacedMeters.size(), 2);
    // rollovers holds object numbers, while replacedMeters holds reading ids; the ids are turned
    // into their objects below so both lists can be walked the same way.
    EXPECT_EQ(result.rollovers.size(), 2);
    // OLD_METER_READING > '' counts rows with a non-empty old meter reading, one per replacement.
    EXPECT_EQ(database.committedValue(u"SELECT COUNT(*) FROM IMAGE_OBJECT_DATE WHERE OLD_METER_READING>''"_s).toInt(),
              2);
    EXPECT_EQ(
        database
            .committedValue(u"SELECT COUNT(*) FROM STATUS_OBJECT WHERE STATUS_STRING STARTING 'Замена счётчика: '"_s)
            .toInt(),
        2);
    // The period runs from 39 days before the newest day to the newest day's last second, covering
    // the 40 days written, given as dd.MM.yyyy texts.
    PeriodEndReadings ends(database.db(), {kNewest.addDays(-39).toString(u"dd.MM.yyyy"_s),
                                           kNewest.toString(u"dd.MM.yyyy"_s) + u" 23:59:59"_s});
    QList<qint64> replacedObjects;
    for (const QString& id : result.replacedMeters)
        replacedObjects.append(
            database.committedValue(u"SELECT ID_OBJECT FROM IMAGE_OBJECT_DATE WHERE ID_IMAG='%1'"_s.arg(id))
                .toLongLong());
    for (const auto& [objects, event] : {std::pair{result.rollovers, u"переход счётчика через 0"_s},
                                         std::pair{replacedObjects, u"Замена счётчика"_s}}) {
        for (const qint64 object : objects) {
            const Consumption consumption = ends.of(object);
            // Bounds traced: more than 39 * 2 * 0.5 = 39 and less than 40 * 40 * 1.5 = 2400. A
            // rollover or replacement counted as a fall, or as a jump across a whole counter,
            // falls outside them.
            EXPECT_GT(consumption.consumption, 39 * 2 * 0.5) << object; // at least half the least daily rise
            EXPECT_LT(consumption.consumption, 40 * 40 * 1.5) << object;
            // The note must name the event, whatever its letter case.
            EXPECT_TRUE(consumption.note.contains(event, Qt::CaseInsensitive)) << consumption.note.toStdString();
        }
    }

    const QList<MaintenanceRow> rows = scannerMaintenance(database.db(), kNewest, MaintenanceThresholds());
    // One row per object, planted or not.
    ASSERT_EQ(rows.size(), 100);
    std::set<DemoMaintenanceCase> seen;
    for (const MaintenanceRow& row : rows) {
        // Objects without a planted case count as None.
        const DemoMaintenanceCase planted = result.maintenance.value(row.object.id, DemoMaintenanceCase::None);
        seen.insert(planted);
        EXPECT_EQ(row.verdict, expectedVerdict(planted)) << row.object.id << ' ' << row.verdictText.toStdString();
        if (planted == DemoMaintenanceCase::Silent) {
            EXPECT_EQ(row.daysSilent, kDemoSilentDays);
        }
        if (planted == DemoMaintenanceCase::BatteryChanged) {
            EXPECT_GE(row.battery.value_or(0), 95);
        }
        // Only mains-powered scanners have no battery value; every other case reports one.
        EXPECT_EQ(row.battery.has_value(), planted != DemoMaintenanceCase::Mains);
    }
    // Six distinct kinds seen means each planted case occurred at least once.
    EXPECT_EQ(seen.size(), 6); // every kind, None included
}

// The newest day ends at the moment the readings are made: a reading is never dated after it, so the client finds
// none from the future. Made at 05:00, four readings a day give each object the one of its first quarter-day.
TEST(DemoReadings, NoReadingIsDatedAfterTheMomentTheyAreMade) {
    test::TestDatabase database;
    addDemoObjects(database.db(), 5);
    DemoReadingsPlan plan;
    plan.days = 3;
    plan.perDay = 4;
    plan.newest = kNewest;
    plan.until = QDateTime(kNewest, QTime(5, 0));
    const DemoReadingsResult result = addDemoReadings(database.db(), plan);
    // Five objects on three days at four readings a day: the two whole days give 8 each, and the
    // newest day, cut off at 05:00, gives 1, so 5 * 9 = 45.
    EXPECT_EQ(result.readings, 5 * (2 * 4 + 1));
    // Strictly before: no reading carries the until moment itself.
    EXPECT_LT(database.committedValue(u"SELECT MAX(DAT) FROM IMAGE_OBJECT_DATE"_s).toDateTime(), plan.until);
}

TEST(DemoReadings, PicturesAreWholeJpegsOfRealSizeShowingTheDialAsDrawn) {
    // Put together from pieces, a picture is byte for byte the one drawn and encoded directly.
    DialPictureSplicer splicer(95);
    // The digit texts vary in length (five, six and eight digits), one holds '?', and several
    // scanners appear, so splicing is checked beyond the plain five-digit case.
    for (const auto& [digits, scanner] : {std::pair{u"00000"_s, 860001},
                                          {u"13579"_s, 860001},
                                          {u"24680"_s, 860002},
                                          {u"123456"_s, 7},
                                          {u"98765432"_s, 860003},
                                          {u"1?345"_s, 860001}})
        EXPECT_EQ(splicer.picture(digits, scanner), splicer.drawn(digits, scanner)) << digits.toStdString();

    test::TestDatabase database;
    addDemoObjects(database.db(), 6);
    DemoReadingsPlan plan;
    plan.days = 14;
    plan.newest = kNewest;
    plan.pictures = true;
    // Six objects over 14 days with pictures turned on; each stored picture is then read back from
    // its blob.
    const DemoReadingsResult result = addDemoReadings(database.db(), plan);
    Statement select(database.db(), u"SELECT IMAGE FROM IMAGE_OBJECT_DATE"_s);
    select.open();
    qint64 pictures = 0;
    while (select.fetch()) {
        const QByteArray jpeg = database.db().readBlob(select.value(0).value<BlobId>());
        ++pictures;
        EXPECT_TRUE(isWholeJpeg(jpeg));
        // Each picture must be between 20 and 40 KB and decode to 320 by 240.
        EXPECT_GE(jpeg.size(), 20 * 1024);
        EXPECT_LE(jpeg.size(), 40 * 1024);
        const std::optional<QImage> image = decodeJpeg(jpeg);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(320, 240));
    }
    // The count of rows read equals the readings written, so every reading's picture was checked.
    EXPECT_EQ(pictures, result.readings);
}

} // namespace
} // namespace vornic
