#include "db/BlobId.h"
#include "db/DatabaseBackup.h"
#include "db/DatabaseError.h"
#include "db/Statement.h"
#include "support/TestDatabase.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vornic {
namespace {

const DatabaseAccount kOwner{QString::fromUtf16(kDatabaseOwner), {}};

// Every reading's columns, its picture's bytes included, and every object and journal entry, in key order.
QByteArray digest(Database& database) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& sql :
         {u"SELECT * FROM LIST_OBJECTS ORDER BY ID_OBJECT"_s, u"SELECT * FROM IMAGE_OBJECT_DATE ORDER BY ID_IMAG"_s,
          u"SELECT * FROM STATUS_OBJECT ORDER BY COUNTER_STAT"_s}) {
        Statement rows(database, sql);
        rows.open();
        while (rows.fetch())
            for (int column = 0; column < rows.columnCount(); ++column) {
                const QVariant value = rows.value(column);
                hash.addData(rows.isBinaryColumn(column)
                                 ? (value.isNull() ? QByteArray("null") : database.readBlob(value.value<BlobId>()))
                                 : value.toString().toUtf8() + '|');
            }
    }
    return hash.result();
}

class DatabaseBackupTest : public ::testing::Test {
protected:
    test::TestDatabase fixture;
    QTemporaryDir folder;

    void fill() {
        const int object = fixture.addObject(u"Иванов И. И."_s, u"860001"_s);
        for (int i = 1; i <= 3; ++i)
            fixture.addReading({object, QString::number(i), QDateTime(QDate(2026, 11, i), QTime(8, 0)),
                                QByteArray(70000 + i, char(i)), u"0012%1"_s.arg(i), 50, 20, 2, 0});
        fixture.exec(u"INSERT INTO STATUS_OBJECT (STATUS_DATE, ID_OBJECT, STATUS_STRING) VALUES ('2026-11-02', %1, "
                     u"'Осмотр')"_s.arg(object));
    }
};

} // namespace

// A backup made while the database is open brings back every row, pictures byte for byte; the lines of the
// service's report come as it works.
TEST_F(DatabaseBackupTest, ABackupRestoresToTheSameRowsAndPictures) {
    fill();
    const QString backup = folder.filePath(u"copy.fbk"_s);
    QStringList lines;
    backupDatabase(fixture.path(), backup, kOwner, [&](const QString& line) { lines.append(line); });
    EXPECT_GT(QFile(backup).size(), 200000);
    EXPECT_FALSE(lines.isEmpty());

    const QString restored = folder.filePath(u"restored.gdb"_s);
    restoreDatabase(backup, restored, kOwner);
    Database copy;
    copy.connect(restored);
    EXPECT_EQ(tableCounts(copy), (TableCounts{1, 3, 1}));
    EXPECT_EQ(tableCounts(copy), tableCounts(fixture.db()));
    EXPECT_EQ(digest(copy), digest(fixture.db()));
}

// A backup cut short and a file that is no backup are refused. (Bytes overwritten inside a picture, or a few cut
// off the end, restore without a word from the engine: the digest kept beside each backup catches those.)
TEST_F(DatabaseBackupTest, ADamagedBackupIsRefused) {
    fill();
    const QString backup = folder.filePath(u"copy.fbk"_s);
    backupDatabase(fixture.path(), backup, kOwner);
    QFile original(backup);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();

    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"cut short", bytes.left(bytes.size() / 3)},
        {"no backup at all", QByteArray("Это не резервная копия\n")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString damaged = folder.filePath(u"damaged%1.fbk"_s.arg(++n));
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        const QString target = folder.filePath(u"restored%1.gdb"_s.arg(n));
        EXPECT_THROW(restoreDatabase(damaged, target, kOwner), DatabaseError);
    }
}

} // namespace vornic
