/*
 * Shows rows of a record source as a Qt table and holds the edits of one row back until that row
 * is committed. Reads go through storedValue or rowValues, which prefer the pending copy to the
 * source, so views and hooks see uncommitted changes. setData converts the typed text and puts it
 * in the pending row; commitPending, usually reached by moving to another row, writes just the
 * fields that differ. writeValues is the direct way to the source and keeps the pending copy in
 * step. The field-to-column map is shared by reading and editing and is rebuilt whenever columns
 * or source change.
 */
#include "datastore/RecordGridModel.h"

namespace datastore {

namespace {

// Compares as text, so the number 5 equals the string "5". A null equals only another null, not an
// empty string.
bool sameValue(const QVariant& a, const QVariant& b)
{
    const bool aNull = !a.isValid() || a.isNull();
    const bool bNull = !b.isValid() || b.isNull();
    if (aNull || bNull)
        return aNull == bNull;
    return a.toString() == b.toString();
}

bool isTrue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Numbers and numeric text count as true when not zero, so -1 is true and "0" is false. Text
    // that is no number is true only if it reads "true" in any case.
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    return ok ? n != 0 : v.toString().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

// ---- ValueList ----------------------------------------------------------------------------------

int ValueList::indexOfValue(const QVariant& value) const
{
    for (int i = 0; i < items.size(); ++i)
        if (sameValue(items[i].value, value))
            return i;
    return -1;
}

int ValueList::indexOfText(const QString& text) const
{
    for (int i = 0; i < items.size(); ++i)
        if (items[i].text == text)
            return i;
    return -1;
}

QString ValueList::textOf(const QVariant& value) const
{
    if (translate) {
        const int i = indexOfValue(value);
        if (i >= 0)
            return items[i].text;
    }
    // Reached without translation and also for a value that is not in the list, which then shows
    // as it is stored.
    return value.isNull() ? QString() : value.toString();
}

// ---- RecordsetSource ----------------------------------------------------------------------------

RecordsetSource::RecordsetSource(platform::Recordset rs)
    : m_rs(std::move(rs)), m_fields(m_rs.fieldNames())
{
}

QStringList RecordsetSource::fields() const
{
    return m_fields;
}

int RecordsetSource::count() const
{
    return m_rs.recordCount();
}

QVariantList RecordsetSource::row(int index)
{
    QVariantList values;
    if (index < 0 || index >= m_rs.recordCount())
        return values;
    // The record set has one cursor, shared with write. Moving it only when needed lets repeated
    // reads of the same row, one per cell, skip the repositioning.
    if (m_rs.absolutePosition() != index)
        m_rs.setAbsolutePosition(index);
    values.reserve(m_fields.size());
    for (int c = 0; c < m_fields.size(); ++c)
        values.append(m_rs.value(c));
    return values;
}

// Throws on failure, but first cancels the started edit so that the record set is not left in the
// middle of one. A value missing from a shorter values list is written as an invalid QVariant.
void RecordsetSource::write(int index, const QStringList& fields, const QVariantList& values)
{
    m_rs.setAbsolutePosition(index);
    m_rs.edit();
    try {
        for (int i = 0; i < fields.size(); ++i)
            m_rs.setValue(fields[i], values.value(i));
        m_rs.update();
    } catch (const platform::DbError&) {
        m_rs.cancelUpdate();
        throw;
    }
}

void RecordsetSource::reload()
{
    m_rs.requery();
}

// ---- RecordGridModel ----------------------------------------------------------------------------

RecordGridModel::RecordGridModel(QObject* parent) : QAbstractTableModel(parent) {}

RecordGridModel::~RecordGridModel() = default;

void RecordGridModel::setColumns(const QVector<GridColumn>& columns)
{
    beginResetModel();
    m_columns = columns;
    // One entry per column, -1 where the source has no such field. setSource rebuilds it too, so
    // columns and source can be set in either order.
    m_fieldOfColumn.clear();
    for (const GridColumn& c : m_columns)
        m_fieldOfColumn.append(fieldIndex(c.field));
    endResetModel();
}

void RecordGridModel::setValueList(int column, const ValueList& values)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].values = values;
    // Without rows the last index would be -1, hence the test.
    if (m_rowCount > 0)
        emit dataChanged(index(0, column), index(m_rowCount - 1, column));
}

