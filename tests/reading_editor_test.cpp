/*
 * Drives the reading editor dialog the way the main window opens it, over a test database holding
 * one object's readings, and checks what each button stores and commits. Saving stores a changed
 * numeric value with ERROR 99 and keeps the recognition. Cancelling writes the recognition back
 * with ERROR 1. Deleting leaves the removal pending in the shared transaction, and every way of
 * closing drops typed input. The later tests cover the meter-replacement mark, its journal entry
 * and the cases refused. The helpers stored, storedDoubtful and journal read committed data or use
 * a second connection, while listed reads the program's own list.
 */
#include "db/Database.h"
#include "db/Statement.h"
#include "support/MainWindowFixture.h"
#include "support/Waits.h"
#include "ui/main/Threadds2select.h"
#include "ui/readings/Edit_resupt.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>

using namespace vornic;

namespace {

// The texts the editor puts in its status label or message boxes. Tests compare them whole, so a
// change of wording in the editor must be repeated here.
const QString kUntouched = QStringLiteral("Статус изменения");
const QString kSaved = QStringLiteral("Показания изменены.");
const QString kRecognitionBack = QStringLiteral("Установлены первичные показания ");
const QString kNoPictureNumber = QStringLiteral("Нет номера изображения. Обновите базу данных");
const QString kNotSaved = QStringLiteral("Показания не сохранены.");
const QString kNotANumber = QStringLiteral(
    "Показание должно быть числом: цифры и не более одного десятичного разделителя (запятая или точка).");

// Day d of May 2024 at noon; day(2) appears in the editor as 02.05.2024 12:00:00.
QDateTime day(int d) {
    return QDateTime(QDate(2024, 5, d), QTime(12, 0));
}

class ReadingEditorTest : public vornic::test::MainWindowTest {
protected:
    // Key of the object made by addReadings; journal() and several updates select by it. It stays
    // 0 until a test adds an object.
    int object = 0;

    // Readings of one object, newest first in the main window's list: "103" (row 0), "102", "101".
    void addReadings(int error = 1) {
        // The last value given to addReading is the error argument. With error=1 all three
        // readings count as doubtful for storedDoubtful; with 0 none do. Pictures 101 to 103 carry
        // values 00121 to 00123 on days 1 to 3.
        object = fixture.addObject(QStringLiteral("Иванов И. И."), QStringLiteral("860001"));
        for (int i = 1; i <= 3; ++i)
            fixture.addReading(
                {object, QString::number(100 + i), day(i), {}, QStringLiteral("0012%1").arg(i), 50, 20, 2, error});
    }
    void openList() {
        // Builds the main window and then opens its readings list, whose current row the editor
        // shows.
        openWindow();
        readings().open();
    }
    void openWithReadings(int error = 1) {
        addReadings(error);
        openList();
    }

    // Made and shown as the main window does it: it goes when it closes.
    QPointer<TForm5> openEditor() {
        // Parented to the main window and deleted on close, so the returned QPointer turns null
        // once any closing path has finished; tests wait on that.
        auto* editor = new TForm5(context(), objects(), readings(), window.get());
        editor->setAttribute(Qt::WA_DeleteOnClose);
        editor->show();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(editor));
        return editor;
    }

    // Replaces the field's text by keys, as the operator does.
    static void retype(TForm5& editor, const QString& text) {
        QLineEdit* field = editor.form().DBEdit3;
        field->setFocus();
        // Ctrl+A selects all, so the typed text replaces the field instead of being inserted. An
        // empty text leaves that selection standing, which is why an empty value needs a Delete
        // afterwards.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }

    // The object's journal as committed, each entry as "2024-05-02 text", in the order of the texts.
    QStringList journal() {
        QStringList entries;
        // A separate connection sees only committed rows. Ordering by text makes the expected list
        // independent of the order of insertion.
        Database other;
        other.connect(fixture.path());
        Statement statement(other, QStringLiteral("SELECT STATUS_DATE, STATUS_STRING FROM STATUS_OBJECT WHERE "
                                                  "ID_OBJECT=%1 ORDER BY STATUS_STRING")
                                       .arg(object));
        statement.open();
        while (statement.fetch())
            entries.append(statement.value(0).toDate().toString(Qt::ISODate) + QStringLiteral(" ") +
                           statement.value(1).toString());
        return entries;
    }

    // A committed column of the reading with the given picture number; null once that row is gone.
    QVariant stored(const QString& column, const QString& picture) {
        return fixture.committedValue(
            QStringLiteral("SELECT %1 FROM IMAGE_OBJECT_DATE WHERE ID_IMAG='%2'").arg(column, picture));
    }
    int storedDoubtful() {
        // Counts committed readings with error=1, the ones the review lists.
        return fixture.committedValue(QStringLiteral("SELECT COUNT(*) FROM IMAGE_OBJECT_DATE WHERE error=1")).toInt();
    }
    QString listed(int row, const QString& field) {
        // Reads the program's own list, which can hold values not yet committed that stored()
        // would not see.
        return readings().value(row, readings().fieldIndex(field)).toString();
    }
};

} // namespace

