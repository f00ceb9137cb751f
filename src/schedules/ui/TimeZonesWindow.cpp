#include "schedules/ui/TimeZonesWindow.h"

#include "accounts/LockCommands.h"
#include "accounts/LockTables.h"
#include "datastore/CurrentLock.h"
#include "datastore/State.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "platform/TextFile.h"
#include "schedules/CompileToView.h"
#include "schedules/ScheduleEntryEditing.h"
#include "schedules/ScheduleRecord.h"
#include "schedules/ScheduleReports.h"
#include "schedules/ui/GridClearing.h"
#include "schedules/ui/SchedulePrinting.h"
#include "schedules/ui/ScheduleViewWindow.h"
#include "shell/ui/LockWindowMenus.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/RecordGridView.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/TranslateForm.h"
#include "users/LockDataReport.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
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
using datastore::ValueList;
using texts::LangText;

namespace {

constexpr int px(int twips)
{
    return twips / 15;
}

enum ZoneColumn { DayCol, StartCol, EndCol, MonthCol, DayOfMonthCol, StatusCol };
enum EntryColumn { EventNoCol, DescriptionCol, IdCol, EventCol, TzoneCol };

std::optional<int> optionalInt(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

bool isTrue(const QVariant& v)
{
    const std::optional<int> n = optionalInt(v);
    return n && *n != 0;
}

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

QString dayOfMonthName(const QVariant& v)
{
    const std::optional<int> d = optionalInt(v);
    if (!d)
        return QString();
    return *d == 0 ? QStringLiteral("All") : QString::number(*d);
}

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
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    l->setPalette(pal);
    return l;
}

} // namespace

TimeZonesWindow::TimeZonesWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SchedTime"));
    buildControls();
    buildMenus();
}

