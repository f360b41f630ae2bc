#include "base/IniFile.h"
#include "db/BackupFolder.h"
#include "db/Database.h"
#include "db/Statement.h"
#include "support/DamagedDatabase.h"
#include "support/MainWindowFixture.h"
#include "support/Waits.h"
#include "ui/main/BackupKeeper.h"
#include "ui/main/Backups.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

using namespace vornic;
using namespace Qt::StringLiterals;

namespace {

class BackupsWindowTest : public vornic::test::MainWindowTest {
protected:
    std::unique_ptr<TForm18> backups;

    void TearDown() override { backups.reset(); }

    void openBackups() {
        backups = std::make_unique<TForm18>(context(), window->backupKeeper(), window.get());
        backups->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(backups.get()));
    }
    void waitForTheWork() { VORNIC_WAIT_FOR(!window->backupKeeper().isRunning(), 60000); }
    QString backupFolder() const { return fixture.folder() + u"Backup"_s; }
    QStringList cells(int row) {
        QStringList texts;
        for (int column = 0; column < backups->form().List->columnCount(); ++column)
            texts.append(backups->form().List->item(row, column)->text());
        return texts;
    }
    void addReading(int object, const QString& id) {
        fixture.addReading(
            {object, id, QDateTime(QDate(2014, 11, 10), QTime(8, 0)), QByteArray(5000, 'j'), u"00100"_s, 50, 20, 2, 0});
    }
};

} // namespace

// "Создать копию сейчас" makes a verified backup on its own thread and lists it with what it holds; the day's
// automatic backup then finds one of today and makes no other.
TEST_F(BackupsWindowTest, ABackupMadeNowIsListedVerifiedAndTheDailyOneIsNotRepeated) {
    const int object = fixture.addObject(u"Иванов"_s, u"860001"_s);
    addReading(object, u"1"_s);
    openWindow();
    openBackups();
    EXPECT_EQ(backups->form().Label1->text(), u"Папка резервных копий: "_s + backupFolder());
    EXPECT_EQ(backups->form().List->rowCount(), 0);

    backups->Button1Click();
    EXPECT_TRUE(backups->form().Progress->isVisible());
    EXPECT_FALSE(backups->form().Button1->isEnabled());
    waitForTheWork();
    VORNIC_WAIT_FOR(!backups->form().Progress->isVisible(), 5000);
    ASSERT_EQ(backups->form().List->rowCount(), 1);
    EXPECT_EQ(cells(0).mid(2), (QStringList{u"1"_s, u"1"_s, u"0"_s, u"проверена"_s}));
    EXPECT_TRUE(backups->form().Label2->text().startsWith(u"Резервная копия сделана и проверена"_s))
        << backups->form().Label2->text().toStdString();

    window->backupKeeper().startDailyBackupIfDue(); // the clock's today has its backup
    EXPECT_FALSE(window->backupKeeper().isRunning());
    EXPECT_EQ(BackupFolder(backupFolder()).list().size(), 1);
    EXPECT_TRUE(services.messages.shown.isEmpty()) << services.messages.texts().join(u'\n').toStdString();
}

// The daily backup is made when none of today's is there, and not at all when the settings turn it off.
TEST_F(BackupsWindowTest, TheDailyBackupFollowsTheSettings) {
    openWindow();
    IniFile settings = context().settings();
    settings.writeString(u"Backup"_s, u"enabled"_s, u"0"_s);
    window->backupKeeper().startDailyBackupIfDue();
    EXPECT_FALSE(window->backupKeeper().isRunning());
    EXPECT_FALSE(QFileInfo::exists(backupFolder()));

    settings.writeString(u"Backup"_s, u"enabled"_s, u"1"_s);
    settings.writeString(u"Backup"_s, u"folder"_s, fixture.folder() + u"elsewhere"_s);
    window->backupKeeper().startDailyBackupIfDue();
    waitForTheWork();
    VORNIC_WAIT_FOR_EQ(BackupFolder(fixture.folder() + u"elsewhere"_s).list().size(), 1, 5000);
}

