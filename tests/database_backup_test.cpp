#include "base/OperatorFiles.h"
#include "db/BackupFolder.h"
#include "db/BlobId.h"
#include "db/DatabaseBackup.h"
#include "db/DatabaseDamage.h"
#include "db/DatabaseError.h"
#include "db/Statement.h"
#include "support/DamagedDatabase.h"
#include "support/TestDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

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

// The rotation counts every backup, a faulty one and one never verified too, and keeps the newest verified one
// whatever came after it.
TEST_F(BackupFolderTest, EveryBackupCountsInTheRotationAndTheNewestVerifiedOneStays) {
    BackupFolder backups(folder.filePath(u"Backup"_s));
    QDir().mkpath(backups.path());
    const auto put = [&](const QString& name, const QByteArray& note) {
        QFile file(QDir(backups.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("не копия");
        file.close();
        if (note.isNull())
            return;
        QFile noteFile(file.fileName() + u".txt"_s);
        ASSERT_TRUE(noteFile.open(QIODevice::WriteOnly));
        noteFile.write(note);
    };
    put(u"FB_PROJECT-2026-12-09-080000.fbk"_s, "verified=1\nsha256=ab\n");
    put(u"FB_PROJECT-2026-12-10-080000.fbk"_s, "verified=1\nsha256=ab\n");
    put(u"FB_PROJECT-2026-12-11-080000-неисправна.fbk"_s, "verified=0\nfailure=x\n");
    put(u"FB_PROJECT-2026-12-12-080000.fbk"_s, QByteArray()); // cut short during its check
    put(u"FB_PROJECT-2026-12-13-080000-неисправна.fbk"_s, "verified=0\nfailure=x\n");

    backups.keepNewest(2);
    QStringList kept;
    for (const BackupEntry& entry : backups.list())
        kept.append(QFileInfo(entry.file).fileName());
    EXPECT_EQ(kept, (QStringList{u"FB_PROJECT-2026-12-13-080000-неисправна.fbk"_s,
                                 u"FB_PROJECT-2026-12-12-080000.fbk"_s, u"FB_PROJECT-2026-12-10-080000.fbk"_s}));
    EXPECT_EQ(QDir(backups.path()).entryList(QDir::Files).size(), 5) << "the notes of the removed ones went too";

    // A new verified backup takes the old verified one's place.
    fill();
    EXPECT_TRUE(backups.makeBackup(fixture.path(), kOwner, QDateTime(QDate(2026, 12, 14), QTime(8, 0)), 2).verified);
    kept.clear();
    for (const BackupEntry& entry : backups.list())
        kept.append(QFileInfo(entry.file).fileName());
    EXPECT_EQ(kept,
              (QStringList{u"FB_PROJECT-2026-12-14-080000.fbk"_s, u"FB_PROJECT-2026-12-13-080000-неисправна.fbk"_s}));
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

namespace {

struct FileMode {
    unsigned mode = 0;
    unsigned group = 0;
};

// The client started on the fixture's data folder, as at a workstation's next start; asked to end (as at a logout)
// when this goes.
class NextStart final {
public:
    NextStart(const test::TestDatabase& fixture, const QString& home) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_DATA_HOME"_s, fixture.dataHome());
        environment.insert(u"HOME"_s, home);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        client_.setProcessEnvironment(environment);
        client_.setProcessChannelMode(QProcess::ForwardedChannels);
        client_.start(QStringLiteral(VORNIC_CLIENT_PATH), {});
        EXPECT_TRUE(client_.waitForStarted());
    }
    ~NextStart() {
        client_.terminate();
        EXPECT_TRUE(client_.waitForFinished(60000));
    }
    Q_DISABLE_COPY_MOVE(NextStart)

private:
    QProcess client_;
};

FileMode modeOf(const QString& path) {
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return {};
    return {file.st_mode & 07777, file.st_gid};
}

} // namespace

// A backup, its unfinished file, its note and the database restored from it are readable by the account alone, or
// by the database's group where an administrator made one; at no moment of the backup and its check is a file in
// the folder open to others (the engine's own files are made in a folder closed to them).
TEST_F(BackupFolderTest, BackupsTheirPartsAndRestoresAreReadableByTheAccountOrTheDatabasesGroupAlone) {
    fill();
    const unsigned ownGroup = ::getgid();
    const unsigned shared = ownGroup == 100 ? 101 : 100;
    const struct {
        const char* what;
        unsigned databaseGroup;
        unsigned databaseMode;
        FileMode expected;
    } cases[] = {
        {"the account's own group", ownGroup, 0640, {0600, ownGroup}},
        {"a group that may read the database", shared, 0640, {0640, shared}},
        {"a group that may not read it", shared, 0600, {0600, ownGroup}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chown(QFile::encodeName(fixture.path()).constData(), static_cast<uid_t>(-1), c.databaseGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(fixture.path()).constData(), c.databaseMode), 0);
        ++n;
        BackupFolder backups(folder.filePath(u"Backup%1"_s.arg(n)), fileAccessOf(fixture.path()));
        QStringList open;
        const auto look = [&](const QString&) {
            for (const QFileInfo& file :
                 QDir(backups.path()).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
                const FileMode mode = modeOf(file.absoluteFilePath());
                const bool closed = file.isDir() ? (mode.mode & 077) == 0
                                                 : mode.mode == c.expected.mode && mode.group == c.expected.group;
                if (!closed)
                    open.append(u"%1 %2"_s.arg(file.fileName()).arg(mode.mode, 0, 8));
            }
        };
        const BackupEntry made = backups.makeBackup(fixture.path(), kOwner, at(n), 14, look);
        ASSERT_TRUE(made.verified) << made.failure.toStdString();
        open.removeDuplicates();
        EXPECT_TRUE(open.isEmpty()) << open.join(u", "_s).toStdString();
        for (const QString& file : {made.file, made.file + u".txt"_s}) {
            EXPECT_EQ(modeOf(file).mode, c.expected.mode) << file.toStdString();
            EXPECT_EQ(modeOf(file).group, c.expected.group) << file.toStdString();
        }

        const QString target = folder.filePath(u"restored%1.gdb"_s.arg(n));
        backups.restore(made, target, kOwner, [&](const QString&) {
            const FileMode work = modeOf(target + u".part"_s);
            if ((work.mode & 077) != 0)
                open.append(u"the restore's folder %1"_s.arg(work.mode, 0, 8));
        });
        EXPECT_TRUE(open.isEmpty()) << open.join(u", "_s).toStdString();
        EXPECT_EQ(modeOf(target).mode, c.expected.mode);
        EXPECT_EQ(modeOf(target).group, c.expected.group);
        EXPECT_FALSE(QFileInfo::exists(target + u".part"_s));
    }
}

// A backup killed while it is written leaves its ".part", and one killed during its check leaves the backup,
// never verified, and its trial restore; the next start of the client removes what was left, and the next
// backup's rotation counts the copy never verified.
TEST_F(BackupFolderTest, WhatABackupCutShortLeftGoesAtTheNextStart) {
    fill();
    fixture.disconnect();                                // the engine of the other process keeps the file to itself
    const QString path = fixture.folder() + u"Backup"_s; // where the client keeps them
    BackupFolder backups(path);
    const auto cutShort = [&](const QString& stage) {
        QProcess backup;
        backup.setProcessChannelMode(QProcess::ForwardedChannels);
        backup.start(QStringLiteral(VORNIC_BACKUP_CUT_SHORT_PATH), {fixture.path(), path, stage});
        EXPECT_TRUE(backup.waitForFinished(60000));
        EXPECT_EQ(backup.exitStatus(), QProcess::CrashExit) << "killed midway";
        return QDir(path).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    };

    const QStringList whileWritten = cutShort(u"backup"_s);
    ASSERT_EQ(whileWritten.size(), 1) << whileWritten.join(u", "_s).toStdString();
    EXPECT_TRUE(whileWritten[0].endsWith(u".fbk.part"_s)) << whileWritten[0].toStdString();
    EXPECT_TRUE(backups.list().isEmpty());

    const QStringList whileChecked = cutShort(u"check"_s);
    EXPECT_TRUE(whileChecked.filter(u".part"_s).isEmpty()) << "a new backup removes what the last one left";
    EXPECT_EQ(whileChecked.filter(QRegularExpression(u"^проверка-"_s)).size(), 1)
        << whileChecked.join(u", "_s).toStdString();
    ASSERT_EQ(backups.list().size(), 1);
    EXPECT_FALSE(backups.list()[0].verified);
    EXPECT_EQ(backups.list()[0].failure, u"копия не проверена"_s);

    {
        const NextStart client(fixture, folder.path());
        const auto leftovers = [&] {
            return QDir(path).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).filter(u"проверка-"_s);
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return leftovers().isEmpty(); }, 60000))
            << leftovers().join(u", "_s).toStdString();
    }
    EXPECT_EQ(QDir(path).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(), 1) << "the copy stays";

    const BackupEntry made = backups.makeBackup(fixture.path(), kOwner, QDateTime::currentDateTime().addSecs(5), 1);
    EXPECT_TRUE(made.verified) << made.failure.toStdString();
    EXPECT_EQ(QDir(path).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{QFileInfo(made.file).fileName(), QFileInfo(made.file).fileName() + u".txt"_s}));
}

