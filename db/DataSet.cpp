/*
 * Holds the rows of a select as a cached, editable list over the database: the select is opened
 * with its named parameters bound and rows are read in batches into packed buffers, decoded only
 * when a value is asked for. One current row can be edited or inserted in a separate edit buffer,
 * then stored through the modify, insert or delete SQL, with a guard against rows changed by
 * others meanwhile. A detail set follows its master by reopening on the master's positioned and
 * opened signals, and every data set closes when the database announces a transaction ending.
 * Field reads and writes one column of the current row through its data set.
 */
#include "db/DataSet.h"

#include "base/DateText.h"
#include "base/EventLog.h"
#include "base/Failure.h"
#include "base/Windows1251.h"
#include "db/ChangeGuard.h"
#include "db/DatabaseError.h"
#include "db/DatabaseReason.h"
#include "db/SqlParameters.h"
#include "db/Statement.h"

#include <optional>

namespace vornic {
namespace {

// Display text of a value: null or invalid give empty text, dates are widened to date and time,
// doubles keep 15 significant digits with a decimal comma (2.5 gives "2,5"), and a blob is shown
// only as "(BLOB)" without reading it.
QString textOf(const QVariant& value) {
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return dateTimeText(value.toDateTime());
    case QMetaType::QDate:
        return dateTimeText(value.toDate().startOfDay());
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 15).replace(u'.', u',');
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<BlobId>())
        return QStringLiteral("(BLOB)");
    return value.toString();
}

Failure notEditing() {
    return Failure(QStringLiteral("Набор данных не в режиме редактирования или вставки."));
}

} // namespace

// ---- Field

QString Field::name() const {
    return dataSet_->fieldNames().at(column_);
}

QVariant Field::value() const {
    // With no current row the value is an invalid QVariant; while the row is edited or inserted,
    // DataSet::value returns the edit buffer, so a field shows what was typed.
    const int row = dataSet_->currentRow();
    return row < 0 ? QVariant() : dataSet_->value(row, column_);
}

bool Field::isNull() const {
    const QVariant v = value();
    return v.isNull() || !v.isValid();
}

// Blob and byte-array columns are read whole through asBytes (a blob from the database) and
// decoded from Windows-1251; every other type goes through the display text.
QString Field::asString() const {
    const QVariant v = value();
    if (v.metaType() == QMetaType::fromType<BlobId>() || v.typeId() == QMetaType::QByteArray)
        return windows1251::decode(asBytes());
    return textOf(v);
}

// Null gives 0 rather than an error; a string is trimmed first, so " 42 " gives 42; anything that
// does not convert throws Failure quoting the value.
int Field::asInteger() const {
    const QVariant v = value();
    if (v.isNull() || !v.isValid())
        return 0;
    bool ok = false;
    const int number = v.typeId() == QMetaType::QString ? v.toString().trimmed().toInt(&ok) : v.toInt(&ok);
    if (!ok)
        throw Failure(QStringLiteral("'%1' не является целым числом.").arg(textOf(v)));
    return number;
}

QDateTime Field::asDateTime() const {
    const QVariant v = value();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    return v.toDateTime();
}

QByteArray Field::asBytes() const {
    const int row = dataSet_->currentRow();
    return row < 0 ? QByteArray() : dataSet_->bytes(row, column_);
}

// Goes to the current row of the data set, which throws unless it is in Edit or Insert state.
void Field::setValue(const QVariant& value) {
    dataSet_->setValue(column_, value);
}

// ---- DataSet

DataSet::DataSet(Database& database, QObject* parent) : QObject(parent), database_(database) {
    // A full commit ends the transaction under every open cursor.
    connect(&database_, &Database::transactionEnding, this, &DataSet::close, Qt::DirectConnection);
}

DataSet::~DataSet() = default;

