// The TimeZones window itself: building its frames, grids and menus, its load, activation, close
// and exit, and its registration with the main window. The zone frame, the entry frame and the
// reports have files of their own.
#include "schedules/ui/TimeZonesWindow.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "platform/Prompt.h"
#include "schedules/ui/TimeZonesWindowShared.h"
#include "shell/ui/LockWindowMenus.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/RecordGridView.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/AccessKeys.h"
#include "texts/ui/TranslateForm.h"
#include "texts/ui/Twips.h"
#include "users/LockDataReport.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace schedules::ui {

using datastore::GridColumn;
using datastore::RecordGridModel;
using texts::LangText;
using texts::px;
using namespace timezones;

namespace {

// Shows a stored month number as text. An unset value gives an empty string, 15 gives "All", and 1
// to 12 index the name table one lower, so 9 reads names[8], "Sept". Any other number is shown as
// its digits, so 13 stays "13" and never reads past the table.
QString monthName(const QVariant& v)
{
    static const char* names[] = {"Jan",  "Feb", "Mar",  "April", "May", "June",
                                  "July", "Aug", "Sept", "Oct",   "Nov", "Dec"};
    const std::optional<int> m = optionalInt(v);
    if (!m)
        return QString();
    if (*m == 15)
        return QStringLiteral("All");
    if (*m >= 1 && *m <= 12)
        return QString::fromLatin1(names[*m - 1]);
    return QString::number(*m);
}

// Shows a stored day of the month: 0 is "All", an unset value is blank, and any other number is
// shown as it stands, with no range check.
QString dayOfMonthName(const QVariant& v)
{
    const std::optional<int> d = optionalInt(v);
    if (!d)
        return QString();
    return *d == 0 ? QStringLiteral("All") : QString::number(*d);
}

// Makes a push button whose object name and text number are set in one place. Text number 0 leaves
// it untagged: the two compile buttons use that, and get their captions from load() and
// SchedLoad() instead.
QPushButton* button(QWidget* parent, const char* name, int textNo, const QString& english)
{
    auto* b = new QPushButton(english, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    if (textNo > 0)
        texts::tagWidget(b, textNo);
    return b;
}

QLabel* gridCaption(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Box);
    // A label does not paint its own background by default, so without this the button colour set
    // in the palette below would not show.
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    l->setPalette(pal);
    return l;
}

} // namespace

// Only builds the controls and menus; no database is opened and the grids have no rows until
// load() runs. buildControls() must come first because it creates the menu bar that buildMenus()
// fills.
TimeZonesWindow::TimeZonesWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SchedTime"));
    buildControls();
    buildMenus();
}

// Covers a window that is destroyed without a close event. After a normal close finishUnload()
// returns at once. The models and m_db still exist here, since members and child objects are
// destroyed after this body, so a pending entry row can still be written.
TimeZonesWindow::~TimeZonesWindow()
{
    finishUnload();
}

