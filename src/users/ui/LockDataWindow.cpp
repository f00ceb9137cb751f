/*
 * Shows the user slots of the current lock in a grid, with a search, printing, group ticks,
 * transfers to and from the lock and a way to hand selected slots to an import hook. The
 * constructor builds the controls; load then reads the lock, fills the model and sets m_bound,
 * which later reads and writes check first. Changes are written at once, each on a newly opened
 * account database. Lock, level and model come from the shared datastore state; load announces the
 * window in Form1Open, ReloadLockView and the open lock view, and finishUnload takes that back
 * when the window closes.
 */
#include "users/ui/LockDataWindow.h"

#include "accounts/LockCommands.h"
#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "datastore/WindowHelpers.h"
#include "platform/Prompt.h"
#include "shell/ShellState.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/ReportOutput.h"
#include "shell/ui/SendReceiveRunner.h"
#include "shell/ui/WindowPlacement.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/Twips.h"
#include "users/LockChanges.h"
#include "users/LockDataReport.h"
#include "users/LockDataUpgrade.h"
#include "users/ui/LockDataPrint.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace users {

using texts::LangText;
using texts::px;

namespace {

// The widest value a column holds now, as far as it shows it (its first `characters`): a long
// name in a wide font is wider than an average-character estimate of it.
int widestValue(const QFontMetrics& cells, const SlotRows& grid, const QString& field,
                int characters)
{
    const int at = grid.column(field);
    if (at < 0)
        return 0;
    int widest = 0;
    for (const QVector<QVariant>& row : grid.rows)
        if (at < row.size() && !row[at].isNull())
            widest = qMax(widest, cells.horizontalAdvance(row[at].toString().left(characters)));
    return widest;
}

std::function<void()>& importUsersHook()
{
    // A local static is made at the first call, so the hook can be set before any window exists,
    // and all windows share it.
    static std::function<void()> hook;
    return hook;
}

} // namespace

// ---- LockDataWindow
// ----------------------------------------------------------------------------------

LockDataWindow::LockDataWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    buildControls();
    load();
}

LockDataWindow::~LockDataWindow()
{
    // Only the window on record withdraws itself; a newer one that has taken its place stays
    // registered.
    if (openLockView() == this)
        setOpenLockView(nullptr);
}

void LockDataWindow::setImportUsersHook(std::function<void()> hook)
{
    importUsersHook() = std::move(hook);
}

// Numbers groups from 1, while the feature row's groupMaster array starts at 0. Anything outside 1
// to 3 gives the fourth box.
QCheckBox* LockDataWindow::check(int group) const
{
    switch (group) {
    case 1:
        return m_group1Box;
    case 2:
        return m_group2Box;
    case 3:
        return m_group3Box;
    default:
        return m_group4Box;
    }
}

