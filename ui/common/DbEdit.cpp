/*
 * Keeps a QLineEdit and one named field of a data set's current row in step, both ways. Every data
 * set signal leads to refresh(), which pulls the value into the edit. The operator's typing leads
 * to typed(), which opens the row for editing and writes the field. The column is looked up by
 * name on each call, so the binding keeps working across closing and reopening.
 */
#include "ui/common/DbEdit.h"

#include "db/DataSet.h"
#include "ui/common/DataSetModel.h"
#include "ui/common/ErrorReport.h"

#include <QLineEdit>

namespace vornic {

DbEdit::DbEdit(QLineEdit* edit, DataSet& dataSet, QString field, QObject* parent)
    : QObject(parent), edit_(edit), dataSet_(dataSet), field_(std::move(field)) {
    for (auto signal : {&DataSet::opened, &DataSet::closed, &DataSet::positioned})
        connect(&dataSet_, signal, this, &DbEdit::refresh);
    // A change to any row other than the current one leaves the edit as it is.
    connect(&dataSet_, &DataSet::rowChanged, this, [this](int row) {
        if (row == dataSet_.currentRow())
            refresh();
    });
    connect(&dataSet_, &DataSet::rowRemoved, this, &DbEdit::refresh);
    // Only the operator's typing edits the row; text set by refresh() does not.
    connect(edit_, &QLineEdit::textEdited, this, &DbEdit::typed);
    refresh();
}

void DbEdit::refresh() {
    // The column is -1 while the data set is closed or has no such field, and the edit then shows
    // empty text.
    const int column = dataSet_.isOpen() ? dataSet_.fieldIndex(field_) : -1;
    const int row = dataSet_.currentRow();
    const QString text = column >= 0 && row >= 0 ? displayText(dataSet_.value(row, column)) : QString();
    // Equal text is not set again, so the cursor does not jump. setText does not emit textEdited,
    // so refreshing never writes back into the row.
    if (edit_->text() != text) {
        const int cursor = edit_->cursorPosition();
        edit_->setText(text);
        // The old cursor is clamped to the new length. For example, a cursor at 5 over the new
        // text "12" lands at 2.
        edit_->setCursorPosition(std::min<int>(cursor, static_cast<int>(text.size())));
    }
}

void DbEdit::typed(const QString& text) {
    // A failure from edit() or setValue() is shown by the error report and goes no further. The
    // typed text stays in the edit.
    reportFailures([&] {
        const int column = dataSet_.isOpen() ? dataSet_.fieldIndex(field_) : -1;
        if (column < 0 || dataSet_.currentRow() < 0)
            return;
        dataSet_.edit();
        dataSet_.setValue(column, emptyIsNull_ && text.isEmpty() ? QVariant() : QVariant(text));
    });
}

} // namespace vornic
