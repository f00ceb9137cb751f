/*
 * Shows one lock's event log in a paged grid and lets the user sort, limit, filter, print, save,
 * load and clear it. load() takes the lock from the shared datastore state, opens the account
 * database and moves it into a LogViewSource owned by the grid model; m_source is a plain pointer
 * to that source, tested before a view is changed. View changes copy the current LogView, alter
 * the copy and pass it to setView(), which writes a pending edit before rows are read again.
 * Clearing, saving, loading and filing open a connection of their own. finishUnload() ends the
 * window's work once, from the close event or the destructor.
 */
#include "eventlog/ui/EventLogWindow.h"

#include "datastore/AccountDb.h"
#include "eventlog/ui/LogFilterDialog.h"

#include "accounts/LockTables.h"
#include "datastore/CurrentLock.h"
#include "datastore/RecordGridModel.h"
#include "datastore/State.h"
#include "datastore/WindowHelpers.h"
#include "eventlog/LogFiles.h"
#include "eventlog/LogFilter.h"
#include "eventlog/LogTable.h"
#include "platform/DbError.h"
#include "platform/Prompt.h"
#include "platform/TextFile.h"
#include "shell/GridPrint.h"
#include "shell/ShellState.h"
#include "shell/ui/LockWindowMenus.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/RecordGridView.h"
#include "shell/ui/ReportOutput.h"
#include "shell/ui/ReportPrinter.h"
#include "shell/ui/SendReceiveRunner.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/TranslateForm.h"
#include "texts/ui/Twips.h"
#include "texts/ui/WindowTitle.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <limits>