// Every connection from the previous master to this set is dropped, not only the two made here.
// Following reopens only a set already open, so attaching a master never opens a closed detail.
void DataSet::setMaster(DataSet* master) {
    if (master_)
        disconnect(master_, nullptr, this, nullptr);
    master_ = master;
    if (!master_)
        return;
    const auto follow = [this] {
        if (isOpen())
            reopen();
    };
    connect(master_, &DataSet::positioned, this, follow);
    connect(master_, &DataSet::opened, this, follow);
}

void DataSet::setParameter(const QString& name, const QVariant& value) {
    parameters_.insert(name.toUpper(), value);
}

// A master column of the same name wins over a parameter set here, but only while the master has a
// current row; names match regardless of case.
QVariant DataSet::parameterValue(const QString& name) const {
    if (master_ && master_->currentRow() >= 0) {
        const int column = master_->fieldIndex(name);
        if (column >= 0)
            return master_->value(master_->currentRow(), column);
    }
    return parameters_.value(name.toUpper());
}

// Opening is split so that a caller can open without the signals and announce later; open does
// both.
void DataSet::open() {
    if (isOpen())
        return;
    openQuietly();
    announceOpened();
}

void DataSet::openQuietly() {
    if (isOpen())
        return;
    const ParsedStatement parsed = parseNamedParameters(selectSql_);
    // The lock is held while the statement is prepared, bound, opened and its first batch read.
    auto guard = database_.lock();
    auto select = std::make_unique<Statement>(database_, parsed.sql);
    for (int i = 0; i < parsed.parameters.size(); ++i)
        select->bind(i, parameterValue(parsed.parameters[i].field));
    select->open();

    fieldNames_ = select->columnNames();
    fieldIndex_.clear();
    binaryColumns_.assign(static_cast<size_t>(fieldNames_.size()), false);
    for (int i = 0; i < fieldNames_.size(); ++i) {
        fieldIndex_.insert(fieldNames_[i].toUpper(), i);
        binaryColumns_[static_cast<size_t>(i)] = select->isBinaryColumn(i);
    }
    // Nothing of the set changes until the statement has opened, so a select that throws leaves
    // the set as it was.
    select_ = std::move(select);
    rows_.clear();
    packedRows_.clear();
    current_ = -1;
    modified_ = false;
    state_ = State::Browse;
    readRows(kFetchBatch);
}

// Views learn of the whole first batch before opened; the first row then becomes current, and its
// positioned signal makes detail sets reopen. An empty result leaves no current row and emits no
// positioned.
void DataSet::announceOpened() {
    if (!rows_.empty())
        Q_EMIT rowsFetched(0, rowCount() - 1);
    Q_EMIT opened();
    if (!rows_.empty())
        setCurrent(0);
}

// aboutToClose comes before anything is cleared, so listeners can still read the rows; an edit in
// progress is dropped, never posted.
void DataSet::close() {
    if (!isOpen())
        return;
    Q_EMIT aboutToClose();
    {
        auto guard = database_.lock();
        select_.reset();
    }
    rows_.clear();
    packedRows_.clear();
    editBuffer_.clear();
    originalRow_.clear();
    current_ = -1;
    modified_ = false;
    state_ = State::Inactive;
    Q_EMIT closed();
}

void DataSet::reopen() {
    close();
    open();
}

bool DataSet::canFetchMore() const {
    return select_ && select_->isOpen();
}

// Only the rows just read are announced: with 100 cached and 50 more read, rowsFetched(100, 149).
void DataSet::readMore(int count) {
    const int first = rowCount();
    readRows(count);
    if (rowCount() > first)
        Q_EMIT rowsFetched(first, rowCount() - 1);
}

void DataSet::readRows(int count) {
    if (!canFetchMore())
        return;
    auto guard = database_.lock();
    // Each fetched row is packed into memory of the allocator and stored as a pointer with no
    // decoded values; rows inserted, posted or read again hold decoded values and a null pointer
    // instead.
    for (int i = 0; i < count && select_->fetch(); ++i) {
        unsigned char* packed = packedRows_.allocate(select_->packedRowSize());
        select_->packRow(packed);
        rows_.push_back({packed, {}});
    }
}

