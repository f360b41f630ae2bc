/*
 * Runs the database layer against a scratch database provided by TestDatabase. It covers parsing
 * of named parameters, reading and typing of DataSet cells, editing, inserting and removing rows,
 * master-detail following, commits, cancellation, and how engine status vectors become refusal
 * kinds and operator messages. Most tests configure a DataSet with select, modify, insert or
 * delete SQL before open(), then move, edit and post it. They check the outcome with
 * fixture.committedValue or fixture.value. Conflict tests open a second Database on the same file
 * to act as another operator. Status-vector tests build intptr_t arrays, close them with
 * isc_arg_end and pass them to refusalOf, databaseReason or fb::databaseError.
 */
#include "db/DataSet.h"
#include "db/DatabaseError.h"
#include "db/DatabaseReason.h"
#include "db/Firebird.h"
#include "db/SqlParameters.h"
#include "db/Statement.h"
#include "support/TestDatabase.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

using namespace vornic;
using namespace Qt::StringLiterals;
using vornic::test::TestDatabase;

namespace {

// Writes only STATUS and CHECK_GRID and finds the row by ID_OBJECT as it was read. Tests that edit
// other columns with this statement can therefore check that those edits never reach the table.
const QString kObjectsModify =
    QStringLiteral("UPDATE LIST_OBJECTS SET STATUS=:STATUS, CHECK_GRID=:CHECK_GRID WHERE ID_OBJECT=?old_ID_OBJECT");

// Produces the same bytes for the same seed and size, so a blob written by addReading can be
// compared with what asBytes returns. The size must be at least 2, because the first two bytes are
// written unconditionally. For example, with seed 1 the byte at i=2 is (62+1)&0xFF = 63.
QByteArray pictureBytes(int seed, int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    bytes[0] = char(0xFF);
    bytes[1] = char(0xD8);
    for (int i = 2; i < size; ++i)
        bytes[i] = char((i * 31 + seed) & 0xFF);
    return bytes;
}

// Inserts one IMAGE_OBJECT_DATE row with fixed BAT, CSQ, NSMOD and ERROR values, binding the same
// readings value to RECOGNITION and READINGS. It then commits retaining, so other connections see
// the row while this connection keeps its transaction open.
void addReading(Database& db, int object, const QString& id, const QDateTime& at, const QByteArray& picture,
                const QVariant& readings) {
    Statement insert(db, QStringLiteral("INSERT INTO IMAGE_OBJECT_DATE (ID_OBJECT, DAT, ID_IMAG, IMAGE, "
                                        "RECOGNITION, READINGS, BAT, CSQ, NSMOD, ERROR) "
                                        "VALUES (?, ?, ?, ?, ?, ?, 80, 20, 2, 0)"));
    insert.bind(0, object);
    insert.bind(1, at);
    insert.bind(2, id);
    // A default-constructed QByteArray such as {} is null, so it is bound as an invalid QVariant
    // and IMAGE is stored as NULL. An empty but non-null array would still be bound as bytes.
    insert.bind(3, picture.isNull() ? QVariant() : QVariant(picture));
    insert.bind(4, readings);
    insert.bind(5, readings);
    insert.execute();
    // Retaining commit keeps any DataSet already open on this connection open, as
    // RetainingCommitKeepsDataSetsOpenAndFullCommitClosesThem checks.
    db.commitRetaining();
}

// Members are initialised in declaration order, so fixture must stay declared before db, whose
// initialiser calls fixture.db().
class DataSetTest : public ::testing::Test {
protected:
    TestDatabase fixture;
    Database& db = fixture.db();
};

} // namespace

// Covers both prefixes: ':' and '?old_', the latter matched in any case as ?OLD_Dd shows. Each
// parameter becomes '?' in order of appearance, while colons inside quoted text and quoted
// identifiers are left untouched.
TEST(SqlParameters, NamedParametersBecomePositionalAndQuotedTextIsLeftAlone) {
    const ParsedStatement parsed = parseNamedParameters(
        QStringLiteral("UPDATE T SET A=:A, B= :b_2, C='x:y' WHERE K=?old_K AND \"Q:R\"=1 AND D=?OLD_Dd"));
    // The blank before :b_2 survives, so only the parameter token itself is replaced.
    EXPECT_EQ(parsed.sql, QStringLiteral("UPDATE T SET A=?, B= ?, C='x:y' WHERE K=? AND \"Q:R\"=1 AND D=?"));
    ASSERT_EQ(parsed.parameters.size(), 4);
    EXPECT_EQ(parsed.parameters[0].field, QStringLiteral("A"));
    // Plain ':' parameters carry old=false, while '?old_' parameters carry old=true with the
    // prefix stripped from the field name.
    EXPECT_FALSE(parsed.parameters[0].old);
    EXPECT_EQ(parsed.parameters[1].field, QStringLiteral("b_2"));
    EXPECT_EQ(parsed.parameters[2].field, QStringLiteral("K"));
    EXPECT_TRUE(parsed.parameters[2].old);
    EXPECT_EQ(parsed.parameters[3].field, QStringLiteral("Dd"));
    EXPECT_TRUE(parsed.parameters[3].old);
}

// Field lookup ignores case: "dat", "Dat" and "DAT" all name one column. A timestamp read as a
// string uses the dd.MM.yyyy HH:mm:ss form, as 02.03.2018 14:15:05 shows.
TEST_F(DataSetTest, FieldsAreFoundByNameInAnyCaseAndReadInEveryKind) {
    const int id = fixture.addObject(QStringLiteral("Иванов Пётр"), QStringLiteral(" 123 "));
    addReading(db, id, QStringLiteral("9001"), QDateTime(QDate(2018, 3, 2), QTime(14, 15, 5)), pictureBytes(1, 5000),
               QStringLiteral("00123"));

    DataSet readings(db);
    readings.setSelectSql(QStringLiteral("SELECT * FROM IMAGE_OBJECT_DATE"));
    readings.open();
    ASSERT_EQ(readings.rowCount(), 1);
    EXPECT_EQ(readings.field(QStringLiteral("dat")).asDateTime(), QDateTime(QDate(2018, 3, 2), QTime(14, 15, 5)));
    EXPECT_EQ(readings.field(QStringLiteral("Dat")).asString(), QStringLiteral("02.03.2018 14:15:05"));
    EXPECT_EQ(readings.field(QStringLiteral("bat")).asInteger(), 80);
    EXPECT_EQ(readings.field(QStringLiteral("READINGS")).asString(), QStringLiteral("00123"));
    // value() holds a BlobId handle rather than the bytes, so the picture is fetched only when
    // asBytes asks for it.
    EXPECT_TRUE(readings.field(QStringLiteral("image")).value().canConvert<BlobId>()) << "pictures stay unread";
    EXPECT_EQ(readings.field(QStringLiteral("image")).asBytes(), pictureBytes(1, 5000));
    // Asking for a column the select does not return throws Failure instead of returning an empty
    // field.
    EXPECT_THROW(readings.field(QStringLiteral("NO_SUCH")), Failure);

    DataSet objects(db);
    objects.setSelectSql(QStringLiteral("SELECT * FROM LIST_OBJECTS"));
    objects.open();
    EXPECT_EQ(objects.field(QStringLiteral("fio")).asString(), QStringLiteral("Иванов Пётр"));
    // Leading and trailing blanks in ID_SCANNER come back exactly as stored.
    EXPECT_EQ(objects.field(QStringLiteral("ID_SCANNER")).asString(), QStringLiteral(" 123 "));
    EXPECT_TRUE(objects.field(QStringLiteral("SIM_CARD")).isNull());
    // STATUS is not null on a row made by addObject, whereas SIM_CARD is.
    EXPECT_FALSE(objects.field(QStringLiteral("STATUS")).isNull());
    // Stored as single-byte Windows-1251: 11 letters are 11 bytes.
    EXPECT_EQ(fixture.committedValue(QStringLiteral("SELECT OCTET_LENGTH(FIO) FROM LIST_OBJECTS")).toInt(), 11);
}

