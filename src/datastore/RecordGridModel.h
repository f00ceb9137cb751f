#pragma once

#include "platform/Database.h"
#include "platform/DbError.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

// An editable grid over a record set, in the manner of a data-bound grid: the user changes cells of
// one row at a time, the changes wait in a pending row, and the row is written when the current
// cell moves to another row (or dropped when the grid loses the focus). Windows hook into each
// step: an edit about to begin, a cell and a row about to be written, the current cell moved.
namespace datastore {

// A choice list of a column: the values a cell may take and the text each one shows.
struct ValueItem {
    QVariant value;
    QString text;
};

struct ValueList {
    QVector<ValueItem> items;
    bool translate = false; // a stored value shows its item's text
    bool validate = false;  // only listed values are accepted

    bool isEmpty() const { return items.isEmpty(); }
    // The item whose value equals the stored value (compared as text), or -1.
    int indexOfValue(const QVariant& value) const;
    // The item whose text equals the shown text, or -1.
    int indexOfText(const QString& text) const;
    // What a stored value shows: its item's text when translating, else the value as text.
    QString textOf(const QVariant& value) const;
};

struct GridColumn {
    GridColumn() = default;
    GridColumn(QString fieldName, QString heading, bool canEdit = true)
        : field(std::move(fieldName)), caption(std::move(heading)), editable(canEdit)
    {
    }

    QString field;
    QString caption;
    bool editable = true;
    bool checkBox = false; // a Boolean shown as a tick box (changed by the window, not by a click)
    int maxLength = 0;     // typed text is cut to it; 0: no limit
    ValueList values;
    // The shown text of a stored value; when unset, the value list's text or the value itself.
    std::function<QString(const QVariant&)> format;
};

// Where the rows come from and go to. A source may hold every row or read them in pages.
class RecordSource {
public:
    virtual ~RecordSource() = default;
    virtual QStringList fields() const = 0;
    virtual int count() const = 0;
    virtual QVariantList row(int index) = 0;
    // Writes the given fields of a row (throws platform::DbError).
    virtual void write(int index, const QStringList& fields, const QVariantList& values) = 0;
    // Reads the rows again.
    virtual void reload() = 0;
};

// A source over an updatable record set (Database::select or Database::table); every row stays in
// memory, writes go straight to the database.
class RecordsetSource final : public RecordSource {
public:
    explicit RecordsetSource(platform::Recordset rs);
    QStringList fields() const override;
    int count() const override;
    QVariantList row(int index) override;
    void write(int index, const QStringList& fields, const QVariantList& values) override;
    void reload() override;

private:
    platform::Recordset m_rs;
    QStringList m_fields;
};

class RecordGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // A cell change about to be stored in the pending row; a hook may change value or refuse.
    struct CellCommit {
        int row = 0;
        int column = 0;
        QVariant oldValue;
        QVariant value;
    };
    struct Hooks {
        // The edit of a cell is about to begin; key is the typed character's code, 0 when no
        // typed key began it. False cancels the edit.
        std::function<bool(int row, int column, int key)> editAboutToBegin;
        // False cancels the change (the cell keeps its value).
        std::function<bool(CellCommit& change)> cellAboutToCommit;
        // The pending row is about to be written (values by field of the source). False keeps it
        // pending and the cursor on the row.
        std::function<bool(int row, QVariantList& values)> rowAboutToWrite;
        // The current cell has moved (after a pending row was written).
        std::function<void(int previousRow, int previousColumn)> currentCellMoved;
        // A write failed; the row shows its stored values again.
        std::function<void(const platform::DbError& error)> writeFailed;
    };

    explicit RecordGridModel(QObject* parent = nullptr);
    ~RecordGridModel() override;

    void setColumns(const QVector<GridColumn>& columns);
    const QVector<GridColumn>& columns() const { return m_columns; }
    GridColumn& column(int c) { return m_columns[c]; }
    void setValueList(int column, const ValueList& values);
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    Hooks& hooks() { return m_hooks; }

    // Binds the model to a source (nothing: unbound); drops any pending change.
    void setSource(std::unique_ptr<RecordSource> source);
    bool isBound() const { return m_source != nullptr; }
    // Reads the rows again, dropping a pending change; the current cell stays where it can.
    void reload();

    // Updates allowed (read-only grids refuse every edit).
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    // The stored (or pending) value of a row's field.
    QVariant value(int row, const QString& field) const;
    QVariant value(int row, int column) const;
    QVariantList rowValues(int row) const;
    int fieldIndex(const QString& field) const;

    // Writes one field of a row at once (the click and key commands), past the pending row.
    void writeValue(int row, const QString& field, const QVariant& value);
    void writeValues(int row, const QStringList& fields, const QVariantList& values);

    // ---- the edit cycle ----
    // Asks the hook whether an edit of the cell may begin.
    bool beginEdit(int row, int column, int key);
    // The current cell; -1 when there is none.
    int currentRow() const { return m_currentRow; }
    int currentColumn() const { return m_currentColumn; }
    // Moves the current cell. Moving to another row writes the pending row first; when that write
    // is refused the cell stays and false is returned.
    bool setCurrentCell(int row, int column);
    bool hasPendingChange() const { return m_pendingRow >= 0; }
    int pendingRow() const { return m_pendingRow; }
    // Writes the pending row (true when nothing was pending or it was written).
    bool commitPending();
    // Changes a field of the pending row (the hooks' way to adjust neighbouring cells).
    void setPendingValue(const QString& field, const QVariant& value);
    // Drops the pending change: the row shows its stored values.
    void dropPending();
    // The grid lost the focus: a pending change is dropped.
    void focusLost() { dropPending(); }

    // ---- selected rows, in the order the user chose them ----
    void selectRow(int row);
    void deselectRow(int row);
    const QVector<int>& selectedRows() const { return m_selected; }

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The shown text of a cell.
    QString shownText(int row, int column) const;

signals:
    void currentCellChanged(int row, int column);

private:
    void emitRow(int row);
    QVariant storedValue(int row, int fieldIndex) const;

    QVector<GridColumn> m_columns;
    QVector<int> m_fieldOfColumn;
    std::unique_ptr<RecordSource> m_source;
    QStringList m_fields;
    int m_rowCount = 0;
    Hooks m_hooks;
    bool m_editable = true;
    int m_currentRow = -1;
    int m_currentColumn = -1;
    int m_pendingRow = -1;
    QVariantList m_pending;
    QVector<int> m_selected;
};

} // namespace datastore