void DataSet::fetchMore(int count) {
    readMore(count);
}

void DataSet::fetchAll() {
    while (canFetchMore())
        readMore(4096);
}

// Reads at least a batch, or as many as reach the row: with 100 cached, row 5000 asks for
// max(kFetchBatch, 4901).
void DataSet::ensureRow(int row) {
    while (row >= rowCount() && canFetchMore())
        readMore(std::max(kFetchBatch, row - rowCount() + 1));
}

void DataSet::requireOpen() const {
    if (!isOpen())
        throw Failure(QStringLiteral("Операция невозможна: набор данных закрыт."));
}

void DataSet::setCurrent(int row) {
    current_ = row;
    Q_EMIT positioned();
}

// A target past the end is clamped to the last row. Leaving an edit may post it, and a failed post
// throws with the position unchanged. Example: an untouched new row at 3 and a move to 7; row 3 is
// dropped, so the target becomes 6, the same record.
void DataSet::moveTo(int row) {
    requireOpen();
    ensureRow(row);
    if (rows_.empty())
        return;
    row = std::clamp(row, 0, rowCount() - 1);
    if (row == current_)
        return;
    // Leaving an untouched new row drops it, and the rows after it move up by one.
    const bool dropsNewRow = state_ == State::Insert && !modified_;
    const int newRow = current_;
    leaveEditing();
    if (dropsNewRow && row > newRow)
        --row;
    // Dropping the new row may have emptied the list.
    if (rows_.empty())
        return;
    setCurrent(std::clamp(row, 0, rowCount() - 1));
}

void DataSet::first() {
    moveTo(0);
}

void DataSet::last() {
    requireOpen();
    fetchAll();
    moveTo(rowCount() - 1);
}

// At the last row nothing moves; one more row is fetched first so that the end of the cache is not
// taken for the end of the result.
void DataSet::next() {
    requireOpen();
    ensureRow(current_ + 1);
    if (current_ + 1 < rowCount())
        moveTo(current_ + 1);
}

void DataSet::prior() {
    if (current_ > 0)
        moveTo(current_ - 1);
}

// Scans from the first row, fetching as it goes, so a text found nowhere reads the whole result;
// the match is case-insensitive on the display text of the column.
bool DataSet::locatePrefix(const QString& fieldName, const QString& text) {
    requireOpen();
    const int column = fieldIndex(fieldName);
    if (column < 0)
        throw Failure(QStringLiteral("Поле «%1» не найдено.").arg(fieldName));
    for (int row = 0;; ++row) {
        ensureRow(row);
        if (row >= rowCount())
            return false;
        if (textOf(value(row, column)).startsWith(text, Qt::CaseInsensitive)) {
            moveTo(row);
            return true;
        }
    }
}

int DataSet::fieldIndex(const QString& name) const {
    return fieldIndex_.value(name.toUpper(), -1);
}

Field DataSet::field(const QString& name) {
    const int column = fieldIndex(name);
    if (column < 0)
        throw Failure(QStringLiteral("Поле «%1» не найдено.").arg(name));
    return Field(*this, column);
}

bool DataSet::isBinaryColumn(int column) const {
    return column >= 0 && static_cast<size_t>(column) < binaryColumns_.size() &&
           binaryColumns_[static_cast<size_t>(column)];
}

// Rows or columns outside the cache give an invalid QVariant. The current row in Edit or Insert
// state shows the edit buffer; other rows come from decoded values or from the packed buffer.
QVariant DataSet::value(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= fieldNames_.size())
        return {};
    if (row == current_ && (state_ == State::Edit || state_ == State::Insert))
        return editBuffer_.value(column);
    const Row& stored = rows_[static_cast<size_t>(row)];
    return !stored.packed ? stored.values.value(column) : select_->packedValue(stored.packed, column);
}

