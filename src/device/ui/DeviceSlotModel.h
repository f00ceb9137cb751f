#pragma once

#include "device/DeviceHost.h"
#include "device/DeviceSlots.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStyledItemDelegate>

namespace device::ui {

// The device window's grid: the shown configuration's slots, read in one query. Columns 0 door
// number, 1 lock name, 2 master code, 3 function, 4 selected, and 5 what the last transfer did with
// the door. A result is kept by the slot's row with the lock name and function the slot had then,
// so reading the rows again keeps it, and it is shown only while the slot still names that lock
// and that function: a slot given another lock or function, or another configuration's slot at
// the same door, shows none. Only the lock name and the function can be edited; an edit is handed
// to the window as editRequested and never stored here.
class DeviceSlotModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        DoorColumn = 0,
        NameColumn = 1,
        CodeColumn = 2,
        FunctionColumn = 3,
        SelectedColumn = 4,
        ResultColumn = 5,
        ColumnCount = 6
    };
    // The columns a configuration stores (printed and filed); the result column is not one.
    static constexpr int StoredColumnCount = 5;

    explicit DeviceSlotModel(QObject* parent = nullptr);

    void setSlots(SlotRows rows);
    const SlotRows& slotRows() const { return m_rows; }
    // Puts a row read again in place.
    void replaceRow(int row, const SlotRow& slot);
    void setHeadings(const QStringList& headings);
    void setEditable(bool editable);
    // The transfer result of the shown slot at a door; clearResults() forgets every slot's.
    void setResult(int doorNo, SlotResult result);
    void clearResults();
    // The result shown for a slot: none once its lock name or function changed.
    SlotResult result(const SlotRow& row) const;
    // The result column's text of a result (empty for none).
    static QString resultText(SlotResult result);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void editRequested(int row, int column, const QString& value);

private:
    // A result and what the slot held when it was made.
    struct Outcome {
        SlotResult result = SlotResult::None;
        QString lockName;
        int function = 0;
    };

    SlotRows m_rows;
    QHash<qint64, Outcome> m_results; // by the slot's row

    QStringList m_headings;
    bool m_editable = true;
};

// The function column's value list: empty, text 1440, 1437 and 1441, storing "", "1", "2", "3".
class FunctionDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
};

} // namespace device::ui
