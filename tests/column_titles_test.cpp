/*
 * Checks that every visible column title in the main window and in eight dialogs fits its header
 * section when each window first opens. expectWholeTitles walks each table view of a window, skips
 * hidden headers and hidden columns, and compares each section's width with neededWidth.
 * neededWidth adds the header's margins and, where a sort indicator shows, the mark's size plus
 * one more margin. The dialogs share the fixture's context and are shown, checked and hidden one
 * at a time.
 */
#include "support/MainWindowFixture.h"
#include "ui/objects/Editor_bd.h"
#include "ui/objects/Scanner_maintenance.h"
#include "ui/objects/Service.h"
#include "ui/readings/Problem_object.h"
#include "ui/readings/Suspicious_readings.h"
#include "ui/reports/Expense_reports.h"
#include "ui/reports/Generate_reports.h"
#include "ui/reports/Notrespondentsscanners.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QTest>

#include <memory>
#include <vector>

using namespace vornic;

namespace {

// What a title needs to show whole: its text in the header's font between the header's margins, and the sort
// mark beside it where the header shows one.
int neededWidth(const QHeaderView* header, const QString& title) {
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // For example, a title 60 px wide with a 4 px margin needs 68 px; with a 12 px sort mark shown
    // it needs 68 + 12 + 4 = 84 px.
    int width = header->fontMetrics().horizontalAdvance(title) + 2 * margin;
    if (header->isSortIndicatorShown())
        width += header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin;
    return width;
}

void expectWholeTitles(const QWidget& window) {
    const QList<QTableView*> grids = window.findChildren<QTableView*>();
    // A window with no grid fails instead of passing with nothing checked; the assertion returns
    // only from this helper, so the caller goes on to the next window.
    ASSERT_FALSE(grids.isEmpty());
    for (const QTableView* grid : grids) {
        const QHeaderView* header = grid->horizontalHeader();
        if (header->isHidden())
            continue; // no titles to cut (a date picker's calendar)
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            const QString title = grid->model()->headerData(column, Qt::Horizontal).toString();
            SCOPED_TRACE(grid->objectName().toStdString() + ": " + title.toStdString());
            // A section exactly as wide as the title needs passes.
            EXPECT_GE(header->sectionSize(column), neededWidth(header, title));
        }
    }
}

class ColumnTitlesTest : public test::MainWindowTest {};

} // namespace

TEST_F(ColumnTitlesTest, EveryTitleFitsItsColumnAtTheOpeningWidth) {
    openWindow();
    window->show();
    // The check waits for exposure, so it reads the section sizes the window has on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    {
        SCOPED_TRACE("main window");
        expectWholeTitles(*window);
    }

    std::vector<std::unique_ptr<QDialog>> windows;
    windows.push_back(std::make_unique<TForm4>(context()));
    windows.push_back(std::make_unique<TForm8>(context(), objects()));
    windows.push_back(std::make_unique<TForm11>(context()));
    windows.push_back(std::make_unique<TForm14>(context()));
    windows.push_back(std::make_unique<TForm16>(context()));
    windows.push_back(std::make_unique<TForm13>(context()));
    windows.push_back(std::make_unique<TForm3>(context(), objects()));
    windows.push_back(std::make_unique<TForm10>(context()));
    for (const std::unique_ptr<QDialog>& shown : windows) {
        SCOPED_TRACE(shown->metaObject()->className());
        shown->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.get()));
        expectWholeTitles(*shown);
        // Each dialog is hidden before the next is shown, but all stay alive until the vector is
        // destroyed at the end of the test.
        shown->hide();
    }
}
