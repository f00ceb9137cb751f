/*
 * Builds the window for device transfers, fills it and decides when it may go away. The
 * constructor makes the controls and then calls load(), which translates and fills them.
 * Cancelling, closing, exiting or changing windows can happen while a transfer still runs, so
 * those handlers ask it to stop or note the wish in a flag instead of pulling the window away.
 * CommFlag decides whether the close button cancels, and m_transferRunning holds back whatever
 * must wait for the transfer's return. The reader's port is released while this window is active
 * and reclaimed when another becomes active or this one unloads.
 */
#include "device/ui/DeviceWindow.h"

#include "datastore/Settings.h"
#include "datastore/State.h"
#include "datastore/WindowHelpers.h"
#include "device/DeviceState.h"
#include "device/SlotFunction.h"
#include "device/TransferSteps.h"
#include "device/ui/DeviceSlotModel.h"
#include "device/ui/ReaderHandOver.h"
#include "link/Link.h"
#include "link/LinkState.h"
#include "platform/Prompt.h"
#include "shell/ui/MainWindow.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/AccessKeys.h"
#include "texts/ui/TranslateForm.h"
#include "texts/ui/Twips.h"
#include "users/LockDataState.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QWhatsThis>

#include <algorithm>

namespace device::ui {

using texts::LangText;
using texts::px;

namespace {

// The transfer buttons' texts pad with blanks to break their line on a fixed button width;
// here the break is made where the blanks are.
QString twoLines(const QString& text)
{
    const QString t = text.trimmed();
    // A run of two blanks marks the break. Trimming first keeps padding at the ends from counting:
    // "  Send All    Locks To Carrel " becomes "Send All" above "Locks To Carrel".
    const qsizetype gap = t.indexOf(QStringLiteral("  "));
    if (gap > 0)
        return t.left(gap).simplified() + QLatin1Char('\n') + t.mid(gap).simplified();
    const QString s = t.simplified();
    const QStringList words = s.split(QLatin1Char(' '));
    if (words.size() < 3)
        return s;
    // Without such a run the words are halved and the second line takes the odd one: the five
    // words of "Send All Locks To Carrel" split into two and three.
    const qsizetype half = words.size() / 2;
    return QStringList(words.mid(0, half)).join(QLatin1Char(' ')) + QLatin1Char('\n') +
           QStringList(words.mid(half)).join(QLatin1Char(' '));
}

// The language's captions carry no mnemonics: each button and box without one gets the first
// letter of its caption that no other control of the window uses yet.
void addMnemonics(const QList<QAbstractButton*>& buttons)
{
    // Two passes are needed: letters already marked in a caption are collected first, so that a
    // button early in the list cannot take one that belongs to a later button.
    QSet<QChar> used;
    for (QAbstractButton* b : buttons) {
        const qsizetype amp = b->text().indexOf(QLatin1Char('&'));
        // An ampersand at the very end marks no letter and would make the read of the next
        // character run past the text.
        if (amp >= 0 && amp + 1 < b->text().size())
            used.insert(b->text().at(amp + 1).toLower());
    }
    for (QAbstractButton* b : buttons) {
        QString text = b->text();
        if (text.contains(QLatin1Char('&')))
            continue;
        // Example: with s and p taken and e free, "Send All" becomes "S&end All". When every
        // letter of a caption is in use, the button stays without a mnemonic.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i).toLower();
            if (c.isLetter() && !used.contains(c)) {
                used.insert(c);
                text.insert(i, QLatin1Char('&'));
                b->setText(text);
                break;
            }
        }
    }
}

// Gives null when the top-level window is not the main window, so callers test the result before
// using it.
shell::MainWindow* mainWindowOf(QWidget* w)
{
    return qobject_cast<shell::MainWindow*>(w->window());
}

} // namespace

DeviceWindow::DeviceWindow(QWidget* parent) : QWidget(parent)
{
    // The same name under which registerDeviceWindow() makes the window known.
    setObjectName(QStringLiteral("Form21"));
    buildControls();
    load();
}

DeviceWindow::~DeviceWindow()
{
    // Covers a window that is destroyed without a close event; after a normal close this call does
    // nothing.
    finishUnload();
}