TEST_F(ReadingEditorTest, SaveStoresOnlyAChangedTextAndMarksItSetByTheOperator) {
    openWithReadings();
    // Row 1 is picture 102 with value 00122.
    readings().moveTo(1);
    QPointer<TForm5> editor = openEditor();
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Абонент  Иванов И. И."));
    EXPECT_EQ(editor->form().DBEdit3->text(), QStringLiteral("00122"));
    EXPECT_EQ(editor->form().DBEdit2->text(), QStringLiteral("02.05.2024 12:00:00"));
    EXPECT_EQ(editor->form().DBEdit1->text(), QString::number(object));
    EXPECT_EQ(editor->form().Label3->text().trimmed(), QStringLiteral("ID абонента")) << "the object's key";
    // The text at opening is what saving compares against. It is selected on opening so that the
    // first key replaces it.
    EXPECT_EQ(editor->textAtOpening(), QStringLiteral("00122"));
    EXPECT_EQ(editor->form().DBEdit3->selectedText(), QStringLiteral("00122")) << "typed over at once";

    // Saving with nothing typed only sets the status label to its untouched text and leaves ERROR
    // at 1.
    editor->Button1Click();
    EXPECT_EQ(editor->form().Label4->text(), kUntouched);
    EXPECT_EQ(stored(QStringLiteral("ERROR"), QStringLiteral("102")).toInt(), 1);

    // Typed and typed back to the text at opening: still nothing to store.
    retype(*editor, QStringLiteral("5"));
    // The comparison is against the opening text, not against whether keys were pressed, so typing
    // 5 and then 00122 stores nothing.
    retype(*editor, QStringLiteral("00122"));
    editor->Button1Click();
    EXPECT_EQ(editor->form().Label4->text(), kUntouched);
    EXPECT_EQ(stored(QStringLiteral("ERROR"), QStringLiteral("102")).toInt(), 1);

    retype(*editor, QStringLiteral("00457"));
    editor->Button1Click();
    EXPECT_EQ(editor->form().Label4->text(), kSaved);
    EXPECT_EQ(stored(QStringLiteral("READINGS"), QStringLiteral("102")).toString(), QStringLiteral("00457"));
    // A stored change sets ERROR to 99, while RECOGNITION keeps the 00122 it had.
    EXPECT_EQ(stored(QStringLiteral("ERROR"), QStringLiteral("102")).toInt(), 99);
    EXPECT_EQ(stored(QStringLiteral("RECOGNITION"), QStringLiteral("102")).toString(), QStringLiteral("00122"));
    // With 102 no longer at ERROR 1, two of the three readings remain doubtful.
    EXPECT_EQ(storedDoubtful(), 2) << "the review no longer lists it";
    EXPECT_EQ(listed(1, QStringLiteral("READINGS")), QStringLiteral("00457"));
    // The list is back in browse state on the same row, so the change was posted and the cursor
    // did not move.
    EXPECT_EQ(readings().state(), DataSet::State::Browse);
    EXPECT_EQ(readings().currentRow(), 1);
    EXPECT_TRUE(services.messages.shown.isEmpty());

    // Escape closes and deletes the editor; a value already saved must survive the close, unlike
    // typed input.
    QTest::keyClick(editor, Qt::Key_Escape);
    VORNIC_WAIT_FOR(editor.isNull(), 5000);
    EXPECT_EQ(listed(1, QStringLiteral("READINGS")), QStringLiteral("00457"));
}

// A value the operator saves is taken as the meter's reading: a text that is no number is refused and kept in the
// field to be corrected; a number is stored as typed, its comma included, and an empty field as before.
TEST_F(ReadingEditorTest, OnlyANumberOrAnEmptyFieldIsSaved) {
    openWithReadings();
    QPointer<TForm5> editor = openEditor(); // the newest reading, "103", "00123"
    // A letter, a minus sign and two decimal separators are each refused.
    for (const QString& refused : {QStringLiteral("12abc!"), QStringLiteral("-5"), QStringLiteral("12,5.3")}) {
        SCOPED_TRACE(refused.toStdString());
        retype(*editor, refused);
        editor->Button1Click();
        // Exactly one message, the number rule, is expected. The list is cleared so that the next
        // case starts with none.
        EXPECT_EQ(services.messages.texts(), QStringList{kNotANumber});
        services.messages.shown.clear();
        EXPECT_EQ(editor->form().Label4->text(), kNotSaved);
        // The refused text stays in the field for correction, while the stored value and ERROR
        // remain as at opening.
        EXPECT_EQ(editor->form().DBEdit3->text(), refused);
        EXPECT_EQ(stored(QStringLiteral("READINGS"), QStringLiteral("103")).toString(), QStringLiteral("00123"));
        EXPECT_EQ(stored(QStringLiteral("ERROR"), QStringLiteral("103")).toInt(), 1);
    }
    // A comma decimal is stored exactly as typed. The empty case must read back as an empty
    // string.
    for (const QString& saved : {QStringLiteral("12,5"), QString()}) {
        SCOPED_TRACE(saved.toStdString());
        retype(*editor, saved);
        if (saved.isEmpty())
            QTest::keyClick(editor->form().DBEdit3, Qt::Key_Delete);
        editor->Button1Click();
        EXPECT_TRUE(services.messages.shown.isEmpty()) << services.messages.texts().join(u'\n').toStdString();
        EXPECT_EQ(editor->form().Label4->text(), kSaved);
        EXPECT_EQ(stored(QStringLiteral("READINGS"), QStringLiteral("103")).toString(), saved);
        // Both saves mark ERROR 99; the second one runs with the first already stored.
        EXPECT_EQ(stored(QStringLiteral("ERROR"), QStringLiteral("103")).toInt(), 99);
    }
    editor->close();
}