void LockDataWindow::buildControls()
{
    setWindowTitle(QStringLiteral("Lock Data"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    outer->setMenuBar(menuBar);
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    mnuPrint = file->addAction(QStringLiteral("&Print"));
    mnuPrint->setObjectName(QStringLiteral("mnuPrint"));
    mnuPrint->setEnabled(false); // enabled with the Print button once a lock is loaded
    MnuClose = file->addAction(QStringLiteral("&Close"));
    MnuClose->setObjectName(QStringLiteral("MnuClose"));
    file->addSeparator();
    MnuLockExit = file->addAction(QStringLiteral("E&xit"));
    MnuLockExit->setObjectName(QStringLiteral("MnuLockExit"));
    // The Communications menu is never shown here: the Send/Receive button's pop-up takes its
    // place.
    MnuComm = new QMenu(QStringLiteral("&Communications"), this);
    MnuComm->setObjectName(QStringLiteral("MnuComm"));
    MnuUpLoad = MnuComm->addAction(QStringLiteral("&Receive from Lock"));
    MnuUpLoad->setObjectName(QStringLiteral("MnuUpLoad"));
    MnuDnload = MnuComm->addAction(QStringLiteral("&Send to Lock"));
    MnuDnload->setObjectName(QStringLiteral("MnuDnload"));

    PopupSendReceive = new QMenu(QStringLiteral("Send/Receive"), this);
    PopupSendReceive->setObjectName(QStringLiteral("PopupSendReceive"));
    PopupMnuUpLoad = PopupSendReceive->addAction(QStringLiteral("Receive from Lock"));
    PopupMnuUpLoad->setObjectName(QStringLiteral("PopupMnuUpLoad"));
    PopupMnuDnload = PopupSendReceive->addAction(QStringLiteral("Send to Lock"));
    PopupMnuDnload->setObjectName(QStringLiteral("PopupMnuDnload"));
    // The hidden menu and the button's pop-up share one entry, so both start a transfer the same
    // way.
    for (QAction* a : {MnuDnload, PopupMnuDnload})
        connect(a, &QAction::triggered, this, [this] { sendReceiveEntry(true); });
    for (QAction* a : {MnuUpLoad, PopupMnuUpLoad})
        connect(a, &QAction::triggered, this, [this] { sendReceiveEntry(false); });
    PopupMainImp = new QMenu(QStringLiteral("Import to Global Users "), this);
    PopupMainImp->setObjectName(QStringLiteral("PopupMainImp"));
    PopupImpGbl = PopupMainImp->addAction(QStringLiteral("Import to Global Users"));
    PopupImpGbl->setObjectName(QStringLiteral("PopupImpGbl"));
    PopupEmpty = new QMenu(QString(), this);
    PopupEmpty->setObjectName(QStringLiteral("PopupEmpty"));
    PopupSub =
        PopupEmpty->addAction(QStringLiteral("Please makes changes in the GLobal Users Screen."));
    PopupSub->setObjectName(QStringLiteral("PopupSub"));

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    outer->addWidget(content, 1);

    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    lbDoorNum = new QLabel(QStringLiteral("Door Number Used in Carrel Screen : "), content);
    named(lbDoorNum, "lbDoorNum");
    lbDoorNum->setToolTip(QStringLiteral("Door Number can be changed in the features screen  "));
    lbUsrCnt = new QLabel(content);
    named(lbUsrCnt, "lbUsrCnt");
    lbUsrCnt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    gridCaption = new QLabel(content);
    named(gridCaption, "DBGrid1Caption");
    gridCaption->setAlignment(Qt::AlignCenter);
    gridCaption->setAutoFillBackground(true);
    gridCaption->setFrameShape(QFrame::Box);
    QPalette pal = gridCaption->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    gridCaption->setPalette(pal);
    m_grid = new QTableView(content);
    named(m_grid, "DBGrid1");
    m_model = new LockSlotModel(this);
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setTabKeyNavigation(false);
    m_grid->setAutoScroll(false);
    m_grid->setWordWrap(false);
    m_grid->setTextElideMode(Qt::ElideNone);
    m_grid->horizontalHeader()->setSectionsMovable(false);
    m_grid->horizontalHeader()->setSectionsClickable(false);
    m_grid->horizontalHeader()->setDefaultAlignment(
        Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    // Room for two lines of heading, as headings wrap between words; load sets this and the row
    // height again once it has chosen the font.
    m_grid->horizontalHeader()->setFixedHeight(2 * fontMetrics().height() + 8);
    m_grid->verticalHeader()->setFixedWidth(14);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // Both are watched because Qt sends key and resize events to the table itself and mouse
    // presses to its viewport.
    m_grid->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this);

    lblSearch = new QLabel(content);
    named(lblSearch, "lblSearch");
    txtSearch = new QLineEdit(content);
    named(txtSearch, "txtSearch");
    txtSearch->installEventFilter(this);

    m_groupFrame = new QFrame(content);
    named(m_groupFrame, "Frame2");
    m_groupFrame->setFrameShape(QFrame::StyledPanel);
    auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, m_groupFrame);
        named(b, name);
        b->setAutoDefault(false);
        return b;
    };
    m_sendReceiveButton = button("Command1", QStringLiteral("Send/&Receive"));
    m_clearEntryButton = button("Command3", QStringLiteral("Clear &Entry"));
    // Stays off until load finds ClearEntryArmed set in the shell's state; clearEntry switches
    // both off again.
    m_clearEntryButton->setEnabled(false);
    m_groupEnableLabel = new QLabel(QStringLiteral("Group Enable :"), m_groupFrame);
    named(m_groupEnableLabel, "Label1");
    m_groupEnableLabel->setAlignment(Qt::AlignCenter);
    for (int g = 1; g <= 4; ++g) {
        auto* c = new QCheckBox(QString::number(g), m_groupFrame);
        c->setObjectName(QStringLiteral("Check%1").arg(g));
        c->setLayoutDirection(Qt::RightToLeft); // caption left of the box
        // setChecked, which load and refreshFeatureRow use, does not emit clicked, so showing the
        // stored ticks does not write them back to the database.
        connect(c, &QCheckBox::clicked, this, [this, g](bool ticked) { groupClicked(g, ticked); });
        (g == 1 ? m_group1Box : g == 2 ? m_group2Box : g == 3 ? m_group3Box : m_group4Box) = c;
    }
    m_printButton = button("Command2", QStringLiteral("&Print"));
    m_closeButton = button("Command4", QStringLiteral("Clo&se"));

    // Door number and user count above the grid, the search below it, and the frame of buttons
    // and group boxes at the foot; the grid takes whatever room the window gives.
    auto* header = new QHBoxLayout;
    header->addWidget(lbDoorNum);
    header->addStretch(1);
    header->addWidget(lbUsrCnt);
    auto* gridColumn = new QVBoxLayout;
    gridColumn->setSpacing(0);
    gridColumn->addWidget(gridCaption);
    gridColumn->addWidget(m_grid, 1);
    auto* groups = new QHBoxLayout;
    groups->setSpacing(12); // each number stays beside its own box
    groups->addWidget(m_groupEnableLabel);
    for (int g = 1; g <= 4; ++g)
        groups->addWidget(check(g));
    auto* foot = new QHBoxLayout(m_groupFrame);
    foot->addWidget(m_sendReceiveButton);
    foot->addWidget(m_clearEntryButton);
    foot->addStretch(1);
    foot->addLayout(groups);
    foot->addStretch(1);
    foot->addWidget(m_printButton);
    foot->addWidget(m_closeButton);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(px(120), px(75), px(120), px(120));
    body->addLayout(header);
    body->addLayout(gridColumn, 1);
    body->addWidget(lblSearch);
    body->addWidget(txtSearch);
    body->addWidget(m_groupFrame);

    for (QWidget* w : {static_cast<QWidget*>(m_grid), static_cast<QWidget*>(m_sendReceiveButton),
                       static_cast<QWidget*>(m_printButton)})
        w->setEnabled(false);

    connect(m_sendReceiveButton, &QPushButton::clicked, this,
            [this] { PopupSendReceive->popup(QCursor::pos()); });
    connect(m_printButton, &QPushButton::clicked, this, &LockDataWindow::LockDataPrint);
    connect(mnuPrint, &QAction::triggered, this, &LockDataWindow::LockDataPrint);
    connect(m_clearEntryButton, &QPushButton::clicked, this, &LockDataWindow::clearEntry);
    connect(m_closeButton, &QPushButton::clicked, this, &LockDataWindow::unload);
    connect(MnuClose, &QAction::triggered, this, &LockDataWindow::unload);
    connect(MnuLockExit, &QAction::triggered, this, [this] {
        unload();
        emit exitRequested();
    });
    connect(PopupImpGbl, &QAction::triggered, this, &LockDataWindow::importToGlobalUsers);
    connect(txtSearch, &QLineEdit::textChanged, this, &LockDataWindow::runSearch);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape counts only while the focus is in this window, so other windows in the main window
    // keep their own use of the key.
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, m_closeButton, &QPushButton::click);
}

