// Two operators on one server database change the same row: whoever read it before the other stored a change is
// refused with a message, nothing of the other's work is overwritten, and the window shows what is stored now.

#include "app/ClientSession.h"
#include "base/EventLog.h"
#include "db/DataSet.h"
#include "db/Statement.h"
#include "server/PrivateServer.h"
#include "support/TestServices.h"
#include "ui/common/ErrorReport.h"
#include "ui/main/Glav_form.h"
#include "ui/objects/Editor_bd.h"
#include "ui/objects/Service.h"
#include "ui/readings/Edit_resupt.h"
#include "ui/readings/Problem_object.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace vornic;
using namespace Qt::StringLiterals;
using vornic::test::ServerDatabase;

namespace {

const QString kRefused = u"другим оператором после того, как была прочитана"_s;

// Operator A works in the client's windows; operator B is a second connection that stores its changes at once.
class ConcurrentChangeTest : public ::testing::Test {
protected:
    ServerDatabase shared;
    QTemporaryDir home;
    ScopedTestServices services;
    Database other;
    std::unique_ptr<ClientSession> session;
    std::unique_ptr<TForm1> window;
    int object = 0;

    void SetUp() override {
        connectionLostReported = false;
        const QString folder = home.filePath(u"Vornic_Client/"_s);
        QDir().mkpath(folder);
        IniFile(folder + u"options.ini"_s).writeString(u"BD"_s, u"BD_path"_s, shared.name());
        other.connect(shared.name());
        object = integer(u"INSERT INTO LIST_OBJECTS (FIO, ADDRESS, ID_SCANNER, CHECK_GRID, STATUS) "
                         "VALUES ('Иванов', 'Лесная, 1', '860001', 0, ' ') RETURNING ID_OBJECT"_s);
        storeByOther(u"INSERT INTO IMAGE_OBJECT_DATE (ID_OBJECT, DAT, ID_IMAG, RECOGNITION, READINGS, ERROR) "
                     "VALUES (%1, '2024-05-01 12:00:00', '101', '00121', '00121', 1)"_s.arg(object));
        storeByOther(u"INSERT INTO STATUS_OBJECT (STATUS_DATE, ID_OBJECT, STATUS_STRING) "
                     "VALUES ('2024-05-01', %1, 'Пломба на месте')"_s.arg(object));

        session = std::make_unique<ClientSession>(folder);
        window = std::make_unique<TForm1>(session->context());
        ASSERT_TRUE(window->FormCreate());
        window->IBDataSet2().open();
    }
    void TearDown() override {
        window.reset();
        session.reset();
    }

    int integer(const QString& sql) {
        Statement statement(other, sql);
        statement.execute();
        const int value = statement.value(0).toInt();
        other.commitRetaining();
        return value;
    }
    void storeByOther(const QString& sql) {
        other.execute(sql);
        other.commitRetaining();
    }
    QVariant stored(const QString& sql) {
        Database reader;
        reader.connect(shared.name());
        Statement statement(reader, sql);
        statement.open();
        return statement.fetch() ? statement.value(0) : QVariant();
    }
    QVariant objectColumn(const QString& column) {
        return stored(u"SELECT %1 FROM LIST_OBJECTS WHERE ID_OBJECT=%2"_s.arg(column).arg(object));
    }
    QVariant readingColumn(const QString& column) {
        return stored(u"SELECT %1 FROM IMAGE_OBJECT_DATE WHERE ID_IMAG='101'"_s.arg(column));
    }
    // The one message shown since the start, which says the row was changed by another operator.
    void expectRefusal() {
        ASSERT_EQ(services.messages.shown.size(), 1) << services.messages.texts().join(u'\n').toStdString();
        EXPECT_TRUE(services.messages.shown[0].text.contains(kRefused))
            << services.messages.shown[0].text.toStdString();
        EXPECT_TRUE(services.messages.shown[0].text.contains(u"Иванов"_s))
            << services.messages.shown[0].text.toStdString();
        EXPECT_TRUE(services.process.exitCodes.isEmpty());
    }
};

} // namespace

TEST_F(ConcurrentChangeTest, TheMainWindowsMarkDoesNotUndoAnotherOperatorsStatus) {
    storeByOther(u"UPDATE LIST_OBJECTS SET STATUS='Не работает' WHERE ID_OBJECT=%1"_s.arg(object));
    window->DBGrid1DblClick();
    expectRefusal();
    EXPECT_EQ(objectColumn(u"STATUS"_s).toString(), u"Не работает"_s);
    EXPECT_EQ(objectColumn(u"CHECK_GRID"_s).toInt(), 0);
    // The list shows what is stored, and a second double-click now sets the mark over it.
    EXPECT_EQ(window->IBDataSet1().field(u"STATUS"_s).asString(), u"Не работает"_s);
    window->DBGrid1DblClick();
    EXPECT_EQ(objectColumn(u"CHECK_GRID"_s).toInt(), 1);
    EXPECT_EQ(objectColumn(u"STATUS"_s).toString(), u"Не работает"_s);
}

