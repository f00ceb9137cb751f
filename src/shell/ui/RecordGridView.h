#pragma once

#include "datastore/RecordGridModel.h"

#include <QTableView>

#include <functional>

class QKeyEvent;

namespace shell {

// The table view of an editable record grid: it tells its RecordGridModel when an edit is about to
// begin (with the typed key that began it), when the current cell moves and when the grid loses
// the focus; value-list columns edit through a drop-down list; windows filter the typed characters
// and see keys, clicks and right-clicks before the grid acts on them.
class RecordGridView : public QTableView {
    Q_OBJECT
public:
    explicit RecordGridView(QWidget* parent = nullptr);
    ~RecordGridView() override;

    void setGridModel(datastore::RecordGridModel* model);
    datastore::RecordGridModel* gridModel() const { return m_model; }

    // Typed characters that reach the grid and its editors, by column; unset: every character.
    std::function<bool(int column, QChar ch)> acceptsCharacter;
    // After a key is released in a cell editor: the text the editor should hold.
    std::function<QString(int column, const QString& text, int key)> editorKeyReleased;
    // Whether the focus leaving the grid drops its pending change (else the change waits until the
    // window writes it).
    bool dropsPendingOnFocusLoss = true;
    // A key pressed in the grid, before the grid acts on it; true when it was consumed.
    std::function<bool(QKeyEvent* event)> keyPressed;

    using QTableView::edit;

    // Widens every column to its heading's widest word, its shown texts and its list's texts, and
    // makes the grid at least wide enough to show them all and tall enough for visibleRows rows.
    void fitColumns(int visibleRows);
    // Makes the grid at least wide enough for its columns as they are now.
    void fitWidthToColumns();

    // Moves the current cell as the user would (a pending row is written first).
    bool moveTo(int row, int column);

signals:
    // A left click on a cell, after the current cell moved there.
    void cellClicked(int row, int column);
    void rightClicked(int column, const QPoint& globalPos);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    bool holds(const QWidget* widget) const;
    void focusChanged(QWidget* old, QWidget* now);

    datastore::RecordGridModel* m_model = nullptr;
    bool m_reverting = false;
};

} // namespace shell