void RecordGridModel::setSource(std::unique_ptr<RecordSource> source)
{
    beginResetModel();
    m_source = std::move(source);
    // The field names have to be read before the map below is rebuilt, because fieldIndex searches
    // them.
    m_fields = m_source ? m_source->fields() : QStringList();
    m_rowCount = m_source ? m_source->count() : 0;
    m_fieldOfColumn.clear();
    for (const GridColumn& c : m_columns)
        m_fieldOfColumn.append(fieldIndex(c.field));
    m_pendingRow = -1;
    m_pending.clear();
    m_selected.clear();
    m_currentRow = m_rowCount > 0 ? 0 : -1;
    // A column chosen earlier survives a change of source; column 0 is only the first default. No
    // currentCellChanged is emitted from here.
    if (m_currentColumn < 0 && m_currentRow >= 0)
        m_currentColumn = 0;
    endResetModel();
}

void RecordGridModel::reload()
{
    if (!m_source)
        return;
    beginResetModel();
    // The pending row goes first, since its number may mean another record once the source has
    // been read again.
    m_pendingRow = -1;
    m_pending.clear();
    m_source->reload();
    m_rowCount = m_source->count();
    m_selected.clear();
    // Row 7 becomes row 4 when only five rows are left, and -1 when none are. The next test brings
    // an unset row back to 0 when rows have appeared.
    if (m_currentRow >= m_rowCount)
        m_currentRow = m_rowCount - 1;
    if (m_currentRow < 0 && m_rowCount > 0)
        m_currentRow = 0;
    endResetModel();
}

void RecordGridModel::setEditable(bool editable)
{
    if (!editable)
        dropPending();
    m_editable = editable;
    if (m_rowCount > 0 && !m_columns.isEmpty())
        emit dataChanged(index(0, 0), index(m_rowCount - 1, columnCount() - 1));
}

int RecordGridModel::fieldIndex(const QString& field) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant RecordGridModel::storedValue(int row, int f) const
{
    if (!m_source || row < 0 || row >= m_rowCount || f < 0)
        return {};
    // The pending row hides the source for all its fields, not just the changed ones, because
    // m_pending is a full copy of the row.
    if (row == m_pendingRow)
        return m_pending.value(f);
    return m_source->row(row).value(f);
}

QVariant RecordGridModel::value(int row, const QString& field) const
{
    return storedValue(row, fieldIndex(field));
}

QVariant RecordGridModel::value(int row, int column) const
{
    return storedValue(row, m_fieldOfColumn.value(column, -1));
}

QVariantList RecordGridModel::rowValues(int row) const
{
    if (!m_source || row < 0 || row >= m_rowCount)
        return {};
    return row == m_pendingRow ? m_pending : m_source->row(row);
}

// Goes to the source at once; a DbError reaches the caller here, unlike in commitPending.
void RecordGridModel::writeValue(int row, const QString& field, const QVariant& value)
{
    writeValues(row, {field}, {value});
}

void RecordGridModel::writeValues(int row, const QStringList& fields, const QVariantList& values)
{
    if (!m_source || row < 0 || row >= m_rowCount)
        return;
    m_source->write(row, fields, values);
    // The pending copy must take the new values too. Otherwise, with a field pending as 1 and
    // written here as 2, the next commit would see a difference and write the 1 back.
    if (row == m_pendingRow) {
        for (int i = 0; i < fields.size(); ++i) {
            const int f = fieldIndex(fields[i]);
            if (f >= 0)
                m_pending[f] = values.value(i);
        }
    }
    emitRow(row);
}

