/*
 * Shows the schedule view table of the current lock in an editable grid, with commands to clear,
 * print and file it. The constructor builds the widgets and the grid hooks; load() must follow, as
 * it opens the database, fills the grid and publishes the window as the open one. During an edit
 * the hooks remember the old value, check the row before the commit and, once the current cell
 * moves, put back values that were emptied. Every way of closing ends in finishUnload, which does
 * its work once.
 */
#include "schedules/ui/ScheduleViewWindow.h"

#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "platform/Prompt.h"
#include "platform/TextFile.h"
#include "schedules/ScheduleRecord.h"
#include "schedules/ScheduleReports.h"
#include "schedules/ScheduleViewEditing.h"
#include "schedules/TimeZoneEditing.h"
#include "schedules/ui/GridClearing.h"
#include "shell/ui/LockWindowMenus.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/RecordGridView.h"
#include "shell/ui/ReportOutput.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/TranslateForm.h"
#include "texts/ui/Twips.h"
#include "users/LockDataReport.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace schedules::ui {

using datastore::GridColumn;
using datastore::RecordGridModel;
using datastore::ValueList;
using texts::LangText;
using texts::px;

namespace {

// Set at the very end of a successful load(), so openInstance() never hands out a window that is
// still empty.
ScheduleViewWindow* g_open = nullptr;

// These numbers index kFields and m_remembered and follow the column order given to setColumns, so
// all of them must change together. The loops from DayCol to WhoCol rely on SchedNo staying first.
enum ViewColumn { SchedNoCol, DayCol, MonthCol, WeekdayCol, TimeCol, EventCol, WhoCol };
const char* const kFields[] = {"SchedNo", "DayofMonth", "Month",      "DayofWeek",
                               "Time",    "Event",      "UserorGroup"};

// Each text fills both halves of its item, unlike the user list in load(), which pairs a number
// with a text.
ValueList listOf(const QStringList& texts, bool validate)
{
    ValueList l;
    l.validate = validate;
    for (const QString& t : texts)
        l.items.append({t, t});
    return l;
}

// A Null column reads as an empty text, so the checks on emptied cells need not tell the two
// apart.
QString cellText(const QVariant& v)
{
    return !v.isValid() || v.isNull() ? QString() : v.toString();
}

// A cell the user emptied: Day of month empty or one blank, User or group "0", others empty.
bool emptied(int column, const QString& text)
{
    if (column == DayCol)
        return text.isEmpty() || text == QLatin1String(" ");
    // The list built in load() pairs 0 with a blank text, so picking the blank user is seen here
    // as "0" and not as an empty text.
    if (column == WhoCol)
        return text == QLatin1String("0");
    return text.isEmpty();
}

} // namespace

ScheduleViewWindow::ScheduleViewWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form20"));
    // One empty entry for each of the seven columns, so that indexing by column is valid before
    // the first edit.
    m_remembered = QStringList(7, QString());
    buildControls();
    buildMenus();
}

ScheduleViewWindow::~ScheduleViewWindow()
{
    // Child objects are destroyed only after this body has run, so finishUnload can still use
    // m_model.
    finishUnload();
}

ScheduleViewWindow* ScheduleViewWindow::openInstance()
{
    return g_open;
}