QString LockDataWindow::caption() const
{
    const datastore::State& s = datastore::current();
    // Reads as text 1382, the model, account and lock in brackets with a hyphen between them, a
    // gap of 15 spaces, text 1383 and the program version. Trailing blanks of the account are cut
    // so that the hyphen follows it directly. The printout takes its title from here too, through
    // the window title.
    return LangText(1382) + QLatin1Char(' ') + s.OpenLockModel + QStringLiteral(" (") +
           trimRight(s.CurAcctDesc) + QLatin1Char('-') + s.CurLockDesc + QLatin1Char(')') +
           QString(15, QLatin1Char(' ')) + LangText(1383) + QLatin1Char(' ') +
           datastore::ProgramVersion;
}

void LockDataWindow::applyColumns()
{
    m_model->setColumns(m_columns);
    QHeaderView* h = m_grid->horizontalHeader();
    for (int c = 0; c < m_columns.size(); ++c) {
        m_grid->setColumnHidden(c, !m_columns[c].visible);
        if (m_columns[c].width > 0) {
            // The designed widths suit a narrower font than most desktops have; never clip a word
            // of the heading. Nor a value: a code or number column shows its longest value whole, a
            // name column a full name of up to 24 characters, and every name it holds now.
            const int chars = m_columns[c].dataWidth;
            const QFontMetrics cells(m_grid->font());
            // A dataWidth of 6 is measured as six 8s; 40 is held to 24 and takes the larger of 24
            // average characters and the longest stored value cut at 24. With 0 or less only the
            // designed width and the heading count. widestValue reads the model's rows, so the
            // rows must be in place before this runs.
            const int longest = chars <= 0 ? 0
                                : chars <= 12
                                    ? cells.horizontalAdvance(QString(chars, QLatin1Char('8')))
                                    : qMax(cells.averageCharWidth() * qMin(chars, 24),
                                           widestValue(cells, m_model->slotRows(),
                                                       m_columns[c].field, qMin(chars, 24)));
            m_grid->setColumnWidth(
                c, qMax(qMax(px(m_columns[c].width), headingWidth(c)), longest + 8));
        }
        h->setSectionResizeMode(c, m_columns[c].resizable ? QHeaderView::Interactive
                                                          : QHeaderView::Fixed);
    }
}

