/*
 * Shows a DataSet as a row-selecting, read-only table through a DataSetModel and keeps the view's
 * current row and the data set's current row in step. showDataSetRow() moves the view to the data
 * set, and followView() moves the data set to the view. The following_ flag stops each from
 * setting off the other. A private delegate paints each row's background from a callback and lets
 * per-column painters draw over the cell.
 */
#include "ui/common/DbGrid.h"

#include "db/DataSet.h"
#include "ui/common/ErrorReport.h"
#include "ui/common/WindowLayout.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace vornic {
namespace {

class GridDelegate final : public QStyledItemDelegate {
public:
    explicit GridDelegate(DbGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        // The focus frame is dropped from every cell, so that only the row's colour marks where
        // the grid stands.
        cell.state &= ~QStyle::State_HasFocus;
        const bool selected = cell.state & QStyle::State_Selected;
        // A selected row always takes kSelectedRow. Any other row takes what the rowBackground
        // callback gives, and if it gives nothing, the style's own colours stay.
        const std::optional<QColor> background =
            selected ? std::optional<QColor>(DbGrid::kSelectedRow) : grid_->rowBackground(index.row());
        if (background) {
            // The selected state is cleared so that the style fills the given brush instead of its
            // highlight colour, and black text stays readable on it.
            cell.state &= ~QStyle::State_Selected;
            cell.backgroundBrush = *background;
            cell.palette.setColor(QPalette::Text, Qt::black);
        }
        const QWidget* widget = cell.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        // A column painter draws after the style, on top of the cell. save() and restore() keep
        // its pen and brush changes from reaching the next cell.
        if (const DbGrid::CellPainter* paintCell = grid_->cellPainter(index.column())) {
            painter->save();
            (*paintCell)(painter, option.rect, index.row());
            painter->restore();
        }
    }

private:
    DbGrid* grid_;
};

} // namespace

DbGrid::DbGrid(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(false);
    setWordWrap(false);
    // Moving from cell to cell by Tab would wrap to the next row: the current row would change unseen, and no key
    // would lead out of the list.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    // Each row is the font's height plus 6 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    setItemDelegate(new GridDelegate(this));
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DbGrid::titleClicked);
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { Q_EMIT rowDoubleClicked(index.row()); });
}

void DbGrid::bind(DataSet& dataSet, QList<GridColumn> columns) {
    dataSet_ = &dataSet;
    model_ = new DataSetModel(dataSet, std::move(columns), this);
    setModel(model_);
    // Each column starts at its design width, but never narrower than its title, and columns
    // marked invisible are hidden.
    for (int i = 0; i < model_->columns().size(); ++i) {
        setColumnHidden(i, !model_->columns()[i].visible);
        setColumnWidth(i, openingWidth(this, i, model_->columns()[i].designWidth));
    }
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, &DbGrid::followView);
    connect(&dataSet, &DataSet::positioned, this, &DbGrid::showDataSetRow);
    connect(&dataSet, &DataSet::opened, this, &DbGrid::showDataSetRow);
    showDataSetRow();
}

std::optional<QColor> DbGrid::rowBackground(int row) const {
    return rowBackground_ ? rowBackground_(row) : std::nullopt;
}

const DbGrid::CellPainter* DbGrid::cellPainter(int column) const {
    const auto found = cellPainters_.constFind(column);
    return found == cellPainters_.constEnd() ? nullptr : &found.value();
}

void DbGrid::showDataSetRow() {
    const int row = dataSet_->currentRow();
    // A row the model does not have yet is not shown. While a move is already under way, the call
    // does nothing, so that no loop starts.
    if (row < 0 || row >= model_->rowCount() || following_)
        return;
    int column = 0;
    // The current index is put on the first visible column, so that it falls on a cell that is
    // shown.
    while (column < model_->columnCount() && isColumnHidden(column))
        ++column;
    // setCurrentIndex emits currentRowChanged, and with following_ set, followView() ignores it
    // instead of moving the data set back.
    following_ = true;
    const QModelIndex index = model_->index(row, column);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
    following_ = false;
}

void DbGrid::followView(const QModelIndex& current) {
    if (following_ || !current.isValid() || !dataSet_->isOpen() || current.row() == dataSet_->currentRow())
        return;
    // When the row-leave check refuses, the view snaps back to the data set's row, and the data
    // set does not move.
    if (rowLeaveCheck_ && !rowLeaveCheck_()) {
        showDataSetRow();
        return;
    }
    following_ = true;
    // A failed move is shown by the error report. The check below then puts the view back on the
    // row where the data set stayed.
    reportFailures([&] { dataSet_->moveTo(current.row()); });
    following_ = false;
    if (current.row() != dataSet_->currentRow())
        showDataSetRow(); // the data set could not move (a row it had to store was refused)
}

} // namespace vornic