TimeZonesWindow::~TimeZonesWindow()
{
    finishUnload();
}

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
    m_zoneModel->setColumns({GridColumn(QStringLiteral("Day"), QStringLiteral("Day"), false), start,
                             end, month, dayOfMonth, status});
    RecordGridModel::Hooks zoneHooks;
    zoneHooks.editAboutToBegin = [](int, int column, int key) {
        return !((column == MonthCol || column == DayOfMonthCol) && key != 0);
    };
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
    m_zoneGrid->editorKeyReleased = [](int column, const QString& text, int key) {
        if (column != StartCol && column != EndCol)
            return text;
        return completeTypedTime(text, key == Qt::Key_Backspace);
    };
    m_zoneGrid->keyPressed = [this](QKeyEvent* e) { return zoneKeyPressed(e); };
    connect(m_zoneGrid, &shell::RecordGridView::cellClicked, this,
            [this](int row, int column) { zoneCellChange(row, column, CellKey::Click); });
    connect(m_zoneGrid, &shell::RecordGridView::rightClicked, this,
            &TimeZonesWindow::zoneRightClicked);

    // Entry grid: ID, Event and Tzone are chosen from their lists only.
    GridColumn description(QStringLiteral("Description"), QStringLiteral("Description"));
    description.maxLength = 30;
    m_entryModel->setColumns(
        {GridColumn(QStringLiteral("EventNo"), QStringLiteral("EventNo"), false), description,
         GridColumn(QStringLiteral("ID"), QStringLiteral("ID")),
         GridColumn(QStringLiteral("Event"), QStringLiteral("Event")),
         GridColumn(QStringLiteral("Tzone"), QStringLiteral("Tzone"))});
    RecordGridModel::Hooks entryHooks;
    entryHooks.editAboutToBegin = [](int, int column, int key) {
        return !(column >= IdCol && key != 0);
    };
    entryHooks.cellAboutToCommit = [this](RecordGridModel::CellCommit& c) {
        return entryAllowed(c.row);
    };
    entryHooks.rowAboutToWrite = [this](int row, QVariantList&) {
        m_oldRow = m_entryModel->value(row, QStringLiteral("EventNo")).toInt() - 1;
        return entryAllowed(row);
    };
    entryHooks.currentCellMoved = [this](int previousRow, int) {
        if (previousRow != m_entryModel->currentRow())
            SchColRowChk();
    };
    entryHooks.writeFailed = [](const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("SchGrid"));
    };
    m_entryModel->setHooks(entryHooks);

    m_clock = new QTimer(this);
    m_clock->setObjectName(QStringLiteral("Timer1"));
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &TimeZonesWindow::tick);

    connect(m_zoneList, &QComboBox::activated, this, &TimeZonesWindow::selectZone);
    connect(m_addZoneButton, &QPushButton::clicked, this, &TimeZonesWindow::addZone);
    connect(m_deleteZoneButton, &QPushButton::clicked, this, &TimeZonesWindow::deleteZone);
    connect(m_printZonesButton, &QPushButton::clicked, this, &TimeZonesWindow::TZoneAllPrint);
    connect(m_zoneCompileButton, &QPushButton::clicked, this, [this] { compileToView(true); });
    connect(m_clearAllButton, &QPushButton::clicked, this, &TimeZonesWindow::clearAllEntries);
    connect(m_clearEntryButton, &QPushButton::clicked, this, &TimeZonesWindow::clearEntry);
    connect(m_entryCompileButton, &QPushButton::clicked, this, [this] { compileToView(false); });
    connect(m_printEntriesButton, &QPushButton::clicked, this, &TimeZonesWindow::SchedPrint);
}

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
    const DayPreset kinds[] = {DayPreset::AllWeek,   DayPreset::SatSun, DayPreset::MonFri,
                               DayPreset::MonWedFri, DayPreset::TueThu, DayPreset::DisableAll};
    for (int i = 0; i < 6; ++i) {
        QAction* a = action(m_enableMenu, presets[i].first, presets[i].second.first,
                            QString::fromLatin1(presets[i].second.second));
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

QString TimeZonesWindow::caption() const
{
    const datastore::State& s = datastore::current();
    return LangText(2371) + QStringLiteral("   ") + s.OpenLockModel + QStringLiteral(" (") +
           users::trimRight(s.CurAcctDesc) + QLatin1Char('-') + s.CurLockDesc + QLatin1Char(')') +
           QString(15, QLatin1Char(' ')) + LangText(1383) + QLatin1Char(' ') +
           datastore::ProgramVersion;
}

bool TimeZonesWindow::load()
{
    datastore::State& s = datastore::current();
    texts::TranslateForm(this);
    m_zoneCompileButton->setText(QStringLiteral("Switch to Sched &View"));
    resize(px(9100), px(7400));
    try {
        m_db = platform::Database::open(datastore::accountDbPath(), s.CurPassword);
    } catch (const platform::DbError& e) {
        platform::tell(e.description(), platform::MsgIcon::None, LangText(1303));
        return false;
    }
    TZoneLoad();
    SchedLoad();
    setWindowTitle(caption());
    const QSize hint = sizeHint();
    resize(qMax(px(9100), hint.width()), qMax(px(7400), hint.height()));
    s.SchedTimeOpen = true;
    return true;
}

void TimeZonesWindow::TZoneLoad()
{
    const datastore::State& s = datastore::current();
    const int captions[] = {2192, 1144, 2193, 2194, 2195, 2196};
    for (int c = 0; c < 6; ++c)
        m_zoneModel->column(c).caption = LangText(captions[c]);
    m_zoneModel->setColumns(m_zoneModel->columns());
    QVector<int> zones;
    try {
        zones = zoneIds(m_db, s.CurLockNo);
        RenumberDayNo(m_db, s.CurLockNo);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("TZoneLoad"));
        return;
    }
    m_zoneList->clear();
    for (int z : zones)
        m_zoneList->addItem(LangText(1250) + QLatin1Char(' ') + QString::number(z), z);
    if (!zones.isEmpty()) {
        m_zoneList->setCurrentIndex(0);
        m_currentZone = QString::number(zones.first());
        bindZone(zones.first());
    } else {
        m_zoneModel->setSource(nullptr);
    }
    m_zoneGridCaption->setText(
        zoneCaption(LangText(1250), m_currentZone, platform::clock().currentDateTime().time()));
    m_zoneCompileButton->setText(LangText(1345));
    m_zoneCompileButton->setVisible(true);
    m_zoneGrid->horizontalHeader()->setFixedHeight(2 * fontMetrics().height() + 8);
    m_zoneGrid->fitColumns(8);
    m_zoneGrid->horizontalHeader()->setStretchLastSection(true);
}

