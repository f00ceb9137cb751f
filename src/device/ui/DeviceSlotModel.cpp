/*
 * Feeds the slot grid from rows held in memory and turns an edit into a signal. setSlots() and
 * replaceRow() supply the rows, data() answers the view from them, and setResult() keeps outcomes
 * apart in a hash that result() checks against the row at each look. An edit goes through
 * setData() to editRequested, and a new value appears only when the changed row is put in again.
 */
#include "device/ui/DeviceSlotModel.h"

#include "device/SlotFunction.h"
#include "texts/TextTable.h"

#include <QComboBox>

namespace device::ui {

DeviceSlotModel::DeviceSlotModel(QObject* parent) : QAbstractTableModel(parent) {}

void DeviceSlotModel::setSlots(SlotRows rows)
{
    // A full reset, because the new list may have another number of rows; the view drops its
    // selection and any open editor with it.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void DeviceSlotModel::replaceRow(int row, const SlotRow& slot)
{
    // A position outside the shown rows changes nothing.
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row] = slot;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void DeviceSlotModel::setHeadings(const QStringList& headings)
{
    m_headings = headings;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void DeviceSlotModel::setEditable(bool editable)
{
    // No signal is sent; flags() uses the new value the next time the view asks.
    m_editable = editable;
}

void DeviceSlotModel::setResult(int doorNo, SlotResult result)
{
    // The search does not stop at the first match, so each shown row with this door number gets
    // the result.
    for (int row = 0; row < m_rows.size(); ++row) {
        const SlotRow& slot = m_rows[row];
        if (slot.doorNo != doorNo)
            continue;
        m_results.insert(slot.rowId, {result, slot.lockName(), slotFunction(slot.command)});
        emit dataChanged(index(row, ResultColumn), index(row, ResultColumn));
    }
}

SlotResult DeviceSlotModel::result(const SlotRow& row) const
{
    const auto it = m_results.constFind(row.rowId);
    // Example: Sent, kept for function 1, is hidden while the slot has function 2 and shows again
    // when it is set back to 1, because the entry stays in the hash.
    if (it == m_results.cend() || it->lockName != row.lockName() ||
        it->function != slotFunction(row.command))
        return SlotResult::None;
    return it->result;
}

void DeviceSlotModel::clearResults()
{
    if (m_results.isEmpty())
        return;
    m_results.clear();
    // Without rows there is no valid index to name in the signal.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, ResultColumn), index(rowCount() - 1, ResultColumn));
}

QString DeviceSlotModel::resultText(SlotResult result)
{
    switch (result) {
    case SlotResult::Sent:
        return texts::LangText(3023);
    case SlotResult::Received:
        return texts::LangText(3024);
    case SlotResult::Failed:
        return texts::LangText(3025);
    case SlotResult::NothingToDo:
        return texts::LangText(3026);
    case SlotResult::NotVisited:
        return texts::LangText(3370);
    case SlotResult::None:
        break;
    }
    return QString();
}

int DeviceSlotModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int DeviceSlotModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DeviceSlotModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SlotRow& r = m_rows[index.row()];
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case DoorColumn:
            return r.doorNo;
        case NameColumn:
            return r.lockName();
        case CodeColumn:
            return r.code.isNull() ? QString() : r.code.toString();
        case FunctionColumn:
            // Editors get the stored value, the display gets its text in the current language.
            return role == Qt::EditRole ? r.command : QVariant(functionDisplayText(r.command));
        case ResultColumn:
            return resultText(result(r));
        default:
            return {};
        }
    }
    if (role == Qt::CheckStateRole && index.column() == SelectedColumn)
        return r.selected() ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::TextAlignmentRole && index.column() == DoorColumn)
        return int(Qt::AlignCenter);
    return {};
}

QVariant DeviceSlotModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // How the function is chosen from the keyboard as well.
    if (role == Qt::ToolTipRole && orientation == Qt::Horizontal && section == FunctionColumn)
        return texts::LangText(3850);
    if (role != Qt::DisplayRole)
        return {};
    // value() gives an empty heading for a section beyond the list, as before setHeadings() was
    // called.
    if (orientation == Qt::Horizontal)
        return m_headings.value(section);
    return QString();
}

Qt::ItemFlags DeviceSlotModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (m_editable && (index.column() == NameColumn || index.column() == FunctionColumn))
        f |= Qt::ItemIsEditable;
    return f;
}

bool DeviceSlotModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // True is returned although m_rows is unchanged, so the cell keeps showing the old value until
    // the row is replaced.
    emit editRequested(index.row(), index.column(), value.toString());
    return true;
}

QWidget* FunctionDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex&) const
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("FunctionList"));
    // The blank entry has to come first: each entry's position then equals its function number,
    // which setEditorData() relies on.
    box->addItem(QString(), QString());
    box->addItem(functionDisplayText(QStringLiteral("1")), QStringLiteral("1"));
    box->addItem(functionDisplayText(QStringLiteral("2")), QStringLiteral("2"));
    box->addItem(functionDisplayText(QStringLiteral("3")), QStringLiteral("3"));
    return box;
}

void FunctionDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = static_cast<QComboBox*>(editor);
    const int f = slotFunction(index.data(Qt::EditRole));
    // Function 2 selects entry 2; a number outside 1 to 3 selects the blank entry.
    box->setCurrentIndex(f >= 1 && f <= 3 ? f : 0);
}

void FunctionDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const
{
    auto* box = static_cast<QComboBox*>(editor);
    // The value comes from the entry's data and not from its text, which depends on the language.
    const QString chosen = box->currentData().toString();
    // Leaving the list as it was opened stores nothing: a stray value stays as it is.
    if (slotFunction(index.data(Qt::EditRole)) == slotFunction(chosen))
        return;
    model->setData(index, chosen, Qt::EditRole);
}

} // namespace device::ui