void ScheduleViewWindow::buildControls()
{
    setWindowTitle(QStringLiteral("Schedule View"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 0, 4, 4);
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("menuBar"));
    outer->setMenuBar(m_menuBar);

    m_gridCaption = new QLabel(QStringLiteral("Schedule View"), this);
    m_gridCaption->setObjectName(QStringLiteral("DBGrid1Caption"));
    m_gridCaption->setAlignment(Qt::AlignCenter);
    m_gridCaption->setFrameShape(QFrame::Box);
    outer->addWidget(m_gridCaption);
    outer->setSpacing(2);
    m_grid = new shell::RecordGridView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_model = new RecordGridModel(this);
    m_model->setObjectName(QStringLiteral("Data1"));
    m_grid->setGridModel(m_model);
    outer->addWidget(m_grid, 1);

    m_buttonFrame = new QFrame(this);
    m_buttonFrame->setObjectName(QStringLiteral("Frame1"));
    m_buttonFrame->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(m_buttonFrame);
    auto button = [this, row](const char* name, int tag, const QString& english) {
        auto* b = new QPushButton(english, m_buttonFrame);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        texts::tagWidget(b, tag);
        row->addWidget(b);
        return b;
    };
    m_clearEntryButton = button("Command4", 1131, QStringLiteral("Clear &Entry"));
    m_clearAllButton = button("Command5", 1134, QStringLiteral("Clear &All"));
    m_printButton = button("Command2", 1011, QStringLiteral("&Print"));
    m_closeButton = button("Command3", 1012, QStringLiteral("Clo&se"));
    // Stays disabled until load() calls setReadOnly, which enables it when editing is allowed.
    m_clearEntryButton->setEnabled(false);
    outer->addWidget(m_buttonFrame);

    GridColumn time(QStringLiteral("Time"), QStringLiteral("Time"));
    time.format = zoneTimeText;
    time.maxLength = 20;
    m_model->setColumns({GridColumn(QStringLiteral("SchedNo"), QStringLiteral("SchedNo"), false),
                         GridColumn(QStringLiteral("DayofMonth"), QStringLiteral("DayofMonth")),
                         GridColumn(QStringLiteral("Month"), QStringLiteral("Month")),
                         GridColumn(QStringLiteral("DayofWeek"), QStringLiteral("DayofWeek")), time,
                         GridColumn(QStringLiteral("Event"), QStringLiteral("Event")),
                         GridColumn(QStringLiteral("UserorGroup"), QStringLiteral("UserorGroup"))});
    // These three lists do not depend on the lock and do not validate. The user list has to wait
    // for load(), because its length follows from the lock's model family.
    m_model->setValueList(DayCol, listOf(viewDayOfMonthList(), false));
    m_model->setValueList(MonthCol, listOf(viewMonthList(), false));
    m_model->setValueList(WeekdayCol, listOf(viewDayOfWeekList(), false));

    RecordGridModel::Hooks hooks;
    // Keeps the old text and the row for cellMoved. The edit may begin with any key in the Time
    // column, elsewhere only when key is 0; a refused key has still refreshed the remembered text,
    // which does no more than record the present value.
    hooks.editAboutToBegin = [this](int row, int column, int key) {
        if (column >= DayCol && column <= WhoCol) {
            m_remembered[column] = cellText(m_model->value(row, column));
            m_editRow = row;
        }
        return column == TimeCol || key == 0;
    };
    // Event and user are judged together, whichever cell is being committed. The result is 0 for
    // an acceptable row; any other number both refuses the commit and names the text to show.
    hooks.cellAboutToCommit = [this](RecordGridModel::CellCommit& c) {
        const int refusal = viewRowRefusal(cellText(m_model->value(c.row, EventCol)),
                                           cellText(m_model->value(c.row, WhoCol)));
        if (refusal == 0)
            return true;
        platform::tell(LangText(refusal));
        return false;
    };
    hooks.currentCellMoved = [this](int previousRow, int previousColumn) {
        cellMoved(previousRow, previousColumn);
    };
    hooks.writeFailed = [](const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("DBGrid1"));
    };
    m_model->setHooks(hooks);
    m_grid->acceptsCharacter = [](int column, QChar ch) { return viewGridAccepts(column, ch); };
    m_grid->keyPressed = [this](QKeyEvent* e) { return keyPressed(e); };

    connect(m_clearEntryButton, &QPushButton::clicked, this, &ScheduleViewWindow::clearEntry);
    connect(m_clearAllButton, &QPushButton::clicked, this, &ScheduleViewWindow::clearAll);
    connect(m_printButton, &QPushButton::clicked, this, &ScheduleViewWindow::SchedVPrint);
    connect(m_closeButton, &QPushButton::clicked, this, &ScheduleViewWindow::unload);
    // The context limits Escape to moments when the focus is inside this window, so other open
    // windows do not react. It clicks the Close button and so takes the same path as the mouse.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, m_closeButton, &QPushButton::click);
}