namespace eventlog::ui {

namespace {

// The window built last. The constructor sets it and the destructor clears it, so code outside the
// window can reach it without owning it.
EventLogWindow* g_instance = nullptr;

// Cuts white space from the end only: " Office  " becomes " Office". The window title and the
// print title use it on the account description.
QString trimmedRight(QString text)
{
    // The empty test has to come first, since back() needs at least one character; a text of
    // blanks ends up empty.
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// Label and pattern alternate between the bars. The save prompt and the open prompt share it.
const char* const SaveFilter = "Memory Log Files (*.sav)|*.sav|All Files (*.*)|*.*";

} // namespace

// Null while no window exists, so callers must test the result, as eventLogReceived() does.
EventLogWindow* EventLogWindow::instance()
{
    return g_instance;
}

// Builds the widgets only. No database is touched until load() is called, which the registered
// factory does right after construction.
EventLogWindow::EventLogWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form19"));
    g_instance = this;
    buildControls();
    buildMenus();
}

// Covers a window destroyed without a close event. After a normal close m_unloaded is already set
// and finishUnload() returns at once. The child widgets it reads still exist here, because QWidget
// deletes its children after this body has run.
EventLogWindow::~EventLogWindow()
{
    finishUnload();
    // A window built later may have taken the pointer over; it must then stay as it is.
    if (g_instance == this)
        g_instance = nullptr;
}

// ---- Building
// ------------------------------------------------------------------------------------

void EventLogWindow::buildControls()
{
    // Tags carry text numbers: 1214 is also the number load() passes to LangText for the final
    // title. The English text set here stands until then.
    texts::tagWidget(this, 1214);
    setWindowTitle(QStringLiteral("Event Log Viewer"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 4, 6, 6);
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("menuBar"));
    outer->setMenuBar(m_menuBar);

    auto* top = new QHBoxLayout;
    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("lbRecCount"));
    m_heading = new QLabel(QStringLiteral("Event Log Viewer"), this);
    m_heading->setObjectName(QStringLiteral("Label1"));
    texts::tagWidget(m_heading, 1214);
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);
    m_heading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(m_countLabel, 1);
    top->addWidget(m_heading);
    outer->addLayout(top);

    m_grid = new shell::RecordGridView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->dropsPendingOnFocusLoss = false; // an edited row is written when the grid leaves it
    m_model = new datastore::RecordGridModel(this);
    QVector<datastore::GridColumn> columns;
    // captions, fields and widths are parallel lists in the order of logViewFields(). A new column
    // needs an entry in each, and the loop's count and the limit of 5 in sortByColumn() must
    // change with it.
    const int captions[] = {1224, 1225, 1226, 1227, 1228};
    const QStringList fields = logViewFields();
    const int widths[] = {LogFieldWidth::Date, LogFieldWidth::Time, LogFieldWidth::UserID,
                          LogFieldWidth::User, LogFieldWidth::Event};
    for (int c = 0; c < 5; ++c) {
        datastore::GridColumn column(fields[c], fields[c]);
        column.caption = texts::LangText(captions[c]);
        // A text number without a text falls back to the field name, so the heading is not blank.
        if (column.caption.isEmpty())
            column.caption = fields[c];
        column.maxLength = widths[c];
        columns.append(column);
    }
    m_model->setColumns(columns);
    m_grid->setGridModel(m_model);
    // Whole rows are selected because PrintLog() prints the selected rows when there are some.
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { sortByColumn(c); });
    outer->addWidget(m_grid, 1);

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* buttons = new QGridLayout(frame);
    // Gives a button its object name, its English caption and its text number in one step. The
    // window is the first parent; adding the button to the frame's layout moves it under the
    // frame.
    auto button = [this](const char* name, const QString& caption, int tag) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        texts::tagWidget(b, tag);
        return b;
    };
    m_defaultViewButton = button("Command4", QStringLiteral("&Default View"), 1136);
    m_filterButton = button("Command1", QStringLiteral("F&ilter"), 1135);
    m_filterButton->setVisible(false);
    m_sendReceiveButton = button("Command3", QStringLiteral("Send/&Receive"), 1064);
    m_printButton = button("Command6", QStringLiteral("&Print"), 1011);
    m_closeButton = button("Command7", QStringLiteral("Clo&se"), 1012);
    m_limitLabel = new QLabel(QStringLiteral("Max. Event Log  Length"), this);
    m_limitLabel->setObjectName(QStringLiteral("Label2"));
    texts::tagWidget(m_limitLabel, 2191);
    m_limitBox = new QComboBox(this);
    m_limitBox->setObjectName(QStringLiteral("Combo1"));
    // Editable, so a limit outside the list, such as 75, can be typed. NoInsert keeps typed values
    // from being added to the list.
    m_limitBox->setEditable(true);
    m_limitBox->setInsertPolicy(QComboBox::NoInsert);
    // Six characters allow up to 999999; finishUnload() cuts the text to the same length when it
    // stores it.
    m_limitBox->lineEdit()->setMaxLength(6);
    m_limitLabel->setBuddy(m_limitBox);
    buttons->addWidget(m_defaultViewButton, 1, 0);
    buttons->addWidget(m_filterButton, 1, 1);
    buttons->addWidget(m_sendReceiveButton, 1, 2);
    buttons->addWidget(m_limitLabel, 0, 3);
    buttons->addWidget(m_limitBox, 1, 3);
    buttons->addWidget(m_printButton, 1, 4);
    buttons->addWidget(m_closeButton, 1, 5);
    buttons->setColumnStretch(3, 1);
    outer->addWidget(frame);

    connect(m_defaultViewButton, &QPushButton::clicked, this, [this] { defaultView(); });
    connect(m_filterButton, &QPushButton::clicked, this, [this] { showFilterDialog(); });
    connect(m_printButton, &QPushButton::clicked, this, [this] { PrintLog(); });
    // The pending edit is written first. In an MDI area the surrounding subwindow is closed, which
    // closes this widget with it; a window standing alone closes itself.
    connect(m_closeButton, &QPushButton::clicked, this, [this] {
        m_model->commitPending();
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->close();
        else
            close();
    });
    // Typing changes only the shared limit and reads no rows: "75" gives 75, an emptied box gives
    // 0. Code that fills the box must block its signals, or this handler overwrites the shared
    // value.
    connect(m_limitBox, &QComboBox::editTextChanged, this,
            [](const QString& text) { shell::state().CurMaxLogLength = numericValue(text); });
    // activated comes from a user's choice and not from setCurrentIndex(), so filling the box in
    // load() does not start a query here.
    connect(m_limitBox, &QComboBox::activated, this, [this](int index) { limitChosen(index); });

    // Both directions end in sendReceive(); its argument is false for receiving and true for
    // sending.
    m_sendReceiveMenu = new QMenu(QStringLiteral("Send/Receive"), this);
    m_sendReceiveMenu->setObjectName(QStringLiteral("PopupSendReceive"));
    QAction* receive = m_sendReceiveMenu->addAction(QStringLiteral("&Receive from Lock"));
    receive->setObjectName(QStringLiteral("PopupMnuUpLoad"));
    texts::tagAction(receive, 1065, QStringLiteral("&Receive from Lock"));
    QAction* send = m_sendReceiveMenu->addAction(QStringLiteral("&Send to Lock"));
    send->setObjectName(QStringLiteral("PopupMnuDnload"));
    texts::tagAction(send, 1066, QStringLiteral("&Send to Lock"));
    connect(receive, &QAction::triggered, this, [this] { sendReceive(false); });
    connect(send, &QAction::triggered, this, [this] { sendReceive(true); });
    connect(m_sendReceiveButton, &QPushButton::clicked, this,
            [this] { m_sendReceiveMenu->popup(QCursor::pos()); });

    // A starting size; fitTextColumns() may change the width once, after the first rows are there.
    resize(texts::px(9000), texts::px(6300));
}