// Changes nothing itself: a cell that passes the checks may be edited unless a hook is set and
// says no.
bool RecordGridModel::beginEdit(int row, int column, int key)
{
    if (!m_source || !m_editable || row < 0 || row >= m_rowCount || column < 0 ||
        column >= m_columns.size() || !m_columns[column].editable)
        return false;
    return !m_hooks.editAboutToBegin || m_hooks.editAboutToBegin(row, column, key);
}

bool RecordGridModel::setCurrentCell(int row, int column)
{
    if (row >= m_rowCount)
        row = m_rowCount - 1;
    const int previousRow = m_currentRow;
    const int previousColumn = m_currentColumn;
    // Moving within the pending row keeps it pending. A move to another row, or to -1, commits it,
    // and only a refusal by rowAboutToWrite stops the move.
    if (row != m_pendingRow && !commitPending())
        return false;
    m_currentRow = row;
    m_currentColumn = column;
    // The current cell is already updated here, so listeners and the hook find the new position in
    // the model; the hook is given the old one.
    emit currentCellChanged(row, column);
    if (m_hooks.currentCellMoved)
        m_hooks.currentCellMoved(previousRow, previousColumn);
    return true;
}

// Returns false only when the hook refuses. After a failed write the pending changes are gone and
// the result is still true, so the cursor may leave the row.
bool RecordGridModel::commitPending()
{
    if (m_pendingRow < 0 || !m_source)
        return true;
    const int row = m_pendingRow;
    // The hook works on this copy, and the copy is what gets written. Changes it makes through
    // setPendingValue would not reach the write.
    QVariantList values = m_pending;
    if (m_hooks.rowAboutToWrite && !m_hooks.rowAboutToWrite(row, values))
        return false;
    // Read past the pending copy, straight from the source, to find the changed fields. When none
    // differ, nothing is written.
    const QVariantList stored = m_source->row(row);
    QStringList fields;
    QVariantList changed;
    for (int f = 0; f < m_fields.size(); ++f) {
        if (!sameValue(values.value(f), stored.value(f)) ||
            values.value(f).isNull() != stored.value(f).isNull()) {
            fields.append(m_fields[f]);
            changed.append(values.value(f));
        }
    }
    // Cleared before the write, so that after a failure the repaint and writeFailed already find
    // the stored values.
    m_pendingRow = -1;
    m_pending.clear();
    if (!fields.isEmpty()) {
        try {
            m_source->write(row, fields, changed);
        } catch (const platform::DbError& e) {
            emitRow(row);
            if (m_hooks.writeFailed)
                m_hooks.writeFailed(e);
            return true;
        }
    }
    emitRow(row);
    return true;
}

// Does nothing without a pending row or for an unknown field, and does not repaint; setData emits
// the row after its hook has returned.
void RecordGridModel::setPendingValue(const QString& field, const QVariant& value)
{
    const int f = fieldIndex(field);
    if (m_pendingRow >= 0 && f >= 0)
        m_pending[f] = value;
}

void RecordGridModel::dropPending()
{
    if (m_pendingRow < 0)
        return;
    const int row = m_pendingRow;
    // The row must stop being pending before the signal, or views would read the dropped values
    // again.
    m_pendingRow = -1;
    m_pending.clear();
    emitRow(row);
}

void RecordGridModel::selectRow(int row)
{
    // A row is kept once, at the place of its first selection; choosing it again does not move it.
    if (row >= 0 && row < m_rowCount && !m_selected.contains(row))
        m_selected.append(row);
}

void RecordGridModel::deselectRow(int row)
{
    m_selected.removeAll(row);
}

void RecordGridModel::emitRow(int row)
{
    if (row >= 0 && row < m_rowCount && !m_columns.isEmpty())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int RecordGridModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : m_rowCount;
}

int RecordGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QString RecordGridModel::shownText(int row, int column) const
{
    if (column < 0 || column >= m_columns.size())
        return {};
    const GridColumn& col = m_columns[column];
    const QVariant v = value(row, column);
    // A format function takes precedence over the value list.
    if (col.format)
        return col.format(v);
    return col.values.textOf(v);
}