// Rows are kept as read and their cells turned into values only when asked for: every cell of every row, nulls
// among texts of every length and values of every kind after them, must read as the statement itself gave it,
// also in rows read in later batches and beside a row that was stored and so holds values of its own.
TEST_F(DataSetTest, RowsKeptAsReadGiveEveryCellAsTheStatementDid) {
    // Builds 300 rows that vary every column kind. FIO takes the first i%8 letters, so it is
    // sometimes the empty string rather than NULL. ADDRESS is NULL on every third row, and
    // CHECK_GRID is NULL on even rows and i%5 otherwise. For example, i=3 gives FIO 'Або', ADDRESS
    // NULL and CHECK_GRID 3.
    for (int i = 0; i < 300; ++i)
        db.execute(QStringLiteral("INSERT INTO LIST_OBJECTS (FIO, ADDRESS, CHECK_GRID) VALUES ('%1', %2, %3)")
                       .arg(QStringLiteral("Абонент").left(i % 8))
                       .arg(i % 3 == 0 ? QStringLiteral("NULL") : QStringLiteral("'ул. Ленина, %1'").arg(i))
                       .arg(i % 2 == 0 ? QStringLiteral("NULL") : QString::number(i % 5)));
    // Without this commit the DataSet would still see the rows, but committedValue checks
    // elsewhere would not.
    db.commitRetaining();
    // One row holds text, fixed CHAR(9), scaled NUMERIC, double, timestamp, date and nullable
    // boolean values. The comparison below therefore checks each kind's value and its QVariant
    // type.
    const QString select = QStringLiteral(
        "SELECT ID_OBJECT, FIO, ADDRESS, CHECK_GRID, CAST(FIO AS CHAR(9)) AS FIXED, "
        "CAST(ID_OBJECT AS NUMERIC(12, 2)) / 8 AS SHARE, CAST(ID_OBJECT AS DOUBLE PRECISION) / 3 AS THIRD, "
        "DATEADD(ID_OBJECT MINUTE TO TIMESTAMP '2018-03-02 14:15:05') AS TAKEN, "
        "DATEADD(ID_OBJECT DAY TO DATE '2018-03-02') AS TAKEN_DAY, IIF(CHECK_GRID IS NULL, NULL, CHECK_GRID > 2) AS "
        "HIGH, ID_SCANNER FROM LIST_OBJECTS ORDER BY ID_OBJECT");
    DataSet objects(db);
    objects.setSelectSql(select);
    objects.setModifySql(
        QStringLiteral("UPDATE LIST_OBJECTS SET CHECK_GRID=:CHECK_GRID WHERE ID_OBJECT=?old_ID_OBJECT"));
    objects.open();
    // Row 3 is edited and posted before the remaining batches are read. It then holds stored
    // values of its own next to rows still kept as read.
    objects.moveTo(3);
    objects.edit();
    objects.field(QStringLiteral("CHECK_GRID")).setValue(7);
    objects.post();
    // Reads every remaining batch so that rowCount covers all 300 rows before the cell-by-cell
    // comparison.
    objects.fetchAll();

    // A plain Statement on the same select gives the reference value and type for every cell.
    Statement direct(db, select);
    direct.open();
    int row = 0;
    for (; direct.fetch(); ++row) {
        ASSERT_LT(row, objects.rowCount());
        for (int column = 0; column < direct.columnCount(); ++column) {
            QVariant expected = direct.value(column);
            // Column 3 is CHECK_GRID, the fourth selected column, and row 3 is the row posted
            // above.
            if (row == 3 && column == 3)
                expected = 7; // the stored change, as the data set posted it
            const QVariant read = objects.value(row, column);
            EXPECT_EQ(read, expected) << "row " << row << ", " << objects.fieldNames().at(column).toStdString();
            // Equal QVariants can still differ in type through conversion, so the type id is
            // compared as well.
            EXPECT_EQ(read.typeId(), expected.typeId()) << "row " << row << ", column " << column;
        }
    }
    // Checks that the direct statement returned all 300 rows, so the loop compared every one.
    EXPECT_EQ(row, 300);
    EXPECT_EQ(objects.rowCount(), 300);
}

// Ω has no single-byte code in the column's code page, so post must fail before anything reaches
// the table. The failure text names the refused character.
TEST_F(DataSetTest, TextOutsideTheCodePageIsRefusedAndNothingIsStored) {
    const int id = fixture.addObject(QStringLiteral("Первый"), QStringLiteral("1"));
    DataSet objects(db);
    objects.setSelectSql(QStringLiteral("SELECT * FROM LIST_OBJECTS"));
    objects.setModifySql(QStringLiteral("UPDATE LIST_OBJECTS SET FIO=:FIO WHERE ID_OBJECT=?old_ID_OBJECT"));
    objects.open();
    objects.edit();
    objects.field(QStringLiteral("FIO")).setValue(QStringLiteral("Ω Омега"));
    try {
        objects.post();
        FAIL() << "the text was accepted";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.text().contains(u'Ω'));
    }
    // A failed post leaves the row in Edit with the typed values, so the operator can correct
    // them.
    EXPECT_EQ(objects.state(), DataSet::State::Edit) << "the operator's row stays open";
    // The stored FIO is still the original name.
    EXPECT_EQ(fixture.value(QStringLiteral("SELECT FIO FROM LIST_OBJECTS WHERE ID_OBJECT=%1").arg(id)).toString(),
              QStringLiteral("Первый"));
}