void EventLogWindow::buildMenus()
{
    // Adds an entry with its object name and text number and returns it, so that the caller can
    // connect it in the same statement.
    auto action = [](QMenu* menu, const char* name, int textNo, const QString& english) {
        QAction* a = menu->addAction(english);
        a->setObjectName(QString::fromLatin1(name));
        texts::tagAction(a, textNo, english);
        return a;
    };
    QMenu* file = m_menuBar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMnu"));
    texts::tagAction(file->menuAction(), 1000, QStringLiteral("&File"));
    connect(action(file, "MnuLoadLog", 1074, QStringLiteral("Lo&ad Log")), &QAction::triggered,
            this, [this] { LoadLog(); });
    connect(action(file, "MnuSaveLog", 1075, QStringLiteral("Sa&ve Log")), &QAction::triggered,
            this, [this] { Savelog(); });
    connect(action(file, "MnuClrlog", 1076, QStringLiteral("Cl&ear Log")), &QAction::triggered,
            this, [this] { clearLog(); });
    file->addSeparator()->setObjectName(QStringLiteral("MnuNull1"));
    connect(action(file, "PrintMnu", 1011, QStringLiteral("&Print")), &QAction::triggered, this,
            [this] { PrintLog(); });
    // Needs no commit of its own: closing reaches closeEvent(), and finishUnload() writes the
    // pending edit there.
    connect(action(file, "MnuClose", 1012, QStringLiteral("&Close")), &QAction::triggered, this,
            [this] {
                if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
                    sub->close();
                else
                    close();
            });
    file->addSeparator()->setObjectName(QStringLiteral("NullMnu"));
    // Exit acts only when the top-level window is the program's MainWindow; elsewhere the entry
    // does nothing.
    connect(action(file, "ExitMnu", 1013, QStringLiteral("E&xit")), &QAction::triggered, this,
            [this] {
                if (auto* m = qobject_cast<shell::MainWindow*>(window()))
                    m->ExitProgram();
            });
    shell::addStandardLockMenus(m_menuBar, this);
}

// ---- Load
// ----------------------------------------------------------------------------------------

bool EventLogWindow::load()
{
    datastore::State& s = datastore::current();
    texts::TranslateForm(this);
    // False while the window loads. It becomes true at the end, and also when the database cannot
    // be opened, because the window stays open in that case too. finishUnload() sets it back.
    s.Form19Open = false;
    // With the heading "Event Log Viewer", model "M1", account "Office  " and lock "Front" the
    // title reads "Event Log Viewer M1 (Office-Front)".
    setWindowTitle(texts::withoutMnemonics(texts::LangText(1214)) + QLatin1Char(' ') +
                   s.OpenLockModel + QStringLiteral(" (") + trimmedRight(s.CurAcctDesc) +
                   QLatin1Char('-') + s.CurLockDesc + QLatin1Char(')'));
    // Widths come from sample texts in the grid's font plus a margin, before any row is read. They
    // stand if the database does not open; otherwise fitTextColumns() sets columns 3 and 4 again.
    const QFontMetrics fm = m_grid->fontMetrics();
    m_grid->setColumnWidth(0, fm.horizontalAdvance(QStringLiteral("00/00/00s ")) + 8);
    m_grid->setColumnWidth(1, fm.horizontalAdvance(QStringLiteral("12:59:59 pms ")) + 8);
    // This column is narrow, so its heading may be the wider text: the larger of the sample and
    // the translated heading wins, each measured in its own font.
    m_grid->setColumnWidth(2, std::max(fm.horizontalAdvance(QStringLiteral("UserID")),
                                       m_grid->horizontalHeader()->fontMetrics().horizontalAdvance(
                                           m_model->headerData(2, Qt::Horizontal).toString())) +
                                  16);
    m_grid->setColumnWidth(3, fm.horizontalAdvance(QString(18, QLatin1Char('X'))) + 8);

    // Kept as copies, because the current lock in the shared state can change while this window is
    // open. Later reads and writes name their tables from m_lockNo.
    m_lockNo = s.CurLockNo;
    m_family = s.ModelFamily;
    // Declared outside the first try so that the open connection can be moved into the source
    // further down.
    platform::Database db;
    try {
        db = datastore::openAccountDb();
    } catch (const platform::DbError& e) {
        platform::tell(e.description(), platform::MsgIcon::Exclamation, texts::LangText(1303));
        s.Form19Open = true;
        return false;
    }
    try {
        LogView view;
        view.family = m_family;
        // Without this, clear(), addItem() and setEditText() would run the editTextChanged handler
        // and overwrite CurMaxLogLength, with 0 for the emptied box. Each way out of this block
        // has to unblock the signals again.
        m_limitBox->blockSignals(true);
        m_limitBox->clear();
        // This family has no length limit: the box is emptied and disabled, and neither the
        // feature table nor CurMaxLogLength is touched.
        if (m_family == datastore::LockFamily::One) {
            m_limitBox->setEditText(QString());
            m_limitBox->setEnabled(false);
            m_limitLabel->setEnabled(false);
        } else {
            const QString table =
                platform::Database::quoteIdentifier(accounts::featureTableName(m_lockNo));
            const QVariant stored = db.scalar(QStringLiteral("SELECT MaxLogLength FROM ") + table);
            for (const char* v :
                 {"50", "100", "250", "500", "1000", "2500", "5000", "10000", "20000", "40000"})
                m_limitBox->addItem(QString::fromLatin1(v));
            // Null or "20" gives 50 and asks for a rewrite; 75 is kept as it is, although the list
            // does not offer it.
            const MaxLogLengthRule rule = maxLogLengthRule(stored);
            // The statement has no WHERE, so each row of the lock's feature table gets the value.
            if (rule.rewrite)
                db.execute(QStringLiteral("UPDATE ") + table +
                               QStringLiteral(" SET MaxLogLength = ?"),
                           {QStringLiteral("50")});
            // finishUnload() compares the box with this text and writes only a difference. It is
            // set after the rewrite, so it matches what the table now holds.
            m_storedLimit = QString::number(rule.limit);
            // The first addItem() makes entry 0 current, and changing the index rewrites the edit
            // text. The index is therefore cleared first and the text set after it.
            m_limitBox->setCurrentIndex(-1);
            m_limitBox->setEditText(m_storedLimit);
            // Set by hand, since the blocked signals keep the editTextChanged handler from doing
            // it.
            shell::state().CurMaxLogLength = rule.limit;
            view.limit = rule.limit;
        }
        m_limitBox->blockSignals(false);
        // Building the source runs the query for the row identities and can throw. The raw pointer
        // must be taken before the move; from then on the model owns the source, and m_source is
        // valid as long as the model keeps it.
        auto source = std::make_unique<LogViewSource>(std::move(db), m_lockNo, view);
        m_source = source.get();
        m_model->setSource(std::move(source));
        // Needs the source in place, because it measures the texts of rows.
        fitTextColumns();
        m_countLabel->setText(
            QStringLiteral("Viewing %1 total event log records.").arg(m_model->rowCount()));
    } catch (const platform::DbError& e) {
        // The exception may have come before the signals were unblocked above; a second unblock
        // does no harm. After the message load() carries on and returns true, unlike a failed
        // open.
        m_limitBox->blockSignals(false);
        texts::ShowErrorBox(e, QStringLiteral("Log Load"));
    }
    s.Form19Open = true;
    // Arms finishUnload() for this load.
    m_unloaded = false;
    return true;
}

