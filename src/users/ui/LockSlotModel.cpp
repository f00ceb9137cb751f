/*
 * Serves a snapshot of slots to a table view that cannot edit it. The column list and the rows
 * arrive separately, in either order, and each arrival rebuilds m_fieldOf, which maps a grid
 * column to its place in a row, so data() needs no search by name while a view paints. Tick
 * columns show one of two pictures drawn once in the constructor; the rest show text.
 */
#include "users/ui/LockSlotModel.h"

#include <QPainter>

namespace users {

namespace {

bool isTrue(const QVariant& v)
{
    // A non-zero whole number counts as true, so 1 and -1 both tick; null, missing and non-numeric
    // values do not.
    return v.isValid() && !v.isNull() && v.toLongLong() != 0;
}

QPixmap tickPicture(bool ticked)
{
    QPixmap pm(13, 13);
    pm.fill(Qt::white);
    if (ticked) {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::black, 2);
        p.setPen(pen);
        p.drawPolyline(QPolygonF({QPointF(2.5, 6.5), QPointF(5.5, 9.5), QPointF(10.5, 3.0)}));
    }
    return pm;
}

} // namespace

LockSlotModel::LockSlotModel(QObject* parent)
    : QAbstractTableModel(parent), m_tick(tickPicture(true)), m_blank(tickPicture(false))
{
}

void LockSlotModel::setColumns(const QVector<GridColumn>& columns)
{
    beginResetModel();
    m_columns = columns;
    m_fieldOf.clear();
    for (const GridColumn& c : m_columns)
        m_fieldOf.append(m_rows.column(c.field));
    endResetModel();
}

void LockSlotModel::setSlots(SlotRows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    // New rows may hold their fields in another order, so the mapping is made afresh inside the
    // same reset and a view does not meet new rows with old positions.
    m_fieldOf.clear();
    for (const GridColumn& c : m_columns)
        m_fieldOf.append(m_rows.column(c.field));
    endResetModel();
}

void LockSlotModel::rowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int LockSlotModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.rows.size());
}

int LockSlotModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant LockSlotModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.rows.size() || index.column() >= m_columns.size())
        return {};
    const GridColumn& col = m_columns[index.column()];
    const int f = m_fieldOf.value(index.column(), -1);
    // A column with no position in the snapshot reads as null: no text, or the blank picture.
    const QVariant v = f >= 0 ? m_rows.rows[index.row()][f] : QVariant();
    switch (role) {
    case Qt::DisplayRole:
        if (col.tick || v.isNull())
            return QVariant();
        return col.dataWidth > 0 ? v.toString().left(col.dataWidth) : v.toString();
    case Qt::DecorationRole:
        if (col.tick)
            return isTrue(v) ? m_tick : m_blank;
        return {};
    case Qt::TextAlignmentRole:
        if (col.tick)
            return int(Qt::AlignCenter);
        return {};
    case Qt::UserRole:
        // The full value, not cut to dataWidth, and given for tick columns too, whose display text
        // is empty.
        return v;
    default:
        return {};
    }
}

QVariant LockSlotModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_columns.size() ? m_columns[section].heading : QVariant();
    return QString(); // the record selector column shows no numbers
}

Qt::ItemFlags LockSlotModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

} // namespace users