int LockDataWindow::headingWidth(int column) const
{
    // The header wraps a heading between its words: the widest word must fit.
    const QFontMetrics metrics(m_grid->horizontalHeader()->font());
    // For a heading such as "User Number" the wider of the two words decides, not the whole text.
    int widestWord = 0;
    for (const QString& word :
         m_model->headerData(column, Qt::Horizontal).toString().split(QLatin1Char(' ')))
        widestWord = qMax(widestWord, metrics.horizontalAdvance(word));
    return widestWord + 8;
}

void LockDataWindow::widenToShowEveryColumn()
{
    const int last = static_cast<int>(m_columns.size()) - 1;
    if (last < 0)
        return;
    // The grid has its width only once the window is laid out on screen.
    if (!isVisible()) {
        // Remembered for showEvent, which calls this again; a load from the constructor ends up
        // here.
        m_widenWhenShown = true;
        return;
    }
    m_widenWhenShown = false;
    // Applies pending layout changes now, since the grid's width is compared further down.
    layout()->activate();
    // What the stretch rule needs to give the last column its whole heading.
    int need =
        2 * m_grid->frameWidth() + m_grid->verticalHeader()->width() + px(300) + headingWidth(last);
    for (int c = 0; c < last; ++c) {
        if (!m_grid->isColumnHidden(c))
            need += m_grid->columnWidth(c);
    }
    // A need of 1100 against a grid of 900 gives 200 extra; a frame of 1000 then asks for 1200
    // and, with room for 1150, gets 1150. A frame already wider than the room keeps its width, as
    // the step only grows it.
    const int extra = need - m_grid->width();
    if (extra <= 0)
        return;
    // In the main window the frame around the window grows, up to the work area's width;
    // on its own, the window grows up to the screen's.
    QWidget* frame = this;
    int room = 0;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        frame = sub;
        room = sub->mdiArea() ? sub->mdiArea()->viewport()->width() : 0;
    } else if (const QScreen* where = screen()) {
        room = where->availableGeometry().width();
    }
    int width = frame->width() + extra;
    if (room > 0)
        width = qMax(frame->width(), qMin(width, room));
    frame->resize(width, frame->height());
    // Grown where it stands, it may now reach past the work area's edge.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame))
        shell::keepInsideArea(sub);
}

void LockDataWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The widget counts as visible by now, so the call does its work instead of postponing it
    // again.
    if (m_widenWhenShown)
        widenToShowEveryColumn();
}

void LockDataWindow::stretchLastColumn()
{
    const int last = static_cast<int>(m_columns.size()) - 1;
    if (last < 0)
        return;
    // The place where the last column starts within the grid, the row header included. With 500
    // for it, a grid of 800 and px(300) taken as 20, the column gets 280, or more if its heading
    // asks for it.
    const int left =
        m_grid->verticalHeader()->width() + m_grid->horizontalHeader()->sectionPosition(last);
    // It takes the room left on the grid's right, and never less than its heading needs: where the
    // other columns fill the grid (a family-1 lock shows its four level columns) the grid scrolls.
    const int least = qMax(px(300), headingWidth(last));
    m_grid->setColumnWidth(last, qMax(least, m_grid->width() - px(300) - left));
}