// ---- Views
// ---------------------------------------------------------------------------------------

void EventLogWindow::fitTextColumns()
{
    // User and Event fit their heading and the longest text among the first rows shown, so no
    // name or event reads cut; the window grows to show them when the desktop has room.
    const QFontMetrics fm = m_grid->fontMetrics();
    // Headings may use another font than the cells, so each is measured with its own metrics.
    const QFontMetrics hm = m_grid->horizontalHeader()->fontMetrics();
    // Rows are read a page at a time on demand, so measuring a log of 40000 rows in full would
    // read all its pages. The first 200 are enough for a width.
    const int rows = std::min(m_model->rowCount(), 200);
    for (int c : {3, 4}) {
        int width = hm.horizontalAdvance(m_model->headerData(c, Qt::Horizontal).toString());
        // The user column keeps room for at least 18 wide letters, even when the names shown are
        // short.
        if (c == 3)
            width = std::max(width, fm.horizontalAdvance(QString(18, QLatin1Char('X'))));
        for (int r = 0; r < rows; ++r)
            width = std::max(width, fm.horizontalAdvance(m_model->shownText(r, c)));
        m_grid->setColumnWidth(c, width + 16);
    }
    // Everything beside the columns: row header, scroll bar, both frame edges and 12 pixels to
    // spare. The scroll bar counts even while it is hidden.
    int needed = m_grid->verticalHeader()->width() +
                 m_grid->verticalScrollBar()->sizeHint().width() + 2 * m_grid->frameWidth() + 12;
    for (int c = 0; c < m_model->columnCount(); ++c)
        needed += m_grid->columnWidth(c);
    // The parent is the subwindow and its parent the area around it, whose width is the room there
    // is. Without both, 1600 pixels are assumed.
    const int available = parentWidget() && parentWidget()->parentWidget()
                              ? parentWidget()->parentWidget()->width()
                              : 1600;
    // With 900 needed and 800 available the width becomes 800. m_fitted limits this to the first
    // call, so a size the user sets later is kept.
    if (needed > width() && !m_fitted)
        resize(std::min(needed, available), height());
    m_fitted = true;
}

