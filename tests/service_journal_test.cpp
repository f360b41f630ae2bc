/*
 * Drives the service-journal window through its buttons, date field, text field, status box and
 * list, on top of the main-window fixture, and compares what the program's own connection holds
 * with what is committed. The fixture makes the journal once and shows it on each openJournal, as
 * the menu does. The journal follows the main window's current object and is destroyed before that
 * window. Rows are put in with fixture.exec before openWindow. Values are read through
 * pendingValue, which sees uncommitted work, or fixture.committedValue, which sees only committed
 * rows. Most actions take two presses of a button: the first starts adding or changing, the second
 * stores.
 */
#include "db/Statement.h"
#include "support/MainWindowFixture.h"
#include "ui/objects/Service.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace vornic;

namespace {

// What the date field displays once cleared: blanks where the day, month and year digits go, with
// the mask's two dots kept.
const QString kEmptyDate = QStringLiteral("  .  .    ");

class ServiceJournalTest : public vornic::test::MainWindowTest {
protected:
    // Null until the first openJournal, then kept, so each test reopens one window made as at
    // start-up instead of building a new one.
    std::unique_ptr<TForm8> journal;

    void TearDown() override {
        journal.reset(); // before the main window whose list it follows
    }

    // Made once, as start-up makes it; each call opens it as the main window's menu does.
    void openJournal() {
        // Made lazily so that a test can fill the database and open the main window first; the
        // journal is handed the main window's object list here.
        if (!journal)
            journal = std::make_unique<TForm8>(context(), objects());
        journal->show();
        // The checks that follow read the window at once, so the helper waits until it has come up
        // and become active.
        ASSERT_TRUE(QTest::qWaitFor([&] { return journal->isActiveWindow(); }));
    }

    Ui::TForm8& form() { return journal->form(); }
    DataSet& entries() { return journal->IBDataSet1(); }

    void addEntry(int object, QDate date, const QString& text) {
        // The row goes in by text substitution, with the date in ISO form: QDate(2024, 3, 1)
        // becomes '2024-03-01', and the text is pasted between quotes as given.
        fixture.exec(QStringLiteral("INSERT INTO STATUS_OBJECT (ID_OBJECT, STATUS_DATE, STATUS_STRING) "
                                    "VALUES (%1, '%2', '%3')")
                         .arg(object)
                         .arg(date.toString(Qt::ISODate), text));
    }

    // A value as the program's own connection sees it, uncommitted work included.
    QVariant pendingValue(const QString& sql) {
        // Runs on context().database rather than on the fixture's connection, which is what lets a
        // test tell pending work from committed work. A query with no row gives a null QVariant,
        // which the check after a delete relies on.
        Statement statement(context().database, sql);
        statement.open();
        return statement.fetch() ? statement.value(0) : QVariant();
    }

    // Types digits into the date field from its start, as the operator does after "Добавить" cleared it.
    void typeDate(const QString& digits) {
        // Clearing and putting the cursor at 0 makes the digits fill the mask from the day onward:
        // "15032024" reads 15.03.2024. Fewer digits leave blanks at the end, as in the year "202
        // ".
        form().MaskEdit1->clear();
        form().MaskEdit1->setCursorPosition(0);
        QTest::keyClicks(form().MaskEdit1, digits);
    }

    void addThroughWindow(const QString& dateDigits, const QString& text) {
        // The first press opens a new entry and clears the date field; the second press, after the
        // date and text are filled in, stores it.
        journal->But_addClick();
        typeDate(dateDigits);
        form().Memo1->setPlainText(text);
        journal->But_addClick();
    }