void TimeZonesWindow::bindZone(int zone)
{
    const datastore::State& s = datastore::current();
    try {
        m_zoneModel->setSource(std::make_unique<datastore::RecordsetSource>(
            m_db.select(accounts::timeZoneTableName(s.CurLockNo), QStringLiteral("ZoneID = ?"),
                        {zone}, QStringLiteral("DayNo, rowid"))));
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("tzData"));
        m_zoneModel->setSource(nullptr);
    }
}

void TimeZonesWindow::selectZone(int listIndex)
{
    if (listIndex < 0 || listIndex >= m_zoneList->count())
        return;
    const int zone = m_zoneList->itemData(listIndex).toInt();
    m_zoneModel->commitPending();
    bindZone(zone);
    m_zoneGridCaption->setText(zoneCaption(LangText(1250), QString::number(zone)));
    m_currentZone = QString::number(zone);
}

QString TimeZonesWindow::zoneCaptionText() const
{
    return m_zoneGridCaption->text();
}

void TimeZonesWindow::tick()
{
    m_zoneGridCaption->setText(
        zoneCaption(LangText(1250), m_currentZone, platform::clock().currentDateTime().time()));
}

void TimeZonesWindow::refillZoneList(int selectZoneId)
{
    const QVector<int> zones = zoneIds(m_db, datastore::current().CurLockNo);
    m_zoneList->clear();
    int select = 0;
    for (int i = 0; i < zones.size(); ++i) {
        m_zoneList->addItem(LangText(1250) + QLatin1Char(' ') + QString::number(zones[i]),
                            zones[i]);
        if (zones[i] == selectZoneId)
            select = i;
    }
    if (!zones.isEmpty()) {
        m_zoneList->setCurrentIndex(select);
        selectZone(select);
    } else {
        m_zoneModel->setSource(nullptr);
    }
}

void TimeZonesWindow::addZone()
{
    // The entry grid is reloaded below: a typed entry is written first, and one its rules refuse
    // stays typed with nothing added.
    if (!m_entryModel->commitPending())
        return;
    m_addZoneButton->setEnabled(false);
    m_zoneModel->commitPending();
    const int zone = accounts::AddTimeZone();
    if (zone > 0) {
        try {
            refillZoneList(zone);
        } catch (const platform::DbError& e) {
            texts::ShowDbFailure(e);
        }
    }
    m_addZoneButton->setEnabled(true);
    SchedLoad();
}

void TimeZonesWindow::deleteZone()
{
    // As for Add: the typed entry is written before anything else, so the zone check sees it and
    // the reload keeps it.
    if (!m_entryModel->commitPending())
        return;
    const datastore::State& s = datastore::current();
    if (m_zoneModel->rowCount() == 0) {
        platform::tell(LangText(1599), platform::MsgIcon::Exclamation, LangText(1600));
        SchedLoad();
        return;
    }
    if (platform::prompt().message(LangText(1519) + QStringLiteral("\r\r") + LangText(1520),
                                   platform::MsgButtons::YesNo, platform::MsgIcon::Question,
                                   texts::ProgramTitle) != platform::MsgAnswer::Yes)
        return;
    m_zoneModel->dropPending();
    const int zone = m_zoneModel->value(0, QStringLiteral("ZoneID")).toInt();
    const int i = m_zoneList->currentIndex();
    try {
        switch (deleteTimeZone(m_db, s.CurLockNo, zone)) {
        case DeleteZoneOutcome::OnlyZone:
            platform::tell(LangText(1701));
            return;
        case DeleteZoneOutcome::ZoneInUse:
            platform::tell(LangText(1702));
            return;
        case DeleteZoneOutcome::Deleted:
            break;
        }
        const int neighbour = m_zoneList->itemData(i > 0 ? i - 1 : i + 1).toInt();
        refillZoneList(neighbour);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("cmdDelTZ"));
        bindZone(zone);
        return;
    }
    SchedLoad();
}