// The common path of the view changes. Exceptions pass to the caller, which knows the name to
// report them under. With count false the count line keeps its earlier figure, so sorting and
// filtering leave it alone.
void EventLogWindow::setView(const LogView& view, bool count)
{
    if (!m_source)
        return;
    // An edited cell is written before the rows are read again in the new view.
    m_model->commitPending();
    // The source must have the new view before the model reloads, or the model would show the old
    // rows again.
    m_source->setView(view);
    m_model->reload();
    if (count)
        m_countLabel->setText(
            QStringLiteral("Viewing %1 total event log records.").arg(m_model->rowCount()));
}

// A DbError has its own error box form. Other exceptions are shown under number 9 with their
// what() text, read in the local 8-bit encoding.
void EventLogWindow::reportFailure(const QString& name, const std::exception& e)
{
    if (const auto* db = dynamic_cast<const platform::DbError*>(&e))
        texts::ShowErrorBox(*db, name);
    else
        texts::ShowErrorBox(9, name, QString::fromLocal8Bit(e.what()));
}

// Drops sorting and narrowing but keeps the family and limit the source already has. Failures are
// reported here, so the callers need no try of their own.
void EventLogWindow::runPlainView(bool count)
{
    if (!m_source)
        return;
    LogView view = m_source->view();
    view.sortField.clear();
    view.filterField.clear();
    try {
        setView(view, count);
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("Log Refresh"), e);
    }
}

// Used when the window is activated: rows may have changed meanwhile, so the count line is written
// anew.
void EventLogWindow::refreshAndCount()
{
    runPlainView(true);
}

void EventLogWindow::defaultView()
{
    runPlainView(false);
}

// Runs after a transfer has brought in new rows. It takes the path without a count, so the figure
// changes with the next counting refresh.
void EventLogWindow::refreshAfterReceive()
{
    defaultView();
}

// One direction flag serves all columns and outlives the window: a first click on one column sorts
// ascending, the next click sorts descending, even on another column.
void EventLogWindow::sortByColumn(int column)
{
    if (!m_source || column < 0 || column >= 5)
        return;
    ViewerState& state = viewerState();
    const QString field = logViewFields().value(column);
    LogView view = m_source->view();
    // Sorting and narrowing exclude each other here; applyFilter() clears the sort field in the
    // same way.
    view.filterField.clear();
    view.sortField = field;
    view.descending = state.SortDescending;
    platform::BusyPointer busy;
    try {
        setView(view, false);
        // For the Event column this gives "[Event]" ascending and "[Event]desc" descending. It is
        // set after setView(), so it names a sort that worked.
        state.SortSpec = QLatin1Char('[') + field +
                         (state.SortDescending ? QStringLiteral("]desc") : QStringLiteral("]"));
        // Flipped only after success: a sort that failed is tried in the same direction at the
        // next click.
        state.SortDescending = !state.SortDescending;
    } catch (const platform::DbError& e) {
        state.SortSpec.clear();
        platform::tell(QStringLiteral("Error: %1 %2").arg(e.number()).arg(e.description()));
    }
}

// Choosing 250 shows the rows with LogNo up to 250 in the table's order, without sort or filter,
// and renews the count. The feature table gets the new limit only when the window closes.
void EventLogWindow::limitChosen(int index)
{
    if (!m_source || index < 0)
        return;
    const int limit = numericValue(m_limitBox->itemText(index));
    shell::state().CurMaxLogLength = limit;
    LogView view = m_source->view();
    view.limit = limit;
    view.sortField.clear();
    view.filterField.clear();
    try {
        setView(view, true);
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("Log Refresh"), e);
    }
}

// Narrows the view to rows whose field matches the value, where "Jo*" finds texts beginning with
// "Jo". The limit stays and the sort goes. Errors are not caught here, so the caller has to handle
// them.
void EventLogWindow::applyFilter(const QString& field, const QString& value)
{
    if (!m_source)
        return;
    LogView view = m_source->view();
    view.sortField.clear();
    view.filterField = field;
    view.filterPattern = value;
    platform::BusyPointer busy;
    setView(view, false);
}

// Asks first; any answer but OK leaves the log as it is.
void EventLogWindow::clearLog()
{
    if (platform::prompt().message(texts::LangText(1574), platform::MsgButtons::OkCancel,
                                   platform::MsgIcon::Question,
                                   texts::ProgramTitle) != platform::MsgAnswer::Ok)
        return;
    platform::Database db;
    try {
        db = datastore::openAccountDb();
    } catch (const platform::DbError& e) {
        platform::tell(e.description(), platform::MsgIcon::Exclamation, texts::LangText(1303));
        return;
    }
    platform::BusyPointer busy;
    try {
        // Dropped instead of written: an edit committed after the clearing would put text back
        // into an emptied row. This must come before the statement runs.
        m_model->dropPending();
        // The qualified name picks the free function of the outer namespace; a plain clearLog
        // would mean this method.
        eventlog::clearLog(db, m_lockNo);
        // The cleared rows leave the grid; the count line keeps its figure until the next count.
        if (m_source)
            m_model->reload();
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("Clear Log"), e);
    }
}