// "Восстановить" asks once, restores the chosen backup beside the database and starts the program again; at the
// next start the restored database takes the place of the one in use, which stays beside it under a name with the
// date. A reading stored after the backup is in the kept database only.
TEST_F(BackupsWindowTest, ARestoreAsksOnceKeepsTheDatabaseInUseAndRestarts) {
    const int object = fixture.addObject(u"Иванов"_s, u"860001"_s);
    addReading(object, u"1"_s);
    openWindow();
    openBackups();
    backups->Button1Click();
    waitForTheWork();
    VORNIC_WAIT_FOR_EQ(backups->form().List->rowCount(), 1, 5000);
    addReading(object, u"2"_s);

    services.messages.answers = {false};
    backups->Button2Click();
    EXPECT_FALSE(window->backupKeeper().isRunning()) << "No: nothing is restored";
    EXPECT_EQ(services.messages.shown.size(), 1);
    EXPECT_EQ(services.process.restarts, 0);

    backups->Button2Click(); // Yes
    waitForTheWork();
    VORNIC_WAIT_FOR_EQ(services.process.restarts, 1, 5000);
    EXPECT_TRUE(services.messages.texts().last().startsWith(u"База данных восстановлена из копии от"_s))
        << services.messages.texts().join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(pendingRestoreOf(fixture.path())));

    // The next start, once this one has ended.
    backups.reset();
    window.reset();
    session.reset();
    fixture.reconnect(); // the fixture's own connection lets go of the file as the program's did
    const QString kept = applyPendingRestore(fixture.path(), QDateTime(QDate(2014, 11, 11), QTime(10, 30)));
    EXPECT_EQ(QFileInfo(kept).fileName(), u"FB_PROJECT-до-восстановления-2014-11-11-103000.GDB"_s);
    EXPECT_FALSE(QFileInfo::exists(pendingRestoreOf(fixture.path())));
    fixture.reconnect();
    EXPECT_EQ(fixture.committedValue(u"SELECT COUNT(*) FROM IMAGE_OBJECT_DATE"_s).toInt(), 1);
    Database keptDatabase;
    keptDatabase.connect(kept);
    Statement count(keptDatabase, u"SELECT COUNT(*) FROM IMAGE_OBJECT_DATE"_s);
    count.open();
    ASSERT_TRUE(count.fetch());
    EXPECT_EQ(count.value(0).toInt(), 2);
}

// A database file that cannot be opened (damaged after the backup) and a verified backup: the start offers the
// newest backup in the message that says why the database cannot be opened, restores it and goes on with it; the
// damaged file stays beside it.
TEST_F(BackupsWindowTest, ADatabaseThatCannotBeOpenedIsRestoredAtTheStartFromTheNewestBackup) {
    const int object = fixture.addObject(u"Иванов"_s, u"860001"_s);
    addReading(object, u"1"_s);
    const BackupEntry made =
        BackupFolder(backupFolder())
            .makeBackup(fixture.path(), {u"SYSDBA"_s, {}}, QDateTime(QDate(2014, 11, 10), QTime(9, 0)), 14);
    ASSERT_TRUE(made.verified) << made.failure.toStdString();
    // Another file where the database was.
    fixture.disconnect();
    ASSERT_TRUE(QFile::remove(fixture.path()));
    QFile damaged(fixture.path());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(64 * 1024, char(0xA5)));
    damaged.close();

    openWindow();
    ASSERT_EQ(services.messages.shown.size(), 1);
    EXPECT_EQ(services.messages.shown[0].kind, MessageKind::Question);
    EXPECT_TRUE(services.messages.shown[0].text.startsWith(u"Нет подключения к Базе Данных."_s));
    EXPECT_TRUE(services.messages.shown[0].text.contains(
        u"Есть проверенная резервная копия от 10.11.2014 09:00: 1 объектов, 1 показаний."_s))
        << services.messages.shown[0].text.toStdString();
    EXPECT_TRUE(services.process.exitCodes.isEmpty());
    EXPECT_EQ(objects().rowCount(), 1);
    EXPECT_TRUE(QFileInfo::exists(
        QFileInfo(fixture.path()).dir().filePath(u"FB_PROJECT-до-восстановления-2014-11-11-103000.GDB"_s)));
}