    void clickEntry(int row) {
        DbGrid* list = form().DBGrid1;
        // Clicks the centre of the row's date cell, the column that stays visible, so the grid's
        // own click handling makes that entry current.
        const QRect cell = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Reads column 0 as the grid shows it, so the dates come back as dd.MM.yyyy in list order; the
    // row count comes from the data set behind the grid.
    QStringList listedDates() {
        QStringList dates;
        for (int row = 0; row < entries().rowCount(); ++row)
            dates.append(form().DBGrid1->model()->index(row, 0).data().toString());
        return dates;
    }

    QString lastMessage() const {
        // Used only to add the last shown text to a failure message; with nothing shown it gives a
        // null string.
        return services.messages.shown.isEmpty() ? QString() : services.messages.shown.last().text;
    }
};

} // namespace

TEST_F(ServiceJournalTest, HeaderAndJournalFollowTheMainListsCurrentObjectNewestFirst) {
    const int first = fixture.addObject(QStringLiteral("\t Иванов И.И. "), QStringLiteral("1"), 0,
                                        QStringLiteral("  ул. Ленина, 1\r\n"));
    const int second = fixture.addObject(QStringLiteral("Петров"), QStringLiteral("2"), 0, QStringLiteral("ул. Мира"));
    addEntry(first, QDate(2024, 3, 1), QStringLiteral("Осмотр"));
    addEntry(first, QDate(2024, 5, 20), QStringLiteral("  Замена батареи\r\nи пломбы\n"));
    addEntry(first, QDate(2023, 12, 31), QStringLiteral("Установка"));
    openWindow();
    window->DBGrid1TitleClick(1); // by name: Иванов first

    openJournal();
    // The tab, blanks and line break stored around the name and address show that the header trims
    // both before joining them with two spaces.
    EXPECT_EQ(form().Label1->text(), QStringLiteral("Иванов И.И.  ул. Ленина, 1"));
    // The three entries went in out of order and come back sorted by date, newest first. The
    // fields show the newest entry, its text trimmed and its \r\n turned into \n.
    EXPECT_EQ(listedDates(),
              (QStringList{QStringLiteral("20.05.2024"), QStringLiteral("01.03.2024"), QStringLiteral("31.12.2023")}));
    EXPECT_EQ(form().DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Дата:"));
    EXPECT_TRUE(form().DBGrid1->isColumnHidden(1));
    EXPECT_TRUE(form().DBGrid1->isColumnHidden(2));
    EXPECT_EQ(form().MaskEdit1->displayText(), QStringLiteral("20.05.2024"));
    EXPECT_EQ(form().Memo1->toPlainText(), QStringLiteral("Замена батареи\nи пломбы"));

    clickEntry(2); // a click in the list shows the entry
    EXPECT_EQ(form().MaskEdit1->displayText(), QStringLiteral("31.12.2023"));
    EXPECT_EQ(form().Memo1->toPlainText(), QStringLiteral("Установка"));
    // From row 2, Key_Up moves to row 1, the 01.03.2024 entry.
    QTest::keyClick(form().DBGrid1, Qt::Key_Up); // and so does a key released in it
    EXPECT_EQ(form().Memo1->toPlainText(), QStringLiteral("Осмотр"));
    journal->close();

    // Closed, the journal reads nothing as the list moves; the next opening reads the current object's journal and
    // starts on its newest entry again.
    objects().next();
    ASSERT_EQ(objects().field(QStringLiteral("ID_OBJECT")).asInteger(), second);
    // The journal's data set stays closed while the window is hidden, so moving the main list
    // reads nothing for it.
    EXPECT_FALSE(entries().isOpen());
    objects().prior();
    EXPECT_FALSE(entries().isOpen());
    openJournal();
    // Reopening lands on row 0, the newest entry, although row 1 was current when the window
    // closed.
    EXPECT_EQ(entries().rowCount(), 3);
    EXPECT_EQ(entries().currentRow(), 0);
    EXPECT_EQ(form().MaskEdit1->displayText(), QStringLiteral("20.05.2024"));
    journal->close();

    // The directory's full commit closes the journal; the next opening reads it again.
    context().database.commit();
    // Unlike commitRetaining, a full commit ends the transaction, and the journal's data set
    // closes with it. refreshLists reopens the main list before an object is picked.
    ASSERT_FALSE(entries().isOpen());
    window->refreshLists();
    // Row 1 of the refreshed list is Петров, whose journal is empty, so the date field shows the
    // cleared mask and the memo nothing.
    objects().moveTo(1);
    openJournal();
    EXPECT_EQ(form().Label1->text(), QStringLiteral("Петров  ул. Мира"));
    EXPECT_TRUE(entries().isOpen());
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(form().MaskEdit1->displayText(), kEmptyDate);
    EXPECT_EQ(form().Memo1->toPlainText(), QString());
    EXPECT_TRUE(services.messages.shown.isEmpty()) << lastMessage().toStdString();
}

TEST_F(ServiceJournalTest, NothingIsCommittedBeforeCloseAndEverythingAtClose) {
    const int object = fixture.addObject(QStringLiteral("Иванов"), QStringLiteral("1"));
    addEntry(object, QDate(2024, 1, 10), QStringLiteral("Первая"));
    addEntry(object, QDate(2024, 2, 10), QStringLiteral("Вторая"));
    openWindow();
    // Reads only committed rows; set against pendingValue, it shows which work waits for the
    // window to close.
    const auto committed = [&](const QString& sql) { return fixture.committedValue(sql); };
    const QString count = QStringLiteral("SELECT COUNT(*) FROM STATUS_OBJECT WHERE ID_OBJECT=%1").arg(object);
    const QString status = QStringLiteral("SELECT STATUS FROM LIST_OBJECTS WHERE ID_OBJECT=%1").arg(object);
    const QString firstText = QStringLiteral("SELECT STATUS_STRING FROM STATUS_OBJECT WHERE STATUS_DATE='2024-01-10'");

    openJournal();
    // After this the list reads 15.03.2024, 10.02.2024, 10.01.2024, which is why row 2 is the
    // January entry and row 1 the February one.
    addThroughWindow(QStringLiteral("15032024"), QStringLiteral("Замена\nсканера"));
    EXPECT_EQ(form().But_add->text(), QStringLiteral("Новая запись"));
    clickEntry(2); // 10.01.2024
    journal->But_EditClick();
    form().Memo1->setPlainText(QStringLiteral("Первая, исправлена"));
    journal->But_EditClick();
    clickEntry(1); // 10.02.2024
    journal->But_DelClick();
    form().ComboBox1->setFocus();
    // One step down from the box's starting item is a choice of "Работает", stored on the object
    // at once in the open transaction.
    QTest::keyClick(form().ComboBox1, Qt::Key_Down); // "Работает"

    // One entry added and one deleted leaves two pending, the same count as committed, so the
    // texts and the status are checked as well.
    EXPECT_EQ(pendingValue(count).toInt(), 2);
    EXPECT_EQ(pendingValue(firstText).toString(), QStringLiteral("Первая, исправлена"));
    EXPECT_EQ(pendingValue(status).toString(), QStringLiteral("Работает"));
    EXPECT_EQ(committed(count).toInt(), 2);
    EXPECT_EQ(committed(firstText).toString(), QStringLiteral("Первая"));
    EXPECT_EQ(committed(status).toString(), QStringLiteral(" "));
    EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) FROM STATUS_OBJECT WHERE STATUS_DATE='2024-02-10'")).toInt(),
              1);