TEST_F(ConcurrentChangeTest, TheJournalsStatusDoesNotUndoAnotherOperatorsMark) {
    TForm8 journal(session->context(), window->IBDataSet1());
    journal.FormActivate();
    storeByOther(u"UPDATE LIST_OBJECTS SET CHECK_GRID=1 WHERE ID_OBJECT=%1"_s.arg(object));
    journal.ComboBox1Select(2);
    journal.FormClose();
    expectRefusal();
    EXPECT_EQ(objectColumn(u"CHECK_GRID"_s).toInt(), 1);
    EXPECT_EQ(objectColumn(u"STATUS"_s).toString(), u" "_s);
}

TEST_F(ConcurrentChangeTest, TheJournalShowsAtEachOpeningWhatOthersHaveStored) {
    TForm8 journal(session->context(), window->IBDataSet1());
    journal.FormActivate();
    journal.FormClose();
    storeByOther(u"INSERT INTO STATUS_OBJECT (STATUS_DATE, ID_OBJECT, STATUS_STRING) "
                 "VALUES ('2024-06-01', %1, 'Заменена батарея')"_s.arg(object));
    journal.FormActivate();
    EXPECT_EQ(journal.form().Memo1->toPlainText(), u"Заменена батарея"_s);
}

TEST_F(ConcurrentChangeTest, TheDirectoryKeepsTheTypedValuesOfARefusedChange) {
    TForm4 directory(session->context());
    directory.FormActivate();
    directory.Button1Click(); // "Изменить запись"
    QLineEdit* simCard = directory.form().DBEdit5;
    QTest::keyClicks(simCard, u"79001112233"_s);
    storeByOther(u"UPDATE LIST_OBJECTS SET SIM_CARD='79004445566' WHERE ID_OBJECT=%1"_s.arg(object));
    directory.Button1Click(); // "Сохранить изменения"
    expectRefusal();
    EXPECT_EQ(objectColumn(u"SIM_CARD"_s).toString(), u"79004445566"_s);
    EXPECT_EQ(simCard->text(), u"79001112233"_s) << "the operator's value is kept to apply again";
    EXPECT_EQ(directory.form().Button1->text(), u"Сохранить изменения"_s);
    // Applied again, knowingly, over what is stored now.
    directory.Button1Click();
    EXPECT_EQ(objectColumn(u"SIM_CARD"_s).toString(), u"79001112233"_s);
    EXPECT_EQ(services.messages.shown.size(), 1);
}

TEST_F(ConcurrentChangeTest, TheDirectoryDoesNotRemoveAnObjectAnotherOperatorChanged) {
    TForm4 directory(session->context());
    directory.FormActivate();
    storeByOther(u"UPDATE LIST_OBJECTS SET ADDRESS='Садовая, 7' WHERE ID_OBJECT=%1"_s.arg(object));
    directory.Button_remove_bdClick();
    expectRefusal();
    EXPECT_EQ(objectColumn(u"ADDRESS"_s).toString(), u"Садовая, 7"_s);
    EXPECT_EQ(stored(u"SELECT COUNT(*) FROM IMAGE_OBJECT_DATE"_s).toInt(), 1) << "its readings went";
    EXPECT_EQ(stored(u"SELECT COUNT(*) FROM STATUS_OBJECT"_s).toInt(), 1) << "its journal went";
}

TEST_F(ConcurrentChangeTest, TheDirectoryShowsAtEachOpeningWhatOthersHaveStored) {
    TForm4 directory(session->context());
    directory.FormActivate();
    ASSERT_EQ(directory.IBDataSet1().rowCount(), 1);
    storeByOther(u"INSERT INTO LIST_OBJECTS (FIO, ID_SCANNER, CHECK_GRID) VALUES ('Петров', '860002', 1)"_s);
    directory.FormActivate();
    EXPECT_EQ(directory.IBDataSet1().rowCount(), 2);
}

TEST_F(ConcurrentChangeTest, TheReadingEditorDoesNotOverwriteAnotherOperatorsCorrection) {
    TForm5 editor(session->context(), window->IBDataSet1(), window->IBDataSet2());
    editor.FormActivate();
    storeByOther(u"UPDATE IMAGE_OBJECT_DATE SET READINGS='00125', ERROR=99 WHERE ID_IMAG='101'"_s);
    editor.form().DBEdit3->setText(QString());
    QTest::keyClicks(editor.form().DBEdit3, u"00199"_s);
    editor.Button1Click();
    expectRefusal();
    EXPECT_EQ(readingColumn(u"READINGS"_s).toString(), u"00125"_s);
    EXPECT_EQ(editor.form().DBEdit3->text(), u"00125"_s) << "the editor shows what is stored";
}

TEST_F(ConcurrentChangeTest, TheReviewDoesNotConfirmAReadingAnotherOperatorCorrected) {
    TForm11 review(session->context());
    review.FormActivate();
    ASSERT_EQ(review.IBDataSet1().rowCount(), 1);
    storeByOther(u"UPDATE IMAGE_OBJECT_DATE SET READINGS='00125', ERROR=99 WHERE ID_IMAG='101'"_s);
    review.Button1Click();
    expectRefusal();
    EXPECT_EQ(readingColumn(u"READINGS"_s).toString(), u"00125"_s);
    EXPECT_EQ(readingColumn(u"ERROR"_s).toInt(), 99);
}