TEST_F(ReadingEditorTest, CancelPutsBackTheRecognitionAsADoubtfulReading) {
    // error=0: all three readings start accepted, none doubtful.
    addReadings(0);
    // The recognised value with its blanks, as the server may send it.
    fixture.exec(QStringLiteral("UPDATE IMAGE_OBJECT_DATE SET RECOGNITION=' 00090 ' WHERE ID_IMAG IN ('103', '102')"));
    openList();

    // An accepted reading, never touched, and one the operator has just saved: both become doubtful.
    for (const bool savedFirst : {false, true}) {
        SCOPED_TRACE(savedFirst ? "after a save" : "accepted reading");
        // Row 0 is 103, never edited. Row 1 is 102, saved first. Cancel is therefore checked
        // starting from ERROR 0 and from ERROR 99.
        const int row = savedFirst ? 1 : 0;
        const QString picture = savedFirst ? QStringLiteral("102") : QStringLiteral("103");
        readings().moveTo(row);
        QPointer<TForm5> editor = openEditor();
        if (savedFirst) {
            retype(*editor, QStringLiteral("00130"));
            editor->Button1Click();
            ASSERT_EQ(stored(QStringLiteral("ERROR"), picture).toInt(), 99);
        }
        retype(*editor, QStringLiteral("777")); // typed and not saved: the recognition wins
        editor->Button3Click();
        EXPECT_EQ(editor->form().Label4->text(), kRecognitionBack);
        // Cancel writes the recognition into READINGS and into the field, and sets ERROR to 1 both
        // in storage and in the list.
        EXPECT_EQ(stored(QStringLiteral("READINGS"), picture).toString(), QStringLiteral(" 00090 "));
        EXPECT_EQ(stored(QStringLiteral("ERROR"), picture).toInt(), 1);
        EXPECT_EQ(editor->form().DBEdit3->text(), QStringLiteral(" 00090 "));
        EXPECT_EQ(listed(row, QStringLiteral("ERROR")), QStringLiteral("1"));
        EXPECT_EQ(readings().state(), DataSet::State::Browse);
        editor->close();
    }
    // Exactly the two cancelled readings are doubtful; 101 was never opened and stays at 0.
    EXPECT_EQ(storedDoubtful(), 2);
    EXPECT_EQ(stored(QStringLiteral("ERROR"), QStringLiteral("101")).toInt(), 0);
    EXPECT_TRUE(services.messages.shown.isEmpty());
}

TEST_F(ReadingEditorTest, AReadingWithoutPictureNumberIsNotStored) {
    object = fixture.addObject(QStringLiteral("Петров"), QStringLiteral("860002"));
    // Added with a placeholder picture number and then set to NULL, so the first reading has no
    // number at all.
    fixture.addReading({object, QStringLiteral("none"), day(1), {}, QStringLiteral("00010"), {}, {}, {}, 1});
    fixture.exec(QStringLiteral("UPDATE IMAGE_OBJECT_DATE SET ID_IMAG=NULL WHERE ID_IMAG='none'"));
    // The second reading has an empty picture number.
    fixture.addReading({object, QStringLiteral(""), day(2), {}, QStringLiteral("00020"), {}, {}, {}, 1});
    openWindow();
    readings().open();
    for (int row : {0, 1}) { // an empty picture number, then none at all
        SCOPED_TRACE(row);
        readings().moveTo(row);
        const QString before = listed(row, QStringLiteral("READINGS"));
        QPointer<TForm5> editor = openEditor();
        retype(*editor, QStringLiteral("99999"));
        editor->Button1Click();
        EXPECT_EQ(editor->form().Label4->text(), kNoPictureNumber);
        EXPECT_EQ(editor->form().DBEdit3->text(), QStringLiteral("99999")) << "stays in the field";
        editor->close();
        // Closing drops the typed 99999, so the list shows its earlier value.
        EXPECT_EQ(listed(row, QStringLiteral("READINGS")), before);
    }
    // Both readings keep ERROR 1, and no row anywhere got 99999.
    EXPECT_EQ(storedDoubtful(), 2);
    EXPECT_EQ(
        fixture.committedValue(QStringLiteral("SELECT COUNT(*) FROM IMAGE_OBJECT_DATE WHERE READINGS='99999'")).toInt(),
        0);
}