// A database whose picture page is damaged opens; the backup asked for in the window then says in Russian that the
// database is damaged and where, keeps the verified backup and offers the restore from it, which goes ahead.
TEST_F(BackupsWindowTest, ABackupOfADamagedDatabaseSaysSoAndOffersTheRestoreOfTheVerifiedBackup) {
    const int object = fixture.addObject(u"Иванов"_s, u"860001"_s);
    fixture.addReading(
        {object, u"1"_s, QDateTime(QDate(2014, 11, 9), QTime(8, 0)), QByteArray(70000, 'p'), u"00100"_s, 50, 20, 2, 0});
    const BackupEntry made =
        BackupFolder(backupFolder())
            .makeBackup(fixture.path(), {u"SYSDBA"_s, {}}, QDateTime(QDate(2014, 11, 10), QTime(9, 0)), 14);
    ASSERT_TRUE(made.verified) << made.failure.toStdString();
    fixture.disconnect();
    const QList<qint64> pictures = test::pagesOfKind(fixture.path(), test::PageKind::Blob);
    ASSERT_FALSE(pictures.isEmpty());
    ASSERT_TRUE(test::damagePage(fixture.path(), pictures.first()));

    openWindow();
    EXPECT_EQ(objects().rowCount(), 1) << "the damaged database opens";
    openBackups();
    services.messages.answers = {true};
    const qsizetype shownBefore = services.messages.shown.size();
    backups->Button1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return services.messages.shown.size() > shownBefore; }, 60000));
    const auto& offer = services.messages.shown[shownBefore];
    EXPECT_EQ(offer.kind, MessageKind::Question);
    EXPECT_TRUE(offer.text.startsWith(u"Резервная копия не сделана: файл базы данных повреждён (испорчена страница %1, "
                                      u"где хранятся картинки показаний). Последняя проверенная копия от 10.11.2014 "
                                      u"09:00 сохранена"_s.arg(pictures.first())))
        << offer.text.toStdString();
    EXPECT_TRUE(offer.text.contains(u"Восстановить базу данных из копии от 10.11.2014 09:00?"_s))
        << offer.text.toStdString();
    EXPECT_EQ(BackupFolder(backupFolder()).list().size(), 1) << "the verified backup stays";

    ASSERT_TRUE(QTest::qWaitFor([&] { return services.process.restarts == 1; }, 60000)) << "restored";
    EXPECT_TRUE(QFileInfo::exists(pendingRestoreOf(fixture.path())));
}

// The day's backup runs the engine's validation too: damage a backup does not read (an index) is told in the
// operator's words, and the operator who asks for the backups gets their window.
TEST_F(BackupsWindowTest, TheDailyBackupValidatesTheDatabaseAndTellsOfDamage) {
    const int object = fixture.addObject(u"Иванов"_s, u"860001"_s);
    addReading(object, u"1"_s);
    const QList<qint64> before = test::pagesOfKind(fixture.path(), test::PageKind::Index);
    fixture.exec(u"CREATE INDEX IX_TEST_READINGS ON IMAGE_OBJECT_DATE (READINGS)"_s);
    fixture.disconnect();
    qint64 indexPage = 0;
    for (const qint64 page : test::pagesOfKind(fixture.path(), test::PageKind::Index))
        if (!before.contains(page))
            indexPage = page;
    ASSERT_GT(indexPage, 0);
    ASSERT_TRUE(test::damagePage(fixture.path(), indexPage));

    openWindow();
    services.messages.answers = {true};
    const qsizetype shownBefore = services.messages.shown.size();
    bool backupsShown = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* shown = qobject_cast<TForm18*>(QApplication::activeModalWidget())) {
            backupsShown = true;
            shown->close();
        }
    });
    closer.start(50);
    window->backupKeeper().startDailyBackupIfDue();
    ASSERT_TRUE(QTest::qWaitFor([&] { return backupsShown; }, 60000))
        << services.messages.texts().join(u'\n').toStdString();
    ASSERT_GT(services.messages.shown.size(), shownBefore);
    const auto& told = services.messages.shown[shownBefore];
    EXPECT_EQ(told.kind, MessageKind::Question);
    EXPECT_TRUE(told.text.startsWith(u"База данных повреждена: проверка нашла ошибки (показания и картинки: "_s))
        << told.text.toStdString();
    EXPECT_TRUE(told.text.endsWith(u"Открыть «Резервные копии»?"_s)) << told.text.toStdString();
    ASSERT_EQ(BackupFolder(backupFolder()).list().size(), 1);
    EXPECT_TRUE(BackupFolder(backupFolder()).list()[0].verified) << "the index is not in the backup";
}