// The modify SQL sets ID_OBJECT to id+100 but finds the row through ?old_ID_OBJECT. That parameter
// is bound from the value as read, so the WHERE still matches the original row.
TEST_F(DataSetTest, OldParametersFindARowWhoseKeyWasChanged) {
    const int id = fixture.addObject(QStringLiteral("A"), QStringLiteral("1"));
    DataSet objects(db);
    objects.setSelectSql(QStringLiteral("SELECT * FROM LIST_OBJECTS"));
    objects.setModifySql(
        QStringLiteral("UPDATE LIST_OBJECTS SET ID_OBJECT=:ID_OBJECT, FIO=:FIO WHERE ID_OBJECT=?old_ID_OBJECT"));
    objects.open();
    objects.edit();
    objects.field(QStringLiteral("ID_OBJECT")).setValue(id + 100);
    objects.field(QStringLiteral("FIO")).setValue(QStringLiteral("B"));
    objects.post();
    db.commitRetaining();
    EXPECT_EQ(fixture.committedValue(QStringLiteral("SELECT FIO FROM LIST_OBJECTS WHERE ID_OBJECT=%1").arg(id + 100))
                  .toString(),
              QStringLiteral("B"));
    // An invalid QVariant means no row is left under the old key.
    EXPECT_FALSE(
        fixture.committedValue(QStringLiteral("SELECT FIO FROM LIST_OBJECTS WHERE ID_OBJECT=%1").arg(id)).isValid());
}

// FIO and ID_SCANNER are edited in the set, but kObjectsModify names only STATUS and CHECK_GRID.
// Only those two columns change in the table.
TEST_F(DataSetTest, ModifyWritesOnlyTheColumnsItNames) {
    const int id = fixture.addObject(QStringLiteral("Имя"), QStringLiteral("77"));
    DataSet objects(db);
    objects.setSelectSql(QStringLiteral("SELECT *  FROM LIST_OBJECTS"));
    objects.setModifySql(kObjectsModify);
    objects.open();
    objects.edit();
    objects.field(QStringLiteral("FIO")).setValue(QStringLiteral("Другое имя"));
    objects.field(QStringLiteral("ID_SCANNER")).setValue(QStringLiteral("99"));
    objects.field(QStringLiteral("STATUS")).setValue(QStringLiteral("Работает"));
    objects.field(QStringLiteral("CHECK_GRID")).setValue(1);
    objects.post();
    db.commitRetaining();
    const QString where = QStringLiteral(" FROM LIST_OBJECTS WHERE ID_OBJECT=%1").arg(id);
    EXPECT_EQ(fixture.committedValue(QStringLiteral("SELECT FIO") + where).toString(), QStringLiteral("Имя"));
    EXPECT_EQ(fixture.committedValue(QStringLiteral("SELECT ID_SCANNER") + where).toString(), QStringLiteral("77"));
    EXPECT_EQ(fixture.committedValue(QStringLiteral("SELECT STATUS") + where).toString(), QStringLiteral("Работает"));
    EXPECT_EQ(fixture.committedValue(QStringLiteral("SELECT CHECK_GRID") + where).toInt(), 1);
}

// Rows are ordered by FIO, so next() moves to row 1, which is "B". Its posted STATUS stays
// invisible to other transactions until the commit.
TEST_F(DataSetTest, RetainingCommitKeepsDataSetsOpenAndFullCommitClosesThem) {
    fixture.addObject(QStringLiteral("A"), QStringLiteral("1"));
    fixture.addObject(QStringLiteral("B"), QStringLiteral("2"));
    DataSet objects(db);
    objects.setSelectSql(QStringLiteral("SELECT * FROM LIST_OBJECTS ORDER BY FIO"));
    objects.setModifySql(kObjectsModify);
    objects.open();
    objects.next();

    objects.edit();
    objects.field(QStringLiteral("STATUS")).setValue(QStringLiteral("Отключен"));
    objects.post();
    EXPECT_EQ(
        fixture.committedValue(QStringLiteral("SELECT COUNT(*) FROM LIST_OBJECTS WHERE STATUS='Отключен'")).toInt(), 0)
        << "posted is not yet committed";
    db.commitRetaining();
    EXPECT_EQ(
        fixture.committedValue(QStringLiteral("SELECT COUNT(*) FROM LIST_OBJECTS WHERE STATUS='Отключен'")).toInt(), 1);
    EXPECT_TRUE(objects.isOpen());
    // A retaining commit keeps the set open and keeps the cursor position.
    EXPECT_EQ(objects.currentRow(), 1);

    // A full commit ends the transaction, and with it every open data set of the connection.
    db.commit();
    EXPECT_FALSE(objects.isOpen());
    objects.open(); // the next statement starts a new transaction
    EXPECT_EQ(objects.rowCount(), 2);
}

// The set is destroyed with a posted change and no explicit commit. reconnect then opens a new
// connection, and the change must be read back from it.
TEST_F(DataSetTest, WhatWasPostedSurvivesTheEndOfTheProgramWithoutACommit) {
    const int id = fixture.addObject(QStringLiteral("A"), QStringLiteral("1"));
    {
        DataSet objects(db);
        objects.setSelectSql(QStringLiteral("SELECT * FROM LIST_OBJECTS"));
        objects.setModifySql(kObjectsModify);
        objects.open();
        objects.edit();
        objects.field(QStringLiteral("CHECK_GRID")).setValue(1);
        objects.post();
    }
    fixture.reconnect();
    EXPECT_EQ(fixture.committedValue(QStringLiteral("SELECT CHECK_GRID FROM LIST_OBJECTS WHERE ID_OBJECT=%1").arg(id))
                  .toInt(),
              1);
}

// The insert SQL does not name ID_OBJECT, so the key the database assigns is not in the set's row
// until reopen reads it back. The same holds for CHECK_GRID, which the insert statement sets to
// '1' on its own.
TEST_F(DataSetTest, InsertedRowShowsItsKeyAfterReopenAndDeleteUsesTheOldKey) {
    DataSet objects(db);
    objects.setSelectSql(QStringLiteral("SELECT * FROM LIST_OBJECTS"));
    objects.setInsertSql(QStringLiteral("INSERT INTO LIST_OBJECTS (FIO, ID_SCANNER, CHECK_GRID) "
                                        "VALUES (:FIO, :ID_SCANNER, '1')"));
    // The delete statement is written in mixed case with a lowercase ?old_id_object, which must
    // still bind the row's ID_OBJECT.
    objects.setDeleteSql(QStringLiteral("Delete From LIST_OBJECTS where id_object=?old_id_object"));
    objects.open();
    EXPECT_TRUE(objects.isEmpty());
    objects.insert();
    objects.field(QStringLiteral("FIO")).setValue(QStringLiteral("Новый"));
    objects.field(QStringLiteral("ID_SCANNER")).setValue(QStringLiteral("555"));
    objects.post();
    db.commitRetaining();
    // Right after post, the new row still lacks its database key.
    EXPECT_TRUE(objects.field(QStringLiteral("ID_OBJECT")).isNull());
    objects.reopen();
    ASSERT_EQ(objects.rowCount(), 1);
    EXPECT_FALSE(objects.field(QStringLiteral("ID_OBJECT")).isNull());
    EXPECT_EQ(objects.field(QStringLiteral("CHECK_GRID")).asInteger(), 1);

    // Removal runs the delete statement with the key as read after reopen, then drops the row from
    // the set.
    objects.remove();
    db.commitRetaining();
    EXPECT_TRUE(objects.isEmpty());
    EXPECT_EQ(fixture.committedValue(QStringLiteral("SELECT COUNT(*) FROM LIST_OBJECTS")).toInt(), 0);
}