void DeviceWindow::buildControls()
{
    setWindowTitle(QStringLiteral("Carrel Support"));
    // The English captions are only a start. The number tagged here is what TranslateForm() in
    // load() goes by to put in the text of the chosen language.
    texts::tagWidget(this, 1215);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 4, 6, 0);
    outer->setSpacing(4);
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("menuBar"));
    outer->setMenuBar(m_menuBar);
    buildMenus(m_menuBar);

    // Returns the pointer it was given, so a control can be made, named and tagged in one
    // expression. A tag of 0 means the control has no text number and is left untagged.
    auto named = [](auto* w, const char* name, int tag = 0) {
        w->setObjectName(QString::fromLatin1(name));
        if (tag)
            texts::tagWidget(w, tag);
        return w;
    };

    m_topRow = new QGridLayout;
    m_configList = named(new QComboBox(this), "cbCarrelConfig");
    m_configList->setMinimumWidth(px(1845));
    m_configList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_addButton =
        named(new QPushButton(QStringLiteral("Add Carrel Config"), this), "cmdAddCarrel", 2188);
    m_clearButton =
        named(new QPushButton(QStringLiteral("Clear Carrel Config"), this), "cmdClearCarrel", 2288);
    m_deleteButton =
        named(new QPushButton(QStringLiteral("Delete Carrel Config"), this), "cmdDelCarrel", 2287);
    m_titleLabel = named(new QLabel(QStringLiteral("Carrel Support"), this), "Label4", 1215);
    QFont bold = m_titleLabel->font();
    bold.setBold(true);
    bold.setPointSizeF(13.5);
    m_titleLabel->setFont(bold);
    m_titleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The configuration list and its buttons on row 1; the title right of them, or on row 0 above
    // them when the window is too narrow for both (placeTitle).
    m_topRow->addWidget(m_configList, 1, 0);
    m_topRow->addWidget(m_addButton, 1, 1);
    m_topRow->addWidget(m_clearButton, 1, 2);
    m_topRow->addWidget(m_deleteButton, 1, 3);
    // Column 4 stays empty and takes all the spare width, which pushes the title in column 5 to
    // the right edge.
    m_topRow->setColumnStretch(4, 1);
    m_topRow->addWidget(m_titleLabel, 1, 5);
    outer->addLayout(m_topRow);

    m_gridCaption = named(new QLabel(this), "DBGrid1Caption");
    m_gridCaption->setAlignment(Qt::AlignCenter);
    m_gridCaption->setFrameShape(QFrame::Box);
    // A label does not paint a background of its own, so without this the button colour set below
    // would not show.
    m_gridCaption->setAutoFillBackground(true);
    QPalette pal = m_gridCaption->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    m_gridCaption->setPalette(pal);
    m_grid = named(new QTableView(this), "DBGrid1");
    m_model = new DeviceSlotModel(this);
    m_grid->setModel(m_model);
    // The view does not take ownership of a delegate; making the grid its parent ensures it is
    // deleted along with the grid.
    m_grid->setItemDelegateForColumn(DeviceSlotModel::FunctionColumn, new FunctionDelegate(m_grid));
    // An edit begins with the mouse (or F2), never with a typed character.
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::EditKeyPressed);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the grid for the next control instead of moving from cell to cell, which the tab
    // order set at the end of this method depends on.
    m_grid->setTabKeyNavigation(false);
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_grid->verticalHeader()->setFixedWidth(14);
    m_grid->horizontalHeader()->setSectionsMovable(false);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // In a table view the mouse events go to the viewport and the key events to the view itself,
    // so the filter is installed on both.
    m_grid->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this);
    auto* gridBox = new QVBoxLayout;
    gridBox->setSpacing(0);
    gridBox->addWidget(m_gridCaption);
    gridBox->addWidget(m_grid, 1);
    outer->addLayout(gridBox, 1);

    auto* frame1 = named(new QFrame(this), "Frame1");
    frame1->setFrameShape(QFrame::StyledPanel);
    m_bottomRow = new QGridLayout(frame1);
    auto* transfers = new QGridLayout;
    auto transferButton = [&](const char* name, int tag, const char* english) {
        auto* b = named(new QPushButton(QString::fromLatin1(english), frame1), name, tag);
        b->setAutoDefault(false);
        b->setMinimumHeight(px(510));
        return b;
    };
    m_sendAllButton = transferButton("Command5", 1138, "Send All Locks To Carrel");
    m_receiveAllButton = transferButton("Command2", 1139, "Transfer All Locks From Carrel");
    m_sendSelectedButton = transferButton("Command6", 1140, "Send Selected Locks To Carrel");
    m_receiveSelectedButton =
        transferButton("Command1", 1141, "Transfer Selected Locks From Carrel");
    transfers->addWidget(m_sendAllButton, 0, 0);
    transfers->addWidget(m_receiveAllButton, 0, 1);
    transfers->addWidget(m_sendSelectedButton, 1, 0);
    transfers->addWidget(m_receiveSelectedButton, 1, 1);
    m_bottomRow->addLayout(transfers, 0, 0);

    auto* frame2 = named(new QGroupBox(QStringLiteral("Carrel Options"), frame1), "Frame2", 2190);
    auto* options = new QGridLayout(frame2);
    m_setClockBox = named(new QCheckBox(QStringLiteral("Set Lock Clock"), frame2), "Check1", 1217);
    m_setClockBox->setChecked(true);
    auto* baudLabel = named(new QLabel(QStringLiteral("Baudrate"), frame2), "Label1", 2289);
    baudLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_baudList = named(new QComboBox(frame2), "cbBaud");
    auto* retentionLabel =
        named(new QLabel(QStringLiteral("Data Retention Time"), frame2), "Label2", 2189);
    retentionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_retentionList = named(new QComboBox(frame2), "Combo2");
    m_retentionList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    baudLabel->setBuddy(m_baudList);
    retentionLabel->setBuddy(m_retentionList);
    options->addWidget(m_setClockBox, 0, 0);
    options->addWidget(baudLabel, 0, 1);
    options->addWidget(m_baudList, 0, 2);
    options->addWidget(retentionLabel, 1, 0, 1, 2);
    options->addWidget(m_retentionList, 1, 2);
    m_optionsFrame = frame2;
    m_bottomRow->addWidget(frame2, 0, 1);
    m_bottomRow->setColumnStretch(1, 1);

    auto* closeBox = new QVBoxLayout;
    m_printButton = named(new QPushButton(QStringLiteral("&Print"), frame1), "cmdPrint", 1011);
    m_closeButton = named(new QPushButton(QStringLiteral("Clo&se"), frame1), "Command3", 1012);
    for (QPushButton* b : {m_printButton, m_closeButton})
        b->setAutoDefault(false);
    closeBox->addWidget(m_printButton);
    closeBox->addWidget(m_closeButton);
    m_bottomRow->addLayout(closeBox, 0, 2);
    outer->addWidget(frame1);

    auto* status = named(new QStatusBar(this), "StatusBarUpDn");
    status->setSizeGripEnabled(false);
    m_panel1 = named(new QLabel(status), "Panel1");
    m_panel2 = named(new QLabel(status), "Panel2");
    m_panel1->setFrameShape(QFrame::Panel);
    m_panel1->setFrameShadow(QFrame::Sunken);
    m_panel2->setFrameShape(QFrame::Panel);
    m_panel2->setFrameShadow(QFrame::Sunken);
    m_progress = named(new QProgressBar(status), "progressBar");
    m_progress->setTextVisible(true);
    m_progress->setAlignment(Qt::AlignCenter);
    // A range of 0 to 0 would make Qt show a moving busy bar; 0 to 1 at value 0 gives an empty
    // one.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setFormat(QString());
    status->addWidget(m_panel1, 3);
    status->addWidget(m_panel2, 2);
    status->addWidget(m_progress, 2);
    outer->addWidget(status);

    m_selectionMenu = new QMenu(QStringLiteral("Selected"), this);
    m_selectionMenu->setObjectName(QStringLiteral("MnuPopup1"));
    m_functionMenu = new QMenu(QStringLiteral("Vorm Functions"), this);
    m_functionMenu->setObjectName(QStringLiteral("MnuPopup2"));
    // Texts of menu entries are tagged on the action, since a menu entry is not a widget that
    // tagWidget() could take.
    auto item = [](QMenu* menu, const char* name, int textNo, const QString& english) {
        QAction* a = menu->addAction(english);
        a->setObjectName(QString::fromLatin1(name));
        texts::tagAction(a, textNo, english);
        return a;
    };
    // The three entries share one handler, which tells them apart by number: 0 selects all, 1
    // unselects all, 2 inverts.
    connect(item(m_selectionMenu, "MnuSelectAll", 1082, QStringLiteral("Select All")),
            &QAction::triggered, this, [this] { selectionCommand(0); });
    connect(item(m_selectionMenu, "MnuUnselect", 1083, QStringLiteral("UnSelect All")),
            &QAction::triggered, this, [this] { selectionCommand(1); });
    connect(item(m_selectionMenu, "MnuInvertSelect", 1084, QStringLiteral("Invert Selection")),
            &QAction::triggered, this, [this] { selectionCommand(2); });
    struct FunctionItem {
        const char* name;
        int textNo;
        const char* english;
        const QString& function;
        bool onlySelected;
    };
    // The three functions appear twice, first for all slots and then with onlySelected true for
    // the selected ones. The struct holds the function name by reference, so the named constants
    // must outlive this table.
    const FunctionItem functionItems[] = {
        {"MnuChangeLog", 1085, "Change All Recieve Log", ReceiveLogName, false},
        {"ChangeSendProgram", 1086, "Change All Send Program to Lock", SendProgramName, false},
        {"MnuRecProgram", 1087, "Change All Recieve Program from Lock", ReceiveProgramName, false},
        {"MnuChangeLogSelected", 1088, "Change All \"Recieve Log\" if Selected", ReceiveLogName,
         true},
        {"MnuSendSel", 1089, "Change All  \"Send Program to Lock\" if Selected", SendProgramName,
         true},
        {"MnuRecSel", 1090, "Change All \"Recieve Program from Lock\" if Selected",
         ReceiveProgramName, true},
    };
    for (const FunctionItem& f : functionItems) {
        // Copied into the lambda because the table is gone once this method returns, while the
        // entry can be chosen at any later time.
        const QString function = f.function;
        const bool only = f.onlySelected;
        connect(item(m_functionMenu, f.name, f.textNo, QString::fromLatin1(f.english)),
                &QAction::triggered, this,
                [this, function, only] { functionCommand(function, only); });
    }

    connect(m_configList, &QComboBox::activated, this,
            [this](int index) { configurationChosen(index, nullptr); });
    connect(m_addButton, &QPushButton::clicked, this, &DeviceWindow::addConfiguration);
    connect(m_clearButton, &QPushButton::clicked, this, &DeviceWindow::clearConfiguration);
    connect(m_deleteButton, &QPushButton::clicked, this, &DeviceWindow::deleteConfiguration);
    connect(m_sendAllButton, &QPushButton::clicked, this,
            [this] { runTransfer(TransferKind::SendAll); });
    connect(m_sendSelectedButton, &QPushButton::clicked, this,
            [this] { runTransfer(TransferKind::SendSelected); });
    connect(m_receiveAllButton, &QPushButton::clicked, this,
            [this] { runTransfer(TransferKind::ReceiveAll); });
    connect(m_receiveSelectedButton, &QPushButton::clicked, this,
            [this] { runTransfer(TransferKind::ReceiveSelected); });
    connect(m_setClockBox, &QCheckBox::clicked, this, &DeviceWindow::setClockClicked);
    connect(m_baudList, &QComboBox::activated, this, &DeviceWindow::baudChosen);
    connect(m_retentionList, &QComboBox::activated, this, &DeviceWindow::retentionChosen);
    connect(m_printButton, &QPushButton::clicked, this, &DeviceWindow::CarrelPrint);
    connect(m_closeButton, &QPushButton::clicked, this, &DeviceWindow::closeOrCancel);
    connect(m_model, &DeviceSlotModel::editRequested, this, &DeviceWindow::gridEdit);
    connect(m_grid, &QTableView::clicked, this, &DeviceWindow::gridClicked);
    // Escape presses the close button, so during a transfer it cancels first and does not close
    // the window. The context limits it to focus inside this window, which leaves Escape to the
    // other windows of the work area.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, m_closeButton, &QPushButton::click);

    // Each call puts its second control right after its first, so the pairs must form an unbroken
    // chain in this order. A control added between two others needs both neighbouring calls
    // changed.
    setTabOrder(m_configList, m_addButton);
    setTabOrder(m_addButton, m_clearButton);
    setTabOrder(m_clearButton, m_deleteButton);
    setTabOrder(m_deleteButton, m_grid);
    setTabOrder(m_grid, m_sendAllButton);
    setTabOrder(m_sendAllButton, m_receiveAllButton);
    setTabOrder(m_receiveAllButton, m_sendSelectedButton);
    setTabOrder(m_sendSelectedButton, m_receiveSelectedButton);
    setTabOrder(m_receiveSelectedButton, m_setClockBox);
    setTabOrder(m_setClockBox, m_baudList);
    setTabOrder(m_baudList, m_retentionList);
    setTabOrder(m_retentionList, m_printButton);
    setTabOrder(m_printButton, m_closeButton);
}

