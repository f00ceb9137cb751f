/*
 * Joins a QTableView to a RecordGridModel that has its own say on moves and edits. A move of the
 * current cell is offered to the model and undone when refused; an edit starts only after
 * beginEdit agrees. The delegate then supplies the editor and writes its text back through
 * setData. Optional callbacks filter typed characters and see keys, both in the view and in an
 * open line editor. m_reverting marks moves made by the view itself, so they are not offered to
 * the model again.
 */
#include "shell/ui/RecordGridView.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>

namespace shell {

namespace {

// Value-list columns edit through a drop-down list that commits as soon as an entry is chosen;
// other columns through a line editor whose typed characters the view filters.
class GridDelegate final : public QStyledItemDelegate {
public:
    explicit GridDelegate(RecordGridView* view) : QStyledItemDelegate(view), m_view(view) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        datastore::RecordGridModel* model = m_view->gridModel();
        const datastore::GridColumn& col = model->columns().at(index.column());
        if (!col.values.isEmpty()) {
            auto* combo = new QComboBox(parent);
            combo->setObjectName(QStringLiteral("gridList"));
            for (const datastore::ValueItem& item : col.values.items)
                combo->addItem(col.values.translate ? item.text : item.value.toString());
            combo->setMaxVisibleItems(10);
            // activated fires on a choice by the user, even of the entry already shown, and not
            // when setEditorData sets the index. The const_cast is needed because createEditor is
            // const and the signals are not.
            connect(combo, &QComboBox::activated, this, [this, combo] {
                auto* self = const_cast<GridDelegate*>(this);
                emit self->commitData(combo);
                emit self->closeEditor(combo);
            });
            // Put off to the event loop, when the view has placed, filled and shown the editor.
            // With combo as context, the call is dropped if the editor is gone by then.
            QTimer::singleShot(0, combo, [combo] {
                if (combo->isVisible())
                    combo->showPopup();
            });
            return combo;
        }
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setObjectName(QStringLiteral("gridEditor"));
            if (col.maxLength > 0)
                line->setMaxLength(col.maxLength);
        }
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // A cell text that is not in the list gives -1, so no entry is selected, and
            // setModelData then leaves the cell as it was.
            const int i = combo->findText(index.data(Qt::EditRole).toString());
            combo->setCurrentIndex(i);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            if (combo->currentIndex() >= 0)
                model->setData(index, combo->currentText(), Qt::EditRole);
            return;
        }
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // Only a changed text is a change of the cell.
            if (line->isModified())
                model->setData(index, line->text(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* line = qobject_cast<QLineEdit*>(object);
        if (line && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
            auto* key = static_cast<QKeyEvent*>(event);
            const int column = m_view->currentIndex().column();
            // Backspace, Enter, Escape and Tab can also carry a one-character text, so they are
            // excepted by key and keep working whatever the filter says. Returning true swallows a
            // refused character.
            if (event->type() == QEvent::KeyPress && m_view->acceptsCharacter &&
                key->text().size() == 1 && key->key() != Qt::Key_Backspace &&
                key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter &&
                key->key() != Qt::Key_Escape && key->key() != Qt::Key_Tab &&
                !m_view->acceptsCharacter(column, key->text().at(0)))
                return true;
            if (event->type() == QEvent::KeyRelease && m_view->editorKeyReleased) {
                // On release the line already holds the typed character, so the callback sees the
                // new text and may give back another.
                const QString text = m_view->editorKeyReleased(column, line->text(), key->key());
                if (text != line->text()) {
                    line->setText(text);
                    // setText clears the modified flag, and without it setModelData would not
                    // write the text.
                    line->setModified(true);
                }
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    RecordGridView* m_view;
};

} // namespace

RecordGridView::RecordGridView(QWidget* parent) : QTableView(parent)
{
    setItemDelegate(new GridDelegate(this));
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setTabKeyNavigation(false);
    setWordWrap(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(14);
    connect(qApp, &QApplication::focusChanged, this, &RecordGridView::focusChanged);
}

RecordGridView::~RecordGridView()
{
    // The base destructors still take down child widgets after this body, and a focus change
    // during that must not call a slot of a view that is half gone.
    disconnect(qApp, nullptr, this, nullptr);
}

void RecordGridView::setGridModel(datastore::RecordGridModel* model)
{
    m_model = model;
    setModel(model);
    // Connected after setModel, so the view handles a reset first and does not clear the index set
    // here. The model already stands on this row, hence m_reverting; NoUpdate leaves the selection
    // alone.
    connect(model, &datastore::RecordGridModel::modelReset, this, [this] {
        if (m_model->currentRow() >= 0) {
            m_reverting = true;
            selectionModel()->setCurrentIndex(
                m_model->index(m_model->currentRow(), qMax(0, m_model->currentColumn())),
                QItemSelectionModel::NoUpdate);
            m_reverting = false;
        }
    });
}

// Cell editors are children of the viewport, so walking up the parents counts them as part of the
// grid.
bool RecordGridView::holds(const QWidget* widget) const
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == this)
            return true;
    return false;
}

// now is null when no widget of the program has the focus, as after a switch to another program.
void RecordGridView::focusChanged(QWidget* old, QWidget* now)
{
    // The grid's pending change is dropped when the focus moves from the grid and its editors to
    // another control of the program; switching to another program keeps it.
    if (m_model && dropsPendingOnFocusLoss && now && holds(old) && !holds(now))
        m_model->focusLost();
}

void RecordGridView::fitColumns(int visibleRows)
{
    if (!m_model)
        return;
    const QFontMetrics metrics(font());
    const QFontMetrics headerMetrics(horizontalHeader()->font());
    for (int c = 0; c < m_model->columnCount(); ++c) {
        int width = 0;
        // Headers wrap at blanks, so the widest single word sets the width and not the whole
        // caption.
        for (const QString& word : m_model->columns()[c].caption.split(QLatin1Char(' ')))
            width = qMax(width, headerMetrics.horizontalAdvance(word) + 16);
        width = qMax(width, sizeHintForColumn(c));
        // List texts are measured even if no cell shows them yet, so choosing a longer entry needs
        // no wider column.
        for (const datastore::ValueItem& item : m_model->columns()[c].values.items)
            width = qMax(width, metrics.horizontalAdvance(item.text) + 36);
        setColumnWidth(c, width);
    }
    fitWidthToColumns();
    const int header = horizontalHeader()->height();
    // Example: a header of 20, 10 rows of 22 and a frame of 1 give 20 + 220 + 2 + 2 = 244.
    setMinimumHeight(header + visibleRows * verticalHeader()->defaultSectionSize() +
                     2 * frameWidth() + 2);
}

void RecordGridView::fitWidthToColumns()
{
    // Room for the vertical scroll bar is always counted, so the columns still fit when it
    // appears. A model must be set before this is called.
    int total = verticalHeader()->width() + 2 * frameWidth() +
                style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
    for (int c = 0; c < model()->columnCount(); ++c)
        total += columnWidth(c);
    setMinimumWidth(total);
}

bool RecordGridView::moveTo(int row, int column)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return false;
    setCurrentIndex(m_model->index(row, column));
    // setCurrentIndex runs currentChanged before it returns, and the model may refuse the move
    // there, so the model's own row gives the answer.
    return m_model->currentRow() == row;
}

bool RecordGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!m_model || !index.isValid() || !(m_model->flags(index) & Qt::ItemIsEditable))
        return QTableView::edit(index, trigger, event);
    // Qt also calls edit with these triggers, to pass mouse events to the delegate and after each
    // move of the current cell; neither may begin an edit in the model.
    if (trigger == NoEditTriggers || trigger == CurrentChanged)
        return QTableView::edit(index, trigger, event);
    // beginEdit gets the code of the typed character, 65 for "A", or 0 when the edit was started
    // another way. Keys without text, such as Shift, start none.
    int key = 0;
    if (trigger == AnyKeyPressed && event && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text.isEmpty())
            return false;
        if (acceptsCharacter && !acceptsCharacter(index.column(), text.at(0)))
            return false;
        key = text.at(0).unicode();
    }
    if (!m_model->beginEdit(index.row(), index.column(), key))
        return false;
    return QTableView::edit(index, trigger, event);
}

void RecordGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The base class commits and closes an open editor first, so the model writes what was typed.
    QTableView::currentChanged(current, previous);
    if (m_reverting || !m_model)
        return;
    // An invalid index is passed on as row and column -1.
    if (!m_model->setCurrentCell(current.isValid() ? current.row() : -1,
                                 current.isValid() ? current.column() : -1)) {
        // Going back calls currentChanged again from inside this call; the flag ends that inner
        // call before it reaches the model.
        m_reverting = true;
        selectionModel()->setCurrentIndex(previous, QItemSelectionModel::NoUpdate);
        m_reverting = false;
    }
}

void RecordGridView::keyPressEvent(QKeyEvent* event)
{
    // The callback comes first and can take any key, also one the filter below would refuse.
    if (keyPressed && keyPressed(event))
        return;
    const QString text = event->text();
    // Codes below 32 pass unfiltered, so Enter, Tab and Escape reach the base class.
    if (acceptsCharacter && text.size() == 1 && text.at(0).unicode() >= 32 &&
        !acceptsCharacter(currentIndex().column(), text.at(0))) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void RecordGridView::mousePressEvent(QMouseEvent* event)
{
    // The base class does not see a right click, so the current cell and the selection stay.
    // columnAt gives -1 beside the last column.
    if (event->button() == Qt::RightButton) {
        emit rightClicked(columnAt(event->position().toPoint().x()),
                          event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        const QModelIndex at = indexAt(event->position().toPoint());
        // The base class has moved the current cell by now; if the model refused the row, its
        // current row differs and no click is reported.
        if (at.isValid() && m_model && m_model->currentRow() == at.row())
            emit cellClicked(at.row(), at.column());
    }
}

void RecordGridView::selectionChanged(const QItemSelection& selected,
                                      const QItemSelection& deselected)
{
    QTableView::selectionChanged(selected, deselected);
    if (!m_model)
        return;
    // Cells are selected singly, but the model knows whole rows: a row counts only while all its
    // cells are selected, so losing one cell deselects it. Ranges may share a row, so the model
    // can be told of the same row more than once.
    for (const QItemSelectionRange& range : deselected)
        for (int r = range.top(); r <= range.bottom(); ++r)
            if (!selectionModel()->isRowSelected(r, QModelIndex()))
                m_model->deselectRow(r);
    for (const QItemSelectionRange& range : selected)
        for (int r = range.top(); r <= range.bottom(); ++r)
            if (selectionModel()->isRowSelected(r, QModelIndex()))
                m_model->selectRow(r);
}

} // namespace shell