// Rows ordered by FIO are A at 0 and B at 1. Moving away while in Edit posts the changes to A and
// returns to Browse.
TEST_F(DataSetTest, MovingAwayStoresAChangedRowAndDropsAnUntouchedNewOne) {
    fixture.addObject(QStringLiteral("A"), QStringLiteral("1"));
    fixture.addObject(QStringLiteral("B"), QStringLiteral("2"));
    DataSet objects(db);
    objects.setSelectSql(QStringLiteral("SELECT * FROM LIST_OBJECTS ORDER BY FIO"));
    objects.setModifySql(kObjectsModify);
    objects.open();
    objects.edit();
    objects.field(QStringLiteral("STATUS")).setValue(QStringLiteral("Работает"));
    objects.next();
    EXPECT_EQ(objects.state(), DataSet::State::Browse);
    EXPECT_EQ(fixture.value(QStringLiteral("SELECT STATUS FROM LIST_OBJECTS WHERE FIO='A'")).toString(),
              QStringLiteral("Работает"));

    // insert() places the new row at the current position 0, pushing A to 1 and B to 2.
    objects.first();
    objects.insert();
    EXPECT_EQ(objects.rowCount(), 3);
    objects.moveTo(2); // B, which the new row had pushed down
    // The untouched new row is dropped when the cursor leaves it, so the count returns to 2 and
    // the cursor rests on B.
    EXPECT_EQ(objects.rowCount(), 2);
    EXPECT_EQ(objects.field(QStringLiteral("FIO")).asString(), QStringLiteral("B"));
    // In Browse there is no open row, so post throws Failure.
    EXPECT_THROW(objects.post(), Failure) << "only an open row is stored";
}

TEST_F(DataSetTest, ManyRowsAreReadAsNeededAndSearchedByPrefixInAnyCase) {
    // Builds 600 rows with names like "Абонент 007", except row 500, which gets a distinct name
    // starting with Ё. Since the select orders by ID_OBJECT, that row lands at index 500.
    for (int i = 0; i < 600; ++i)
        db.execute(
            QStringLiteral("INSERT INTO LIST_OBJECTS (FIO, ID_SCANNER) VALUES ('%1', '%2')")
                .arg(i == 500 ? QStringLiteral("Ёлкин Семён") : QStringLiteral("Абонент %1").arg(i, 3, 10, QChar(u'0')))
                .arg(i));
    db.commitRetaining();
    DataSet objects(db);
    objects.setSelectSql(QStringLiteral("SELECT * FROM LIST_OBJECTS ORDER BY ID_OBJECT"));
    QSignalSpy positioned(&objects, &DataSet::positioned);
    objects.open();
    // open reads just one batch of kFetchBatch rows and signals positioned once.
    EXPECT_EQ(objects.rowCount(), DataSet::kFetchBatch);
    EXPECT_EQ(positioned.count(), 1);

    // The field name and the lowercase prefix both match regardless of case. The search keeps
    // reading further batches until it reaches row 500.
    EXPECT_TRUE(objects.locatePrefix(QStringLiteral("fio"), QStringLiteral("ёлк")));
    EXPECT_EQ(objects.currentRow(), 500);
    // Only the beginning of the value is compared. "Семён" appears later in the name and so does
    // not match.
    EXPECT_FALSE(objects.locatePrefix(QStringLiteral("FIO"), QStringLiteral("Семён")))
        << "a name that merely contains the text does not match";
    // A failed search leaves the cursor where it was.
    EXPECT_EQ(objects.currentRow(), 500);

    // last() reads the remaining rows, giving 600 rows with the cursor on 599.
    objects.last();
    EXPECT_EQ(objects.rowCount(), 600);
    EXPECT_EQ(objects.currentRow(), 599);
}

// Object A has two readings, on 2020-01-01 with ID_IMAG "1" and on 2020-01-02 with "2". Object B
// has one reading, whose readings value is null.
TEST_F(DataSetTest, DetailFollowsItsMaster) {
    const int first = fixture.addObject(QStringLiteral("A"), QStringLiteral("1"));
    const int second = fixture.addObject(QStringLiteral("B"), QStringLiteral("2"));
    addReading(db, first, QStringLiteral("1"), QDateTime(QDate(2020, 1, 1), QTime(1, 0)), {}, QStringLiteral("1"));
    addReading(db, first, QStringLiteral("2"), QDateTime(QDate(2020, 1, 2), QTime(1, 0)), {}, QStringLiteral("2"));
    addReading(db, second, QStringLiteral("3"), QDateTime(QDate(2020, 1, 3), QTime(1, 0)), {}, {});

    DataSet objects(db);
    objects.setSelectSql(QStringLiteral("SELECT * FROM LIST_OBJECTS ORDER BY FIO"));
    DataSet readings(db);
    // :id_object is filled from the master's current row, which reopens the detail whenever the
    // master moves.
    readings.setSelectSql(
        QStringLiteral("SELECT*from Image_object_date Where (id_object=:id_object) ORDER BY DAT DESC"));
    // The master is linked before either set opens. It is opened first so the detail has a current
    // master row to take its parameter from.
    readings.setMaster(&objects);
    objects.open();
    readings.open();
    ASSERT_EQ(readings.rowCount(), 2);
    // DAT DESC puts the 2020-01-02 reading first.
    EXPECT_EQ(readings.field(QStringLiteral("ID_IMAG")).asString(), QStringLiteral("2")) << "newest first";
    // Moving the master to B rereads the detail, leaving one row whose READINGS was inserted as
    // null.
    objects.next();
    ASSERT_EQ(readings.rowCount(), 1);
    EXPECT_TRUE(readings.field(QStringLiteral("READINGS")).isNull());
}