void ScheduleViewWindow::buildMenus()
{
    QMenu* file = m_menuBar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("MnuFile"));
    texts::tagAction(file->menuAction(), 1000, QStringLiteral("&File"));
    auto action = [file](const char* name, int textNo, const QString& english) {
        return shell::addMenuItem(file, name, textNo, english);
    };
    m_printAction = action("MnuPrint", 1011, QStringLiteral("&Print"));
    m_closeAction = action("MnuClose", 1012, QStringLiteral("&Close"));
    file->addSeparator();
    m_exitAction = action("MnuLockExit", 1013, QStringLiteral("E&xit"));
    connect(m_printAction, &QAction::triggered, this, &ScheduleViewWindow::SchedVPrint);
    connect(m_closeAction, &QAction::triggered, this, &ScheduleViewWindow::unload);
    // ExitProgram is reached only when the top-level window is the main window; standing alone,
    // this window just closes itself.
    connect(m_exitAction, &QAction::triggered, this, [this] {
        if (auto* main = qobject_cast<shell::MainWindow*>(window()))
            main->ExitProgram();
        else
            unload();
    });
    shell::addStandardLockMenus(m_menuBar, this);
}

// Returns false after a database failure that the user has already been told of. Form20Open is
// then false and g_open is unchanged, because both are set only after the last step.
bool ScheduleViewWindow::load()
{
    datastore::State& s = datastore::current();
    texts::TranslateForm(this);
    m_gridCaption->setText(LangText(1392));
    const int captions[] = {2185, 2195, 2194, 2210, 1225, 1228, 2209};
    for (int c = 0; c < 7; ++c)
        m_model->column(c).caption = LangText(captions[c]);
    s.Form20Open = false;
    const QString table = accounts::scheduleViewTableName(s.CurLockNo);
    try {
        m_db = datastore::openAccountDb();
        // Has to run before the select below, so that the grid shows the rows as this call leaves
        // them.
        keepScheduleViewRows(m_db, s.CurLockNo);
        m_model->setColumns(m_model->columns());
        // Rows numbered above ScheduleViewRows are left out, and rowid gives rows with the same
        // SchedNo a fixed order.
        m_model->setSource(std::make_unique<datastore::RecordsetSource>(
            m_db.select(table, QStringLiteral("SchedNo <= ?"), {ScheduleViewRows},
                        QStringLiteral("SchedNo, rowid"))));
    } catch (const platform::DbError& e) {
        platform::tell(e.description(), platform::MsgIcon::None, LangText(1303));
        return false;
    }
    ValueList who;
    // If HighestUser gives 3, the list holds 0 with a blank text, then 1, 2 and 3 with their
    // digits.
    who.translate = who.validate = true;
    who.items.append({0, QString()});
    const int highest = HighestUser(s.ModelFamily);
    for (int k = 1; k <= highest; ++k)
        who.items.append({k, QString::number(k)});
    m_model->setValueList(WhoCol, who);
    m_model->setValueList(EventCol, listOf(viewEventList(), true));

    setWindowTitle(LangText(1212) + QLatin1Char(' ') + s.OpenLockModel + QStringLiteral(" (") +
                   users::trimRight(s.CurAcctDesc) + QLatin1Char('-') + s.CurLockDesc +
                   QStringLiteral(") ") + LangText(s.OptionROFlag ? 1343 : 1344));
    setReadOnly(s.OptionROFlag);
    m_grid->horizontalHeader()->setFixedHeight(2 * fontMetrics().height() + 8);
    m_grid->fitColumns(16);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    const QSize hint = sizeHint();
    // The least size is 9000 by 6900 twips, at 1440 to the inch about 6.25 by 4.8 inches. A larger
    // size hint wins, for instance when translated button captions need more room.
    resize(qMax(px(9000), hint.width()), qMax(px(6900), hint.height()));
    s.Form20Open = true;
    g_open = this;
    return true;
}

// The flag is kept beside the model's own setting because the keypad steps, the restoring of
// emptied cells and both clear commands write to rows from code and test it themselves.
void ScheduleViewWindow::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_model->setEditable(!readOnly);
    m_clearEntryButton->setEnabled(!readOnly);
    m_clearAllButton->setEnabled(!readOnly);
}

// Only the title and the right to edit follow the changed options; the rows and the database
// connection stay as load() set them.
void ScheduleViewWindow::optionsChanged()
{
    const datastore::State& s = datastore::current();
    setWindowTitle(LangText(1212) + QStringLiteral(" (") + users::trimRight(s.CurAcctDesc) +
                   QLatin1Char('-') + s.CurLockDesc + QStringLiteral(") ") +
                   LangText(s.OptionROFlag ? 1343 : 1344));
    setReadOnly(s.OptionROFlag);
}

