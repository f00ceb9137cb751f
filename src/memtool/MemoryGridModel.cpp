/*
 * Keeps the grid's cells as one flat list of texts and serves it to Qt views, with row * Columns +
 * column as the cell index throughout. Bytes come in through load as hex text, edits go through
 * setData into setCell, and bytes() parses the texts back, which is where a bad one is refused.
 */
#include "memtool/MemoryGridModel.h"

#include "texts/TextTable.h"

namespace memtool {

MemoryGridModel::MemoryGridModel(QObject* parent) : QAbstractTableModel(parent), m_cells(Cells) {}

int MemoryGridModel::rowCount(const QModelIndex& parent) const
{
    // Cells of a table have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : Rows;
}

int MemoryGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant MemoryGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return m_cells.at(index.row() * Columns + index.column());
}

QVariant MemoryGridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, o, role);
    return o == Qt::Horizontal ? columnHeading(section) : rowHeading(section);
}

bool MemoryGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    setCell(index.row() * Columns + index.column(), value.toString());
    return true;
}

QString MemoryGridModel::rowHeading(int row)
{
    // Row 2038 is the last with a heading: 16384 + 16 * 2038 = 48992, which is BF60.
    if (row < 0 || row >= Rows - 1)
        return QString();
    return QString::number(16384 + 16 * row, 16).toUpper();
}

QString MemoryGridModel::columnHeading(int column)
{
    return QStringLiteral("0") + QString::number(column, 16).toUpper();
}

bool MemoryGridModel::load(const QByteArray& bytes)
{
    // The reset makes views fetch everything anew, in place of one dataChanged for each cell.
    beginResetModel();
    m_cells.fill(QString());
    const bool fits = bytes.size() <= Cells;
    if (fits) {
        static const char digits[] = "0123456789ABCDEF";
        for (qsizetype k = 0; k < bytes.size(); ++k) {
            // Without the cast, a signed char from 80 up would shift to a negative index into
            // digits. A7 takes digits[10] and digits[7].
            const auto b = static_cast<uint8_t>(bytes[k]);
            const QChar pair[2] = {QLatin1Char(digits[b >> 4]), QLatin1Char(digits[b & 15])};
            m_cells[k] = QString(pair, 2);
        }
    }
    endResetModel();
    return fits;
}

void MemoryGridModel::clear()
{
    load(QByteArray());
}

void MemoryGridModel::setCell(int cellIndex, const QString& text)
{
    if (cellIndex < 0 || cellIndex >= Cells)
        return;
    m_cells[cellIndex] = text;
    const QModelIndex i = index(cellIndex / Columns, cellIndex % Columns);
    emit dataChanged(i, i);
}

std::optional<QByteArray> MemoryGridModel::bytes(int cellIndex, int count, QString* error) const
{
    QByteArray out;
    if (cellIndex < 0 || count < 0 || cellIndex + count > Cells) {
        if (error)
            *error = texts::LangText(3289);
        return std::nullopt;
    }
    out.reserve(count);
    for (int k = cellIndex; k < cellIndex + count; ++k) {
        const QString text = m_cells.at(k).trimmed();
        if (text.isEmpty()) {
            out.append(static_cast<char>(0xFF));
            continue;
        }
        bool ok = false;
        const uint value = text.toUInt(&ok, 16);
        // The length test refuses what toUInt alone would accept, such as "0x1F" or "007"; a
        // single digit such as "7" passes as 07.
        if (!ok || text.size() > 2 || value > 255) {
            if (error) {
                const int row = k / Columns;
                // The last row has no heading, so the message names it by its number from 1, 2040.
                const QString heading = rowHeading(row);
                *error = texts::LangText(3290).arg(heading.isEmpty() ? QString::number(row + 1)
                                                                     : heading,
                                                   columnHeading(k % Columns), m_cells.at(k));
            }
            return std::nullopt;
        }
        out.append(static_cast<char>(value));
    }
    return out;
}

} // namespace memtool