// Runs at the start of buildControls(), before the buttons and the grid exist. Nothing here may
// touch those directly; the entries only connect to methods and lambdas that run later.
void DeviceWindow::buildMenus(QMenuBar* bar)
{
    auto menu = [](QMenuBar* b, const char* name, int textNo, const QString& english) {
        QMenu* m = b->addMenu(english);
        m->setObjectName(QString::fromLatin1(name));
        texts::tagAction(m->menuAction(), textNo, english);
        return m;
    };
    auto item = [](QMenu* m, const char* name, int textNo, const QString& english) {
        QAction* a = m->addAction(english);
        a->setObjectName(QString::fromLatin1(name));
        texts::tagAction(a, textNo, english);
        return a;
    };
    QMenu* file = menu(bar, "MnuVorm", 1000, QStringLiteral("&File"));
    connect(item(file, "MnuExit", 1013, QStringLiteral("E&xit")), &QAction::triggered, this,
            &DeviceWindow::exitProgram);
    menu(bar, "MnuComm", 1014, QStringLiteral("&Communications"))->setEnabled(false);

    QMenu* options = menu(bar, "MnuOpt", 1017, QStringLiteral("&Options"));
    QAction* comPort = item(options, "MnuCom", 1018, QStringLiteral("Comm &Port"));
    // Asked once while the menu is built, so Form9 has to be available by then for the entry to be
    // enabled.
    comPort->setEnabled(shell::MainWindow::windowAvailable(QStringLiteral("Form9")));
    connect(comPort, &QAction::triggered, this, [this] {
        // The main window is looked up when the entry is chosen, because this window may not yet
        // sit inside it while the menus are built. Without a main window the entry does nothing.
        if (auto* mw = mainWindowOf(this))
            mw->ShowCommPortDialog(shell::MainWindow::CommPortDialogMode::Modeless);
    });
    QMenu* pass = options->addMenu(QStringLiteral("Password &Setup"));
    pass->setObjectName(QStringLiteral("MnuPass"));
    texts::tagAction(pass->menuAction(), 1020, QStringLiteral("Password &Setup"));
    connect(item(pass, "MnuQuillonPass", 1021, QStringLiteral("Quillon Password")),
            &QAction::triggered, this, [this] {
                if (auto* mw = mainWindowOf(this))
                    mw->ShowPasswordChange(0);
            });
    connect(item(pass, "MnuSuperPass", 1022, QStringLiteral("Supervisor Password")),
            &QAction::triggered, this, [this] {
                if (auto* mw = mainWindowOf(this))
                    mw->ShowPasswordChange(1);
            });

    QMenu* windows = menu(bar, "MnuWin", 1030, QStringLiteral("&Windows"));
    connect(item(windows, "MnuCascade", 1031, QStringLiteral("&Cascade")), &QAction::triggered,
            this, [this] {
                if (auto* mw = mainWindowOf(this))
                    mw->CascadeChildren(this);
            });
    windows->addSeparator();
    struct WindowItem {
        const char* name;
        int textNo;
        const char* english;
        const char* window;
    };
    // Timezones and Schedule lead to the same window, SchedTime; the other entries each have their
    // own.
    const WindowItem windowItems[] = {{"MnuUsers", 1068, "&User Data", "Form1"},
                                      {"MnuTz", 1032, "&Timezones", "SchedTime"},
                                      {"MnuSchedule", 1033, "&Schedule", "SchedTime"},
                                      {"MnuFeatures", 1034, "&Features", "Form18"},
                                      {"MnuShedV", 1036, "Schedule &View", "Form20"},
                                      {"MnuEvents", 1035, "&Event Log Viewer", "Form19"}};
    for (const WindowItem& w : windowItems) {
        QAction* a = item(windows, w.name, w.textNo, QString::fromLatin1(w.english));
        // A copy of the name, since the lambda below outlives the loop.
        const QString target = QString::fromLatin1(w.window);
        m_lockWindowItems.append(a);
        m_windowOfItem.insert(a, target);
        connect(a, &QAction::triggered, this, [this, target] { showLockWindow(target); });
    }
    QAction* global = item(windows, "MnuGlobal", 1038, QStringLiteral("&Global Users"));
    global->setVisible(false);
    global->setEnabled(false);

    QMenu* help = menu(bar, "MnuHelp", 1039, QStringLiteral("&Help"));
    const struct {
        const char* name;
        int textNo;
        const char* english;
        int tab;
    } tabs[] = {{"MnuHelpCont", 1040, "&Contents", 0},
                {"MnuHelpIndex", 1041, "&Index", -2},
                {"MnuHelpFind", 1042, "&Find", -1}};
    for (const auto& t : tabs) {
        // Only 0 opens the help of this window; -2 and -1 are passed on to showHelpTab()
        // unchanged.
        const int tab = t.tab;
        connect(item(help, t.name, t.textNo, QString::fromLatin1(t.english)), &QAction::triggered,
                this, [this, tab] {
                    if (auto* mw = mainWindowOf(this))
                        tab == 0 ? mw->showWindowHelp(this) : mw->showHelpTab(tab);
                });
    }
    connect(item(help, "MnuHelpWhats", 1044, QStringLiteral("&Whats This Help")),
            &QAction::triggered, this, [] { QWhatsThis::enterWhatsThisMode(); });
    help->addSeparator();
    const struct {
        const char* name;
        int textNo;
        const char* english;
        const char* series;
    } models[] = {{"MnuVR2Help", 1045, "VR2 Lock", "VR2"},
                  {"MnuVR5Help", 1046, "VR5 Lock", "VR5"},
                  {"MnuVK2", 1047, "&VK2 Lock", "VK2"}};
    for (const auto& m : models) {
        const QString series = QString::fromLatin1(m.series);
        connect(item(help, m.name, m.textNo, QString::fromLatin1(m.english)), &QAction::triggered,
                this, [this, series] {
                    if (auto* mw = mainWindowOf(this))
                        mw->showModelHelp(series);
                });
    }
    help->addSeparator();
    // The web site entry has no action on this window.
    item(help, "MnuHelpWeb", 1069, QStringLiteral("On The Web"))->setEnabled(false);
    connect(item(help, "MnuHelponHelp", 1048, QStringLiteral("&Help on Help")), &QAction::triggered,
            this, [this] {
                if (auto* mw = mainWindowOf(this))
                    mw->showHelpOnHelp();
            });
    connect(item(help, "MnuAbout", 1049, QStringLiteral("&About")), &QAction::triggered, this,
            [this] {
                if (auto* mw = mainWindowOf(this))
                    mw->ShowAboutBox();
            });
}