// Runs from the constructor and can run again on an open window. It sets font and size, shows the
// columns, then reads the current lock, and marks the window as open only at the end, so an early
// return after a failure leaves Form1Open false. With no lock file the reading is skipped and the
// result is still true. Returns false once a database failure has been reported, except for one in
// UpdateUserDb, after which the load goes on.
bool LockDataWindow::load()
{
    datastore::State& s = datastore::current();
    LockDataState& ld = lockData();
    m_unloaded = false;
    // The window's font: the size the text table gives (text 1371) when that is larger than the
    // desktop's own, which it never undercuts so that no caption is cut.
    QFont f = QApplication::font(this);
    bool sized = false;
    const int size = LangText(1371).toInt(&sized);
    if (sized && size > f.pointSize())
        f.setPointSize(size);
    f.setBold(false);
    setFont(f);
    m_grid->horizontalHeader()->setFixedHeight(2 * QFontMetrics(f).height() + 8);
    m_grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 4);
    QString& duplicatePins = users::current().DuplicatePins;
    // Cleared before anything can fail, so that a load that stops early does not keep the list of
    // the lock shown before.
    duplicatePins.clear();
    gridCaption->setText(LangText(1382));
    // Family-one columns give the grid its headings until the lock's own set replaces them further
    // down.
    m_columns = gridColumns(datastore::LockFamily::One, false, false);
    applyColumns();
    platform::BusyPointer busy;
    // Lets the window paint in this state before the database work holds up the event loop.
    platform::prompt().processEvents();
    m_grid->setEnabled(false);
    s.Form1Open = false;
    // 9550 x 6800 twips as designed at the top left; larger when the controls need more in this
    // font. Only while the window stands on its own: a load again in the main window (after a
    // receive) leaves its place inside the frame, below the title bar, to that frame.
    if (!qobject_cast<QMdiSubWindow*>(parentWidget())) {
        move(0, 0);
        resize(QSize(px(9550), px(6800)).expandedTo(minimumSizeHint()));
    }
    lblSearch->setText(LangText(1379));

    // Declared out here because the door label is set after the lock branch, which may not run.
    FeatureRow feature;
    if (!s.CurLockFile.isEmpty()) {
        platform::Database db;
        QString table;
        try {
            table = accounts::userTableName(s.CurLockNo);
            db = datastore::openAccountDb();
        } catch (const platform::DbError& e) {
            texts::ShowDbFailure(e);
            return false;
        }
        UpdateUserDb(db); // its failure has been reported; the load goes on
        try {
            LockDataSnapshot data =
                loadLockData(db, s.CurLockNo, s.ModelFamily, s.MasterSecurityLevel, s.ModelIsVR1,
                             ld.DoorChangeReload);
            feature = data.feature;
            for (int g = 1; g <= 4; ++g)
                check(g)->setChecked(feature.groupMaster[g - 1]);
            const bool groupBoxes = s.ModelFamily != datastore::LockFamily::One;
            m_groupEnableLabel->setVisible(groupBoxes);
            for (int g = 1; g <= 4; ++g)
                check(g)->setVisible(groupBoxes);
            duplicatePins = data.scan.duplicatePins;
            m_usedCount = data.scan.usedCount;
            lbUsrCnt->setText(QString::number(data.scan.usedCount) + QLatin1Char(' ') +
                              LangText(2276));
            // The order counts: rows go into the model before applyColumns, which measures the
            // stored values, and the columns need their widths before widenToShowEveryColumn adds
            // them up.
            m_columns = gridColumns(s.ModelFamily, s.KeypadOnlyModel, s.ModelIsVS2);
            m_model->setSlots(std::move(data.rows));
            applyColumns();
            widenToShowEveryColumn();
            m_grid->setEnabled(true);
            m_sendReceiveButton->setEnabled(true);
            m_printButton->setEnabled(true);
            mnuPrint->setEnabled(true);
            // Opens the way for readSlots, groupClicked, refreshFeatureRow and clearEntry, which
            // leave the database alone while this is false.
            m_bound = true;
            setWindowTitle(caption());
        } catch (const platform::DbError& e) {
            texts::ShowErrorBox(e, QStringLiteral("Form_Load"));
            return false;
        }
        // Runs while the shared flag is unset. A failed check leaves it unset, so the next load
        // tries again.
        if (!ld.IdCheckflag) {
            try {
                checkLockIds(db, table, s.CurLockNo);
            } catch (const platform::DbError& e) {
                texts::ShowDbFailure(e);
                return false;
            }
            ld.IdCheckflag = true;
        }
    }
    stretchLastColumn();
    txtSearch->setToolTip(LangText(2160));
    lbDoorNum->setEnabled(true);
    if (feature.present) {
        lbDoorNum->setText(LangText(1384) + QLatin1Char(' ') + feature.doorNo.toString());
        lbDoorNum->adjustSize();
    }
    users::tellDuplicatePins(LangText(2278) + QLatin1Char(' '), texts::ProgramTitle);
    // Makes the first row current without selecting it: clearEntry works on the current row, while
    // import and print go by the selection, which this leaves as it is.
    if (m_model->rowCount() > 0)
        m_grid->selectionModel()->setCurrentIndex(m_model->index(0, 0),
                                                  QItemSelectionModel::NoUpdate);
    s.Form1Open = true;
    ld.ReloadLockView = true;
    accounts::state().CloneMode = false;
    m_clearEntryButton->setEnabled(shell::state().ClearEntryArmed);
    // Needs a bound lock and a hook. The entry is switched only here, so a hook set later enables
    // it at the next load.
    PopupImpGbl->setEnabled(m_bound && static_cast<bool>(importUsersHook()));
    m_grid->setToolTip(LangText(2277));
    setOpenLockView(this);
    return true;
}

