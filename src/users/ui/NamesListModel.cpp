/*
 * Holds the user rows of a three-column list and hands them to a view. setRows replaces everything
 * under a model reset, appendRow adds one line at the end, and the setters change one row in place
 * and announce just the cells they touch, so the view keeps its selection and scroll position.
 * Cells cannot be edited through the view.
 */
#include "users/ui/NamesListModel.h"

#include <QBrush>
#include <QColor>
#include <QGuiApplication>
#include <QPalette>

namespace users {

NamesListModel::NamesListModel(QObject* parent) : QAbstractTableModel(parent) {}

void NamesListModel::setRows(QVector<NameRow> rows, const QStringList& headings)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_headings = headings;
    endResetModel();
}

void NamesListModel::appendRow(const NameRow& row)
{
    const int n = static_cast<int>(m_rows.size());
    // First and last are both the old size, as one row goes in after the end: with 5 rows the new
    // one is row 5.
    beginInsertRows({}, n, n);
    m_rows.append(row);
    endInsertRows();
}

int NamesListModel::userIdAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].userId : 0;
}

int NamesListModel::rowOfUser(int userId) const
{
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].userId == userId)
            return r;
    return -1;
}

void NamesListModel::setName(int row, const QString& name)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].name = name;
    // A name set here counts as present even when it is empty, so the null mark goes.
    m_rows[row].nameIsNull = false;
    emit dataChanged(index(row, 1), index(row, 1));
}

void NamesListModel::setCode(int row, const QString& code)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].code = code;
    emit dataChanged(index(row, 2), index(row, 2));
}

void NamesListModel::setTint(int row, bool tinted)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].cardTint = tinted;
    // The tint reaches columns 1 and 2; column 0 keeps its button colour whatever the mark says.
    emit dataChanged(index(row, 1), index(row, 2));
}

int NamesListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int NamesListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant NamesListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const NameRow& r = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return QString::number(r.userId);
        case 1:
            return r.name;
        default:
            return r.code;
        }
    case Qt::BackgroundRole:
        // Column 0 is the list's fixed column; a user with a card has a tinted name and PIN.
        if (index.column() == 0)
            return QGuiApplication::palette().brush(QPalette::Button);
        if (r.cardTint)
            return QBrush(QColor(255, 255, 210));
        return {};
    case Qt::ForegroundRole:
        if (index.column() == 0)
            return QGuiApplication::palette().brush(QPalette::ButtonText);
        // Black goes with the fixed pale background: the palette's own text colour can be light on
        // a dark desktop and would be hard to read.
        if (r.cardTint)
            return QBrush(Qt::black);
        return {};
    default:
        return {};
    }
}

QVariant NamesListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    // value() gives an empty string when there are fewer headings than columns.
    return m_headings.value(section);
}

Qt::ItemFlags NamesListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace users