void DeviceWindow::load()
{
    datastore::State& s = datastore::current();
    // Events are processed twice below and can bring the activation of this window before it is
    // filled. activated() returns at once while this flag is set, so it does not release the port
    // or reload the slots in the middle of loading.
    m_loading = true;
    {
        // The inner block ends the busy pointer's life before the window is marked as loaded and
        // open.
        platform::BusyPointer busy;
        platform::prompt().processEvents();
        texts::TranslateForm(this);
        // Translation replaces the captions, so line breaks and then mnemonics can only be worked
        // out after it; made earlier, both would be overwritten.
        for (QPushButton* b :
             {m_sendAllButton, m_receiveAllButton, m_sendSelectedButton, m_receiveSelectedButton})
            b->setText(twoLines(b->text()));
        // The order of the list is a priority: a button further up picks its letter first, so
        // Close and Print are served before the long transfer captions.
        addMnemonics({m_closeButton, m_printButton, m_addButton, m_clearButton, m_deleteButton,
                      m_sendAllButton, m_receiveAllButton, m_sendSelectedButton,
                      m_receiveSelectedButton, m_setClockBox});
        // The keys given so far, shared with the menus' titles.
        texts::uniqueAccessKeys(this);
        m_gridCaption->setText(LangText(1215));
        m_model->setHeadings({LangText(1151), LangText(2211), LangText(2212), LangText(2213),
                              LangText(2214), LangText(3020)});
        fitColumns();
        move(0, 0);
        // The counterpart is reclaimReaderPort(), called when another window becomes active and
        // when this one unloads.
        releaseReaderPort();
        // Stays false until the last line of load(), so the window counts as open only once it is
        // filled. activated() reads the slots again when it finds this false.
        s.Form21Open = false;
        m_secondGeneration = s.Carrel2Mode;
        int first = 0;
        Reload21(first);
        device::current().CarrelBaud = {};
        m_baudList->clear();
        // The second generation offers four speeds and starts at the fastest; the first has 9600
        // as its only entry.
        if (m_secondGeneration) {
            m_baudList->addItems({QStringLiteral("9600"), QStringLiteral("19200"),
                                  QStringLiteral("28800"), QStringLiteral("57600")});
            // The constant is used as a position in the list, so the order of the entries above
            // has to agree with it.
            m_baudList->setCurrentIndex(Baud57600);
        } else {
            m_baudList->addItem(QStringLiteral("9600"));
            m_baudList->setCurrentIndex(Baud9600);
        }
        // The combo box emits activated only for a choice by the user, not for setCurrentIndex(),
        // so the handler is called here to take over the preset speed.
        baudChosen(m_baudList->currentIndex());
        updateTransferButtons();
        // Only the first load sets the size; a further load keeps whatever size the window has by
        // then.
        if (!m_sized) {
            m_sized = true;
            resize(sizeHint());
        }
        platform::prompt().processEvents();
    }
    m_loading = false;
    s.Form21Open = true;
}