    // Escape closes the window as its close box does, and the close is what commits the journal's
    // and the status box's work.
    QTest::keyClick(journal.get(), Qt::Key_Escape); // closes like the close box
    EXPECT_FALSE(journal->isVisible());
    EXPECT_EQ(committed(count).toInt(), 2);
    EXPECT_EQ(committed(firstText).toString(), QStringLiteral("Первая, исправлена"));
    EXPECT_EQ(committed(status).toString(), QStringLiteral("Работает"));
    EXPECT_EQ(
        committed(QStringLiteral("SELECT STATUS_STRING FROM STATUS_OBJECT WHERE STATUS_DATE='2024-03-15'")).toString(),
        QStringLiteral("Замена\nсканера"));
    EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) FROM STATUS_OBJECT WHERE STATUS_DATE='2024-02-10'")).toInt(),
              0);
    EXPECT_TRUE(services.messages.shown.isEmpty()) << lastMessage().toStdString();
}

TEST_F(ServiceJournalTest, ClosingWhileAddingDropsTheEntryAndTheNextOpeningBrowses) {
    const int object = fixture.addObject(QStringLiteral("Иванов"), QStringLiteral("1"));
    addEntry(object, QDate(2024, 1, 10), QStringLiteral("Первая"));
    openWindow();
    openJournal();
    journal->But_addClick();
    EXPECT_EQ(form().But_add->text(), QStringLiteral("Сохранить"));
    EXPECT_FALSE(form().DBGrid1->isEnabled());
    EXPECT_FALSE(form().But_Edit->isEnabled());
    EXPECT_FALSE(form().But_Del->isEnabled());
    EXPECT_EQ(form().MaskEdit1->displayText(), kEmptyDate);
    typeDate(QStringLiteral("01022024"));
    form().Memo1->setPlainText(QStringLiteral("Не сохранять"));
    // Leaving while a new entry is open drops that entry instead of storing it: neither count
    // grows, and the data set closes with the window.
    form().Button1->click(); // "Выход"
    EXPECT_FALSE(journal->isVisible());

    const QString count = QStringLiteral("SELECT COUNT(*) FROM STATUS_OBJECT");
    EXPECT_EQ(pendingValue(count).toInt(), 1);
    EXPECT_EQ(fixture.committedValue(count).toInt(), 1);
    EXPECT_FALSE(entries().isOpen());

    openJournal();
    // On reopening the window browses again: the buttons are back, both fields are read-only and
    // the memo shows the only entry.
    EXPECT_EQ(entries().rowCount(), 1);
    EXPECT_FALSE(journal->isAdding());
    EXPECT_EQ(form().But_add->text(), QStringLiteral("Добавить"));
    EXPECT_TRUE(form().But_Edit->isEnabled());
    EXPECT_TRUE(form().But_Del->isEnabled());
    EXPECT_TRUE(form().DBGrid1->isEnabled());
    EXPECT_TRUE(form().MaskEdit1->isReadOnly());
    EXPECT_TRUE(form().Memo1->isReadOnly());
    EXPECT_EQ(form().Memo1->toPlainText(), QStringLiteral("Первая"));
}