void LockDataWindow::readSlots(const SlotFilter& filter)
{
    const datastore::State& s = datastore::current();
    if (!m_bound)
        return;
    try {
        platform::Database db = datastore::openAccountDb();
        // The users:: is needed, as the plain name would find this method. The rows are read
        // before setSlots is called, so a failure leaves the grid with its old ones.
        m_model->setSlots(users::readSlots(db, accounts::userTableName(s.CurLockNo), filter));
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("Data1"));
        return;
    }
    if (m_model->rowCount() > 0)
        m_grid->selectionModel()->setCurrentIndex(m_model->index(0, 0),
                                                  QItemSelectionModel::NoUpdate);
}

void LockDataWindow::refreshData()
{
    const datastore::State& s = datastore::current();
    // An empty box takes loadFilter, which unlike the filter of runSearch is given the VR1 flag.
    // With a text in the box the search is repeated, so a refresh does not bring back rows it had
    // left out.
    if (txtSearch->text().isEmpty())
        readSlots(loadFilter(s.MasterSecurityLevel, s.ModelIsVR1));
    else
        readSlots(searchFilter(s.MasterSecurityLevel, txtSearch->text()));
}

void LockDataWindow::commitRow()
{
    // The grid takes no typing and every change here is written at once: nothing is pending.
}

// Connected to textChanged, so the slots are read from the database again at each change of the
// box, changes made by code included.
void LockDataWindow::runSearch(const QString& text)
{
    const datastore::State& s = datastore::current();
    // Emptying the box lists every slot the level allows, VR1's 201 to 298 included.
    readSlots(searchFilter(s.MasterSecurityLevel, text));
    if (!text.isEmpty())
        stretchLastColumn();
}

// Called when the window becomes active, to pick up group ticks changed elsewhere in the meantime.
void LockDataWindow::refreshFeatureRow()
{
    const datastore::State& s = datastore::current();
    if (!m_bound)
        return;
    try {
        platform::Database db = datastore::openAccountDb();
        const FeatureRow feature = readFeatureRow(db, s.CurLockNo);
        for (int g = 1; g <= 4; ++g)
            check(g)->setChecked(feature.groupMaster[g - 1]);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("Form_Activate"));
    }
}

void LockDataWindow::groupClicked(int group, bool ticked)
{
    const datastore::State& s = datastore::current();
    if (!m_bound)
        return;
    // Written at once. After a failure the box keeps the clicked state until the next activation
    // rereads the stored one.
    try {
        platform::Database db = datastore::openAccountDb();
        saveGroupMaster(db, s.CurLockNo, group, ticked);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("Check%1_Click").arg(group));
    }
}