// ---- Activation, transfers, closing
// --------------------------------------------------------------

bool EventLogWindow::event(QEvent* e)
{
    // In the constructor the widget need not be inside its subwindow yet, so the hook is made at
    // the first show or activation that finds one.
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
            sub && !sub->property("quillonActivationHooked").toBool()) {
            // The mark sits on the subwindow and keeps later events from connecting again, which
            // would run the refresh several times for one activation.
            sub->setProperty("quillonActivationHooked", true);
            // Coming back to the window takes the limit text from the box and runs the plain view,
            // so a sort or filter ends here.
            connect(sub, &QMdiSubWindow::aboutToActivate, this, [this] {
                shell::state().CurMaxLogLength = numericValue(m_limitBox->currentText());
                refreshAndCount();
            });
        }
        // Without a subwindow there is no aboutToActivate, so the event itself does the refresh.
        // Inside one this branch is skipped, or the rows would be read twice.
        if (e->type() == QEvent::WindowActivate && !qobject_cast<QMdiSubWindow*>(parentWidget())) {
            shell::state().CurMaxLogLength = numericValue(m_limitBox->currentText());
            refreshAndCount();
        }
    }
    return QWidget::event(e);
}

void EventLogWindow::sendReceive(bool send)
{
    // The conditional picks which of the two flags is set; the other keeps its value.
    datastore::State& s = datastore::current();
    (send ? s.SendToLock : s.ReceiveFromLock) = true;
    s.RetryTotal = 0;
    // The edit must be in the table before the transfer starts, as a receive can change the log's
    // rows.
    m_model->commitPending();
    shell::runSendReceive(send, window());
}

// Reached from closeEvent() and again from the destructor; m_unloaded lets the work run once.
void EventLogWindow::finishUnload()
{
    if (m_unloaded)
        return;
    // Set before the work, so a nested call made while a message is open returns at once.
    m_unloaded = true;
    if (m_model)
        m_model->commitPending();
    // The limit chosen or typed is stored with the window's close, as the row's binding would.
    if (datastore::pagedFamily(m_family) && m_lockNo > 0 &&
        m_limitBox->currentText() != m_storedLimit) {
        // The text is stored as typed, without a check. load() repairs it at the next opening:
        // "30" or "abc" is then shown as 50 and rewritten.
        try {
            platform::Database db = datastore::openAccountDb();
            db.execute(
                QStringLiteral("UPDATE ") +
                    platform::Database::quoteIdentifier(accounts::featureTableName(m_lockNo)) +
                    QStringLiteral(" SET MaxLogLength = ?"),
                {m_limitBox->currentText().left(6)});
        } catch (const platform::DbError& e) {
            texts::ShowDbFailure(e);
        }
    }
    datastore::current().Form19Open = false;
}

// The close is accepted even when the limit could not be stored; finishUnload() has shown the
// failure by then.
void EventLogWindow::closeEvent(QCloseEvent* event)
{
    finishUnload();
    event->accept();
}

// ---- Reports
// -------------------------------------------------------------------------------------