bool TimeZonesWindow::zoneKeyPressed(QKeyEvent* e)
{
    const int row = m_zoneModel->currentRow();
    const int column = m_zoneGrid->currentIndex().column();
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (row >= 0)
            m_zoneGrid->moveTo(row, column >= StatusCol ? StartCol : column + 1);
        return true;
    }
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    if (keypad && e->key() == Qt::Key_Plus) {
        zoneCellChange(row, column, CellKey::Plus);
        return true; // its character would be discarded anyway
    }
    if (keypad && e->key() == Qt::Key_Minus) {
        zoneCellChange(row, column, CellKey::Minus);
        return true;
    }
    if (e->key() == Qt::Key_Space) {
        zoneCellChange(row, column, CellKey::Space);
        return column == StatusCol;
    }
    return false;
}

void TimeZonesWindow::zoneCellChange(int row, int column, CellKey key)
{
    if (row < 0 || row >= m_zoneModel->rowCount())
        return;
    QString field;
    QVariant next;
    const QVariant value = m_zoneModel->value(row, column);
    if (column == MonthCol) {
        if (const auto m = stepMonth(optionalInt(value), key))
            next = *m;
        field = QStringLiteral("Month");
    } else if (column == DayOfMonthCol) {
        if (const auto d = stepDayOfMonth(optionalInt(value), key))
            next = *d;
        field = QStringLiteral("DayofMonth");
    } else if (column == StatusCol) {
        const bool timed = hasTime(m_zoneModel->value(row, QStringLiteral("Start")),
                                   m_zoneModel->value(row, QStringLiteral("End")));
        if (const auto st = stepStatus(isTrue(value), timed, key))
            next = *st;
        field = QStringLiteral("Status");
    }
    if (field.isEmpty() || !next.isValid())
        return;
    try {
        m_zoneModel->writeValue(row, field, next);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("tzGrid"));
    }
}

void TimeZonesWindow::zoneRightClicked(int column, const QPoint& globalPos)
{
    QMenu* menu = column == StatusCol  ? m_enableMenu
                  : column == StartCol ? m_startMenu
                  : column == EndCol   ? m_stopMenu
                                       : nullptr;
    if (menu)
        menu->popup(globalPos);
}

void TimeZonesWindow::applyPreset(DayPreset preset)
{
    const int row = m_zoneModel->currentRow();
    if (row < 0)
        return; // no zone shown: nothing to do
    m_zoneModel->commitPending();
    const int zone = m_zoneModel->value(row, QStringLiteral("ZoneID")).toInt();
    m_currentZone = QString::number(zone);
    try {
        applyDayPreset(m_db, datastore::current().CurLockNo, zone, preset);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("MnuPopup1"));
    }
    m_zoneModel->reload();
}

void TimeZonesWindow::setAllTimes(ZoneTime which)
{
    const int row = m_zoneModel->currentRow();
    if (row < 0)
        return;
    m_zoneModel->commitPending();
    const int zone = m_zoneModel->value(row, QStringLiteral("ZoneID")).toInt();
    m_currentZone = QString::number(zone);
    const QVariant value = m_zoneModel->value(
        row, which == ZoneTime::Start ? QStringLiteral("Start") : QStringLiteral("End"));
    try {
        if (!setAllZoneTimes(m_db, datastore::current().CurLockNo, zone, which, value))
            platform::tell(LangText(1708));
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, which == ZoneTime::Start ? QStringLiteral("MnuStartAll")
                                                        : QStringLiteral("MnuStopAll"));
    }
    m_zoneModel->reload();
}

// ---- schedule entries ---------------------------------------------------------------------------