// Builds both frames from top to bottom, then sets up each grid model's columns and hooks, and
// last connects the buttons. The rules for what may be typed, committed and written are in the
// hooks, so a change to an editing rule starts there. The columns are named here but get no data
// source.
void TimeZonesWindow::buildControls()
{
    setWindowTitle(QStringLiteral("TimeZones"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 0, 4, 4);
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("menuBar"));
    outer->setMenuBar(m_menuBar);

    m_zoneFrame = new QGroupBox(QStringLiteral("TimeZone"), this);
    m_zoneFrame->setObjectName(QStringLiteral("frTimeZ"));
    texts::tagWidget(m_zoneFrame, 1211);
    auto* zoneLayout = new QVBoxLayout(m_zoneFrame);
    auto* top = new QHBoxLayout;
    m_zoneListLabel = new QLabel(QStringLiteral("Select TimeZone"), m_zoneFrame);
    m_zoneListLabel->setObjectName(QStringLiteral("Label6"));
    texts::tagWidget(m_zoneListLabel, 2222);
    m_zoneList = new QComboBox(m_zoneFrame);
    m_zoneList->setObjectName(QStringLiteral("lstZone"));
    m_zoneList->setEditable(false);
    m_zoneList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_zoneListLabel->setBuddy(m_zoneList);
    m_addZoneButton = button(m_zoneFrame, "cmdAddTZ", 1142, QStringLiteral("&Add"));
    m_deleteZoneButton = button(m_zoneFrame, "cmdDelTZ", 1143, QStringLiteral("&Delete"));
    m_printZonesButton =
        button(m_zoneFrame, "cmdPrintTime", 2302, QStringLiteral("&Print TimeZones"));
    m_zoneCompileButton =
        button(m_zoneFrame, "cmdSwitch2View", 0, QStringLiteral("Switch to Sched &View"));
    top->addWidget(m_zoneListLabel);
    top->addWidget(m_zoneList);
    top->addWidget(m_addZoneButton);
    top->addWidget(m_deleteZoneButton);
    top->addWidget(m_printZonesButton);
    top->addWidget(m_zoneCompileButton);
    top->addStretch(1);
    zoneLayout->addLayout(top);
    m_zoneGridCaption = gridCaption(m_zoneFrame, "tzGridCaption");
    zoneLayout->addWidget(m_zoneGridCaption);
    zoneLayout->setSpacing(2);
    m_zoneGrid = new shell::RecordGridView(m_zoneFrame);
    m_zoneGrid->setObjectName(QStringLiteral("tzGrid"));
    m_zoneModel = new RecordGridModel(this);
    m_zoneModel->setObjectName(QStringLiteral("tzData"));
    m_zoneGrid->setGridModel(m_zoneModel);
    zoneLayout->addWidget(m_zoneGrid, 1);
    // The stretch factors 4 here and 5 for the entry frame share out spare height, so the lower
    // grid gains slightly more when the window grows.
    outer->addWidget(m_zoneFrame, 4);

    m_entryFrame = new QGroupBox(QStringLiteral("Schedule Entry"), this);
    m_entryFrame->setObjectName(QStringLiteral("frSchedEnt"));
    texts::tagWidget(m_entryFrame, 1073);
    auto* entryLayout = new QVBoxLayout(m_entryFrame);
    entryLayout->setSpacing(2);
    m_entryGridCaption = gridCaption(m_entryFrame, "SchGridCaption");
    entryLayout->addWidget(m_entryGridCaption);
    m_entryGrid = new shell::RecordGridView(m_entryFrame);
    m_entryGrid->setObjectName(QStringLiteral("SchGrid"));
    m_entryModel = new RecordGridModel(this);
    m_entryModel->setObjectName(QStringLiteral("SchData"));
    m_entryGrid->setGridModel(m_entryModel);
    // The entry grid's pending row is written when the window is activated, deactivated or closed.
    m_entryGrid->dropsPendingOnFocusLoss = false;
    entryLayout->addWidget(m_entryGrid, 1);
    auto* buttons = new QHBoxLayout;
    m_clearAllButton = button(m_entryFrame, "cmdClrAll", 1134, QStringLiteral("Clear &All"));
    m_clearEntryButton = button(m_entryFrame, "cmdCrlEnt", 1131, QStringLiteral("Clear &Entry"));
    m_entryCompileButton =
        button(m_entryFrame, "cmdSchSwtch", 0, QStringLiteral("Compile to &Schedule View"));
    m_printEntriesButton =
        button(m_entryFrame, "cmdSchPrint", 2301, QStringLiteral("Print &Schedules"));
    buttons->addWidget(m_clearAllButton);
    buttons->addWidget(m_clearEntryButton);
    buttons->addStretch(1);
    buttons->addWidget(m_entryCompileButton);
    buttons->addWidget(m_printEntriesButton);
    entryLayout->addLayout(buttons);
    outer->addWidget(m_entryFrame, 5);

    // Zone grid: Month, DayofMonth and Status change by click and keys only.
    GridColumn start(QStringLiteral("Start"), QStringLiteral("Start"));
    start.format = zoneTimeText;
    start.maxLength = 12;
    GridColumn end(QStringLiteral("End"), QStringLiteral("End"));
    end.format = zoneTimeText;
    end.maxLength = 12;
    GridColumn month(QStringLiteral("Month"), QStringLiteral("Month"), false);
    month.format = monthName;
    GridColumn dayOfMonth(QStringLiteral("DayofMonth"), QStringLiteral("Day of Month"), false);
    dayOfMonth.format = dayOfMonthName;
    GridColumn status(QStringLiteral("Status"), QStringLiteral("Status"), false);
    status.checkBox = true;
    // The column order must agree with StartCol, EndCol, MonthCol and DayOfMonthCol, which the
    // hooks below compare with column numbers. The values themselves are fetched by field name.
    m_zoneModel->setColumns({GridColumn(QStringLiteral("Day"), QStringLiteral("Day"), false), start,
                             end, month, dayOfMonth, status});
    RecordGridModel::Hooks zoneHooks;
    // Refuses an edit begun by a key in the Month and DayofMonth columns; with key 0 the edit is
    // let through. Key presses in the grid go to zoneKeyPressed() through the keyPressed handler
    // below.
    zoneHooks.editAboutToBegin = [](int, int column, int key) {
        return !((column == MonthCol || column == DayOfMonthCol) && key != 0);
    };
    // Checks a typed start or end time before it is taken; other columns pass unchecked.
    // commitZoneTime() gets the new value together with the row's Start and End, so the two times
    // can be judged as a pair. A refusal tells the user and returns false.
    zoneHooks.cellAboutToCommit = [this](RecordGridModel::CellCommit& c) {
        if (c.column != StartCol && c.column != EndCol)
            return true;
        const ZoneTimeCommit r =
            commitZoneTime(c.column, c.value, m_zoneModel->value(c.row, QStringLiteral("Start")),
                           m_zoneModel->value(c.row, QStringLiteral("End")));
        if (r.refused) {
            platform::tell(LangText(1705) + QLatin1Char('\r') + LangText(1706));
            return false;
        }
        // The commit is passed by reference, so the value commitZoneTime() returns replaces what
        // was typed.
        c.value = r.value;
        if (r.clearStatus)
            m_zoneModel->setPendingValue(QStringLiteral("Status"), false);
        return true;
    };
    // Every move of the current cell writes the row.
    zoneHooks.currentCellMoved = [this](int, int) { m_zoneModel->commitPending(); };
    zoneHooks.writeFailed = [](const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("tzGrid"));
    };
    m_zoneModel->setHooks(zoneHooks);
    m_zoneGrid->acceptsCharacter = [](int, QChar ch) { return zoneGridAccepts(ch); };
    // Start and End text is run through completeTypedTime() after each key release, which is also
    // told whether the key was Backspace. Text in other columns comes back unchanged.
    m_zoneGrid->editorKeyReleased = [](int column, const QString& text, int key) {
        if (column != StartCol && column != EndCol)
            return text;
        return completeTypedTime(text, key == Qt::Key_Backspace);
    };
    m_zoneGrid->keyPressed = [this](QKeyEvent* e) { return zoneKeyPressed(e); };
    // A click and a key both end in a cell change; the CellKey argument tells zoneCellChange()
    // that this one came from the mouse.
    connect(m_zoneGrid, &shell::RecordGridView::cellClicked, this,
            [this](int row, int column) { zoneCellChange(row, column, CellKey::Click); });
    connect(m_zoneGrid, &shell::RecordGridView::rightClicked, this,
            &TimeZonesWindow::zoneRightClicked);

    // Entry grid: ID, Event and Tzone are chosen from their lists only.
    GridColumn description(QStringLiteral("Description"), QStringLiteral("Description"));
    // SchedLoad() widens this column to hold the same 30 characters, so the two numbers should
    // change together.
    description.maxLength = 30;
    m_entryModel->setColumns(
        {GridColumn(QStringLiteral("EventNo"), QStringLiteral("EventNo"), false), description,
         GridColumn(QStringLiteral("ID"), QStringLiteral("ID")),
         GridColumn(QStringLiteral("Event"), QStringLiteral("Event")),
         GridColumn(QStringLiteral("Tzone"), QStringLiteral("Tzone"))});
    RecordGridModel::Hooks entryHooks;
    // ID, Event and Tzone are the last three columns, so one comparison with IdCol covers them. An
    // edit begun by a key is refused there, while Description can be typed into directly. A column
    // added after Tzone would fall under the same rule.
    entryHooks.editAboutToBegin = [](int, int column, int key) {
        return !(column >= IdCol && key != 0);
    };
    // The check reads ID and Event of the row from the model and does not look at the value
    // carried in the commit.
    entryHooks.cellAboutToCommit = [this](RecordGridModel::CellCommit& c) {
        return entryAllowed(c.row);
    };
    // Remembers which entry is being written, as its number less one: EventNo 12 is kept as 11,
    // and SchColRowChk() adds the one back to find it. The number is stored before the check, so
    // it changes even when the write is then refused.
    entryHooks.rowAboutToWrite = [this](int row, QVariantList&) {
        m_oldRow = m_entryModel->value(row, QStringLiteral("EventNo")).toInt() - 1;
        return entryAllowed(row);
    };
    // Runs the row check only when the row has changed; moving sideways within an entry does not
    // trigger it.
    entryHooks.currentCellMoved = [this](int previousRow, int) {
        if (previousRow != m_entryModel->currentRow())
            SchColRowChk();
    };
    entryHooks.writeFailed = [](const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("SchGrid"));
    };
    m_entryModel->setHooks(entryHooks);

    // The timer is only prepared here, with a one-second interval. setActive() starts and stops
    // it.
    m_clock = new QTimer(this);
    m_clock->setObjectName(QStringLiteral("Timer1"));
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &TimeZonesWindow::tick);

    // The activated signal comes from a choice by the user only, so filling the list or setting
    // its index in code does not call selectZone().
    connect(m_zoneList, &QComboBox::activated, this, &TimeZonesWindow::selectZone);
    connect(m_addZoneButton, &QPushButton::clicked, this, &TimeZonesWindow::addZone);
    connect(m_deleteZoneButton, &QPushButton::clicked, this, &TimeZonesWindow::deleteZone);
    connect(m_printZonesButton, &QPushButton::clicked, this, &TimeZonesWindow::TZoneAllPrint);
    // The flag says which frame's button was pressed. compileToView() uses it to pick the grid
    // whose pending row is written and the messages shown.
    connect(m_zoneCompileButton, &QPushButton::clicked, this, [this] { compileToView(true); });
    connect(m_clearAllButton, &QPushButton::clicked, this, &TimeZonesWindow::clearAllEntries);
    connect(m_clearEntryButton, &QPushButton::clicked, this, &TimeZonesWindow::clearEntry);
    connect(m_entryCompileButton, &QPushButton::clicked, this, [this] { compileToView(false); });
    connect(m_printEntriesButton, &QPushButton::clicked, this, &TimeZonesWindow::SchedPrint);
}