QSize DeviceWindow::sizeHint() const
{
    // Wide enough at first for every column of the grid, also where the main window's work area
    // sizes the window by its hint; narrower, the grid scrolls.
    const QSize hint = QWidget::sizeHint();
    const QMargins margins = layout()->contentsMargins();
    // The largest of three widths wins: a fixed minimum, the layout's own hint, and the full grid
    // with the margins. The height follows the layout but does not fall below its minimum.
    return {std::max({px(9000), hint.width(), m_gridFullWidth + margins.left() + margins.right()}),
            qMax(px(6300), hint.height())};
}

// ---- Close, unload, activation ---------------------------------------------------------------

void DeviceWindow::cancelSteps()
{
    auto& link = locklink::current();
    // This is a request, not a stop: the transfer code has to look at the value itself, as
    // SetCarrelSpeed() does before it sends anything. m_transferRunning is therefore not touched
    // here.
    link.CommCancel = -1;
    setStatusText(2, LangText(1428));
    setStatusText(1, LangText(1429));
    // Lowered at once, so that another press of the button does not cancel a second time but meets
    // the m_transferRunning test in closeOrCancel().
    device::current().CommFlag = false;
    // The button gets back the caption number it was created with, as pressing it no longer
    // cancels.
    m_closeButton->setText(LangText(1012));
    updateTransferButtons();
    refreshGrid(); // reading the rows again also drops an edit not yet stored
}