// Unlike value, this ignores the edit buffer and returns what is stored; the row must lie within
// the cache.
QVariantList DataSet::rowValues(int row) const {
    const Row& stored = rows_[static_cast<size_t>(row)];
    if (!stored.packed)
        return stored.values;
    QVariantList values;
    values.reserve(fieldNames_.size());
    for (int column = 0; column < fieldNames_.size(); ++column)
        values.append(select_->packedValue(stored.packed, column));
    return values;
}

// A blob is read from the database at each call; a string is encoded as the database stores text.
QByteArray DataSet::bytes(int row, int column) const {
    const QVariant v = value(row, column);
    if (v.metaType() == QMetaType::fromType<BlobId>())
        return database_.readBlob(v.value<BlobId>());
    if (v.typeId() == QMetaType::QString)
        return toDatabaseText(v.toString());
    return v.toByteArray();
}

// Any assignment marks the row modified, even one that writes the value already there, so leaving
// the row will post it.
void DataSet::setValue(int column, const QVariant& value) {
    if (state_ != State::Edit && state_ != State::Insert)
        throw notEditing();
    editBuffer_[column] = value;
    modified_ = true;
    Q_EMIT rowChanged(current_);
}

// originalRow_ keeps the row as read, for the guard that refuses a row changed meanwhile and for
// changedValues. On an empty list editing starts a new row at the end instead.
void DataSet::edit() {
    requireOpen();
    if (state_ == State::Edit || state_ == State::Insert)
        return;
    if (rows_.empty()) {
        // A data set that cannot insert has nothing to edit: a new row would only be refused when it is stored.
        if (insertSql_.isEmpty())
            throw Failure(QStringLiteral("Нет записи для изменения: список пуст."));
        append();
        return;
    }
    originalRow_ = rowValues(current_);
    editBuffer_ = originalRow_;
    modified_ = false;
    state_ = State::Edit;
}

// The new row is placed at the current position, before the row that was current, or at 0 with
// none; views get the about-to and done signals around the insertion.
void DataSet::insert() {
    requireOpen();
    leaveEditing();
    const int row = std::max(current_, 0);
    const QVariantList empty(fieldNames_.size());
    Q_EMIT rowAboutToBeInserted(row);
    rows_.insert(rows_.begin() + row, Row{nullptr, empty});
    Q_EMIT rowInserted(row);
    editBuffer_ = empty;
    originalRow_ = empty;
    modified_ = false;
    state_ = State::Insert;
    setCurrent(row);
}

// current_ is set past the last row without a positioned signal, so that insert places the new row
// at the end.
void DataSet::append() {
    requireOpen();
    leaveEditing();
    fetchAll();
    current_ = rowCount();
    insert();
}

// Each named parameter takes the column of its field, from the old values when the parameter is
// marked old and from the new ones otherwise; a field not in the select throws. The returned count
// is what post and remove compare with zero.
quint64 DataSet::runChange(const QString& sql, const QVariantList& newValues, const QVariantList& oldValues) {
    if (sql.isEmpty())
        throw Failure(QStringLiteral("Для этого набора данных не задан запрос на изменение."));
    auto guard = database_.lock();
    return executeNamed(database_, sql, [&](const NamedParameter& parameter) {
        const int column = fieldIndex(parameter.field);
        if (column < 0)
            throw Failure(QStringLiteral("Поле «%1» не найдено.").arg(parameter.field));
        return (parameter.old ? oldValues : newValues).value(column);
    });
}

// Compares every column written by the modify SQL, also when deleting, whose field is in the
// select and is not binary; a qualified "T.NAME" is looked up as "NAME". Empty SQL stays empty, so
// runChange reports it missing.
QString DataSet::guarded(const QString& changeSql, const QVariantList& oldValues) const {
    if (changeSql.isEmpty())
        return changeSql;
    QList<ComparedColumn> compared;
    for (const QString& column : columnsWrittenBy(modifySql_)) {
        const QString field = column.mid(column.lastIndexOf(u'.') + 1);
        const int index = fieldIndex(field);
        if (index >= 0 && !isBinaryColumn(index))
            compared.append({column, field, oldValues.value(index)});
    }
    return guardedChange(changeSql, compared);
}