// Fills the File menu, adds the standard lock menus after it, and makes three popup menus for the
// zone grid. The popups belong to the window but are not put on the menu bar. Menu items share
// their slots with the frame buttons where both exist, so either way runs the same code.
void TimeZonesWindow::buildMenus()
{
    const auto action = shell::addMenuItem;
    QMenu* file = m_menuBar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("MnuTz"));
    texts::tagAction(file->menuAction(), 1000, QStringLiteral("&File"));
    m_newZoneAction = action(file, "NewTzMnu", 1091, QStringLiteral("New (Add) &Timezone"));
    m_deleteZoneAction = action(file, "DelTzMnu", 1092, QStringLiteral("D&elete Timezone"));
    m_printZoneAction = action(file, "Mnuprint", 1093, QStringLiteral("&Print Displayed Timezone"));
    m_printAllZonesAction =
        action(file, "MnuprintAll", 1094, QStringLiteral("Print &All Timezones"));
    m_closeAction = action(file, "MnuClose", 1012, QStringLiteral("&Close"));
    file->addSeparator();
    m_exitAction = action(file, "MnuExit", 1013, QStringLiteral("E&xit"));
    connect(m_newZoneAction, &QAction::triggered, this, &TimeZonesWindow::addZone);
    connect(m_deleteZoneAction, &QAction::triggered, this, &TimeZonesWindow::deleteZone);
    connect(m_printZoneAction, &QAction::triggered, this, &TimeZonesWindow::TZonePrint);
    connect(m_printAllZonesAction, &QAction::triggered, this, &TimeZonesWindow::TZoneAllPrint);
    connect(m_closeAction, &QAction::triggered, this, &TimeZonesWindow::unload);
    connect(m_exitAction, &QAction::triggered, this, &TimeZonesWindow::exitProgram);
    shell::addStandardLockMenus(m_menuBar, this);

    m_enableMenu = new QMenu(QStringLiteral("&Enable"), this);
    m_enableMenu->setObjectName(QStringLiteral("MnuPopup1"));
    const std::pair<const char*, std::pair<int, const char*>> presets[] = {
        {"MnuEnableAll", {1095, "Enable All Week"}}, {"MnuEnableSS", {1096, "Enable Sat-Sun"}},
        {"MnuEnableMF", {1097, "Enable M->F"}},      {"MnuEnableMWF", {1098, "Enable M-W-F"}},
        {"MnuEnableTTh", {1099, "Enable T-TH"}},     {"MnuDisableAll", {1100, "Disable All"}}};
    // Runs parallel to the presets table above and is matched by position: index 2 pairs "Enable
    // M->F" with DayPreset::MonFri. Adding or moving an item means changing both arrays and the
    // loop's count of 6.
    const DayPreset kinds[] = {DayPreset::AllWeek,   DayPreset::SatSun, DayPreset::MonFri,
                               DayPreset::MonWedFri, DayPreset::TueThu, DayPreset::DisableAll};
    for (int i = 0; i < 6; ++i) {
        QAction* a = action(m_enableMenu, presets[i].first, presets[i].second.first,
                            QString::fromLatin1(presets[i].second.second));
        // Copied into a local and captured by value, because the lambda runs long after this
        // function's arrays are gone.
        const DayPreset p = kinds[i];
        connect(a, &QAction::triggered, this, [this, p] { applyPreset(p); });
    }
    m_startMenu = new QMenu(QStringLiteral("Start Menu"), this);
    m_startMenu->setObjectName(QStringLiteral("MnuPopup2"));
    connect(action(m_startMenu, "MnuStartAll", 1101, QStringLiteral("Set All As Current Start")),
            &QAction::triggered, this, [this] { setAllTimes(ZoneTime::Start); });
    m_stopMenu = new QMenu(QStringLiteral("Stop Menu"), this);
    m_stopMenu->setObjectName(QStringLiteral("MnuPopup3"));
    connect(action(m_stopMenu, "MnuStopAll", 1102, QStringLiteral("Set All As Current Stop")),
            &QAction::triggered, this, [this] { setAllTimes(ZoneTime::End); });
}