TEST_F(ServiceJournalTest, ARefusedDateIsReportedAndTheEntryStaysOpenForAnotherTry) {
    const int object = fixture.addObject(QStringLiteral("Иванов"), QStringLiteral("1"));
    openWindow();
    openJournal();
    journal->But_addClick();
    // Each refusal ends with this hint. The cases are no digits, 31 February, 29 February of a
    // non-leap year, month 13, and seven digits that leave the year as "202 ".
    const QString wanted = QStringLiteral("Укажите дату в виде ДД.ММ.ГГГГ.");
    const struct {
        QString digits;
        QString message;
    } refused[] = {
        {QString(), QStringLiteral("Дата не указана. ") + wanted},
        {QStringLiteral("31022026"), QStringLiteral("Дата «31.02.2026» указана неверно. ") + wanted},
        {QStringLiteral("29022023"), QStringLiteral("Дата «29.02.2023» указана неверно. ") + wanted},
        {QStringLiteral("01132026"), QStringLiteral("Дата «01.13.2026» указана неверно. ") + wanted},
        {QStringLiteral("1205202"), QStringLiteral("Дата «12.05.202 » указана неверно. ") + wanted},
    };
    // A refused press leaves the new entry open, so each date is typed into that same entry.
    for (const auto& date : refused) {
        SCOPED_TRACE(date.digits.toStdString());
        typeDate(date.digits);
        form().Memo1->setPlainText(QStringLiteral("Текст"));
        // Cleared first so that the size check counts only the report from this press.
        services.messages.shown.clear();
        journal->But_addClick();
        ASSERT_EQ(services.messages.shown.size(), 1);
        EXPECT_EQ(services.messages.shown[0], (ShownMessage{MessageKind::Error, date.message}));
        // Coming back from the report does not start the window afresh.
        QEvent activation(QEvent::WindowActivate);
        // The activation is sent directly, as when the operator returns after dismissing the
        // report; the entry stays in Insert with the list disabled.
        QApplication::sendEvent(journal.get(), &activation);
        EXPECT_TRUE(journal->isAdding());
        EXPECT_EQ(form().But_add->text(), QStringLiteral("Новая запись"));
        EXPECT_EQ(entries().state(), DataSet::State::Insert);
        EXPECT_FALSE(form().DBGrid1->isEnabled());
        EXPECT_FALSE(form().MaskEdit1->isReadOnly());
        // A refused date stores nothing, not even in the uncommitted transaction.
        EXPECT_EQ(pendingValue(QStringLiteral("SELECT COUNT(*) FROM STATUS_OBJECT")).toInt(), 0);
    }

    // A day and a month with one digit each are a date too.
    form().MaskEdit1->clear();
    // Positions 0, 3 and 6 are where the day, month and year start in the dd.mm.yyyy mask, so the
    // day and the month each get one digit and a blank.
    form().MaskEdit1->setCursorPosition(0);
    QTest::keyClicks(form().MaskEdit1, QStringLiteral("7"));
    form().MaskEdit1->setCursorPosition(3);
    QTest::keyClicks(form().MaskEdit1, QStringLiteral("3"));
    form().MaskEdit1->setCursorPosition(6);
    QTest::keyClicks(form().MaskEdit1, QStringLiteral("2025"));
    ASSERT_EQ(form().MaskEdit1->displayText(), QStringLiteral("7 .3 .2025"));
    services.messages.shown.clear();
    journal->But_addClick();
    EXPECT_TRUE(services.messages.shown.isEmpty()) << lastMessage().toStdString();
    EXPECT_FALSE(journal->isAdding());
    EXPECT_EQ(form().But_add->text(), QStringLiteral("Новая запись"));
    EXPECT_EQ(
        pendingValue(QStringLiteral("SELECT STATUS_DATE FROM STATUS_OBJECT WHERE ID_OBJECT=%1").arg(object)).toDate(),
        QDate(2025, 3, 7));
    // Once stored, the date is shown again in full, with leading zeros filled in.
    EXPECT_EQ(form().MaskEdit1->displayText(), QStringLiteral("07.03.2025"));
}