void ScheduleViewWindow::refreshFromTable()
{
    m_model->reload();
    // Goes to the first row but keeps the column: 4 stays 4, while 0, or -1 when no cell is
    // current, becomes 1, so the cursor does not land on SchedNo.
    if (m_model->rowCount() > 0)
        m_grid->moveTo(0, qMax(1, m_grid->currentIndex().column()));
    show();
}

// Returns true for a key that is used up here. That includes keypad plus and minus where they
// change nothing, such as in the Time column or in a read-only grid.
bool ScheduleViewWindow::keyPressed(QKeyEvent* e)
{
    const int row = m_model->currentRow();
    const int column = m_grid->currentIndex().column();
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter moves right within the row and wraps around: from column 5 to 6, from 6 back to 1.
        // It never goes on to the next row.
        if (row >= 0)
            m_grid->moveTo(row, column >= WhoCol || column < DayCol ? DayCol : column + 1);
        return true;
    }
    // Only the plus and minus of the numeric keypad step a value; the same signs on the main
    // keyboard are left to the grid.
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    if (!keypad || (e->key() != Qt::Key_Plus && e->key() != Qt::Key_Minus))
        return false;
    if (row < 0 || m_readOnly)
        return true;
    const KeypadStep step = e->key() == Qt::Key_Plus ? KeypadStep::Plus : KeypadStep::Minus;
    const QString value = cellText(m_model->value(row, column));
    // Stays empty in columns without a step function, and then nothing is written.
    std::optional<QString> next;
    if (column == MonthCol)
        next = stepViewMonth(value, step);
    else if (column == WeekdayCol)
        next = stepViewDayOfWeek(value, step);
    else if (column == EventCol)
        next = stepViewEvent(value, step);
    if (next) {
        try {
            m_model->writeValue(row, QString::fromLatin1(kFields[column]), *next);
        } catch (const platform::DbError& e) {
            texts::ShowErrorBox(e, QStringLiteral("DBGrid1_KeyDown"));
        }
    }
    return true;
}

// Runs after the current cell has changed: it commits, restores emptied cells, then forgets the
// edit. The commit comes first so that the restore looks at the cells as the commit left them.
void ScheduleViewWindow::cellMoved(int previousRow, int previousColumn)
{
    const int row = m_model->currentRow();
    if (!m_readOnly) {
        if (previousColumn != m_model->currentColumn())
            m_model->commitPending();
        // A cell emptied through its list gets its value back, within the row of the edit only.
        if (row >= 0 && row == previousRow && row == m_editRow) {
            QStringList fields;
            QVariantList values;
            for (int c = DayCol; c <= WhoCol; ++c) {
                // Only columns whose edit began since the last move have a remembered text, and
                // one that was empty before needs no restoring. For example, a user cell
                // remembered as "12" that now reads "0" gets 12 back.
                if (!m_remembered[c].isEmpty() && emptied(c, cellText(m_model->value(row, c)))) {
                    fields.append(QString::fromLatin1(kFields[c]));
                    values.append(m_remembered[c]);
                }
            }
            if (!fields.isEmpty()) {
                try {
                    m_model->writeValues(row, fields, values);
                } catch (const platform::DbError& e) {
                    texts::ShowErrorBox(e, QStringLiteral("DBGrid1_RowColChange"));
                }
            }
        }
    }
    // Done on each move, even in a read-only grid, so that a value remembered in one row can never
    // be written into another.
    m_remembered = QStringList(7, QString());
    m_editRow = -1;
}

void ScheduleViewWindow::clearEntry()
{
    if (m_readOnly)
        return;
    QStringList fields;
    QVariantList values;
    // SchedNo is left out, so the cleared row keeps its number and its place. The other fields get
    // an empty text, not Null.
    for (int c = DayCol; c <= WhoCol; ++c) {
        fields.append(QString::fromLatin1(kFields[c]));
        values.append(QStringLiteral(""));
    }
    clearCurrentRow(*m_model, fields, values, QStringLiteral("Command4_Click"));
}

