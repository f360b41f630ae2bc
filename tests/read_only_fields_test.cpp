/*
 * Checks that the fields which show stored values in the reading editor, the recognition review
 * and the object journal cannot be edited but stay enabled. It also checks that their text
 * contrasts with the background by at least 4.5 and that their background differs from an editable
 * field in the same dialog. The helpers read the colours from the palette group and role each
 * field actually paints with; for a multi-line field they look through the scroll area to its
 * viewport. A second test checks that setReadOnlyField can turn a field back into ordinary input
 * and give it the ordinary palette again.
 */
#include "support/MainWindowFixture.h"
#include "ui/common/ReadOnlyField.h"
#include "ui/objects/Service.h"
#include "ui/readings/Edit_resupt.h"
#include "ui/readings/Problem_object.h"

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <cmath>
#include <functional>

using namespace vornic;

namespace {

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double luminance(const QColor& colour) {
    // Undoes the sRGB transfer curve. Small channel values are linear with slope 1/12.92, and
    // larger ones follow the 2.4 power. A channel of 0.5 gives ((0.5 + 0.055) / 1.055)^2.4, about
    // 0.214.
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    // Weights the linear channels by how much each adds to perceived brightness, so white gives 1
    // and black gives 0.
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // Taking the max and min makes the ratio at least 1 whichever colour comes first, and the 0.05
    // added to both keeps black from dividing by zero. Black on white gives 1.05 / 0.05 = 21, the
    // largest ratio possible.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The group the field paints with in its present state.
QPalette::ColorGroup paintedGroup(const QWidget* field) {
    // Disabled takes precedence. Otherwise the group depends on whether the field's window is
    // active, and only one of the three dialogs shown below can be.
    if (!field->isEnabled())
        return QPalette::Disabled;
    return field->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
}

// A text field paints its text with the Text role over its Base role; a multi-line field's background is its
// viewport's.
QColor paintedBase(const QWidget* field) {
    // A QPlainTextEdit is a scroll area whose visible background belongs to its viewport, so
    // palette and background role are read there. A QLineEdit paints its own background.
    const auto* area = qobject_cast<const QAbstractScrollArea*>(field);
    const QWidget* background = area ? area->viewport() : field;
    return background->palette().color(paintedGroup(field), background->backgroundRole());
}

QColor paintedText(const QWidget* field) {
    return field->palette().color(paintedGroup(field), QPalette::Text);
}

bool isReadOnly(const QWidget* field) {
    if (const auto* line = qobject_cast<const QLineEdit*>(field))
        return line->isReadOnly();
    // Assumes a QPlainTextEdit once the line-edit cast fails; the table below passes only these
    // two kinds.
    return qobject_cast<const QPlainTextEdit*>(field)->isReadOnly();
}

// Uses the base fixture's test database, main window and data sets unchanged.
class ReadOnlyFieldsTest : public test::MainWindowTest {};

} // namespace

TEST_F(ReadOnlyFieldsTest, ShownValuesAreReadableSelectableAndNotEditable) {
    const int object = fixture.addObject(QStringLiteral("Иванов И. И."), QStringLiteral("860001"));
    // One reading dated 1 May at 08:00 plus one journal entry a day later, so every field checked
    // below has a value.
    fixture.addReading({object,
                        QStringLiteral("101"),
                        QDateTime(QDate(2024, 5, 1), QTime(8, 0)),
                        {},
                        QStringLiteral("00123"),
                        50,
                        20,
                        2,
                        1});
    fixture.exec(QStringLiteral("INSERT INTO STATUS_OBJECT (ID_OBJECT, STATUS_DATE, STATUS_STRING) "
                                "VALUES (%1, '2024-05-02', 'Заменена батарея')")
                     .arg(object));
    openWindow();
    // The editor shows the readings list's current row, so the list is opened before the editor is
    // built.
    readings().open();

    TForm5 editor(context(), objects(), readings(), window.get());
    TForm11 review(context(), window.get());
    TForm8 journal(context(), objects(), window.get());
    // All three dialogs are shown and exposed before any palette is read, since the painted group
    // depends on the live enabled and active state.
    for (QDialog* shown :
         {static_cast<QDialog*>(&editor), static_cast<QDialog*>(&review), static_cast<QDialog*>(&journal)}) {
        shown->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    }
    // The journal fills its memo after showing, so the test waits for the text rather than reading
    // it at once.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return journal.form().Memo1->toPlainText() == QStringLiteral("Заменена батарея"); }));

    // Each shown field is paired with an editable field of the same dialog. The journal has none,
    // so its fields are checked only for read-only state, enabled state and contrast.
    const struct {
        const char* name;
        QWidget* field;
        QWidget* editableBeside; // a field of the same window the operator types into
    } fields[] = {
        {"editor date", editor.form().DBEdit2, editor.form().DBEdit3},
        {"editor scanner", editor.form().DBEdit1, editor.form().DBEdit3},
        {"review name", review.form().DBEdit1, review.form().DBEdit5},
        {"review address", review.form().DBEdit2, review.form().DBEdit5},
        {"review scanner", review.form().DBEdit3, review.form().DBEdit5},
        {"review date", review.form().DBEdit4, review.form().DBEdit5},
        {"review recognition", review.form().DBEdit6, review.form().DBEdit5},
        {"journal date", journal.form().MaskEdit1, nullptr},
        {"journal text", journal.form().Memo1, nullptr},
    };
    for (const auto& shown : fields) {
        SCOPED_TRACE(shown.name);
        EXPECT_TRUE(isReadOnly(shown.field));
        // Enabled, so that its text can be selected and copied.
        EXPECT_TRUE(shown.field->isEnabled());
        // 4.5 is the guidelines' minimum ratio for normal-size text.
        EXPECT_GE(contrast(paintedText(shown.field), paintedBase(shown.field)), 4.5);
        if (shown.editableBeside) {
            EXPECT_FALSE(isReadOnly(shown.editableBeside));
            // A shown value must be told apart from input by its background, not only by refusing
            // keys.
            EXPECT_NE(paintedBase(shown.field), paintedBase(shown.editableBeside));
        }
    }

    // Typing into a shown value changes nothing.
    const QString date = editor.form().DBEdit2->text();
    // An empty date would let the unchanged-text check below pass without proving anything.
    EXPECT_FALSE(date.isEmpty());
    editor.form().DBEdit2->setFocus();
    // Keys go to the focused read-only field, and its text must come out the same.
    QTest::keyClicks(editor.form().DBEdit2, QStringLiteral("99"));
    EXPECT_EQ(editor.form().DBEdit2->text(), date);
}

TEST(ReadOnlyField, AFieldOpenedForInputLooksLikeEveryOtherInputAgain) {
    QWidget window;
    auto* shown = new QLineEdit(&window);
    auto* typed = new QLineEdit(&window);
    // The bare window is never shown or activated, so the Inactive group is the one compared.
    setReadOnlyField(shown);
    EXPECT_NE(shown->palette().color(QPalette::Inactive, QPalette::Base),
              typed->palette().color(QPalette::Inactive, QPalette::Base));
    // Passing false must undo both parts: the field accepts input again, and its whole palette
    // equals that of a field never marked.
    setReadOnlyField(shown, false);
    EXPECT_FALSE(shown->isReadOnly());
    EXPECT_EQ(shown->palette(), typed->palette());
}