TEST_F(ReadingEditorTest, DeleteRemovesTheReadingFromTheListAndClosesWithoutAskingOrCommitting) {
    openWithReadings();
    readings().moveTo(1);
    QPointer<TForm5> editor = openEditor();
    retype(*editor, QStringLiteral("5")); // an open edit does not hold the deletion back
    // Delete closes the editor with no question and no message.
    editor->Button2Click();
    VORNIC_WAIT_FOR(editor.isNull(), 5000);
    // 102 is gone from the list; 103 and 101 remain in their order.
    ASSERT_EQ(readings().rowCount(), 2);
    EXPECT_EQ(listed(0, QStringLiteral("ID_IMAG")), QStringLiteral("103"));
    EXPECT_EQ(listed(1, QStringLiteral("ID_IMAG")), QStringLiteral("101"));
    EXPECT_TRUE(services.messages.shown.isEmpty());

    const QString count = QStringLiteral("SELECT COUNT(*) FROM IMAGE_OBJECT_DATE");
    EXPECT_EQ(fixture.committedValue(count).toInt(), 3) << "pending in the shared transaction";
    // Only a commit on the program's own connection makes the deletion visible to the separate
    // reader.
    context().database.commitRetaining();
    EXPECT_EQ(fixture.committedValue(count).toInt(), 2);
    // The row no longer exists, so the query yields null.
    EXPECT_TRUE(stored(QStringLiteral("ID_IMAG"), QStringLiteral("102")).isNull());
}

TEST_F(ReadingEditorTest, EveryWayOfClosingDropsTheTypedInput) {
    openWithReadings();
    // The Выход button, Escape and close() are the three routes, and each must end in the same
    // drop of input.
    const QList<std::pair<const char*, std::function<void(TForm5&)>>> ways = {
        {"Выход", [](TForm5& editor) { editor.form().Button4->click(); }},
        {"Escape", [](TForm5& editor) { QTest::keyClick(&editor, Qt::Key_Escape); }},
        {"close box", [](TForm5& editor) { editor.close(); }},
    };
    for (const auto& [name, closeIt] : ways) {
        SCOPED_TRACE(name);
        readings().moveTo(0);
        QPointer<TForm5> editor = openEditor();
        retype(*editor, QStringLiteral("99999"));
        // Typing alone puts the list into Edit state. A close that did not cancel would leave it
        // there, and the move below would then post the value.
        ASSERT_EQ(readings().state(), DataSet::State::Edit);
        closeIt(*editor);
        VORNIC_WAIT_FOR(editor.isNull(), 5000);
        EXPECT_EQ(readings().state(), DataSet::State::Browse);
        EXPECT_EQ(listed(0, QStringLiteral("READINGS")), QStringLiteral("00123"));
        readings().moveTo(1); // leaving the row must not store the dropped input either
        EXPECT_EQ(stored(QStringLiteral("READINGS"), QStringLiteral("103")).toString(), QStringLiteral("00123"));
    }
    EXPECT_TRUE(services.messages.shown.isEmpty());
}

TEST_F(ReadingEditorTest, AnEmptyListGivesNothingToStoreOrDelete) {
    // An object with no readings, so the list is empty and the editor has no row to act on.
    fixture.addObject(QStringLiteral("Сидоров"), QStringLiteral("860003"));
    openWindow();
    readings().open();
    ASSERT_TRUE(readings().isEmpty());
    QPointer<TForm5> editor = openEditor();
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Абонент  Сидоров"));
    EXPECT_TRUE(editor->form().DBEdit3->text().isEmpty());
    // Save reports that there is no picture number, cancel reports the recognition set back, and
    // delete does nothing; none of them raises a message.
    retype(*editor, QStringLiteral("123"));
    editor->Button1Click();
    EXPECT_EQ(editor->form().Label4->text(), kNoPictureNumber);
    editor->Button3Click();
    EXPECT_EQ(editor->form().Label4->text(), kRecognitionBack);
    editor->Button2Click();
    EXPECT_TRUE(editor->isVisible()) << "nothing to delete: the window stays";
    editor->close();
    // Nothing was added, left pending or committed.
    EXPECT_EQ(readings().rowCount(), 0);
    EXPECT_EQ(readings().state(), DataSet::State::Browse);
    EXPECT_EQ(fixture.committedValue(QStringLiteral("SELECT COUNT(*) FROM IMAGE_OBJECT_DATE")).toInt(), 0);
    EXPECT_TRUE(services.messages.shown.isEmpty());
}