// Without a labeller, the key fields used by the modify SQL, or by the delete SQL when there is
// none, are listed, e.g. "ID 17".
QString DataSet::rowLabel(int row) const {
    if (rowLabel_)
        return rowLabel_(*this, row);
    QStringList keys;
    for (const QString& key : oldValueFields(modifySql_.isEmpty() ? deleteSql_ : modifySql_))
        keys.append(key.toUpper() + QStringLiteral(" ") + textOf(value(row, fieldIndex(key))));
    return keys.join(QStringLiteral(", "));
}

// Reads the row again by its key values as cached, with the other parameters as for the select. A
// single row with the same column count replaces the cached one, decoded; otherwise the row leaves
// the list, the current row keeps pointing at the same record or moves to the nearest one, and
// false is returned.
bool DataSet::refreshRow(int row) {
    requireOpen();
    if (row < 0 || row >= rowCount())
        return false;
    const QString keySource = modifySql_.isEmpty() ? deleteSql_ : modifySql_;
    const QVariantList read = rowValues(row);
    const ParsedStatement parsed = parseNamedParameters(rowReReadSelect(selectSql_, oldValueFields(keySource)));
    std::optional<QVariantList> stored;
    {
        auto guard = database_.lock();
        Statement select(database_, parsed.sql);
        for (int i = 0; i < parsed.parameters.size(); ++i) {
            const NamedParameter& parameter = parsed.parameters[i];
            select.bind(i, parameter.old ? read.value(fieldIndex(parameter.field)) : parameterValue(parameter.field));
        }
        select.open();
        if (select.fetch())
            stored = select.row();
        select.close();
    }
    if (stored && stored->size() == fieldNames_.size()) {
        rows_[static_cast<size_t>(row)] = Row{nullptr, *stored};
        Q_EMIT rowChanged(row);
        return true;
    }
    const int before = current_;
    Q_EMIT rowAboutToBeRemoved(row);
    rows_.erase(rows_.begin() + row);
    Q_EMIT rowRemoved(row);
    if (before > row) {
        current_ = before - 1; // the same row, one place up
    } else if (before == row) {
        current_ = -1;
        if (!rows_.empty())
            setCurrent(std::min(row, rowCount() - 1));
    }
    return false;
}

// Editing ends first, so the label and the read-again see the stored row, not the edit buffer.
// This always throws, carrying what the operator changed and whether the row is gone from the
// list.
void DataSet::refuseChangedRow(QVariantHash operatorValues) {
    const int row = current_;
    state_ = State::Browse;
    modified_ = false;
    Q_EMIT rowChanged(row);
    // The row is named by what is stored, never by what the refused operator typed: by its values read again, or
    // by those read before when it is gone.
    const QString asRead = rowLabel(row);
    const bool stillStored = refreshRow(row);
    const QString label = stillStored ? rowLabel(row) : asRead;
    const QString what =
        stillStored ? QStringLiteral("Запись изменена другим оператором после того, как была прочитана: %1. "
                                     "Изменение не сохранено; показано то, что хранится сейчас.")
                    : QStringLiteral("Запись изменена или удалена другим оператором после того, как была прочитана, "
                                     "и в этом списке её больше нет: %1. Изменение не сохранено.");
    // An administrator asked why a change "did not take" finds the refusal and the row in the log.
    logEvent(LogLevel::Warning, u"change", what.arg(label));
    throw RowChangedByOther(what.arg(label), !stillStored, std::move(operatorValues));
}