void EventLogWindow::PrintLog()
{
    const datastore::State& s = datastore::current();
    platform::BusyPointer busy;
    // A log without a single event has nothing to print or to file: said before anything is
    // asked. (A view that hides every event still files the whole log.)
    if (m_model->rowCount() == 0 && logHasNoEvents()) {
        platform::tell(texts::LangText(1577), platform::MsgIcon::None, texts::LangText(1392));
        return;
    }
    // The callback lets the same prompt write the text report through Filelog(). Printing goes on
    // only when a printer choice comes back.
    const std::optional<platform::PrinterChoice> choice = shell::printerOrFile(
        shell::reportDocumentName(texts::LangText(1237)), QStringLiteral("Eventlog.Log"),
        [this](const QString& path) { Filelog(path); }, this);
    if (!choice)
        return;
    // The first test let an empty view pass if the table still holds events, since those could be
    // filed. On paper only the view's rows appear, so an empty view stops here.
    if (m_model->rowCount() == 0) {
        platform::tell(texts::LangText(1577), platform::MsgIcon::None, texts::LangText(1392));
        return;
    }
    try {
        // The grid's selected rows in the order chosen, else every row of the view.
        QVector<int> rows;
        const QModelIndexList selected = m_grid->selectionModel()->selectedRows();
        for (const QModelIndex& i : selected)
            rows.append(i.row());
        if (rows.isEmpty()) {
            for (int r = 0; r < m_model->rowCount(); ++r)
                rows.append(r);
        }
        // Each record maps field names to values. Reading them pulls in the pages the grid has not
        // shown yet, so a large view takes time and memory.
        QList<QVariantMap> records;
        records.reserve(rows.size());
        for (int r : rows) {
            QVariantMap record;
            for (const QString& f : logViewFields())
                record.insert(f, m_model->value(r, f));
            records.append(record);
        }
        shell::gridprint::Grid grid;
        grid.caption = texts::withoutMnemonics(texts::LangText(1214));
        grid.painter = shell::gridprint::Painter::Log;
        grid.logKeyField = QStringLiteral("Event");
        grid.fontName = QStringLiteral("Arial");
        grid.fontSize = 8;
        for (int c = 0; c < m_model->columnCount(); ++c) {
            shell::gridprint::Column column;
            column.caption = m_model->headerData(c, Qt::Horizontal).toString();
            column.field = m_model->columns()[c].field;
            // Screen pixels are turned into twips, so the printed columns keep the proportions the
            // user sees. Hidden columns are passed along, marked as not visible.
            column.width = m_grid->columnWidth(c) * texts::TwipsPerPixel;
            column.visible = !m_grid->isColumnHidden(c);
            grid.columns.append(column);
        }
        shell::ReportPrinter printer(*choice);
        shell::gridprint::Document doc = printer.newDocument(grid.fontName, grid.fontSize);
        const QString title = QStringLiteral("     ") + texts::LangText(1237) +
                              QStringLiteral(" (") + trimmedRight(s.CurAcctDesc) +
                              QStringLiteral(")-") + s.CurLockDesc + QStringLiteral(")     ");
        // The title goes into the document before the grid is laid out in it.
        shell::AddPageTitle(printer, doc, title);
        // Only the layout is made here; nothing reaches the printer until it succeeds. NoRecords
        // ends quietly, while a missing column and an overflow share one message.
        switch (shell::gridprint::PrintGrid(doc, grid, records, printer)) {
        case shell::gridprint::Result::Printed:
            break;
        case shell::gridprint::Result::NoRecords:
            return;
        case shell::gridprint::Result::NoColumns:
        case shell::gridprint::Result::Overflow:
            texts::ShowErrorBox(6, QStringLiteral("PrintLog"),
                                QStringLiteral("The log does not fit the printer's page."));
            return;
        }
        if (!printer.print(doc)) {
            texts::ShowErrorBox(482, QStringLiteral("PrintLog"), printer.error());
            return;
        }
        // After printing the grid stands on its last row. The current column can be -1 when no
        // cell is current, hence the lower bound of 0.
        m_grid->moveTo(m_model->rowCount() - 1, std::max(0, m_model->currentColumn()));
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("PrintLog"), e);
    }
}

// Looks at the whole table, not the view. A cleared log still has its rows but no event text, so
// it counts as having no events.
bool EventLogWindow::logHasNoEvents()
{
    try {
        // The rows the text report writes: those whose Event is not Null or empty.
        platform::Database db = datastore::openAccountDb();
        // IFNULL turns Null into an empty text; a bare comparison with Null is not true in SQL and
        // would hide the intent.
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE IFNULL([Event], '') <> ''")
                             .arg(platform::Database::quoteIdentifier(
                                 accounts::logTableName(m_lockNo))))
                   .toInt() == 0;
    } catch (const std::exception&) {
        return false; // the report says what failed
    }
}

// Writes the log table as a text report. It reads the table directly, so limit, sort, filter and
// selection in the grid have no effect on it.
bool EventLogWindow::Filelog(const QString& fileName)
{
    const datastore::State& s = datastore::current();
    platform::Database db;
    try {
        db = datastore::openAccountDb();
    } catch (const platform::DbError& e) {
        platform::tell(e.description(), platform::MsgIcon::Exclamation, texts::LangText(1303));
        return false;
    }
    try {
        const QVector<StoredLogRow> rows = readLogTable(db, m_lockNo);
        if (rows.isEmpty()) {
            platform::tell(texts::LangText(1578), platform::MsgIcon::Exclamation,
                           texts::ProgramTitle);
            return false;
        }
        // The report tells who opened which door when: a new file is its owner's alone.
        const QString failure = platform::writeTextLines(
            fileName, eventLogReportLines(rows, s.CurAcctDesc, s.CurLockDesc),
            platform::FileAccess::SiteData);
        if (!failure.isEmpty()) {
            texts::ShowErrorBox(75, QStringLiteral("Filelog"), failure);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("Filelog"), e);
        return false;
    }
}