TEST_F(ReadingEditorTest, ARefusedSaveGoesToTheErrorReportAndLeavesTheRowAsStored) {
    // Before the program connects, so that the table is not in use.
    fixture.exec(QStringLiteral(
        "ALTER TABLE IMAGE_OBJECT_DATE ADD CONSTRAINT CK_TEST_DIGITS CHECK (READINGS NOT CONTAINING '9')"));
    // The check constraint rejects any READINGS containing the digit 9, so 124 is stored and 129
    // is refused by the database itself.
    openWithReadings();
    QPointer<TForm5> editor = openEditor();
    retype(*editor, QStringLiteral("124"));
    editor->Button1Click();
    ASSERT_EQ(editor->form().Label4->text(), kSaved);
    retype(*editor, QStringLiteral("129"));
    editor->Button1Click();
    // The database's refusal reaches the operator as exactly one error message naming the
    // constraint.
    ASSERT_EQ(services.messages.shown.size(), 1);
    EXPECT_EQ(services.messages.shown[0].kind, MessageKind::Error);
    EXPECT_TRUE(services.messages.shown[0].text.contains(QStringLiteral("CK_TEST_DIGITS")))
        << services.messages.shown[0].text.toStdString();
    EXPECT_EQ(editor->form().Label4->text(), kNotSaved) << "not the earlier save's word";
    EXPECT_TRUE(editor->isVisible());
    // The field returns to the last stored value 124, not the refused 129, and the list is back in
    // browse state.
    EXPECT_EQ(editor->form().DBEdit3->text(), QStringLiteral("124"));
    EXPECT_EQ(readings().state(), DataSet::State::Browse);
    EXPECT_EQ(stored(QStringLiteral("READINGS"), QStringLiteral("103")).toString(), QStringLiteral("124"));
    editor->close();
}

// A download ends while the editor is open on a reading: the main window reads its lists again only once the editor
// has gone, so the editor keeps its reading and the typed text, and "Сохранить" stores that reading.
TEST_F(ReadingEditorTest, ADownloadEndingWhileTheEditorIsOpenDoesNotMoveItsReading) {
    openWithReadings();
    readings().moveTo(1);
    QPointer<TForm5> editor = openEditor();
    retype(*editor, QStringLiteral("55555"));
    // A fourth reading, 104, reaches the database while the editor is open.
    fixture.addReading({object, QStringLiteral("104"), day(4), {}, QStringLiteral("00124"), 50, 20, 2, 1});
    Q_EMIT context().changes.readingsChanged(); // as the download's end says
    Q_EMIT context().changes.objectsChanged();

    // The list has not been read again, so its current row is still 102.
    EXPECT_EQ(readings().field(QStringLiteral("ID_IMAG")).asString(), QStringLiteral("102"));
    EXPECT_EQ(editor->form().DBEdit3->text(), QStringLiteral("55555"));
    editor->Button1Click();
    EXPECT_EQ(stored(QStringLiteral("READINGS"), QStringLiteral("102")).toString(), QStringLiteral("55555"));
    EXPECT_EQ(stored(QStringLiteral("ERROR"), QStringLiteral("102")).toInt(), 99);
    // 103, which would sit at row 1 after a reread (104, 103, 102, 101), is untouched.
    EXPECT_EQ(stored(QStringLiteral("ERROR"), QStringLiteral("103")).toInt(), 1);

    // Once it has gone, the list is read again and shows the new reading.
    editor->close();
    VORNIC_WAIT_FOR(editor.isNull(), 5000);
    // After the editor has gone, the reread list holds four rows with 104 newest.
    EXPECT_EQ(readings().rowCount(), 4);
    EXPECT_EQ(listed(0, QStringLiteral("ID_IMAG")), QStringLiteral("104"));
}

// The main window shows another object when a reading is chosen in another window: it moves to the chosen one, and
// the debounce worker, seeing the object change, leaves the editor's reading alone.
TEST_F(ReadingEditorTest, AReadingChosenElsewhereStaysInTheEditorAfterTheMainWindowMoved) {
    addReadings();
    const int otherObject = fixture.addObject(QStringLiteral("Петров П. П."), QStringLiteral("860002"));
    // A second object with one accepted reading, 201.
    fixture.addReading({otherObject, QStringLiteral("201"), day(5), {}, QStringLiteral("00300"), 50, 20, 2, 0});
    openList();
    const auto isOther = [&] { return objects().field(QStringLiteral("ID_OBJECT")).asInteger() == otherObject; };
    // The object list may start on either object; one step reaches the other.
    if (!isOther())
        objects().next();
    ASSERT_TRUE(isOther());
    // The debounce worker follows the move and opens the other object's readings.
    VORNIC_WAIT_FOR(window->debounceWorker().idle() && readings().isOpen() &&
                        readings().field(QStringLiteral("ID_IMAG")).asString() == QStringLiteral("201"),
                    10000);

    bool edited = false;
    // openReading runs the editor modally and returns only once it closes, so the checks run from
    // a zero-delay timer inside that modal loop.
    QTimer::singleShot(0, [&] {
        auto* modal = qobject_cast<TForm5*>(QApplication::activeModalWidget());
        ASSERT_NE(modal, nullptr);
        // The debounce worker has acted on the move to the chosen object.
        VORNIC_WAIT_FOR(window->debounceWorker().idle(), 10000);
        // openReading moved the main window back to the first object and to 102, and the worker's
        // reaction must not have replaced that reading.
        EXPECT_EQ(objects().field(QStringLiteral("ID_OBJECT")).asInteger(), object);
        EXPECT_EQ(readings().field(QStringLiteral("ID_IMAG")).asString(), QStringLiteral("102"));
        EXPECT_EQ(modal->form().DBEdit3->text(), QStringLiteral("00122"));
        retype(*modal, QStringLiteral("00129"));
        modal->Button1Click();
        edited = true;
        modal->close();
    });
    // Blocks until the timer's lambda has closed the editor.
    window->openReading(object, QStringLiteral("102"), window.get());
    EXPECT_TRUE(edited);
    EXPECT_EQ(stored(QStringLiteral("READINGS"), QStringLiteral("102")).toString(), QStringLiteral("00129"));
    // The other object's reading keeps 00300.
    EXPECT_EQ(stored(QStringLiteral("READINGS"), QStringLiteral("201")).toString(), QStringLiteral("00300"));
}

