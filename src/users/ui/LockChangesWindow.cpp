/*
 * Builds and prints a list of lock slots whose values changed. Column headings, widths and cell
 * texts come from free functions that share one column order; fill puts them into a table widget,
 * headings in row 0 and one record per row below. The records are not kept, so printing reads the
 * texts back from the table's cells and hands them on. A right click on the grid opens the pop-up
 * that starts the printing.
 */
#include "users/ui/LockChangesWindow.h"

#include "datastore/State.h"
#include "texts/TextTable.h"
#include "texts/ui/Twips.h"
#include "users/ui/LockDataPrint.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace users {

using texts::px;

// The order is the one lockChangeCells builds its row in and lockChangeWidths sizes; a column
// added or moved here has to change in all of them.
QStringList deviceLockChangeHeads()
{
    return {
        QStringLiteral("User No"),   QStringLiteral("User Removed"), QStringLiteral("User Status"),
        QStringLiteral("Prox Card"), QStringLiteral("PC Code"),      QStringLiteral("Lock Code"),
        QStringLiteral("Group 1"),   QStringLiteral("Group 2"),      QStringLiteral("Group 3"),
        QStringLiteral("Group 4"),   QStringLiteral("Level 1"),      QStringLiteral("Level 2"),
        QStringLiteral("Level 3"),   QStringLiteral("Level 4")};
}

const QVector<int>& lockChangeWidths()
{
    static const QVector<int> widths{700, 1200, 1100, 1200, 1000, 900, 800,
                                     800, 800,  800,  800,  800,  800, 800};
    return widths;
}

QStringList lockChangeCells(const LockChangeRecord& r, bool hideMasterCodes)
{
    // Master slots (1 to 11) keep their codes out of sight when the site hides master codes; a
    // "Removed" in the lock's column is not a code and stays.
    const bool hide = hideMasterCodes && r.UserNo.toInt() >= 1 && r.UserNo.toInt() <= 11;
    const auto code = [&](const QString& c) { return hide && c != ChangeRemoved ? QString() : c; };
    // Six single values, then the groups, then the levels. fill reads one cell for each entry of
    // lockChangeWidths without checking the length, so this list must not come out shorter than
    // that one.
    QStringList cells{r.UserNo,       r.Removed == -1 ? QStringLiteral("Yes") : QString(),
                      r.UserStatus,   r.ProxCard,
                      code(r.PcCode), code(r.LockCode)};
    for (const QString& g : r.Group)
        cells << g;
    for (const QString& l : r.Level)
        cells << l;
    return cells;
}

