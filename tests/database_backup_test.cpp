#include "db/BackupFolder.h"
#include "db/BlobId.h"
#include "db/DatabaseBackup.h"
#include "db/DatabaseError.h"
#include "db/Statement.h"
#include "support/TestDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
    const TableCounts written =
        backupDatabase(fixture.path(), backup, kOwner, [&](const QString& line) { lines.append(line); });
    EXPECT_EQ(written, (TableCounts{1, 3, 1}));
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

namespace vornic {
namespace {

class BackupFolderTest : public DatabaseBackupTest {
protected:
    QDateTime at(int minute) const { return QDateTime(QDate(2026, 12, 12), QTime(8, minute, 30)); }
};

} // namespace

// A backup is made, verified by restoring it, listed with what it holds, and restores to the same rows and
// pictures; its note keeps the file's digest.
TEST_F(BackupFolderTest, ABackupIsVerifiedListedAndRestored) {
    fill();
    BackupFolder backups(folder.filePath(u"Backup"_s));
    const BackupEntry made = backups.makeBackup(fixture.path(), kOwner, at(15), 14);
    EXPECT_TRUE(made.verified) << made.failure.toStdString();
    EXPECT_EQ(QFileInfo(made.file).fileName(), u"FB_PROJECT-2026-12-12-081530.fbk"_s);
    EXPECT_EQ(made.counts, (TableCounts{1, 3, 1}));
    EXPECT_EQ(made.sha256, fileSha256(made.file));
    EXPECT_EQ(QDir(backups.path()).entryList(QDir::Files),
              (QStringList{u"FB_PROJECT-2026-12-12-081530.fbk"_s, u"FB_PROJECT-2026-12-12-081530.fbk.txt"_s}))
        << "the trial restore is gone";

    const QList<BackupEntry> listed = backups.list();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_TRUE(listed[0].verified);
    EXPECT_EQ(listed[0].counts, made.counts);
    EXPECT_EQ(listed[0].made, at(15));
    EXPECT_TRUE(backups.hasVerifiedBackupOf(QDate(2026, 12, 12)));
    EXPECT_FALSE(backups.hasVerifiedBackupOf(QDate(2026, 12, 13)));

    const QString target = folder.filePath(u"restored.gdb"_s);
    backups.restore(listed[0], target, kOwner);
    Database copy;
    copy.connect(target);
    EXPECT_EQ(digest(copy), digest(fixture.db()));
}

// The newest `keep` verified backups stay; a faulty one is neither counted nor removed.
TEST_F(BackupFolderTest, OnlyTheNewestVerifiedBackupsAreKept) {
    fill();
    BackupFolder backups(folder.filePath(u"Backup"_s));
    QDir().mkpath(backups.path());
    QFile faulty(QDir(backups.path()).filePath(u"FB_PROJECT-2026-12-11-080000-неисправна.fbk"_s));
    ASSERT_TRUE(faulty.open(QIODevice::WriteOnly));
    faulty.write("не копия");
    faulty.close();
    for (int minute = 1; minute <= 4; ++minute)
        EXPECT_TRUE(backups.makeBackup(fixture.path(), kOwner, at(minute), 2).verified);
    QStringList kept;
    for (const BackupEntry& entry : backups.list())
        kept.append(QFileInfo(entry.file).fileName() + (entry.verified ? u""_s : u" (неисправна)"_s));
    EXPECT_EQ(kept, (QStringList{u"FB_PROJECT-2026-12-12-080430.fbk"_s, u"FB_PROJECT-2026-12-12-080330.fbk"_s,
                                 u"FB_PROJECT-2026-12-11-080000-неисправна.fbk (неисправна)"_s}));
}

// A backup changed after it was made (bytes overwritten inside a picture, its end cut off) restores without a word
// from the engine; its digest refuses it, and no database is left where the restore was to go.
TEST_F(BackupFolderTest, ABackupChangedAfterItWasMadeIsRefused) {
    fill();
    BackupFolder backups(folder.filePath(u"Backup"_s));
    const BackupEntry made = backups.makeBackup(fixture.path(), kOwner, at(15), 14);
    ASSERT_TRUE(made.verified);
    QFile file(made.file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    QByteArray overwritten = bytes;
    for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 4096; ++i)
        overwritten[i] = char(0xA5);
    for (const QByteArray& damaged : {overwritten, bytes.left(bytes.size() - 100)}) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        const QString target = folder.filePath(u"restored.gdb"_s);
        try {
            backups.restore(backups.list().at(0), target, kOwner);
            ADD_FAILURE() << "restored";
        } catch (const Failure& failure) {
            EXPECT_TRUE(failure.text().contains(u"повреждена"_s)) << failure.text().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

// Readings stored on another connection while the backup runs: the backup holds the database as it was when it
// began, and its check compares with that, so it is verified and restores whole.
TEST_F(BackupFolderTest, ABackupMadeWhileReadingsAreStoredIsConsistent) {
    fill();
    std::atomic<bool> stop = false;
    std::atomic<int> stored = 0;
    std::thread writer([&] {
        Database other;
        other.connect(fixture.path());
        while (!stop) {
            other.execute(u"INSERT INTO IMAGE_OBJECT_DATE (ID_OBJECT, DAT, ID_IMAG, READINGS) SELECT FIRST 1 "
                          u"ID_OBJECT, CURRENT_TIMESTAMP, 'w%1', '1' FROM LIST_OBJECTS"_s.arg(stored.load()));
            other.commitRetaining();
            ++stored;
        }
    });
    BackupFolder backups(folder.filePath(u"Backup"_s));
    BackupEntry made;
    for (int minute = 1; minute <= 3 && (minute == 1 || stored < 20); ++minute)
        made = backups.makeBackup(fixture.path(), kOwner, at(minute), 14);
    stop = true;
    writer.join();
    EXPECT_GT(stored.load(), 0);
    EXPECT_TRUE(made.verified) << made.failure.toStdString();
    EXPECT_GE(made.counts.readings, 3);
    const QString target = folder.filePath(u"restored.gdb"_s);
    backups.restore(made, target, kOwner);
}

} // namespace vornic