namespace {

// The status label texts for recording, removing and failing to record a meter replacement.
const QString kReplacementSaved = QStringLiteral("Замена счётчика записана.");
const QString kReplacementRemoved = QStringLiteral("Замена счётчика снята.");
const QString kReplacementNotSaved = QStringLiteral("Замена счётчика не записана.");

} // namespace

// The reading becomes the first of a new meter: the mark is stored and committed with the reading, the object's
// journal gets one entry of the reading's day (a second recording replaces it), the list shows the row in its own
// colour, and the mark comes off again with its entry, leaving the operator's own entries of that day.
TEST_F(ReadingEditorTest, AReplacementIsRecordedOnTheReadingAndInTheJournalAndComesOffAgain) {
    openWithReadings(0);
    // The operator's own journal entry on 2 May, the day of reading 102; it must outlast both
    // recording and removal.
    fixture.exec(QStringLiteral("INSERT INTO STATUS_OBJECT (STATUS_DATE, ID_OBJECT, STATUS_STRING) VALUES "
                                "('2024-05-02', %1, 'Осмотр счётчика')")
                     .arg(object));
    readings().moveTo(1);
    QPointer<TForm5> editor = openEditor();
    // Nothing is recorded yet, so removal is disabled.
    EXPECT_FALSE(editor->form().ButtonUnreplace->isEnabled());

    editor->form().EditOldMeter->setText(QStringLiteral("12950"));
    // The blanks around the new meter's number are trimmed before storing, as the check below
    // shows.
    editor->form().EditNewMeter->setText(QStringLiteral(" 778899 "));
    editor->ButtonReplaceClick();
    EXPECT_EQ(editor->form().Label4->text(), kReplacementSaved);
    EXPECT_EQ(stored(QStringLiteral("OLD_METER_READING"), QStringLiteral("102")).toString(), QStringLiteral("12950"));
    EXPECT_EQ(stored(QStringLiteral("NEW_METER_NUMBER"), QStringLiteral("102")).toString(), QStringLiteral("778899"));
    EXPECT_EQ(stored(QStringLiteral("ERROR"), QStringLiteral("102")).toInt(), 0) << "the value is not touched";
    // The entry gives the reading's time, the old meter's last reading, the reading itself as the
    // new meter's first, and the new number when one is given. Ordered by text, it comes before
    // the operator's entry.
    EXPECT_EQ(journal(), QStringList({QStringLiteral("2024-05-02 Замена счётчика: показания в 12:00:00, последнее "
                                                     "показание старого 12950, первое нового 00122, номер нового "
                                                     "778899"),
                                      QStringLiteral("2024-05-02 Осмотр счётчика")}));
    EXPECT_TRUE(editor->form().ButtonUnreplace->isEnabled());
    // Row 1 gets its own background in the grid, and a row without a replacement has none.
    EXPECT_EQ(window->form().DBGrid2->rowBackground(1), QColor(222, 235, 250));
    EXPECT_EQ(window->form().DBGrid2->rowBackground(0), std::nullopt);

    editor->form().EditOldMeter->setText(QStringLiteral("12951"));
    editor->form().EditNewMeter->clear();
    // Recording again with no new number stores NULL for it and replaces the entry, which then
    // leaves the number out.
    editor->ButtonReplaceClick();
    EXPECT_TRUE(stored(QStringLiteral("NEW_METER_NUMBER"), QStringLiteral("102")).isNull());
    EXPECT_EQ(journal(),
              QStringList({QStringLiteral("2024-05-02 Замена счётчика: показания в 12:00:00, последнее показание "
                                          "старого 12951, первое нового 00122"),
                           QStringLiteral("2024-05-02 Осмотр счётчика")}));

    // Removal clears the stored mark, its journal entry and the old-meter field, and disables
    // itself again.
    editor->ButtonUnreplaceClick();
    EXPECT_EQ(editor->form().Label4->text(), kReplacementRemoved);
    EXPECT_TRUE(stored(QStringLiteral("OLD_METER_READING"), QStringLiteral("102")).isNull());
    EXPECT_EQ(journal(), QStringList({QStringLiteral("2024-05-02 Осмотр счётчика")}));
    EXPECT_TRUE(editor->form().EditOldMeter->text().isEmpty());
    EXPECT_FALSE(editor->form().ButtonUnreplace->isEnabled());
    EXPECT_EQ(window->form().DBGrid2->rowBackground(1), std::nullopt);
    EXPECT_TRUE(services.messages.shown.isEmpty());
    editor->close();
}