// Joins the window title from translated texts and the current lock: title, three spaces, model,
// then the account and lock descriptions as "(account-lock)", fifteen spaces, text 1383 and the
// program version. Trailing blanks are cut from the account description so that the dash follows
// it directly.
QString TimeZonesWindow::caption() const
{
    const datastore::State& s = datastore::current();
    return LangText(2371) + QStringLiteral("   ") + s.OpenLockModel + QStringLiteral(" (") +
           users::trimRight(s.CurAcctDesc) + QLatin1Char('-') + s.CurLockDesc + QLatin1Char(')') +
           QString(15, QLatin1Char(' ')) + LangText(1383) + QLatin1Char(' ') +
           datastore::ProgramVersion;
}

// Translates the form, opens the account database, fills both frames and then sizes the window.
// Only a failure to open the database returns false. SchedLoad() reports its own database errors
// and returns nothing, so the window can load with an incomplete entry frame and still give true.
bool TimeZonesWindow::load()
{
    datastore::State& s = datastore::current();
    texts::TranslateForm(this);
    // This button carries no text number, so its caption is set here by hand after the
    // translation.
    m_zoneCompileButton->setText(QStringLiteral("Switch to Sched &View"));
    resize(px(9100), px(7400));
    try {
        // Must succeed before TZoneLoad() and SchedLoad(), since the window's reads and writes go
        // through m_db.
        m_db = datastore::openAccountDb();
    } catch (const platform::DbError& e) {
        platform::tell(e.description(), platform::MsgIcon::None, LangText(1303));
        return false;
    }
    TZoneLoad();
    SchedLoad();
    // The zone frame's button now bears the entry frame's caption, access key and all.
    texts::uniqueAccessKeys(this);
    setWindowTitle(caption());
    // Measured only now, because translated captions and fitted grid columns change the hint. The
    // window takes the larger of the standard size and the hint in each direction, so long
    // captions are not cut off.
    const QSize hint = sizeHint();
    resize(qMax(px(9100), hint.width()), qMax(px(7400), hint.height()));
    // Set last, so a failed load never marks the window as open. finishUnload() clears it again.
    s.SchedTimeOpen = true;
    return true;
}
// ---- activation, close, exit --------------------------------------------------------------------