QVariant RecordGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rowCount || index.column() >= m_columns.size())
        return {};
    const GridColumn& col = m_columns[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        // A tick box column gives no text; its state comes from CheckStateRole.
        return col.checkBox ? QVariant() : QVariant(shownText(index.row(), index.column()));
    case Qt::EditRole: {
        // The editor starts from the stored text (a time as typed), or the listed text.
        const QVariant v = value(index.row(), index.column());
        return col.values.translate ? col.values.textOf(v)
                                    : (v.isNull() ? QString() : v.toString());
    }
    case Qt::CheckStateRole:
        if (col.checkBox)
            return isTrue(value(index.row(), index.column())) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::UserRole:
        return value(index.row(), index.column());
    default:
        return {};
    }
}

// Changes only the pending row, never the source. A false result leaves the cell's value as it
// was, though a pending row elsewhere may have been committed on the way.
bool RecordGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !m_source || !m_editable ||
        index.row() >= m_rowCount || index.column() >= m_columns.size())
        return false;
    const int row = index.row();
    const GridColumn& col = m_columns[index.column()];
    const int f = m_fieldOfColumn.value(index.column(), -1);
    if (!col.editable || f < 0)
        return false;
    QVariant stored = value;
    if (!col.values.isEmpty()) {
        const QString text = value.toString();
        // With an item of value 2 and text "Night", typing "Night" stores 2. Typing "Nigh" is
        // refused when the list validates, and otherwise stored as typed. Without translation the
        // typed text must match an item's value, not its text.
        if (col.values.translate) {
            const int i = col.values.indexOfText(text);
            if (i >= 0)
                stored = col.values.items[i].value;
            else if (col.values.validate)
                return false;
        } else if (col.values.validate && col.values.indexOfValue(text) < 0) {
            return false;
        }
    }
    // Applied after the list lookup and only to strings: with a limit of 3, "abcd" becomes "abc",
    // while a translated number stays whole.
    if (col.maxLength > 0 && stored.typeId() == QMetaType::QString)
        stored = stored.toString().left(col.maxLength);

    // Only one row can be pending, so changes waiting in another row are committed first. If that
    // is refused, this edit is refused as well.
    if (m_pendingRow >= 0 && m_pendingRow != row && !commitPending())
        return false;
    // Holds earlier pending changes of the same row, so a refused cell loses only its own change
    // and whatever the hook adjusted beside it.
    const QVariantList before = rowValues(row);
    CellCommit change{row, index.column(), before.value(f), stored};
    // The hooks read the row through the model: the change shows there while they decide.
    const bool wasPending = m_pendingRow == row;
    m_pendingRow = row;
    m_pending = before;
    m_pending[f] = stored;
    if (m_hooks.cellAboutToCommit && !m_hooks.cellAboutToCommit(change)) {
        // A row that was not pending before goes back to that state, so no empty commit follows
        // later.
        if (wasPending) {
            m_pending = before;
        } else {
            m_pendingRow = -1;
            m_pending.clear();
        }
        emitRow(row);
        return false;
    }
    // Takes the value the hook may have replaced. Only this field is set, so neighbours adjusted
    // through setPendingValue keep their new values. The row must still be pending when the hook
    // returns.
    m_pending[f] = change.value;
    emitRow(row);
    return true;
}

QVariant RecordGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_columns.size() ? m_columns[section].caption : QVariant();
    return QString(); // the record selector shows no numbers
}

Qt::ItemFlags RecordGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Needs a source, an editable grid and an editable column, as setData and beginEdit do. Tick
    // box columns get no user-checkable flag, so the view does not toggle them itself.
    if (m_source && m_editable && index.column() < m_columns.size() &&
        m_columns[index.column()].editable)
        f |= Qt::ItemIsEditable;
    return f;
}

} // namespace datastore