TEST_F(DataSetTest, AFailingStatementReportsTheDatabaseMessage) {
    fixture.addObject(QStringLiteral("A"), QStringLiteral("1"));
    DataSet objects(db);
    // The statement names a table that does not exist, so the engine refuses it when the set
    // opens.
    objects.setSelectSql(QStringLiteral("SELECT * FROM NO_SUCH_TABLE"));
    try {
        objects.open();
        FAIL() << "opened";
    } catch (const DatabaseError& error) {
        // The DatabaseError text carries the engine's message, which names the missing table.
        EXPECT_TRUE(error.text().contains(QStringLiteral("NO_SUCH_TABLE"))) << error.text().toStdString();
    }
    // A failed open leaves the set closed.
    EXPECT_FALSE(objects.isOpen());
}

// A pass is cancelled from another thread at any moment, also while it reads a row or opens its next statement,
// where the engine would forget the request: the pass's next statement or row is refused all the same, until the
// connection is told the cancelled work has returned.
TEST_F(DataSetTest, ACancellationBetweenTwoStatementsStopsTheNextOne) {
    fixture.addObject(QStringLiteral("A"), QStringLiteral("1"));
    fixture.addObject(QStringLiteral("B"), QStringLiteral("2"));
    Statement objects(db, QStringLiteral("SELECT FIO FROM LIST_OBJECTS"));
    objects.open();
    ASSERT_TRUE(objects.fetch());
    // The cancellation is requested between two fetches of an open statement, and it still refuses
    // the next fetch.
    db.cancelOperation();
    EXPECT_THROW(objects.fetch(), DatabaseError);
    Statement names(db, QStringLiteral("SELECT ID_SCANNER FROM LIST_OBJECTS"));
    // A statement opened after the cancellation is refused too, not just the one that was running.
    EXPECT_THROW(names.open(), DatabaseError);
    // Until this call every further statement on the connection is refused, and after it work goes
    // on normally.
    db.resumeAfterCancel();
    names.open();
    EXPECT_TRUE(names.fetch());
}

namespace {

// Status vectors are intptr_t arrays, so a C string after isc_arg_string is stored as its pointer
// value. Literals have static storage, so the pointers stay valid for as long as the vectors
// exist.
std::intptr_t text(const char* value) {
    return reinterpret_cast<std::intptr_t>(value);
}

// Configures the select, modify and insert statements for LIST_OBJECTS in FIO order and opens the
// set. It returns the same set.
DataSet& openObjects(DataSet& objects) {
    objects.setSelectSql(QStringLiteral("SELECT * FROM LIST_OBJECTS ORDER BY FIO"));
    objects.setModifySql(kObjectsModify);
    objects.setInsertSql(QStringLiteral("INSERT INTO LIST_OBJECTS (FIO, ID_SCANNER) VALUES (:FIO, :ID_SCANNER)"));
    objects.open();
    return objects;
}

} // namespace

// A leading isc_deadlock does not decide the kind by itself: update_conflict after it gives
// Concurrent, while lock_timeout gives Locked. Codes with no kind of their own fall back to Other.
TEST(DatabaseReason, ARefusalSaysWhetherAnotherConnectionGotThereFirstOrHoldsTheRow) {
    using Refusal = DatabaseError::Refusal;
    const struct {
        std::vector<std::intptr_t> errors;
        Refusal refusal;
    } cases[] = {
        {{isc_arg_gds, isc_unique_key_violation, isc_arg_string, text("UQ_IMAGE_OBJECT_DATE_ID_IMAG")},
         Refusal::Duplicate},
        {{isc_arg_gds, isc_deadlock, isc_arg_gds, isc_update_conflict}, Refusal::Concurrent},
        {{isc_arg_gds, isc_lock_conflict}, Refusal::Locked},
        {{isc_arg_gds, isc_deadlock, isc_arg_gds, isc_lock_timeout}, Refusal::Locked},
        {{isc_arg_gds, isc_string_truncation}, Refusal::Value},
        {{isc_arg_gds, isc_read_only_database}, Refusal::Other},
    };
    // Each case is copied, so appending the isc_arg_end terminator leaves the table unchanged.
    // Status vectors must end with that terminator.
    for (auto c : cases) {
        c.errors.push_back(isc_arg_end);
        // On a mismatch the operator message for the same vector is printed to help tell which
        // case failed.
        EXPECT_EQ(refusalOf(c.errors.data()), c.refusal) << databaseReason(c.errors.data()).toStdString();
    }
}