void ScheduleViewWindow::clearAll()
{
    if (m_readOnly)
        return;
    // The lock number is read when the lambda runs, which is after the user has answered OK.
    clearAllRows(*m_model, 1646,
                 [this] { clearAllScheduleView(m_db, datastore::current().CurLockNo); });
}

void ScheduleViewWindow::SchedVPrint()
{
    const datastore::State& s = datastore::current();
    platform::BusyPointer busy;
    // Comes before the query, so that the model has dealt with the loss of focus by the time the
    // records are read.
    m_model->focusLost();
    QList<QVariantMap> queried;
    try {
        queried = scheduleViewRecords(m_db, s.CurLockNo);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("SchedVPrint"));
        return;
    }
    // No row has an event: nothing to print or to file, which is said before anything is asked.
    if (queried.isEmpty()) {
        platform::tell(LangText(1513), platform::MsgIcon::None, LangText(1392));
        return;
    }
    // When a file is chosen, the lambda writes it through SchedVFile. An empty choice means that
    // nothing is left to print here.
    const std::optional<platform::PrinterChoice> choice = shell::printerOrFile(
        shell::reportDocumentName(LangText(1392)), QStringLiteral("SchedV.Log"),
        [this](const QString& p) { SchedVFile(p); });
    if (!choice)
        return;
    try {
        shell::PrintedGrid grid{scheduleViewGrid(LangText(1392)), {}, 0};
        // Without a selection the queried records are printed. Selected rows are taken from the
        // grid as they stand, so they do not pass through the query's filter.
        const QVector<int>& selected = m_model->selectedRows();
        if (selected.isEmpty()) {
            grid.records = queried;
        } else {
            // Names and values are matched up by recordOf, so the table's column order must agree
            // with the order in which rowValues gives a row.
            const QStringList fields =
                m_db.columnNames(accounts::scheduleViewTableName(s.CurLockNo));
            for (int r : selected)
                grid.records.append(recordOf(fields, m_model->rowValues(r)));
        }
        const QString failure = shell::printTitledGrids(
            *choice, scheduleViewPrintTitle(s.CurAcctDesc, s.CurLockDesc), {grid});
        // A failed print job comes back as a text and not as an exception, so it needs its own
        // error box beside the database one.
        if (!failure.isEmpty())
            texts::ShowErrorBox(482, QStringLiteral("SchedVPrint"), failure);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("SchedVPrint"));
    }
}

// The lines are produced by a function that reads the table when called. The grid's selection
// plays no part, so the file covers the table even when a few rows are selected.
void ScheduleViewWindow::SchedVFile(const QString& path)
{
    shell::writeReportLines(
        path, QStringLiteral("SchedVFile"), [this]() -> std::optional<QStringList> {
            const datastore::State& s = datastore::current();
            return scheduleViewFileLines(m_db, s.CurLockNo, s.CurAcctDesc, s.CurLockDesc);
        });
}

// One closing can come here several times, from unload(), closeEvent and the destructor, hence the
// flag. A pending edit is discarded, not saved. The shared state is reset only if this window is
// the published one, so a window that failed to load cannot unregister another.
void ScheduleViewWindow::finishUnload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_model->dropPending();
    if (g_open == this) {
        g_open = nullptr;
        datastore::current().Form20Open = false;
    }
}

// Inside the main window the surrounding subwindow is closed, so that the frame goes together with
// its content.
void ScheduleViewWindow::unload()
{
    finishUnload();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void ScheduleViewWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Grows the window on its first showing in a subwindow only. Later calls of show(), as in
    // refreshFromTable, keep the size the user has given it.
    if (!m_placed && qobject_cast<QMdiSubWindow*>(parentWidget())) {
        m_placed = true;
        shell::growToSizeHint(this);
    }
}

// Closing by the window frame arrives here without unload(), so the cleanup is repeated; the close
// is never refused.
void ScheduleViewWindow::closeEvent(QCloseEvent* event)
{
    finishUnload();
    event->accept();
}

// Registered under the same name that the constructor sets as the object name.
void registerScheduleViewWindow()
{
    shell::registerLoadingWindow<ScheduleViewWindow>(QStringLiteral("Form20"));
}

} // namespace schedules::ui