bool EventLogWindow::Savelog()
{
    const datastore::State& s = datastore::current();
    // The name is joined on directly, so DataDir must end with its separator.
    const QString path = platform::prompt().saveFileName(
        QString(), s.DataDir + QStringLiteral("Eventlog.sav"), QString::fromLatin1(SaveFilter));
    if (path.isEmpty()) {
        platform::tell(texts::LangText(1583), platform::MsgIcon::Exclamation, texts::ProgramTitle);
        return false;
    }
    platform::BusyPointer busy;
    platform::Database db;
    try {
        db = datastore::openAccountDb();
    } catch (const platform::DbError& e) {
        platform::tell(e.description(), platform::MsgIcon::Exclamation, texts::LangText(1303));
        return false;
    }
    try {
        // The edit is written before the table is read, or the saved file would miss it.
        m_model->commitPending();
        const QVector<StoredLogRow> rows = readLogTable(db, m_lockNo);
        if (rows.isEmpty()) {
            platform::tell(texts::LangText(1582), platform::MsgIcon::Exclamation,
                           texts::ProgramTitle);
            return false;
        }
        // Input to the window is off while the file is written. It must come back on each way out:
        // before the failure message and in the catch below.
        setEnabled(false);
        const QString failure =
            platform::writeTextLines(path, saveFileLines(rows), platform::FileAccess::SiteData);
        setEnabled(true);
        if (!failure.isEmpty()) {
            texts::ShowErrorBox(75, QStringLiteral("Savelog"), failure);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        setEnabled(true);
        reportFailure(QStringLiteral("Savelog"), e);
        return false;
    }
}

// Replaces the lock's log with a saved file. The steps run from question to file checks to reading
// the content in full, and the table is changed last, so a refusal on the way leaves the stored
// log as it was.
bool EventLogWindow::LoadLog()
{
    const datastore::State& s = datastore::current();
    if (platform::prompt().message(texts::LangText(1585), platform::MsgButtons::OkCancel,
                                   platform::MsgIcon::Question,
                                   texts::ProgramTitle) != platform::MsgAnswer::Ok)
        return false;
    const QString path = platform::prompt().openFileName(
        QString(), s.DataDir + QStringLiteral("Eventlog.sav"), QString::fromLatin1(SaveFilter));
    if (path.isEmpty()) {
        platform::tell(texts::LangText(1581), platform::MsgIcon::Exclamation, texts::ProgramTitle);
        return false;
    }
    if (!QFileInfo::exists(path)) {
        platform::tell(texts::LangText(1579), platform::MsgIcon::Exclamation, texts::ProgramTitle);
        return false;
    }
    QFile file(path);
    // Tested before the file is read, so an oversized file is not taken into memory.
    if (file.size() > MaxSaveFileBytes) {
        texts::ShowErrorBox(7, QStringLiteral("LoadLog"),
                            QStringLiteral("The file is too large to be a saved event log."));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        texts::ShowErrorBox(75, QStringLiteral("LoadLog"), file.errorString());
        return false;
    }
    // The content is held in memory and the file closed before the database is opened.
    const QByteArray bytes = file.readAll();
    file.close();
    platform::Database db;
    try {
        db = datastore::openAccountDb();
    } catch (const platform::DbError& e) {
        platform::tell(e.description(), platform::MsgIcon::Exclamation, texts::LangText(1303));
        return false;
    }
    try {
        // A pending edit belongs to a row that is about to be replaced, so it is dropped and not
        // written.
        m_model->dropPending();
        const QString table = accounts::logTableName(m_lockNo);
        const SaveFileContent content = readSaveFile(bytes, logRowCount(db, table));
        if (!content.error.isEmpty()) {
            // Nothing is stored from a file that cannot be read whole.
            texts::ShowErrorBox(62, QStringLiteral("LoadLog"), content.error);
            return false;
        }
        // Reached only with content that was read without an error; until here the table has not
        // been touched.
        replaceLogRows(db, table, content.records);
        // Every event row, whatever the limit and sort: the window applies them again with its
        // next view.
        if (m_source) {
            LogView view = m_source->view();
            view.limit = std::numeric_limits<int>::max();
            view.sortField.clear();
            view.filterField.clear();
            setView(view, false);
        }
        return true;
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("LoadLog"), e);
        return false;
    }
}

// The dialog is a child of this window and is looked up again, so a second call brings the
// existing one to the front with its entries. show() does not block, so the grid stays usable
// beside it.
void EventLogWindow::showFilterDialog()
{
    auto* dialog = findChild<LogFilterDialog*>();
    if (!dialog)
        dialog = new LogFilterDialog(this);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// ---- Registration and refresh
// --------------------------------------------------------------------

void registerEventLogWindow()
{
    // Stores a factory under the window's name; the widget belongs to the parent given when the
    // factory runs.
    shell::MainWindow::registerWindow(QStringLiteral("Form19"), [](QWidget* parent) -> QWidget* {
        auto* w = new EventLogWindow(parent);
        w->load(); // a failed load leaves the window open and empty, as designed
        return w;
    });
}

// Called when a log has arrived. With auto-load on, the window is shown first, so that instance()
// can find it below. With it off, a window already open is still refreshed and a closed one stays
// closed.
void eventLogReceived()
{
    if (datastore::current().OptLogAutoLoad) {
        if (datastore::LockWindowHost* host = datastore::lockWindowHost())
            host->show(datastore::LockWindow::EventLog);
    }
    if (EventLogWindow* w = EventLogWindow::instance())
        w->refreshAfterReceive();
}

} // namespace eventlog::ui