// A restore killed while it is made leaves its folder, never a restore waiting to take the database's place: the
// next start keeps the database and removes what was left.
TEST_F(BackupFolderTest, ARestoreCutShortNeverTakesTheDatabasesPlace) {
    fill();
    const QString path = fixture.folder() + u"Backup"_s;
    ASSERT_TRUE(BackupFolder(path).makeBackup(fixture.path(), kOwner, at(1), 14).verified);
    fixture.disconnect(); // the engine of the other process keeps the file to itself
    QProcess restore;
    restore.setProcessChannelMode(QProcess::ForwardedChannels);
    restore.start(QStringLiteral(VORNIC_BACKUP_CUT_SHORT_PATH), {fixture.path(), path, u"restore"_s});
    ASSERT_TRUE(restore.waitForFinished(60000));
    EXPECT_EQ(restore.exitStatus(), QProcess::CrashExit) << "killed midway";
    const QString unfinished = pendingRestoreOf(fixture.path()) + u".part"_s;
    EXPECT_TRUE(QFileInfo(unfinished).isDir());
    EXPECT_FALSE(QFileInfo::exists(pendingRestoreOf(fixture.path())));

    {
        const NextStart client(fixture, folder.path());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(unfinished); }, 60000));
    }
    EXPECT_EQ(QDir(QFileInfo(fixture.path()).path()).entryList(QDir::Files), QStringList{u"FB_PROJECT.GDB"_s})
        << "the database stays where it is, and nothing waits to take its place";
}