// The reason depends on the codes and the arguments after them. ENOENT and EACCES after
// isc_io_open_err give different messages. isc_no_priv on the database file counts as a
// file-access problem, while isc_no_priv on a table is a missing privilege. The first
// isc_arg_number after isc_trunc_limits (5, not 12) is the limit shown. Unrecognised codes and an
// empty vector both give the general message.
TEST(DatabaseReason, StatusVectorsBecomeTheOperatorsWords) {
    // The file name is passed as a string argument and must appear unchanged in the file-related
    // messages.
    const char* const file = "/data/Vornic_Client/DB/FB_PROJECT.GDB";
    const struct {
        std::vector<std::intptr_t> errors;
        QString reason;
    } cases[] = {
        {{isc_arg_gds, isc_read_only_database}, QStringLiteral("база данных открыта только для чтения")},
        {{isc_arg_gds, isc_deadlock, isc_arg_gds, isc_update_conflict, isc_arg_gds, isc_concurrent_transaction,
          isc_arg_string, text("17")},
         QStringLiteral("запись изменена или заблокирована другим пользователем; повторите позже")},
        {{isc_arg_gds, isc_lock_conflict},
         QStringLiteral("запись изменена или заблокирована другим пользователем; повторите позже")},
        {{isc_arg_gds, isc_io_error, isc_arg_string, text("open"), isc_arg_string, text(file), isc_arg_gds,
          isc_io_open_err, isc_arg_unix, ENOENT},
         QStringLiteral("файл базы данных не найден: /data/Vornic_Client/DB/FB_PROJECT.GDB")},
        {{isc_arg_gds, isc_io_error, isc_arg_string, text("open"), isc_arg_string, text(file), isc_arg_gds,
          isc_io_open_err, isc_arg_unix, EACCES},
         QStringLiteral("нет прав доступа к файлу базы данных: /data/Vornic_Client/DB/FB_PROJECT.GDB")},
        {{isc_arg_gds, isc_no_priv, isc_arg_string, text("read-write"), isc_arg_string, text("database"),
          isc_arg_string, text(file)},
         QStringLiteral("нет прав доступа к файлу базы данных: /data/Vornic_Client/DB/FB_PROJECT.GDB")},
        {{isc_arg_gds, isc_io_error, isc_arg_string, text("write"), isc_arg_string, text(file), isc_arg_gds,
          isc_io_write_err, isc_arg_unix, ENOSPC},
         QStringLiteral("ошибка чтения или записи файла базы данных: /data/Vornic_Client/DB/FB_PROJECT.GDB")},
        {{isc_arg_gds, isc_io_error, isc_arg_string, text("lock"), isc_arg_string, text(file), isc_arg_gds,
          isc_already_opened},
         QStringLiteral("база данных уже открыта другой копией программы")},
        {{isc_arg_gds, isc_bad_db_format, isc_arg_string, text(file)},
         QStringLiteral("файл /data/Vornic_Client/DB/FB_PROJECT.GDB не является базой данных или повреждён")},
        {{isc_arg_gds, isc_network_error, isc_arg_string, text("server.local"), isc_arg_gds, isc_net_connect_err},
         QStringLiteral("сервер базы данных server.local недоступен")},
        {{isc_arg_gds, isc_network_error, isc_arg_string, text("server.local"), isc_arg_gds, isc_net_read_err},
         QStringLiteral("связь с сервером базы данных потеряна; перезапустите программу")},
        {{isc_arg_gds, isc_login}, QStringLiteral("неверное имя пользователя или пароль базы данных")},
        {{isc_arg_gds, isc_no_priv, isc_arg_string, text("UPDATE"), isc_arg_string, text("TABLE"), isc_arg_string,
          text("LIST_OBJECTS")},
         QStringLiteral("недостаточно прав для этого действия")},
        {{isc_arg_gds, isc_unique_key_violation, isc_arg_string, text("PK_LIST_OBJECTS"), isc_arg_string,
          text("LIST_OBJECTS")},
         QStringLiteral("запись с таким значением уже есть, а оно не должно повторяться")},
        {{isc_arg_gds, isc_not_valid, isc_arg_string, text("\"LIST_OBJECTS\".\"FIO\""), isc_arg_string,
          text("*** null ***")},
         QStringLiteral("не заполнено обязательное поле: LIST_OBJECTS.FIO")},
        {{isc_arg_gds, isc_foreign_key, isc_arg_string, text("FK_1"), isc_arg_string, text("IMAGE_OBJECT_DATE"),
          isc_arg_gds, isc_foreign_key_references_present},
         QStringLiteral("на запись ссылаются другие записи; сначала измените или удалите их")},
        {{isc_arg_gds, isc_arith_except, isc_arg_gds, isc_string_truncation, isc_arg_gds, isc_trunc_limits,
          isc_arg_number, 5, isc_arg_number, 12},
         QStringLiteral("текст длиннее, чем допускает поле (не более 5 знаков)")},
        // The value quoted back is Windows-1251, as the database keeps its texts.
        {{isc_arg_gds, isc_convert_error, isc_arg_string, text("\xE0\xE1\xE2")},
         QStringLiteral("значение «абв» не подходит для поля")},
        {{isc_arg_gds, isc_dsql_error, isc_arg_gds, isc_dsql_relation_err, isc_arg_string, text("NO_SUCH_TABLE")},
         QStringLiteral("ошибка базы данных")},
        {{}, QStringLiteral("ошибка базы данных")},
    };
    // Each vector is copied to add the terminator, so the constant table is left as it is.
    for (const auto& c : cases) {
        std::vector<std::intptr_t> errors = c.errors;
        errors.push_back(isc_arg_end);
        EXPECT_EQ(databaseReason(errors.data()), c.reason);
    }
}

// Builds a real status object through the Firebird master interface, fills it with a read-only
// refusal, and converts the exception with fb::databaseError.
TEST(DatabaseReason, TheErrorLeadsWithTheReasonAndKeepsTheDatabasesMessage) {
    Firebird::IStatus* refusal = fb::master()->getStatus();
    const std::intptr_t errors[] = {isc_arg_gds, isc_read_only_database, isc_arg_end};
    refusal->setErrors(errors);
    const DatabaseError error = fb::databaseError(Firebird::FbException(refusal));
    // The status is disposed before the checks, so they read only what the DatabaseError kept.
    refusal->dispose();
    EXPECT_TRUE(error.refusedByDatabase());
    EXPECT_EQ(error.reason(), QStringLiteral("база данных открыта только для чтения"));
    // The text starts with the reason, its first letter capitalised, followed on its own line by
    // the engine's message.
    EXPECT_EQ(error.text(), QStringLiteral("База данных открыта только для чтения\n"
                                           "Сообщение базы данных: attempted update on read-only database"));
}

// Both rows start with CHECK_GRID 0, as the checks below read it. A read-only database refuses any
// write, so every post here fails at the engine.
TEST_F(DataSetTest, ARefusedChangeShowsTheStoredRowAgainAndSaysWhy) {
    const int id = fixture.addObject(QStringLiteral("А"), QStringLiteral("1"), 0);
    fixture.addObject(QStringLiteral("Б"), QStringLiteral("2"), 0);
    fixture.makeReadOnly();
    DataSet objects(fixture.db());
    openObjects(objects);
    const int mark = objects.fieldIndex(QStringLiteral("CHECK_GRID"));
    objects.edit();
    objects.field(QStringLiteral("CHECK_GRID")).setValue(1);
    // The spy starts after the edit, so it counts only the repaint caused by the refused post.
    QSignalSpy changed(&objects, &DataSet::rowChanged);
    try {
        objects.post();
        FAIL() << "the read-only database took the change";
    } catch (const DatabaseError& error) {
        // A refused change gets the prefix "Изменение не сохранено: ", followed by the reason and
        // the engine's message line.
        EXPECT_TRUE(error.text().startsWith(QStringLiteral("Изменение не сохранено: база данных открыта только для "
                                                           "чтения\nСообщение базы данных: ")))
            << error.text().toStdString();
    }
    // After the refusal the row goes back to Browse, unmodified, showing the stored CHECK_GRID 0.
    // rowChanged is emitted once, for row 0.
    EXPECT_EQ(objects.state(), DataSet::State::Browse);
    EXPECT_FALSE(objects.isModified());
    EXPECT_EQ(objects.value(0, mark), QVariant(0));
    ASSERT_EQ(changed.count(), 1) << "views repaint the row";
    EXPECT_EQ(changed[0][0].toInt(), 0);
    EXPECT_EQ(fixture.committedValue(QStringLiteral("SELECT CHECK_GRID FROM LIST_OBJECTS WHERE ID_OBJECT=%1").arg(id)),
              QVariant(0));

    // Moving away posts the open row; after a refusal the operator is still on it, and it shows what is stored.
    const QString storedStatus = objects.field(QStringLiteral("STATUS")).asString();
    // next() posts the open row first. When that post is refused, the move does not happen and the
    // row shows its stored STATUS again.
    objects.edit();
    objects.field(QStringLiteral("STATUS")).setValue(QStringLiteral("Работает"));
    EXPECT_THROW(objects.next(), DatabaseError);
    EXPECT_EQ(objects.currentRow(), 0);
    EXPECT_EQ(objects.state(), DataSet::State::Browse);
    EXPECT_EQ(objects.field(QStringLiteral("STATUS")).asString(), storedStatus);
}