void TimeZonesWindow::SchedLoad()
{
    const datastore::State& s = datastore::current();
    m_entryGridCaption->setText(LangText(1073));
    const int captions[] = {2185, 1230, 2186, 1228, 2187};
    for (int c = 0; c < 5; ++c)
        m_entryModel->column(c).caption = LangText(captions[c]);
    const int limit = scheduleEntryLimit(s.ModelFamily);
    try {
        topUpScheduleEntries(m_db, s.CurLockNo, s.ModelFamily);
        m_entryModel->setColumns(m_entryModel->columns());
        m_entryModel->setSource(std::make_unique<datastore::RecordsetSource>(
            m_db.select(accounts::scheduleTableName(s.CurLockNo), QStringLiteral("EventNo <= ?"),
                        {limit}, QStringLiteral("EventNo, rowid"))));
    } catch (const platform::DbError& e) {
        platform::tell(e.description(), platform::MsgIcon::None, LangText(1303));
        return;
    }
    ValueList zones;
    zones.translate = zones.validate = true;
    zones.items.append({0, QString()});
    try {
        for (int z : zoneIds(m_db, s.CurLockNo))
            zones.items.append({z, QString::number(z)});
    } catch (const platform::DbError& e) {
        platform::tell(e.description(), platform::MsgIcon::None, LangText(1303));
        return;
    }
    m_entryModel->setValueList(TzoneCol, zones);
    ValueList ids;
    ids.translate = ids.validate = true;
    ids.items.append({0, QString()});
    const int highest = s.ModelFamily == 3 ? 2000 : 300;
    ids.items.reserve(highest + 1);
    for (int k = 1; k <= highest; ++k)
        ids.items.append({k, QString::number(k)});
    m_entryModel->setValueList(IdCol, ids);
    ValueList events;
    events.translate = events.validate = true;
    for (int code = 0; code <= 9; ++code)
        events.items.append({code, eventText(code)});
    m_entryModel->setValueList(EventCol, events);
    m_entryCompileButton->setText(LangText(1345));
    m_entryCompileButton->setVisible(true);

    m_entryGrid->horizontalHeader()->setFixedHeight(2 * fontMetrics().height() + 8);
    m_entryGrid->fitColumns(8);
    // Room for 30 typed characters of description.
    m_entryGrid->setColumnWidth(DescriptionCol, qMax(m_entryGrid->columnWidth(DescriptionCol),
                                                     fontMetrics().averageCharWidth() * 30));
    m_entryGrid->fitWidthToColumns();
    m_entryGrid->horizontalHeader()->setStretchLastSection(true);
}

bool TimeZonesWindow::entryAllowed(int row)
{
    const int code = entryEventCode(m_entryModel->value(row, QStringLiteral("Event")));
    const int refusal = entryRefusal(m_entryModel->value(row, QStringLiteral("ID")), code);
    if (refusal == 0)
        return true;
    platform::tell(LangText(refusal), platform::MsgIcon::Exclamation);
    return false;
}

void TimeZonesWindow::SchColRowChk()
{
    const int current = m_entryModel->currentRow();
    if (current >= 0 && !entryAllowed(current))
        return;
    platform::BusyPointer busy;
    // The entry last written through the grid, found by its number.
    const int eventNo = m_oldRow + 1;
    int row = -1;
    for (int r = 0; r < m_entryModel->rowCount(); ++r)
        if (m_entryModel->value(r, QStringLiteral("EventNo")).toInt() == eventNo) {
            row = r;
            break;
        }
    if (row < 0 || row == m_entryModel->pendingRow())
        return;
    const EntryCheck check = decideEntryCheck(m_entryModel->value(row, QStringLiteral("Event")),
                                              m_entryModel->value(row, QStringLiteral("ID")),
                                              m_entryModel->value(row, QStringLiteral("Tzone")));
    try {
        if (check == EntryCheck::Cleared)
            m_entryModel->writeValues(row,
                                      {QStringLiteral("ID"), QStringLiteral("Event"),
                                       QStringLiteral("Tzone"), QStringLiteral("Description")},
                                      {0, QStringLiteral(""), 0, QStringLiteral("")});
        else if (check == EntryCheck::IdCleared)
            m_entryModel->writeValue(row, QStringLiteral("ID"), 0);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("SchColRowChk"));
    }
}

void TimeZonesWindow::clearAllEntries()
{
    clearAllRows(*m_entryModel, 1693,
                 [this] { clearAllScheduleEntries(m_db, datastore::current().CurLockNo); });
}

void TimeZonesWindow::clearEntry()
{
    const int row =
        clearCurrentRow(*m_entryModel,
                        {QStringLiteral("Description"), QStringLiteral("Event"),
                         QStringLiteral("ID"), QStringLiteral("Tzone")},
                        {QStringLiteral(""), QStringLiteral(""), QVariant(), QVariant()},
                        QStringLiteral("cmdCrlEnt"));
    if (row < 0)
        return;
    const int next = row + 1 < m_entryModel->rowCount() ? row + 1 : row - 1;
    if (next >= 0)
        m_entryGrid->moveTo(next, qMax(0, m_entryModel->currentColumn()));
    m_entryGrid->setFocus();
}

