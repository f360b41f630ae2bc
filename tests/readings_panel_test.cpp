/*
 * These tests drive the main window's readings panel through stored objects and readings, and
 * check the picture, the two gauges and the signal-type label after each move of the current row.
 * The fixture fills the database before openWindow() is called, and the tests move rows through
 * the objects() and readings() models. Title clicks on the readings grid set their order. Each
 * reading is added with the fields object, id, date, picture bytes, a second id, two gauge values,
 * a signal-type code and a doubt flag. The last test also paints the window and reads grid pixels,
 * to check the row colours as they are drawn.
 */
#include "support/MainWindowFixture.h"
#include "ui/common/Gauge.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace vornic;
using vornic::test::TestDatabase;

namespace {

// Encodes a single-colour image of the given size as JPEG bytes in memory, so that a decoded
// picture can be matched by its pixel size alone.
QByteArray jpeg(const QColor& colour, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// Gives noon on the given day, so that the readings' order follows the day number: day(1) sorts
// before day(2).
QDateTime day(int d) {
    return QDateTime(QDate(2024, 5, d), QTime(12, 0));
}

class ReadingsPanelTest : public vornic::test::MainWindowTest {
protected:
    Ui::TForm1& form() { return window->form(); }
    // The panel says that the current reading has no picture to show, and shows none of an earlier one.
    bool showsNoPicture() {
        return form().Image2->isVisibleTo(window.get()) && form().Image2->pixmap().isNull() &&
               form().Image2->text() == QStringLiteral("Нет снимка");
    }
};

} // namespace

TEST_F(ReadingsPanelTest, EachReadingUpdatesOnlyWhatItHoldsAndADialOnlyItsOwnPicture) {
    const int battery = fixture.addObject(QStringLiteral("Батарейный"), QStringLiteral("1"));
    // Oldest first below, so that the list walks them in this order once sorted.
    const QByteArray good = jpeg(Qt::red, QSize(40, 30));
    // Keeps the real JPEG header and half the data, then adds 200 filler bytes, so the bytes still
    // look like a JPEG but fail to decode.
    QByteArray corrupt = good.left(good.size() / 2);
    corrupt.append(QByteArray(200, '\x55'));
    fixture.addReading({battery, QStringLiteral("1"), day(1), good, QStringLiteral("1"), 50, 20, 2, 0});
    // These bytes start like a GIF, not a JPEG. Leaving both gauge values empty checks that the
    // earlier levels stay, and code 7 gets no network name.
    fixture.addReading({battery, QStringLiteral("2"), day(2), QByteArray("GIF89a"), QStringLiteral("2"), {}, {}, 7, 0});
    fixture.addReading({battery, QStringLiteral("3"), day(3), {}, QStringLiteral("3"), 150, -5, 4, 0});
    // Here the first gauge is empty and the second is 31, so only the second gauge changes: it
    // stays at 100 and goes to 31.
    fixture.addReading({battery, QStringLiteral("4"), day(4), corrupt, QStringLiteral("4"), {}, 31, {}, 0});
    openWindow();
    EXPECT_FALSE(form().Gauge1->isShowing()) << "no reading, no level";
    EXPECT_FALSE(form().Gauge2->isShowing());
    EXPECT_EQ(form().Label1->text(), QStringLiteral("Тип сигнала станции"));

    // The default order is newest first, so one title click turns it to oldest first. It also
    // opens the readings and shows reading 1.
    window->DBGrid2TitleClick(3); // oldest first: opens the readings and shows the first
    ASSERT_EQ(readings().rowCount(), 4);
    EXPECT_TRUE(form().Image2->isVisibleTo(window.get()));
    EXPECT_EQ(form().Image2->pixmap().size(), QSize(40, 30));
    EXPECT_EQ(form().Gauge1->progress(), 50);
    EXPECT_EQ(form().Gauge2->progress(), 20);
    EXPECT_EQ(form().Label1->text(), QStringLiteral("Тип сигнала станции: GPRS"));
    EXPECT_TRUE(form().Image2->text().isEmpty());

    readings().next(); // no JPEG: no picture; empty gauges, unknown network type: kept
    EXPECT_TRUE(showsNoPicture());
    EXPECT_EQ(form().Gauge1->progress(), 50);
    EXPECT_EQ(form().Gauge2->progress(), 20);
    EXPECT_EQ(form().Label1->text(), QStringLiteral("Тип сигнала станции: GPRS"));

    // This reading has 150 and -5, which the gauges clamp to their 0..100 range: 150 shows as 100
    // and -5 as 0.
    readings().next(); // no picture at all; values out of range are clamped
    EXPECT_TRUE(showsNoPicture());
    EXPECT_EQ(form().Gauge1->progress(), 100);
    EXPECT_EQ(form().Gauge2->progress(), 0);
    EXPECT_EQ(form().Label1->text(), QStringLiteral("Тип сигнала станции: 3G"));

    readings().next(); // a JPEG that fails to decode
    EXPECT_TRUE(showsNoPicture());
    EXPECT_EQ(form().Gauge1->progress(), 100);
    EXPECT_EQ(form().Gauge2->progress(), 31);

    // Moving back must decode reading 1's picture again and clear the no-picture caption, because
    // the failed JPEG before it left the caption in place.
    readings().moveTo(0); // back to the first: its own picture again
    EXPECT_EQ(form().Image2->pixmap().size(), QSize(40, 30));
    EXPECT_TRUE(form().Image2->text().isEmpty());
    // No message box may appear for the bad GIF or JPEG bytes. Each failure shows only as a
    // missing picture.
    EXPECT_TRUE(services.messages.shown.isEmpty());
}

TEST_F(ReadingsPanelTest, MainsPoweredObjectsShowThePlugInsteadOfTheBatteryGauge) {
    const int mains = fixture.addObject(QStringLiteral("А сеть"), QStringLiteral("1"));
    // The power text has spaces around it, yet the plug still shows, so the check ignores
    // whitespace at both ends.
    fixture.exec(
        QStringLiteral("UPDATE LIST_OBJECTS SET POWER_DEVICES='  Электрическая сеть ' WHERE ID_OBJECT=%1").arg(mains));
    const int battery = fixture.addObject(QStringLiteral("Б батарея"), QStringLiteral("2"));
    fixture.exec(QStringLiteral("UPDATE LIST_OBJECTS SET POWER_DEVICES='Аккумулятор' WHERE ID_OBJECT=%1").arg(battery));
    const int none = fixture.addObject(QStringLiteral("В без показаний"), QStringLiteral("3"));
    fixture.addReading({mains, QStringLiteral("1"), day(1), {}, QStringLiteral("1"), 40, 60, 1, 0});
    fixture.addReading({battery, QStringLiteral("2"), day(1), {}, QStringLiteral("1"), 70, 55, 1, 0});
    Q_UNUSED(none);
    openWindow();
    // Sorting by name makes the order "А", "Б", "В". That fixes the moves below: first the mains
    // object, then the battery one, then the one without readings.
    window->DBGrid1TitleClick(1); // by name
    readings().open();
    EXPECT_TRUE(form().Image1->isVisibleTo(window.get()));
    EXPECT_FALSE(form().Gauge1->isVisibleTo(window.get()));
    EXPECT_FALSE(form().Label7->isVisibleTo(window.get()));
    EXPECT_TRUE(form().Gauge2->isVisibleTo(window.get()));

    objects().next();
    EXPECT_FALSE(form().Image1->isVisibleTo(window.get()));
    EXPECT_TRUE(form().Gauge1->isVisibleTo(window.get()));
    EXPECT_EQ(form().Gauge1->progress(), 70);

    // The object with no readings has no power set, so the battery gauge is visible again but
    // shows no level.
    objects().next(); // no readings: no level of another object's reading stays beside it
    EXPECT_TRUE(readings().isEmpty());
    EXPECT_FALSE(form().Gauge1->isShowing());
    EXPECT_FALSE(form().Gauge2->isShowing());
    EXPECT_EQ(form().Label1->text(), QStringLiteral("Тип сигнала станции"));
    EXPECT_TRUE(form().Gauge1->isVisibleTo(window.get()));
}

TEST_F(ReadingsPanelTest, AnObjectWithoutReadingsShowsNoDialOfTheObjectBefore) {
    const int read = fixture.addObject(QStringLiteral("А с показаниями"), QStringLiteral("1"));
    fixture.addObject(QStringLiteral("Б без показаний"), QStringLiteral("2"));
    fixture.addReading(
        {read, QStringLiteral("1"), day(1), jpeg(Qt::blue, QSize(40, 30)), QStringLiteral("1"), {}, {}, {}, 0});
    openWindow();
    EXPECT_TRUE(showsNoPicture()) << "no reading shown yet";
    window->DBGrid1TitleClick(1); // by name
    readings().open();
    EXPECT_EQ(form().Image2->pixmap().size(), QSize(40, 30));

    objects().next();
    readings().open();
    EXPECT_TRUE(readings().isEmpty());
    EXPECT_TRUE(showsNoPicture());

    objects().moveTo(0);
    readings().open();
    EXPECT_EQ(form().Image2->pixmap().size(), QSize(40, 30));
    // Closing the readings model stands for the moment while the object changes, and no picture
    // from before may stay on screen.
    readings().close(); // as while the current object moves, before its readings are read
    EXPECT_TRUE(showsNoPicture());
    readings().open();
    // Deleting the only reading leaves an empty set, which must clear the picture as well.
    readings().remove(); // its only reading deleted
    EXPECT_TRUE(showsNoPicture());
    EXPECT_TRUE(services.messages.shown.isEmpty());
}

TEST_F(ReadingsPanelTest, TitleClicksToggleTheOrderAndDoubtfulRowsAreCreamUnlessSelected) {
    const int id = fixture.addObject(QStringLiteral("А"), QStringLiteral("1"));
    fixture.addReading({id, QStringLiteral("1"), day(1), {}, QStringLiteral("1"), {}, {}, {}, 0});
    fixture.addReading({id, QStringLiteral("2"), day(2), {}, QStringLiteral("2"), {}, {}, {}, 1});
    // The doubt flag here is 99. The test expects only flag 1 to get the cream colour, and 0 and
    // 99 to get no background.
    fixture.addReading({id, QStringLiteral("3"), day(3), {}, QStringLiteral("3"), {}, {}, {}, 99});
    openWindow();
    readings().open();
    const auto firstId = [&] { return readings().value(0, readings().fieldIndex(QStringLiteral("ID_IMAG"))); };
    EXPECT_EQ(firstId().toString(), QStringLiteral("3")) << "newest first";
    window->DBGrid2TitleClick(1);
    EXPECT_EQ(firstId().toString(), QStringLiteral("1"));
    // Any column title flips the order, not only the date column: from oldest first back to newest
    // first.
    window->DBGrid2TitleClick(5); // any title
    EXPECT_EQ(firstId().toString(), QStringLiteral("3"));

    DbGrid* grid = form().DBGrid2;
    // Newest first gives row 0 the flag 99, row 1 the flag 1 and row 2 the flag 0.
    EXPECT_EQ(grid->rowBackground(1), QColor(255, 247, 226)) << "doubtful";
    EXPECT_EQ(grid->rowBackground(0), std::nullopt) << "confirmed by the operator";
    EXPECT_EQ(grid->rowBackground(2), std::nullopt);

    window->show();
    // The grid must be shown and exposed before grab() can capture the painted cells.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    readings().moveTo(0);
    const auto pixelOfRow = [&](int row) {
        const QImage image = grid->viewport()->grab().toImage();
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        // The point is taken two pixels inside the cell's top-right corner, away from the grid
        // lines, so it reads only the background fill.
        return QColor(image.pixel(cell.right() - 2, cell.top() + 2));
    };
    EXPECT_EQ(pixelOfRow(1), QColor(255, 247, 226));
    readings().moveTo(1);
    // Selection paints over the cream colour, so a selected doubtful row is drawn in the selection
    // grey.
    EXPECT_EQ(pixelOfRow(1), QColor(221, 221, 221)) << "a selected doubtful row is grey";
}