void TimeZonesWindow::setActive(bool active)
{
    if (active) {
        // Updates at once; the timer's first timeout would come only a second later.
        tick();
        m_clock->start();
    } else {
        m_clock->stop();
    }
    m_entryModel->commitPending();
}

void TimeZonesWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    // Nothing to do outside an MDI frame, or on a later show. Without the m_placed test, each time
    // the window is shown again would add another connection and call growToSizeHint() again.
    if (!sub || m_placed)
        return;
    m_placed = true;
    shell::growToSizeHint(this);
    // The clock runs, and the pending entry row is written, as the window becomes active or not.
    if (QMdiArea* area = sub->mdiArea()) {
        // The signal can carry a null window when no subwindow is active; that compares unequal to
        // sub and stops the clock.
        connect(area, &QMdiArea::subWindowActivated, this,
                [this, sub](QMdiSubWindow* w) { setActive(w == sub); });
        // An activation before the connection was made would have been missed, so the present
        // state is applied directly.
        setActive(area->activeSubWindow() == sub);
    }
}

// The one place where the window's pending work ends, reached from unload(), closeEvent() and the
// destructor. The flag makes repeat calls harmless. An unsaved zone row is dropped, while an
// unsaved entry row is written.
void TimeZonesWindow::finishUnload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_clock->stop();
    m_zoneModel->dropPending();
    // Must come before SchColRowChk(), which skips a row that is still pending. Writing the row
    // also sets m_oldRow through the rowAboutToWrite hook, so the check looks at the entry just
    // saved.
    m_entryModel->commitPending();
    SchColRowChk();
    datastore::current().SchedTimeOpen = false;
}

void TimeZonesWindow::unload()
{
    m_zoneModel->dropPending();
    finishUnload();
    // Inside the main window the MDI frame is closed, not just its content, so that no empty frame
    // stays behind. The close event that follows finds finishUnload() already done.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

// Drops the zone grid's unsaved row, then leaves the ending to the main window. window() gives the
// outermost window, which is a MainWindow only when this one is embedded in it; otherwise this
// window simply closes.
void TimeZonesWindow::exitProgram()
{
    m_zoneModel->dropPending();
    auto* main = qobject_cast<shell::MainWindow*>(window());
    if (main)
        main->ExitProgram();
    else
        unload();
}

// Also reached when the frame's own close button is used, without unload(). The close is accepted
// whatever finishUnload() did, so a refused entry cannot keep the window open.
void TimeZonesWindow::closeEvent(QCloseEvent* event)
{
    finishUnload();
    event->accept();
}

void registerTimeZonesWindow()
{
    shell::registerLoadingWindow<TimeZonesWindow>(QStringLiteral("SchedTime"));
}

} // namespace schedules::ui