void TimeZonesWindow::commitEntryRow()
{
    m_entryModel->commitPending();
}

// ---- compile to the schedule view ---------------------------------------------------------------

void TimeZonesWindow::compileToView(bool zoneFrameButton)
{
    if (zoneFrameButton)
        m_zoneModel->focusLost();
    const QString question = LangText(1515) +
                             (zoneFrameButton ? QStringLiteral("\r") : QStringLiteral(" \r ")) +
                             LangText(1516);
    if (platform::prompt().message(question, platform::MsgButtons::YesNo,
                                   platform::MsgIcon::Question,
                                   texts::ProgramTitle) != platform::MsgAnswer::Yes)
        return;
    if (zoneFrameButton)
        m_zoneModel->commitPending();
    else
        m_entryModel->commitPending();
    const CompileToViewOutcome outcome = compileToScheduleView();
    if (outcome == CompileToViewOutcome::CompileFailed && zoneFrameButton)
        platform::tell(LangText(1518));
    if (outcome != CompileToViewOutcome::Written)
        return;
    if (datastore::LockWindowHost* host = datastore::lockWindowHost())
        host->show(datastore::LockWindow::ScheduleView);
    if (ScheduleViewWindow* view = ScheduleViewWindow::openInstance()) {
        view->refreshFromTable();
        if (datastore::current().ScreenRes == QLatin1String("640x480")) {
            QWidget* frame = view->parentWidget() ? view->parentWidget() : view;
            frame->move(0, 0);
        }
        if (datastore::LockWindowHost* host = datastore::lockWindowHost())
            host->bringToFront(datastore::LockWindow::ScheduleView);
    }
    if (!zoneFrameButton)
        m_entryModel->reload();
}

// ---- reports ------------------------------------------------------------------------------------

void TimeZonesWindow::SchedPrint()
{
    const datastore::State& s = datastore::current();
    platform::BusyPointer busy;
    m_entryModel->commitPending();
    const std::optional<platform::PrinterChoice> choice =
        printerOrFile(QStringLiteral("Schedule.Log"), [this](const QString& p) { SchedFile(p); });
    if (!choice)
        return;
    try {
        PrintedGrid grid{scheduleGrid(LangText(1073)), {}, 0};
        const QList<QVariantMap> queried = scheduleRecords(m_db, s.CurLockNo);
        if (queried.isEmpty()) {
            platform::tell(LangText(1594), platform::MsgIcon::Exclamation);
            return;
        }
        const QVector<int>& selected = m_entryModel->selectedRows();
        if (selected.isEmpty()) {
            grid.records = queried;
        } else {
            const QStringList fields = m_db.columnNames(accounts::scheduleTableName(s.CurLockNo));
            for (int r : selected)
                grid.records.append(recordOf(fields, m_entryModel->rowValues(r)));
        }
        const QString failure =
            printTitledGrids(*choice, schedulePrintTitle(s.CurAcctDesc, s.CurLockDesc), {grid});
        if (!failure.isEmpty())
            texts::ShowErrorBox(482, QStringLiteral("SchedPrint"), failure);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("SchedPrint"));
    }
}

void TimeZonesWindow::SchedFile(const QString& path)
{
    writeReportLines(path, QStringLiteral("SchedFile"), [this]() -> std::optional<QStringList> {
        const datastore::State& s = datastore::current();
        std::optional<QStringList> lines =
            scheduleFileLines(m_db, s.CurLockNo, s.CurAcctDesc, s.CurLockDesc);
        if (!lines)
            platform::tell(LangText(1594), platform::MsgIcon::Exclamation);
        return lines;
    });
}