// A refused new row is handled differently from a refused change. The row stays in Insert with the
// operator's input so it can be corrected and posted again.
TEST_F(DataSetTest, ARefusedNewRowStaysOpenWithTheOperatorsInput) {
    fixture.makeReadOnly();
    DataSet objects(fixture.db());
    openObjects(objects);
    objects.append();
    objects.field(QStringLiteral("FIO")).setValue(QStringLiteral("Новый"));
    try {
        objects.post();
        FAIL() << "the read-only database took the row";
    } catch (const DatabaseError& error) {
        // New rows get the prefix "Запись не сохранена: ", not the prefix used for changes.
        EXPECT_TRUE(error.text().startsWith(QStringLiteral("Запись не сохранена: база данных открыта только для "
                                                           "чтения\nСообщение базы данных: ")))
            << error.text().toStdString();
    }
    EXPECT_EQ(objects.state(), DataSet::State::Insert);
    EXPECT_EQ(objects.rowCount(), 1);
    EXPECT_EQ(objects.field(QStringLiteral("FIO")).asString(), QStringLiteral("Новый"));
}

TEST_F(DataSetTest, AChangeToARowAnotherUserHoldsIsRefusedAfterTheLockTimeOut) {
    const int id = fixture.addObject(QStringLiteral("А"), QStringLiteral("1"), 0);
    // A second connection updates the row and does not commit, so it holds the row locked while
    // the post below runs.
    Database other;
    other.connect(fixture.path());
    other.execute(QStringLiteral("UPDATE LIST_OBJECTS SET CHECK_GRID=1 WHERE ID_OBJECT=%1").arg(id)); // not committed

    // The lock timeout is read when a transaction starts, so the commit that follows makes the
    // next transaction wait at most this long.
    db.setLockTimeout(1);
    db.commit(); // the next transaction waits as set
    DataSet objects(db);
    openObjects(objects);
    objects.edit();
    objects.field(QStringLiteral("CHECK_GRID")).setValue(2);
    try {
        objects.post();
        FAIL() << "the held row was changed";
    } catch (const DatabaseError& error) {
        // The reason says all the operator can act on; the engine's text goes into the log.
        EXPECT_EQ(error.text(), QStringLiteral("Изменение не сохранено: запись изменена или заблокирована другим "
                                               "пользователем; повторите позже"));
    }
    // After the refusal, the field shows the stored 0 rather than the typed 2.
    EXPECT_EQ(objects.field(QStringLiteral("CHECK_GRID")).asInteger(), 0);
}

namespace {

// Same detail select as DetailFollowsItsMaster, keyed to the master's ID_OBJECT.
const QString kReadingsSelect =
    QStringLiteral("SELECT*from Image_object_date Where (id_object=:id_object) ORDER BY DAT DESC");
// Writes the editable columns of a reading but neither IMAGE nor ID_IMAG, and finds the row by
// ID_IMAG as read.
const QString kReadingsModify = QStringLiteral(
    "UPDATE IMAGE_OBJECT_DATE SET error=:error, ID_OBJECT=:ID_OBJECT, DAT=:DAT, READINGS= :READINGS, BAT=:BAT, "
    "CSQ=:CSQ, NSMOD=:NSMOD WHERE   ID_IMAG = ?old_ID_IMAG");
const QString kReadingsDelete = QStringLiteral("delete from IMAGE_OBJECT_DATE where ID_IMAG=?old_ID_IMAG");

// Another operator's connection to the same database file, storing its work at once.
void storeAsAnotherOperator(const QString& path, const QString& sql) {
    // A separate connection to the same file, with a retaining commit, makes the change committed
    // and visible to other transactions before this operator acts.
    Database other;
    other.connect(path);
    other.execute(sql);
    other.commitRetaining();
}

} // namespace