// What is refused stores nothing, neither on the reading nor in the journal: no last reading of the old meter, one
// that is no number, a typed value not yet saved (it would go with the mark unchecked), and a reading another
// operator changed since the list read it.
TEST_F(ReadingEditorTest, ARefusedReplacementStoresNothing) {
    // Each case gives the old meter's last reading, a step run after the editor opens, and a piece
    // of the expected message.
    struct Case {
        const char* name;
        QString lastOfOld;
        std::function<void(test::TestDatabase&, TForm5&)> before;
        QString message;
    };
    const auto noBefore = [](test::TestDatabase&, TForm5&) {};
    const QList<Case> cases = {
        {"empty", QStringLiteral("  "), noBefore,
         QStringLiteral("Укажите последнее показание старого счётчика, снятое при его замене.")},
        {"no number", QStringLiteral("12a"), noBefore, kNotANumber},
        {"typed and not saved", QStringLiteral("12950"),
         [](test::TestDatabase&, TForm5& editor) { retype(editor, QStringLiteral("777")); },
         QStringLiteral("Показания изменены и не сохранены: сохраните их или отмените изменение, затем запишите "
                        "замену.")},
        {"more digits than any meter shows", QStringLiteral("12345678901234567890"), noBefore,
         QStringLiteral("Показания длиннее 15 цифр до запятой на счётчике быть не может. Проверьте последнее "
                        "показание старого счётчика.")},
        {"more digits than the object's meter has", QStringLiteral("1234567"),
         [this](test::TestDatabase& database, TForm5&) {
             // Limits the object's meter to five digits, so 1234567 cannot be shown on it.
             database.exec(QStringLiteral("UPDATE LIST_OBJECTS SET METER_DIGITS=5 WHERE ID_OBJECT=%1").arg(object));
         },
         QStringLiteral("Счётчик объекта 5-разрядный: показания 1234567 на нём быть не может. Проверьте последнее "
                        "показание старого счётчика.")},
        {"changed by another operator", QStringLiteral("12950"),
         [](test::TestDatabase& database, TForm5&) {
             // Changes 102 in the database after the list read it, so the list no longer matches
             // the stored row.
             database.exec(QStringLiteral("UPDATE IMAGE_OBJECT_DATE SET READINGS='00999' WHERE ID_IMAG='102'"));
         },
         QStringLiteral("другим оператором")},
    };
    openWithReadings(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.messages.shown.clear();
        // Reopening the list for each case reads the rows fresh before the case's step runs.
        readings().close();
        readings().open();
        readings().moveTo(1);
        QPointer<TForm5> editor = openEditor();
        c.before(fixture, *editor);
        editor->form().EditOldMeter->setText(c.lastOfOld);
        editor->ButtonReplaceClick();
        EXPECT_EQ(editor->form().Label4->text(), kReplacementNotSaved);
        // Each refusal shows exactly one message and stores neither the mark nor a journal entry.
        ASSERT_EQ(services.messages.shown.size(), 1);
        EXPECT_TRUE(services.messages.shown[0].text.contains(c.message))
            << services.messages.shown[0].text.toStdString();
        EXPECT_TRUE(stored(QStringLiteral("OLD_METER_READING"), QStringLiteral("102")).isNull());
        EXPECT_EQ(fixture.committedValue(QStringLiteral("SELECT COUNT(*) FROM STATUS_OBJECT")).toInt(), 0);
        editor->close();
        VORNIC_WAIT_FOR(editor.isNull(), 5000);
    }
}

// The old meter's last reading is its reading when it was taken out: one below its reading before is asked about,
// and the operator's "No" records nothing; the most a five-digit meter shows is taken without a word.
TEST_F(ReadingEditorTest, AnOldMetersLastReadingBelowItsEarlierReadingIsAskedAbout) {
    openWithReadings(0);
    // Five digits, so 99999 is the most the meter can show.
    fixture.exec(QStringLiteral("UPDATE LIST_OBJECTS SET METER_DIGITS=5 WHERE ID_OBJECT=%1").arg(object));
    readings().moveTo(1); // "102", after "101" of 00121
    QPointer<TForm5> editor = openEditor();
    const QString question = QStringLiteral("Последнее показание старого счётчика 120 меньше его показаний 00121 от "
                                            "01.05.2024 12:00:00. Всё равно записать замену?");
    // The stubbed message service answers the next question with No.
    services.messages.answers = {false};
    editor->form().EditOldMeter->setText(QStringLiteral("120"));
    editor->ButtonReplaceClick();
    // Exactly one question is shown, giving the earlier reading with its date and time.
    EXPECT_EQ(services.messages.shown, (QList<ShownMessage>{{MessageKind::Question, question}}));
    EXPECT_EQ(editor->form().Label4->text(), kReplacementNotSaved);
    EXPECT_TRUE(stored(QStringLiteral("OLD_METER_READING"), QStringLiteral("102")).isNull());
    EXPECT_TRUE(journal().isEmpty());

    services.messages.shown.clear();
    // Yes this time: the same question is asked and the replacement is recorded with 120.
    services.messages.answers = {true};
    editor->ButtonReplaceClick();
    EXPECT_EQ(services.messages.texts(), QStringList{question});
    EXPECT_EQ(editor->form().Label4->text(), kReplacementSaved);
    EXPECT_EQ(stored(QStringLiteral("OLD_METER_READING"), QStringLiteral("102")).toString(), QStringLiteral("120"));

    // 121 equals the earlier reading and so is not below it, and 99999 is the five-digit maximum;
    // neither one asks a question.
    for (const QString& taken : {QStringLiteral("121"), QStringLiteral("99999")}) {
        SCOPED_TRACE(taken.toStdString());
        services.messages.shown.clear();
        editor->form().EditOldMeter->setText(taken);
        editor->ButtonReplaceClick();
        EXPECT_TRUE(services.messages.shown.isEmpty());
        EXPECT_EQ(stored(QStringLiteral("OLD_METER_READING"), QStringLiteral("102")).toString(), taken);
    }
    editor->close();
}