void DeviceWindow::closeOrCancel()
{
    // One button has two meanings: while CommFlag is set a press only cancels, and the window
    // stays open until it is pressed again after the transfer has returned.
    if (device::current().CommFlag) {
        cancelSteps();
        return;
    }
    if (m_transferRunning)
        return; // cancelled already; the transfer is on its way out
    // In the work area the surrounding sub-window is closed, not just its content, so no empty
    // frame stays behind. It passes the request on to this widget, which can still refuse it in
    // closeEvent().
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void DeviceWindow::closeEvent(QCloseEvent* event)
{
    if (m_transferRunning) {
        if (device::current().CommFlag)
            cancelSteps();
        // The transfer still addresses this window: it goes out of sight now and is unloaded
        // once the transfer has returned.
        m_closePending = true;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->hide();
        else
            hide();
        // Refusing the event keeps this object and its port alive for the running transfer;
        // finishUnload() is not called on this path.
        event->ignore();
        return;
    }
    finishUnload();
    event->accept();
}

void DeviceWindow::finishUnload()
{
    if (m_unloaded)
        return;
    // Raised before the work starts, so a further call, such as the one from the destructor after
    // a close, ends at the test above.
    m_unloaded = true;
    // This also runs from the destructor, where an exception that got out would end the program.
    try {
        if (m_comm1.portOpen())
            m_comm1.setPortOpen(false);
    } catch (const platform::CommError&) {
        // A port that will not close is left to the system.
    }
    // A value of -1 left over from a cancel would make the next conversation end before it begins,
    // as SetCarrelSpeed() returns false on it at once.
    locklink::current().CommCancel = 0;
    datastore::current().Form21Open = false;
    // Comes after m_comm1 has been closed, since the reader cannot open a port that is still held
    // here.
    reclaimReaderPort();
}

void DeviceWindow::exitProgram()
{
    // Leaving the program would take this window away from under the transfer. The transfer is
    // cancelled if that has not been done yet, and the exit is only noted in m_exitPending.
    if (m_transferRunning) {
        if (device::current().CommFlag)
            cancelSteps();
        m_exitPending = true;
        return;
    }
    // Outside a main window there is no program exit to call, so only this window is closed.
    if (auto* mw = mainWindowOf(this))
        mw->ExitProgram();
    else
        closeOrCancel();
}

void DeviceWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A close during a transfer only hides the window. If it is shown again before the transfer
    // has returned, it is wanted after all and the pending close is dropped.
    m_closePending = false;
    // A second chance to connect, for the case that the sub-window was not yet part of an area
    // when the parent changed.
    watchActivation();
}

void DeviceWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeTitle();
}

void DeviceWindow::placeTitle()
{
    const QMargins margins = layout()->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    int buttons = 0;
    for (QWidget* w : {static_cast<QWidget*>(m_configList), static_cast<QWidget*>(m_addButton),
                       static_cast<QWidget*>(m_clearButton), static_cast<QWidget*>(m_deleteButton)})
        buttons += w->sizeHint().width() + m_topRow->horizontalSpacing();
    // Example: with 600 pixels for the list and buttons and 130 for the title, a room of 700 is
    // less than 730 and the title moves up; from 730 on it stands beside them.
    const bool above = room < buttons + m_titleLabel->sizeHint().width();
    // The layout is touched only when the answer changes, not on every resize. The label has to be
    // taken out before it is added elsewhere; above the buttons it spans all six columns.
    if (above != m_titleAbove) {
        m_titleAbove = above;
        m_topRow->removeWidget(m_titleLabel);
        if (above)
            m_topRow->addWidget(m_titleLabel, 0, 0, 1, 6);
        else
            m_topRow->addWidget(m_titleLabel, 1, 5);
    }
    // The options frame between the transfer buttons and Print/Close while the row has room for
    // all three; below them in a narrower window.
    const QMargins frame = m_bottomRow->contentsMargins();
    // The cells (0, 0) and (0, 2) hold the transfer buttons and Print with Close, as placed by
    // buildControls(). They must stay filled, because itemAtPosition() gives null for an empty
    // cell. The options frame is measured directly, as it can be in either row.
    const int needed = m_bottomRow->itemAtPosition(0, 0)->minimumSize().width() +
                       m_optionsFrame->minimumSizeHint().width() +
                       m_bottomRow->itemAtPosition(0, 2)->minimumSize().width() +
                       2 * m_bottomRow->horizontalSpacing() + frame.left() + frame.right() + 4;
    const bool optionsBelow = room < needed;
    // As with the title, the frame moves only on a change; in the lower row it spans the three
    // columns.
    if (optionsBelow != m_optionsBelow) {
        m_optionsBelow = optionsBelow;
        m_bottomRow->removeWidget(m_optionsFrame);
        if (optionsBelow)
            m_bottomRow->addWidget(m_optionsFrame, 1, 0, 1, 3);
        else
            m_bottomRow->addWidget(m_optionsFrame, 0, 1);
    }
}

