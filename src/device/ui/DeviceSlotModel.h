#pragma once

#include "device/DeviceHost.h"
#include "device/DeviceSlots.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStyledItemDelegate>

namespace device::ui {

// The device window's grid: the shown configuration's slots, read in one query. Columns 0 door
// number, 1 lock name, 2 master code, 3 function, 4 selected, and 5 what the last transfer did with
// the door (kept by door number, so reading the rows again keeps it). Only the lock name and the
// function can be edited; an edit is handed to the window as editRequested and never stored here.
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
    // The transfer result of a door's slot; clearResults() forgets every door's.
    void setResult(int doorNo, SlotResult result);
    void clearResults();
    SlotResult result(int doorNo) const { return m_results.value(doorNo, SlotResult::None); }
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
    SlotRows m_rows;
    QHash<int, SlotResult> m_results;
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