// Two replacements on one day are two entries of the journal, and each goes with its own replacement.
TEST_F(ReadingEditorTest, EachReplacementOfADayHasItsOwnJournalEntry) {
    addReadings(0);
    // A fourth reading on 2 May at 18:30, so two readings share that day.
    fixture.addReading({object,
                        QStringLiteral("104"),
                        QDateTime(QDate(2024, 5, 2), QTime(18, 30)),
                        {},
                        QStringLiteral("00007"),
                        50,
                        20,
                        2,
                        0});
    openList(); // 103, 104, 102, 101
    const QString morning = QStringLiteral("2024-05-02 Замена счётчика: показания в 12:00:00, последнее показание "
                                           "старого 12950, первое нового 00122");
    const QString evening = QStringLiteral("2024-05-02 Замена счётчика: показания в 18:30:00, последнее показание "
                                           "старого 130, первое нового 00007");
    const auto replace = [&](int row, const QString& lastOfOld) {
        // Each replacement reopens the list so that the row number picks the intended reading from
        // a fresh read.
        readings().close();
        readings().open();
        readings().moveTo(row);
        QPointer<TForm5> editor = openEditor();
        editor->form().EditOldMeter->setText(lastOfOld);
        editor->ButtonReplaceClick();
        EXPECT_EQ(editor->form().Label4->text(), kReplacementSaved);
        editor->close();
        VORNIC_WAIT_FOR(editor.isNull(), 5000);
    };
    // Row 2 is 102 at noon; row 1 is 104 in the evening.
    replace(2, QStringLiteral("12950"));
    replace(1, QStringLiteral("130"));
    EXPECT_EQ(journal(), (QStringList{morning, evening}));
    replace(1, QStringLiteral("130")); // recorded again: its own entry is replaced, the other stays
    EXPECT_EQ(journal(), (QStringList{morning, evening}));

    readings().close();
    readings().open();
    readings().moveTo(2);
    QPointer<TForm5> editor = openEditor();
    // Removing 102's replacement drops only the morning entry, while 104 keeps its mark and the
    // evening entry.
    editor->ButtonUnreplaceClick();
    EXPECT_EQ(editor->form().Label4->text(), kReplacementRemoved);
    EXPECT_EQ(journal(), QStringList{evening});
    EXPECT_EQ(stored(QStringLiteral("OLD_METER_READING"), QStringLiteral("104")).toString(), QStringLiteral("130"));
    EXPECT_TRUE(services.messages.shown.isEmpty()) << services.messages.texts().join(u'\n').toStdString();
    editor->close();
}

// Enter typed in the old meter's field records the replacement, not the reading's value; in the reading's field it
// saves the reading, as before.
TEST_F(ReadingEditorTest, EnterInTheReplacementsFieldsRecordsTheReplacement) {
    openWithReadings(0);
    readings().moveTo(1);
    QPointer<TForm5> editor = openEditor();
    editor->form().EditOldMeter->setFocus();
    QTest::keyClicks(editor->form().EditOldMeter, QStringLiteral("12950"));
    // Return in the old meter's field records the replacement without touching the reading's
    // value.
    QTest::keyClick(editor->form().EditOldMeter, Qt::Key_Return);
    EXPECT_EQ(editor->form().Label4->text(), kReplacementSaved);
    EXPECT_EQ(stored(QStringLiteral("OLD_METER_READING"), QStringLiteral("102")).toString(), QStringLiteral("12950"));

    retype(*editor, QStringLiteral("00457"));
    // Return in the reading's field saves the reading.
    QTest::keyClick(editor->form().DBEdit3, Qt::Key_Return);
    EXPECT_EQ(editor->form().Label4->text(), kSaved);
    EXPECT_EQ(stored(QStringLiteral("READINGS"), QStringLiteral("102")).toString(), QStringLiteral("00457"));
    editor->close();
}