// A backup needs room for itself and its trial restore, about twice the database: a disk without it is told
// before the backup begins, and nothing is written.
TEST_F(BackupFolderTest, ABackupThatWouldNotFitOnTheDiskIsNotBegun) {
    BackupFolder backups(folder.filePath(u"Backup"_s));
    QDir().mkpath(backups.path());
    // A database as large as the disk's free space, made of a hole: it takes no room itself.
    QFile large(folder.filePath(u"large.gdb"_s));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.resize(QStorageInfo(backups.path()).bytesAvailable()));
    large.close();
    try {
        backups.makeBackup(large.fileName(), kOwner, at(1), 14);
        ADD_FAILURE() << "begun";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.text().startsWith(u"На диске папки резервных копий "_s)) << failure.what();
        EXPECT_TRUE(failure.text().contains(u"свободно"_s)) << failure.what();
    }
    EXPECT_TRUE(QDir(backups.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// A database whose picture page is damaged opens, but its backup fails: the reason is told in Russian and names
// the damage, the verified backup made before stays, and nothing of the failed backup is left.
TEST_F(BackupFolderTest, ADamagedPicturePageIsToldInRussianAndTheVerifiedBackupStays) {
    fill();
    BackupFolder backups(folder.filePath(u"Backup"_s));
    const BackupEntry before = backups.makeBackup(fixture.path(), kOwner, at(1), 1);
    ASSERT_TRUE(before.verified) << before.failure.toStdString();
    fixture.disconnect();
    const QList<qint64> pictures = test::pagesOfKind(fixture.path(), test::PageKind::Blob);
    ASSERT_FALSE(pictures.isEmpty());
    const qint64 page = pictures.first();
    ASSERT_TRUE(test::damagePage(fixture.path(), page));
    fixture.reconnect();
    EXPECT_EQ(fixture.committedValue(u"SELECT COUNT(*) FROM IMAGE_OBJECT_DATE"_s).toInt(), 3) << "it opens";

    try {
        backups.makeBackup(fixture.path(), kOwner, at(2), 1);
        ADD_FAILURE() << "backed up";
    } catch (const DatabaseDamaged& damaged) {
        EXPECT_EQ(damaged.reason(),
                  u"файл базы данных повреждён (испорчена страница %1, где хранятся картинки показаний)"_s.arg(page));
        EXPECT_FALSE(damaged.databaseMessage().isEmpty());
    }
    const QList<BackupEntry> kept = backups.list();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].file, before.file);
    EXPECT_TRUE(kept[0].verified);
    EXPECT_EQ(QDir(backups.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
}

} // namespace vornic
namespace vornic {

// The engine's validation passes over a table another transaction has changed (the program's own keeps a table it
// changed reserved until the program ends): such a table is told as not checked, never as damaged.
TEST_F(BackupFolderTest, ATableInUseIsPassedOverByTheValidationNotFoundDamaged) {
    fill(); // written and committed with the transaction kept, as the program does
    const ValidationFindings inUse = validateDatabase(fixture.path(), kOwner);
    EXPECT_TRUE(inUse.damaged.isEmpty()) << inUse.damaged.join(u", "_s).toStdString();
    EXPECT_EQ(inUse.passedOver, (QStringList{u"LIST_OBJECTS"_s, u"IMAGE_OBJECT_DATE"_s, u"STATUS_OBJECT"_s}));

    fixture.reconnect(); // the transaction ends: nothing is reserved
    const ValidationFindings free = validateDatabase(fixture.path(), kOwner);
    EXPECT_TRUE(free.damaged.isEmpty()) << free.damaged.join(u", "_s).toStdString();
    EXPECT_TRUE(free.passedOver.isEmpty()) << free.passedOver.join(u", "_s).toStdString();
}

} // namespace vornic