// Raises the shared flag for the chosen direction and leaves the other as it is.
void LockDataWindow::sendReceiveEntry(bool send)
{
    datastore::State& ds = datastore::current();
    (send ? ds.SendToLock : ds.ReceiveFromLock) = true;
    try {
        // The transfer reads the lock's tables on its own connections: the current row is stored
        // first, and the window shows the tables afresh.
        commitRow();
        refreshData();
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, send ? QStringLiteral("PopupMnuDnload_Click")
                                    : QStringLiteral("PopupMnuUpLoad_Click"));
        return;
    }
    shell::runSendReceive(std::nullopt, this);
}

// Clears the slot of the current row, selected or not, and rereads just that row. The button is
// spent afterwards whether the clearing worked or not, until ClearEntryArmed is set again and the
// window loaded.
void LockDataWindow::clearEntry()
{
    datastore::State& s = datastore::current();
    const QModelIndex current = m_grid->currentIndex();
    if (m_bound && current.isValid()) {
        const int row = current.row();
        const int userNumber = m_model->field(row, QStringLiteral("User Number")).toInt();
        try {
            platform::Database db = datastore::openAccountDb();
            const FeatureRow feature = readFeatureRow(db, s.CurLockNo);
            // The lock's own feature row decides the door; the shared CurDoorNo steps in when the
            // row is absent or its door is null.
            const int door =
                feature.present && !feature.doorNo.isNull() ? feature.doorNo.toInt() : s.CurDoorNo;
            users::clearEntry(db, s.CurLockNo, userNumber, door,
                              accounts::lockCodesFromSettings().masterCode);
            // Reads the one slot back into the model's own rows and then reports it as changed, so
            // the rest of the grid is not read again.
            rereadSlot(db, accounts::userTableName(s.CurLockNo), m_model->slotRows(), row);
            m_model->rowChanged(row);
        } catch (const platform::DbError& e) {
            texts::ShowErrorBox(e, QStringLiteral("Command3_Click"));
        }
        // Slot 1 stays current; from any other slot the next row becomes current, so slot 5 passes
        // on to the row below it. This runs after a failure too, as it stands outside the try.
        if (userNumber != 1) {
            if (row + 1 < m_model->rowCount())
                m_grid->selectionModel()->setCurrentIndex(m_model->index(row + 1, current.column()),
                                                          QItemSelectionModel::NoUpdate);
            else
                m_grid->selectionModel()->clearCurrentIndex(); // past the last row
        }
    }
    m_clearEntryButton->setEnabled(false);
    shell::state().ClearEntryArmed = false;
}

// Hands the selected slots to the import hook and closes this window on the way. A refused slot
// ends it with a message and leaves the window open.
void LockDataWindow::importToGlobalUsers()
{
    const QModelIndexList selected = m_grid->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    platform::BusyPointer busy;
    QVector<SelectedSlot> slotList;
    // Built in the order of the selected rows, so refusedIndex from buildImportSelection also
    // finds the row in that list.
    for (const QModelIndex& i : selected)
        slotList.append({m_model->field(i.row(), QStringLiteral("User Number")),
                         m_model->field(i.row(), QStringLiteral("GblUsNo"))});
    const ImportSelection sel = buildImportSelection(slotList);
    if (sel.refused) {
        m_grid->selectionModel()->setCurrentIndex(
            m_model->index(selected[sel.refusedIndex].row(), 0), QItemSelectionModel::NoUpdate);
        platform::prompt().message(
            LangText(2413) + QLatin1Char(' ') + sel.refusedGblUsNo.toString() + QLatin1Char(' ') +
                LangText(2414),
            platform::MsgButtons::Ok, platform::MsgIcon::Information, texts::ProgramTitle);
        return;
    }
    // Stored before the hook runs, which is given no arguments; the window is unloaded first, and
    // the last step uses no member of it.
    lockData().ImportSlots = sel.importSlots;
    unload();
    if (importUsersHook())
        importUsersHook()();
}