// A row another operator holds in an uncommitted change: the directory waits for the lock time-out, says the row is
// taken, and keeps the typed values to store again.
TEST_F(ConcurrentChangeTest, TheDirectorySaysARowIsLockedAndKeepsTheTypedValues) {
    Database& mine = session->context().database;
    mine.setLockTimeout(2);
    mine.commit(); // the next transaction waits as set
    const QString logPath = home.filePath(u"log/VornicClient.log"_s);
    EventLog log(logPath, LogLevel::Warning);
    InstalledEventLog installed(log);
    TForm4 directory(session->context());
    directory.show();
    directory.FormActivate();
    directory.Button1Click();
    QTest::keyClicks(directory.form().DBEdit5, u"79001112233"_s);
    other.execute(u"UPDATE LIST_OBJECTS SET NOMER_PLOMB='77' WHERE ID_OBJECT=%1"_s.arg(object)); // not committed
    QElapsedTimer waited;
    waited.start();
    directory.Button1Click();
    EXPECT_GE(waited.elapsed(), 1000) << "refused without waiting for the lock";
    ASSERT_EQ(services.messages.shown.size(), 1) << services.messages.texts().join(u'\n').toStdString();
    // In the operator's words alone; the engine's own text is for whoever reads the log.
    EXPECT_EQ(services.messages.shown[0].text,
              u"Изменение не сохранено: запись изменена или заблокирована другим пользователем; повторите позже"_s);
    QFile written(logPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(written.readAll());
    EXPECT_TRUE(logged.contains(u"WARNING change: Изменение не сохранено: запись изменена или заблокирована"_s) &&
                logged.contains(u"Сообщение базы данных: "_s) && logged.contains(u"lock"_s, Qt::CaseInsensitive))
        << logged.toStdString();
    EXPECT_EQ(directory.form().DBEdit5->text(), u"79001112233"_s);
    EXPECT_EQ(directory.form().Button1->text(), u"Сохранить изменения"_s);
    EXPECT_EQ(directory.findChild<QLabel*>(u"LockWaitNotice"_s), nullptr) << "the notice outlived the wait";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The other operator's change, once committed, wrote a column this change writes too: the next press is refused
    // as another's change, and the one after it stores the typed values over what is stored now.
    other.commitRetaining();
    directory.Button1Click();
    ASSERT_EQ(services.messages.shown.size(), 2);
    EXPECT_TRUE(services.messages.shown[1].text.contains(kRefused)) << services.messages.shown[1].text.toStdString();
    EXPECT_EQ(directory.form().DBEdit5->text(), u"79001112233"_s);
    EXPECT_EQ(directory.form().DBEdit6->text(), u"77"_s);
    directory.Button1Click();
    EXPECT_EQ(services.messages.shown.size(), 2);
    EXPECT_EQ(objectColumn(u"SIM_CARD"_s).toString(), u"79001112233"_s);
    EXPECT_EQ(objectColumn(u"NOMER_PLOMB"_s).toString(), u"77"_s);
}

// The server goes while the directory stores a change: the operator is told once that the connection is lost, and
// the program ends, instead of "Вы не чего не изменили". (The scanner number's check meets the loss first, so the
// reason may open the text.)
TEST_F(ConcurrentChangeTest, ALostConnectionInTheDirectoryEndsTheProgram) {
    vornic::test::PrivateServer own;
    ServerDatabase database(own);
    const QString folder = home.filePath(u"Own/"_s);
    QDir().mkpath(folder);
    IniFile(folder + u"options.ini"_s).writeString(u"BD"_s, u"BD_path"_s, database.name());
    {
        Database maker;
        maker.connect(database.name());
        maker.execute(u"INSERT INTO LIST_OBJECTS (FIO, ID_SCANNER, CHECK_GRID) VALUES ('Иванов', '860001', 0)"_s);
        maker.commit();
    }
    ClientSession ownSession(folder);
    TForm1 ownWindow(ownSession.context());
    ASSERT_TRUE(ownWindow.FormCreate());
    TForm4 directory(ownSession.context());
    directory.FormActivate();
    directory.Button1Click();
    QTest::keyClicks(directory.form().DBEdit5, u"79001112233"_s);
    own.stop();
    directory.Button1Click();
    ASSERT_EQ(services.messages.shown.size(), 1) << services.messages.texts().join(u'\n').toStdString();
    EXPECT_TRUE(
        services.messages.shown[0].text.contains(u"связь с сервером базы данных потеряна"_s, Qt::CaseInsensitive) &&
        services.messages.shown[0].text.contains(u"Программа будет закрыта."_s))
        << services.messages.shown[0].text.toStdString();
    EXPECT_EQ(services.process.exitCodes, QList<int>{1});
    connectionLostReported = false;
}