// An update that touches no row means the guard found the row changed, and refuseChangedRow
// throws. A refusal by the database cancels an edit but keeps a new row open; any other database
// error leaves the state untouched.
void DataSet::post() {
    if (state_ == State::Edit) {
        try {
            if (runChange(guarded(modifySql_, originalRow_), editBuffer_, originalRow_) == 0) {
                refuseChangedRow(changedValues());
            }
        } catch (const DatabaseError& error) {
            if (!error.refusedByDatabase())
                throw;
            // The list must never show a value the database did not take as if it were stored: the row goes back
            // to what was read.
            cancel();
            throw refusedChange(QStringLiteral("Изменение не сохранено: "), error);
        }
    } else if (state_ == State::Insert) {
        try {
            // The count an insert returns is not checked.
            runChange(insertSql_, editBuffer_, originalRow_);
        } catch (const DatabaseError& error) {
            if (!error.refusedByDatabase())
                throw;
            // A new row is nothing but the operator's input: it stays open, to be corrected and posted again.
            throw refusedChange(QStringLiteral("Запись не сохранена: "), error);
        }
    } else {
        throw notEditing();
    }
    // The cached row becomes the edit buffer as it stands; nothing is read back from the database.
    rows_[static_cast<size_t>(current_)] = Row{nullptr, editBuffer_};
    state_ = State::Browse;
    modified_ = false;
    Q_EMIT rowChanged(current_);
}

// Returns only columns whose edited value differs from the one read, keyed by field names as the
// select gives them; empty outside editing.
QVariantHash DataSet::changedValues() const {
    QVariantHash changed;
    if (state_ != State::Edit && state_ != State::Insert)
        return changed;
    for (int column = 0; column < fieldNames_.size(); ++column)
        if (editBuffer_.value(column) != originalRow_.value(column))
            changed.insert(fieldNames_[column], editBuffer_.value(column));
    return changed;
}

// Cancelling an edit only leaves Edit state; cancelling an insert removes the placeholder row and
// makes the row at its place, or the last one, current. In Browse state nothing happens.
void DataSet::cancel() {
    if (state_ == State::Edit) {
        state_ = State::Browse;
        modified_ = false;
        Q_EMIT rowChanged(current_);
    } else if (state_ == State::Insert) {
        const int row = current_;
        state_ = State::Browse;
        modified_ = false;
        Q_EMIT rowAboutToBeRemoved(row);
        rows_.erase(rows_.begin() + row);
        Q_EMIT rowRemoved(row);
        current_ = -1;
        if (!rows_.empty())
            setCurrent(std::min(row, rowCount() - 1));
    }
}

// A modified row is posted unless keepOnLeave_ says not to; an unmodified one is cancelled, which
// drops an untouched new row.
void DataSet::leaveEditing() {
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    if (modified_ && (!keepOnLeave_ || keepOnLeave_(*this)))
        post();
    else
        cancel();
}

// A new row is only cancelled, with no SQL run. The delete uses the row as stored, and only a row
// held by another transaction is turned into a refusal; other database errors pass as they are,
// and deleting no row throws through refuseChangedRow.
void DataSet::remove() {
    requireOpen();
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    if (current_ < 0)
        throw Failure(QStringLiteral("Нет записи для удаления."));
    const QVariantList row = rowValues(current_);
    quint64 removedRows = 0;
    try {
        removedRows = runChange(guarded(deleteSql_, row), row, row);
    } catch (const DatabaseError& error) {
        if (!error.heldByOther())
            throw;
        throw refusedChange(QStringLiteral("Запись не удалена: "), error);
    }
    if (removedRows == 0)
        refuseChangedRow({});
    state_ = State::Browse;
    modified_ = false;
    const int removed = current_;
    Q_EMIT rowAboutToBeRemoved(removed);
    rows_.erase(rows_.begin() + removed);
    Q_EMIT rowRemoved(removed);
    // A row is fetched to fill the gap when the cursor has more, so the current row moves to the
    // next record rather than the previous one.
    ensureRow(removed);
    current_ = -1;
    if (!rows_.empty())
        setCurrent(std::min(removed, rowCount() - 1));
}

} // namespace vornic