void LockDataWindow::LockDataPrint()
{
    const datastore::State& s = datastore::current();
    platform::BusyPointer busy;
    // Printing to a file gives the text report, in a file the user names now.
    const std::optional<platform::PrinterChoice> choice = shell::printerOrFile(
        shell::reportDocumentName(LangText(1389)), QStringLiteral("LockData.Log"),
        [this](const QString& path) { LockDataFile(path); });
    if (!choice)
        return;
    QVector<int> rows;
    for (const QModelIndex& i : m_grid->selectionModel()->selectedRows())
        rows.append(i.row());
    // selectedRows need not follow the grid's order: rows picked as 7, 2, 5 are passed on as 2, 5,
    // 7.
    std::sort(rows.begin(), rows.end());
    // A grid with no rows (a search that found none) prints nothing: a page holding only the
    // title and headings would contradict the message.
    if (m_model->rowCount() == 0) {
        platform::tell(LangText(1594), platform::MsgIcon::Exclamation, texts::ProgramTitle);
        return;
    }
    const PrintedTable table = lockDataPrintout(m_model->slotRows(), m_columns, rows, windowTitle(),
                                                s.CurAcctDesc, s.CurLockDesc);
    const QString failure = printTable(table, *choice, PrintStyle{});
    if (!failure.isEmpty())
        texts::ShowErrorBox(482, QStringLiteral("LockDataPrint"), failure);
}

void LockDataWindow::LockDataFile(const QString& path)
{
    // The qualified name reaches the free function; without it this method would call itself
    // without end.
    users::LockDataFile(path);
}

// Inside the main window the frame around the widget is what closes; on its own, the widget
// itself. The closing brings closeEvent and with it finishUnload a second time, which m_unloaded
// turns into nothing.
void LockDataWindow::unload()
{
    finishUnload();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void LockDataWindow::closeEvent(QCloseEvent* event)
{
    finishUnload();
    event->accept();
}

void LockDataWindow::finishUnload()
{
    // Works once per load: unload and closeEvent both come here, and only the first call clears
    // the flags. load resets m_unloaded.
    if (!m_unloaded) {
        m_unloaded = true;
        commitRow();
        datastore::current().Form1Open = false;
        lockData().ReloadLockView = false;
        if (openLockView() == this)
            setOpenLockView(nullptr);
    }
}

bool LockDataWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        refreshFeatureRow();
    return QWidget::event(event);
}

bool LockDataWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid) {
        if (event->type() == QEvent::Resize && !m_columns.isEmpty()) {
            stretchLastColumn();
        } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const bool moves = key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
                               key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right ||
                               key == Qt::Key_Down;
            // True swallows the event. Presses of the arrow and page keys reach the grid; other
            // keys, Home and Tab among them, and all key releases stop here. Escape still closes
            // the window, as Qt matches shortcuts before it delivers the key press.
            return !(moves && event->type() == QEvent::KeyPress);
        }
    } else if (watched == m_grid->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::RightButton) {
                // Viewport coordinates start right of the row header; mapping them to the grid
                // adds its width, as gridRightClick measures from the grid's left edge.
                gridRightClick(m_grid->viewport()->mapTo(m_grid, me->position().toPoint()),
                               me->globalPosition().toPoint());
                // Handled here, so the table does not see the press and the selection meant for
                // the import stays.
                return true;
            }
        }
    } else if (watched == txtSearch) {
        if (event->type() == QEvent::KeyPress) {
            const QString t = static_cast<QKeyEvent*>(event)->text();
            // A typed |, [, ' or ] is dropped before the box sees it, so it starts no search.
            if (t.size() == 1 && QStringLiteral("|[']").contains(t.at(0)))
                return true;
        } else if (event->type() == QEvent::FocusIn) {
            // Put off until the events at hand are done: the mouse click that brings the focus
            // places the cursor afterwards and would undo a selection made now.
            QTimer::singleShot(0, txtSearch, &QLineEdit::selectAll);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LockDataWindow::gridRightClick(const QPoint& gridPos, const QPoint& globalPos)
{
    // The designed rule, in twips: up to the Name column's width plus 250 from the grid's left.
    const int x = gridPos.x() * texts::TwipsPerPixel;
    // A first column designed 2000 twips wide gives a limit of 2250; with no columns it is 250.
    // The designed width counts, not the one on screen, which applyColumns may have made larger.
    // Up to the limit the import menu opens, beyond it the one that points to the global users.
    const int limit = (m_columns.isEmpty() ? 0 : m_columns[0].width) + 250;
    if (x <= limit)
        PopupMainImp->popup(globalPos);
    else
        PopupEmpty->popup(globalPos);
}

void registerLockDataWindow()
{
    // Gives the main window a way to make this window under a name, the same one the constructor
    // sets as the object name.
    shell::MainWindow::registerWindow(QStringLiteral("Form1"), [](QWidget* parent) -> QWidget* {
        return new LockDataWindow(parent);
    });
}

} // namespace users
