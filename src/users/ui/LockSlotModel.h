#pragma once

#include "users/LockData.h"

#include <QAbstractTableModel>
#include <QPixmap>

namespace users {

// The grid's model: a snapshot of the listed slots, read in one query when the window loads, the
// search changes or someone refreshes it. Scrolling only reads the snapshot; a changed slot is
// read again alone.
class LockSlotModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LockSlotModel(QObject* parent = nullptr);

    void setColumns(const QVector<GridColumn>& columns);
    const QVector<GridColumn>& columns() const { return m_columns; }
    void setSlots(SlotRows rows);
    const SlotRows& slotRows() const { return m_rows; }
    SlotRows& slotRows() { return m_rows; }
    void rowChanged(int row);
    QVariant field(int row, const QString& name) const { return m_rows.value(row, name); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QVector<GridColumn> m_columns;
    QVector<int> m_fieldOf; // column -> index in the snapshot's columns
    SlotRows m_rows;
    QPixmap m_tick;
    QPixmap m_blank;
};

} // namespace users