TEST_F(ServiceJournalTest, OnlyAChosenItemStoresAStatusAndTheBoxKeepsTheLastChoice) {
    const int first = fixture.addObject(QStringLiteral("А"), QStringLiteral("1"));
    const int second = fixture.addObject(QStringLiteral("Б"), QStringLiteral("2"));
    fixture.exec(QStringLiteral("UPDATE LIST_OBJECTS SET STATUS='Работает' WHERE ID_OBJECT=%1").arg(second));
    openWindow();
    window->DBGrid1TitleClick(1);
    const auto stored = [&](int id) {
        return pendingValue(QStringLiteral("SELECT STATUS FROM LIST_OBJECTS WHERE ID_OBJECT=%1").arg(id)).toString();
    };
    openJournal();
    // A fresh window's box starts empty instead of showing the object's status.
    ASSERT_EQ(form().ComboBox1->currentText(), QString());
    form().ComboBox1->setFocus();

    const struct {
        Qt::Key key;
        QString value;
    } choices[] = {
        {Qt::Key_Down, QStringLiteral("Работает")}, {Qt::Key_Down, QStringLiteral("Не работает")},
        {Qt::Key_Down, QStringLiteral("Отключен")}, {Qt::Key_Home, QStringLiteral(" ")},
        {Qt::Key_End, QStringLiteral("Отключен")},
    };
    // Each key press counts as a choice, so each stores at once, both in the database and in the
    // main list's current row. Home and End jump to the first and last items.
    for (const auto& choice : choices) {
        QTest::keyClick(form().ComboBox1, choice.key);
        EXPECT_EQ(stored(first), choice.value);
        EXPECT_EQ(objects().field(QStringLiteral("STATUS")).asString(), choice.value) << "the main list shows it";
    }
    // The box's text for the last item carries a trailing blank, "Отключен ", while the stored
    // value is "Отключен".
    EXPECT_EQ(form().ComboBox1->currentText(), QStringLiteral("Отключен "));
    // Setting the index from code is no choice, so the stored status stays as it was.
    form().ComboBox1->setCurrentIndex(1); // set, not chosen
    EXPECT_EQ(stored(first), QStringLiteral("Отключен"));
    journal->close();

    // Another object: the box shows the last choice, not that object's status, and stores nothing by itself.
    objects().next();
    openJournal();
    // The box still holds the item that was set by index before closing and reads nothing from the
    // second object; the stored "Работает" comes from the fixture's update.
    EXPECT_EQ(form().ComboBox1->currentText(), QStringLiteral("Работает"));
    EXPECT_EQ(stored(second), QStringLiteral("Работает"));
    // Calling the choice handler with index 2 stores "Не работает" on the second object only and
    // leaves the main list in Browse.
    journal->ComboBox1Select(2);
    EXPECT_EQ(stored(second), QStringLiteral("Не работает"));
    EXPECT_EQ(stored(first), QStringLiteral("Отключен"));
    EXPECT_EQ(objects().state(), DataSet::State::Browse);
    EXPECT_TRUE(services.messages.shown.isEmpty()) << lastMessage().toStdString();
}