void TimeZonesWindow::TZonePrint()
{
    const datastore::State& s = datastore::current();
    platform::BusyPointer busy;
    m_zoneModel->commitPending();
    const std::optional<platform::PrinterChoice> choice =
        printerOrFile(QStringLiteral("TZone.Log"), [this](const QString& p) { TZoneFile(p); });
    if (!choice)
        return;
    PrintedGrid grid{zoneGrid(m_zoneGridCaption->text()), {}, 0};
    const QStringList fields = m_zoneModel->isBound()
                                   ? m_db.columnNames(accounts::timeZoneTableName(s.CurLockNo))
                                   : QStringList();
    QVector<int> rows = m_zoneModel->selectedRows();
    if (rows.isEmpty())
        for (int r = 0; r < m_zoneModel->rowCount(); ++r)
            rows.append(r);
    for (int r : rows)
        grid.records.append(recordOf(fields, m_zoneModel->rowValues(r)));
    const QString failure =
        printTitledGrids(*choice, zonePrintTitle(s.CurAcctDesc, s.CurLockDesc), {grid});
    if (!failure.isEmpty())
        texts::ShowErrorBox(482, QStringLiteral("TZonePrint"), failure);
}

void TimeZonesWindow::TZoneFile(const QString& path)
{
    if (m_zoneModel->rowCount() == 0) {
        texts::ShowErrorBox(3021, QStringLiteral("TZonefile"),
                            QStringLiteral("No current record."));
        return;
    }
    const int zone = m_zoneModel->value(0, QStringLiteral("ZoneID")).toInt();
    writeReportLines(
        path, QStringLiteral("TZonefile"), [this, zone]() -> std::optional<QStringList> {
            const datastore::State& s = datastore::current();
            return zoneFileLines(m_db, s.CurLockNo, zone, s.CurAcctDesc, s.CurLockDesc);
        });
}

void TimeZonesWindow::TZoneAllPrint()
{
    const datastore::State& s = datastore::current();
    platform::BusyPointer busy;
    m_zoneModel->commitPending();
    const std::optional<platform::PrinterChoice> choice = printerOrFile(
        QStringLiteral("TZoneAll.Log"), [this](const QString& p) { TZoneAllFile(p); });
    if (!choice)
        return;
    try {
        QList<PrintedGrid> grids;
        for (int i = 0; i < m_zoneList->count(); ++i) {
            const int zone = m_zoneList->itemData(i).toInt();
            grids.append({zoneGrid(zoneCaption(LangText(1250), QString::number(zone))),
                          zoneRecords(m_db, s.CurLockNo, zone), 2});
        }
        const QString failure =
            printTitledGrids(*choice, zonePrintTitle(s.CurAcctDesc, s.CurLockDesc), grids);
        if (!failure.isEmpty())
            texts::ShowErrorBox(482, QStringLiteral("TZoneAllPrint"), failure);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("TZoneAllPrint"));
    }
}

void TimeZonesWindow::TZoneAllFile(const QString& path)
{
    QVector<int> zones;
    for (int i = 0; i < m_zoneList->count(); ++i)
        zones.append(m_zoneList->itemData(i).toInt());
    writeReportLines(
        path, QStringLiteral("TZoneAllFile"), [this, zones]() -> std::optional<QStringList> {
            const datastore::State& s = datastore::current();
            return allZonesFileLines(m_db, s.CurLockNo, zones, s.CurAcctDesc, s.CurLockDesc);
        });
}

// ---- activation, close, exit --------------------------------------------------------------------

void TimeZonesWindow::setActive(bool active)
{
    if (active) {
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
    if (!sub || m_placed)
        return;
    m_placed = true;
    shell::growToSizeHint(this);
    // The clock runs, and the pending entry row is written, as the window becomes active or not.
    if (QMdiArea* area = sub->mdiArea()) {
        connect(area, &QMdiArea::subWindowActivated, this,
                [this, sub](QMdiSubWindow* w) { setActive(w == sub); });
        setActive(area->activeSubWindow() == sub);
    }
}

void TimeZonesWindow::finishUnload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_clock->stop();
    m_zoneModel->dropPending();
    m_entryModel->commitPending();
    SchColRowChk();
    datastore::current().SchedTimeOpen = false;
}

void TimeZonesWindow::unload()
{
    m_zoneModel->dropPending();
    finishUnload();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void TimeZonesWindow::exitProgram()
{
    m_zoneModel->dropPending();
    auto* main = qobject_cast<shell::MainWindow*>(window());
    if (main)
        main->ExitProgram();
    else
        unload();
}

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
