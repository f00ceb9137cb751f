#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

namespace memtool {

// The memory tool's grid: 2040 rows of 16 cells, one byte a cell as two upper-case hex digits.
// Byte k (from 1) of a transfer lies in row 1 + (k - 1) / 16, column 1 + (k - 1) % 16. Rows are
// headed by their address (4000, 4010, ... BF60; the last row has none), columns 00 to 0F. A cell
// holds whatever text was put into it; only turning cells back into bytes checks them.
class MemoryGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int Rows = 2040;
    static constexpr int Columns = 16;
    static constexpr int Cells = Rows * Columns; // 32640

    explicit MemoryGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    static QString rowHeading(int row); // row from 0
    static QString columnHeading(int column);

    // Empties every cell and puts bytes from the first cell on; false (grid emptied) when they do
    // not fit.
    bool load(const QByteArray& bytes);
    void clear();
    QString cell(int cellIndex) const { return m_cells.at(cellIndex); }
    void setCell(int cellIndex, const QString& text);

    // count cells from cellIndex (from 0) as bytes: an empty cell gives FF. A cell that is not one
    // or two hex digits gives nothing, with the cell named in error ("row 4010, column 03").
    std::optional<QByteArray> bytes(int cellIndex, int count, QString* error) const;

private:
    QVector<QString> m_cells;
};

} // namespace memtool