// The cases differ in what the other operator changed and whether this operator changes the mark
// or removes the row. A change by the other to a column that kObjectsModify writes, or their
// removal of the row, refuses both the mark change and this operator's removal. A change by the
// other to ADDRESS, which the statement does not write, is not refused.
TEST_F(DataSetTest, AChangeOrRemovalOfARowAnotherOperatorChangedSinceItWasReadIsRefused) {
    const struct {
        const char* name;
        QString othersChange; // stored by the other operator after this one read the list
        bool remove;          // this operator removes the row instead of changing its mark
        bool refused;
        bool rowGone;
    } cases[] = {
        {"their status, my mark", u"UPDATE LIST_OBJECTS SET STATUS='Не работает' WHERE FIO='A'"_s, false, true, false},
        {"their mark, my mark", u"UPDATE LIST_OBJECTS SET CHECK_GRID=1 WHERE FIO='A'"_s, false, true, false},
        {"their status, my removal", u"UPDATE LIST_OBJECTS SET STATUS='Отключен' WHERE FIO='A'"_s, true, true, false},
        {"their removal, my mark", u"DELETE FROM LIST_OBJECTS WHERE FIO='A'"_s, false, true, true},
        {"their removal, my removal", u"DELETE FROM LIST_OBJECTS WHERE FIO='A'"_s, true, true, true},
        // A column my statement does not write is none of my business.
        {"their address, my mark", u"UPDATE LIST_OBJECTS SET ADDRESS='Новая, 1' WHERE FIO='A'"_s, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty table, fresh rows and a new set on the same connection.
        fixture.exec(u"DELETE FROM LIST_OBJECTS"_s);
        const int id = fixture.addObject(u"A"_s, u"1"_s);
        fixture.addObject(u"B"_s, u"2"_s);
        DataSet objects(db);
        objects.setSelectSql(u"SELECT * FROM LIST_OBJECTS ORDER BY FIO"_s);
        objects.setModifySql(kObjectsModify);
        objects.setDeleteSql(u"Delete From LIST_OBJECTS where id_object=?old_id_object"_s);
        objects.open();
        ASSERT_EQ(objects.field(u"ID_OBJECT"_s).asInteger(), id);

        storeAsAnotherOperator(fixture.path(), c.othersChange);
        // The values as the other operator left them are what the table must still hold after a
        // refusal.
        const QString othersStatus =
            fixture.committedValue(u"SELECT STATUS FROM LIST_OBJECTS WHERE FIO='A'"_s).toString();
        const QVariant othersMark = fixture.committedValue(u"SELECT CHECK_GRID FROM LIST_OBJECTS WHERE FIO='A'"_s);
        try {
            if (c.remove) {
                objects.remove();
            } else {
                objects.edit();
                // 1 minus the mark turns 0 into 1 and 1 into 0, so the post always writes a value
                // different from the stored one.
                objects.field(u"CHECK_GRID"_s).setValue(1 - objects.field(u"CHECK_GRID"_s).asInteger());
                objects.post();
            }
            db.commitRetaining();
            // Reached only when neither remove nor post threw.
            EXPECT_FALSE(c.refused) << "stored over the other operator's work";
        } catch (const RowChangedByOther& refusal) {
            EXPECT_TRUE(c.refused) << refusal.text().toStdString();
            EXPECT_EQ(refusal.removed(), c.rowGone);
            EXPECT_TRUE(refusal.text().contains(u"другим оператором"_s)) << refusal.text().toStdString();
            // Commits so the committedValue checks below read the table as it now stands.
            db.commitRetaining();
            // Nothing of mine was written over theirs, and the list shows what is stored.
            EXPECT_EQ(fixture.committedValue(u"SELECT STATUS FROM LIST_OBJECTS WHERE FIO='A'"_s).toString(),
                      othersStatus);
            EXPECT_EQ(fixture.committedValue(u"SELECT CHECK_GRID FROM LIST_OBJECTS WHERE FIO='A'"_s), othersMark);
            EXPECT_EQ(objects.state(), DataSet::State::Browse);
            // When the other operator removed the row, the set drops it as well and only B
            // remains. Otherwise the row is refreshed with the other operator's values.
            if (c.rowGone) {
                EXPECT_EQ(objects.rowCount(), 1);
                EXPECT_EQ(objects.field(u"FIO"_s).asString(), u"B"_s);
            } else {
                EXPECT_EQ(objects.field(u"FIO"_s).asString(), u"A"_s);
                EXPECT_EQ(objects.field(u"STATUS"_s).asString(), othersStatus);
                EXPECT_EQ(objects.field(u"CHECK_GRID"_s).value(), othersMark);
            }
        }
    }
}

// The refusal names its row through the row label, applied to the values stored now. A renamed row
// is named by its new name, and a removed row by the name as it was read. The typed name is left
// out of the text but kept in operatorValues.
TEST_F(DataSetTest, ARefusedChangeNamesItsRowByWhatIsStoredNotByWhatWasTyped) {
    const struct {
        const char* name;
        QString othersChange;
        QString named; // the name the refusal gives the row
    } cases[] = {
        {"renamed by the other", u"UPDATE LIST_OBJECTS SET FIO='Кузнецов И. П.' WHERE FIO='A'"_s, u"Кузнецов И. П."_s},
        {"removed by the other", u"DELETE FROM LIST_OBJECTS WHERE FIO='A'"_s, u"A"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.exec(u"DELETE FROM LIST_OBJECTS"_s);
        fixture.addObject(u"A"_s, u"1"_s);
        DataSet objects(db);
        objects.setSelectSql(u"SELECT * FROM LIST_OBJECTS ORDER BY FIO"_s);
        objects.setModifySql(u"UPDATE LIST_OBJECTS SET FIO=:FIO WHERE ID_OBJECT=?old_ID_OBJECT"_s);
        // The label receives the set and a row index, and reads FIO by column index through
        // fieldIndex.
        objects.setRowLabel([](const DataSet& rows, int row) {
            return u"объект «%1»"_s.arg(rows.value(row, rows.fieldIndex(u"FIO"_s)).toString());
        });
        objects.open();
        storeAsAnotherOperator(fixture.path(), c.othersChange);
        objects.edit();
        objects.field(u"FIO"_s).setValue(u"Kuznetsov B"_s);
        try {
            objects.post();
            FAIL() << "stored over the other operator's work";
        } catch (const RowChangedByOther& refusal) {
            EXPECT_TRUE(refusal.text().contains(u"объект «"_s + c.named + u"»"_s)) << refusal.text().toStdString();
            EXPECT_FALSE(refusal.text().contains(u"Kuznetsov"_s)) << refusal.text().toStdString();
            EXPECT_EQ(refusal.operatorValues().value(u"FIO"_s), QVariant(u"Kuznetsov B"_s));
        }
        // Commits after each case so the next case's DELETE and inserts start from a clean
        // transaction.
        db.commitRetaining();
    }
}

// After each successful post, this operator's own stored values become the basis for the next
// comparison, so repeated edits are never taken for another operator's change.
TEST_F(DataSetTest, OneOperatorsEditsOneAfterAnotherAreNeverRefused) {
    const int id = fixture.addObject(u"A"_s, u"1"_s);
    // Starting from NULL for STATUS and CHECK_GRID makes the first round compare null values.
    fixture.exec(u"UPDATE LIST_OBJECTS SET STATUS=NULL, CHECK_GRID=NULL WHERE ID_OBJECT=%1"_s.arg(id));
    // The reading's time has 250 milliseconds and its text ends in a blank, so both must compare
    // exactly as read.
    addReading(db, id, u"101"_s, QDateTime(QDate(2020, 1, 1), QTime(10, 0, 5, 250)), pictureBytes(1, 100), u"12 "_s);
    addReading(db, id, u"102"_s, QDateTime(QDate(2020, 1, 2), QTime(10, 0)), {}, {});

    DataSet objects(db);
    objects.setSelectSql(u"SELECT * FROM LIST_OBJECTS"_s);
    objects.setModifySql(kObjectsModify);
    objects.open();
    DataSet readings(db);
    readings.setSelectSql(kReadingsSelect);
    readings.setModifySql(kReadingsModify);
    readings.setDeleteSql(kReadingsDelete);
    readings.setMaster(&objects);
    readings.open();

    // Nulls, a text with a trailing blank and a time with milliseconds are all compared as they were read.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        objects.edit();
        objects.field(u"CHECK_GRID"_s).setValue(round % 2);
        // Over the rounds, CHECK_GRID takes 0, 1, 0 and STATUS takes "Работает", null, "Работает",
        // so each round changes the values stored by the round before.
        objects.field(u"STATUS"_s).setValue(round == 1 ? QVariant() : QVariant(u"Работает"_s));
        EXPECT_NO_THROW(objects.post());
        db.commitRetaining();
        for (int row = 0; row < readings.rowCount(); ++row) {
            readings.moveTo(row);
            readings.edit();
            // Over the rounds, READINGS takes "0 ", "1 " and null, keeping a trailing blank in the
            // first two.
            readings.field(u"READINGS"_s).setValue(round == 2 ? QVariant() : QVariant(u"%1 "_s.arg(round)));
            readings.field(u"ERROR"_s).setValue(99);
            EXPECT_NO_THROW(readings.post());
            db.commitRetaining();
        }
    }
    // Both readings of the object received ERROR 99.
    EXPECT_EQ(fixture.committedValue(u"SELECT COUNT(*) FROM IMAGE_OBJECT_DATE WHERE ERROR=99"_s).toInt(), 2);
    // Removal uses ID_IMAG as read after all the edits, so the delete still finds its row and one
    // reading remains.
    readings.first();
    EXPECT_NO_THROW(readings.remove());
    db.commitRetaining();
    EXPECT_EQ(fixture.committedValue(u"SELECT COUNT(*) FROM IMAGE_OBJECT_DATE"_s).toInt(), 1);
}