LockChangesWindow::LockChangesWindow(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::WindowMinimizeButtonHint),
      m_grid(new QTableWidget(this)), m_noticeLabel(new QLabel(this)),
      mnuPrintUsers(new QAction(QStringLiteral("Print List"), this))
{
    mnuPrintUsers->setObjectName(QStringLiteral("mnuPrintUsers"));
    connect(mnuPrintUsers, &QAction::triggered, this, &LockChangesWindow::printUsers);
    // Mouse presses in a table go to its viewport, not to the table widget, so the filter for the
    // right click has to sit there.
    m_grid->viewport()->installEventFilter(this);
    // Closing destroys the window, so a pointer kept to it is dead afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("DisplayUsers"));
    setWindowTitle(QStringLiteral("Lock Changes"));
    m_grid->setObjectName(QStringLiteral("fgCUsers"));
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_noticeLabel->setObjectName(QStringLiteral("Label1"));
    m_noticeLabel->setWordWrap(true);
    m_noticeLabel->setText(QStringList{texts::LangText(2291), texts::LangText(2292),
                                       texts::LangText(2293), texts::LangText(2294)}
                               .join(QStringLiteral("\r\n")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(m_grid, 1);
    auto* notice = new QHBoxLayout;
    notice->setContentsMargins(px(100), 0, px(100), 0);
    notice->addWidget(m_noticeLabel);
    layout->addLayout(notice);
    // 9550 x 3500 twips as designed; larger when the note needs more room in this font.
    resize(QSize(px(9550), px(3500)).expandedTo(sizeHint()));
}

void LockChangesWindow::showInFront()
{
    // Placed over the owner's window (or the screen when it has none), then brought up and given
    // the focus, so that a window manager does not leave it behind the main window.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    // A visible owner wins, then the screen's free area; with neither the rectangle is invalid and
    // the window stays where it is.
    const QRect area = owner && owner->isVisible() ? owner->frameGeometry()
                       : screen()                  ? screen()->availableGeometry()
                                                   : QRect();
    if (area.isValid()) {
        QRect placed(QPoint(), size());
        placed.moveCenter(area.center());
        // Centred, but not starting left of or above the area: a window 1400 wide over an area
        // 1000 wide that starts at 100 would centre to about -100 and is put at 100, so it
        // overhangs on the right only.
        move(std::max(placed.left(), area.left()), std::max(placed.top(), area.top()));
    }
    show();
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void LockChangesWindow::fill(const QStringList& heads, const QVector<LockChangeRecord>& records,
                             bool hideMasterCodes)
{
    const int columns = static_cast<int>(lockChangeWidths().size());
    // clear drops the old cells but keeps the table's size, so the counts are set again for this
    // list.
    m_grid->clear();
    m_grid->setColumnCount(columns);
    // The heading row, the records and a blank row at the end: 3 records still give 10 rows, 20
    // give 22.
    m_grid->setRowCount(std::max(10, static_cast<int>(records.size()) + 2));
    QFont bold = m_grid->font();
    bold.setBold(true);
    for (int c = 0; c < columns; ++c) {
        auto* head = new QTableWidgetItem(c < heads.size() ? heads[c] : QString());
        head->setFont(bold);
        m_grid->setItem(0, c, head);
    }
    for (int i = 0; i < records.size(); ++i) {
        const QStringList cells = lockChangeCells(records[i], hideMasterCodes);
        for (int c = 0; c < columns; ++c)
            m_grid->setItem(i + 1, c, new QTableWidgetItem(cells[c]));
    }
    // Each column as wide as designed, wider when its heading or a value needs it.
    m_grid->resizeColumnsToContents();
    for (int c = 0; c < columns; ++c)
        m_grid->setColumnWidth(c, std::max(m_grid->columnWidth(c), px(lockChangeWidths()[c])));
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setCurrentCell(0, 0);
    // Wide enough to show every column at once where the screen allows.
    int wanted = 2 * m_grid->frameWidth() + m_grid->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < columns; ++c)
        wanted += m_grid->columnWidth(c);
    // Held to nine tenths of the free screen width, 1728 of 1920 pixels; the window only grows
    // here, so a wider one keeps its size.
    if (const QScreen* s = screen())
        wanted = std::min(wanted, s->availableGeometry().width() * 9 / 10);
    if (wanted > width())
        resize(wanted, height());
}

bool LockChangesWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton) {
            // Made once and then reused; as a child of the window the menu goes with it.
            if (!mnuPrint) {
                mnuPrint = new QMenu(QStringLiteral("Print List"), this);
                mnuPrint->setObjectName(QStringLiteral("mnuPrint"));
                mnuPrint->addAction(mnuPrintUsers);
            }
            mnuPrint->popup(me->globalPosition().toPoint());
            // Reports the press as handled, so the table does not move its selection on a right
            // click.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool LockChangesWindow::printUsers()
{
    QVector<QStringList> cells;
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m_grid->columnCount(); ++c) {
            const QTableWidgetItem* item = m_grid->item(r, c);
            // Cells below the last record were not created and give empty texts, so each row has
            // the full number of columns.
            row.append(item ? item->text() : QString());
        }
        cells.append(row);
    }
    const datastore::State& s = datastore::current();
    return printLockChanges(cells, s.CurLockDesc, s.CurAcctDesc);
}

} // namespace users