bool DeviceWindow::event(QEvent* event)
{
    // Being put into a sub-window changes the parent, which is the earliest moment at which the
    // surrounding area can be found.
    if (event->type() == QEvent::ParentChange)
        watchActivation();
    return QWidget::event(event);
}

// The window's Activate: the MDI area making its sub-window the active one.
void DeviceWindow::watchActivation()
{
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    // Both event() and showEvent() call this method. Without the flag a second connection would
    // run activated() and deactivated() twice for each change.
    if (!sub || !sub->mdiArea() || m_activationWatched)
        return;
    m_activationWatched = true;
    connect(sub->mdiArea(), &QMdiArea::subWindowActivated, this,
            [this, sub](QMdiSubWindow* active) {
                // The area reports null when no sub-window is active any more; neither branch acts
                // then, so the port stays as it is until another sub-window really takes over.
                // m_active makes deactivated() run only once after each activation.
                if (active == sub) {
                    m_active = true;
                    activated();
                } else if (active && m_active) {
                    m_active = false;
                    deactivated();
                }
            });
}

void DeviceWindow::activated()
{
    if (m_loading)
        return;
    if (m_transferRunning) {
        // Withdraws the hand-back that deactivated() noted if the user left during the transfer
        // and has now returned.
        m_reclaimAfterTransfer = false; // the transfer keeps the port it has
        return;
    }
    releaseReaderPort();
    if (!datastore::current().Form21Open) {
        int first = 0;
        Reload21(first);
    }
    // Any earlier speed switch is forgotten, because a conversation with the device starts at 9600
    // baud; SetCarrelSpeed() sets the flag again once the device confirms.
    device::current().CarrelSpeedSet = false;
}

// Another window became active: the reader gets its port back, once a running transfer is done
// with it.
void DeviceWindow::deactivated()
{
    // While closing, finishUnload() has already given the port back, so the next window becoming
    // active must not trigger it a second time.
    if (m_transferRunning)
        m_reclaimAfterTransfer = true;
    else if (!m_unloaded)
        reclaimReaderPort();
}

void DeviceWindow::showLockWindow(const QString& name)
{
    const datastore::State& s = datastore::current();
    // Fetched first, because closeOrCancel() below may close this window before the main window is
    // needed.
    auto* mw = mainWindowOf(this);
    if (!mw)
        return;
    // For a lock of family Three with OptReader set, Form1 does not open beside this window: this
    // one closes first, and its unload hands the port back to the reader.
    if (name == QStringLiteral("Form1") && s.ModelFamily == datastore::LockFamily::Three &&
        s.OptReader && isVisible()) {
        closeOrCancel();
        // If a transfer was running, the call above only cancelled it at most. Form1 is not opened
        // this time and has to be chosen again once the transfer has returned.
        if (m_transferRunning)
            return;
    }
    mw->showChild(name);
    platform::prompt().processEvents();
}

// Registers a way to make the window, not a window: each call of the function builds a new one,
// which loads itself in its constructor and belongs to the given parent.
void registerDeviceWindow()
{
    shell::MainWindow::registerWindow(QStringLiteral("Form21"), [](QWidget* parent) -> QWidget* {
        return new DeviceWindow(parent);
    });
}

} // namespace device::ui