TEST_F(ServiceJournalTest, AChangeReplacesTheTextOfTheEntryThenCurrentAndKeepsItsDate) {
    const int object = fixture.addObject(QStringLiteral("Иванов"), QStringLiteral("1"));
    const int empty = fixture.addObject(QStringLiteral("Пустой"), QStringLiteral("2"));
    addEntry(object, QDate(2024, 3, 10), QStringLiteral("Старая"));
    addEntry(object, QDate(2024, 4, 1), QStringLiteral("Новая"));
    openWindow();
    window->DBGrid1TitleClick(1); // by name: Иванов, then Пустой
    openJournal();

    // The first press enters change mode: only the text is editable, and the list stays usable.
    journal->But_EditClick();
    EXPECT_EQ(form().But_Edit->text(), QStringLiteral("Сохранить"));
    EXPECT_FALSE(form().But_add->isEnabled());
    EXPECT_FALSE(form().But_Del->isEnabled());
    EXPECT_FALSE(form().Memo1->isReadOnly());
    EXPECT_TRUE(form().MaskEdit1->isReadOnly());
    EXPECT_TRUE(form().DBGrid1->isEnabled());
    // The rows are 01.04.2024 then 10.03.2024, so row 1 is "Старая". The click replaces the memo's
    // text and makes that entry the one the second press stores into.
    clickEntry(1); // another entry while changing: its text replaces the field's
    EXPECT_EQ(form().Memo1->toPlainText(), QStringLiteral("Старая"));
    form().Memo1->setPlainText(QStringLiteral("Старая, дополнена\nвторой строкой"));
    journal->But_EditClick();

    EXPECT_EQ(form().But_Edit->text(), QStringLiteral("Изменить"));
    EXPECT_FALSE(journal->isChanging());
    EXPECT_TRUE(form().Memo1->isReadOnly());
    EXPECT_TRUE(form().But_add->isEnabled());
    // Only the entry current at the second press gets the new text; its date and the other entry
    // stay as they were.
    EXPECT_EQ(pendingValue(QStringLiteral("SELECT STATUS_STRING FROM STATUS_OBJECT WHERE STATUS_DATE='2024-03-10'"))
                  .toString(),
              QStringLiteral("Старая, дополнена\nвторой строкой"));
    EXPECT_EQ(pendingValue(QStringLiteral("SELECT STATUS_STRING FROM STATUS_OBJECT WHERE STATUS_DATE='2024-04-01'"))
                  .toString(),
              QStringLiteral("Новая"));
    EXPECT_EQ(pendingValue(QStringLiteral("SELECT COUNT(*) FROM STATUS_OBJECT WHERE ID_OBJECT=%1").arg(object)).toInt(),
              2);
    journal->close();

    // An empty journal: two presses store nothing and add no row.
    objects().next();
    ASSERT_EQ(objects().field(QStringLiteral("ID_OBJECT")).asInteger(), empty);
    openJournal();
    // With no entry current, the two presses neither insert a row nor leave the data set editing;
    // the count of 2 is the first object's entries.
    journal->But_EditClick();
    form().Memo1->setPlainText(QStringLiteral("Некуда"));
    journal->But_EditClick();
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(entries().state(), DataSet::State::Browse);
    EXPECT_EQ(pendingValue(QStringLiteral("SELECT COUNT(*) FROM STATUS_OBJECT")).toInt(), 2);
    EXPECT_TRUE(services.messages.shown.isEmpty()) << lastMessage().toStdString();

    // Delete on an empty journal brings exactly one error report, and the list stays empty.
    journal->But_DelClick(); // nothing to delete: the data layer says so
    ASSERT_EQ(services.messages.shown.size(), 1);
    EXPECT_EQ(services.messages.shown[0].kind, MessageKind::Error);
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(ServiceJournalTest, AJustAddedEntryIsReadBackSoThatItCanBeChangedAndDeletedAtOnce) {
    const int object = fixture.addObject(QStringLiteral("Иванов"), QStringLiteral("1"));
    addEntry(object, QDate(2024, 5, 1), QStringLiteral("Май"));
    addEntry(object, QDate(2024, 3, 1), QStringLiteral("Март"));
    openWindow();
    openJournal();

    // 01.04.2024 falls between the May and March entries, so after the list is read back the new
    // row is listed second.
    addThroughWindow(QStringLiteral("01042024"), QStringLiteral("Апрель"));
    ASSERT_FALSE(journal->isAdding()) << lastMessage().toStdString();
    // Between the two others, newest first, and current with the key the database gave it.
    EXPECT_EQ(listedDates(),
              (QStringList{QStringLiteral("01.05.2024"), QStringLiteral("01.04.2024"), QStringLiteral("01.03.2024")}));
    EXPECT_EQ(entries().currentRow(), 1);
    const QVariant key = pendingValue(
        QStringLiteral("SELECT COUNTER_STAT FROM STATUS_OBJECT WHERE STATUS_STRING='Апрель' AND ID_OBJECT=%1")
            .arg(object));
    ASSERT_FALSE(key.isNull());
    // The current row carries the key the database generated, so a later change or delete can find
    // it by COUNTER_STAT.
    EXPECT_EQ(entries().field(QStringLiteral("COUNTER_STAT")).asInteger(), key.toInt());
    EXPECT_EQ(form().Memo1->toPlainText(), QStringLiteral("Апрель"));

    journal->But_EditClick();
    form().Memo1->setPlainText(QStringLiteral("Апрель, исправлено"));
    journal->But_EditClick();
    const QString textOfKey =
        QStringLiteral("SELECT STATUS_STRING FROM STATUS_OBJECT WHERE COUNTER_STAT=%1").arg(key.toInt());
    EXPECT_EQ(pendingValue(textOfKey).toString(), QStringLiteral("Апрель, исправлено"));

    // Deleting by that key removes the new row both from the database and from the list, leaving
    // the two that were inserted at the start.
    journal->But_DelClick();
    EXPECT_TRUE(pendingValue(textOfKey).isNull());
    EXPECT_EQ(pendingValue(QStringLiteral("SELECT COUNT(*) FROM STATUS_OBJECT")).toInt(), 2);
    EXPECT_EQ(entries().rowCount(), 2);
    EXPECT_TRUE(services.messages.shown.isEmpty()) << lastMessage().toStdString();
}

TEST_F(ServiceJournalTest, WithoutACurrentObjectNothingIsAddedAndNoStatusIsSet) {
    openWindow(); // an empty object list
    openJournal();
    EXPECT_EQ(form().Label1->text(), QString());
    const QString noObject =
        QStringLiteral("Объект не выбран. Выберите объект в списке главного окна и откройте журнал снова.");

    // The add press and the status choice each report the same missing-object error, and neither
    // starts adding or storing.
    journal->But_addClick();
    journal->ComboBox1Select(1);
    EXPECT_EQ(services.messages.shown,
              (QList<ShownMessage>{{MessageKind::Error, noObject}, {MessageKind::Error, noObject}}));
    EXPECT_FALSE(journal->isAdding());
    EXPECT_EQ(form().But_add->text(), QStringLiteral("Добавить"));
    EXPECT_TRUE(entries().isEmpty());
    // Editing an empty list would make up a row in it; the main list stays as it was.
    EXPECT_EQ(objects().rowCount(), 0);
    EXPECT_EQ(objects().state(), DataSet::State::Browse);
}
