#include "device/ui/DeviceWindow.h"

#include "datastore/DeviceConfig.h"
#include "datastore/Settings.h"
#include "datastore/State.h"
#include "datastore/WindowHelpers.h"
#include "device/CarrelSteps.h"
#include "device/DeviceCommands.h"
#include "device/DeviceReport.h"
#include "device/DeviceState.h"
#include "device/SlotFunction.h"
#include "device/ui/DeviceSlotModel.h"
#include "device/ui/ReaderHandOver.h"
#include "link/Link.h"
#include "link/LinkState.h"
#include "platform/Prompt.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/ReportPrinter.h"
#include "shell/ui/TimedNotice.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/TranslateForm.h"
#include "users/LockChanges.h"
#include "users/LockDataReport.h"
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
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <QWhatsThis>

namespace device::ui {

using texts::LangText;

namespace {

constexpr int px(int twips)
{
    return twips / 15;
}

// The transfer buttons' texts pad with blanks to break their line on a fixed button width;
// here the break is made where the blanks are.
QString twoLines(const QString& text)
{
    const QString t = text.trimmed();
    const qsizetype gap = t.indexOf(QStringLiteral("  "));
    if (gap > 0)
        return t.left(gap).simplified() + QLatin1Char('\n') + t.mid(gap).simplified();
    const QString s = t.simplified();
    const QStringList words = s.split(QLatin1Char(' '));
    if (words.size() < 3)
        return s;
    const qsizetype half = words.size() / 2;
    return QStringList(words.mid(0, half)).join(QLatin1Char(' ')) + QLatin1Char('\n') +
           QStringList(words.mid(half)).join(QLatin1Char(' '));
}

// The language's captions carry no mnemonics: each button and box without one gets the first
// letter of its caption that no other control of the window uses yet.
void addMnemonics(const QList<QAbstractButton*>& buttons)
{
    QSet<QChar> used;
    for (QAbstractButton* b : buttons) {
        const qsizetype amp = b->text().indexOf(QLatin1Char('&'));
        if (amp >= 0 && amp + 1 < b->text().size())
            used.insert(b->text().at(amp + 1).toLower());
    }
    for (QAbstractButton* b : buttons) {
        QString text = b->text();
        if (text.contains(QLatin1Char('&')))
            continue;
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

shell::MainWindow* mainWindowOf(QWidget* w)
{
    return qobject_cast<shell::MainWindow*>(w->window());
}

std::optional<platform::Database> openAccount()
{
    try {
        return platform::Database::open(datastore::accountDbPath(),
                                        datastore::current().CurPassword);
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
        return std::nullopt;
    }
}

} // namespace

DeviceWindow::DeviceWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form21"));
    buildControls();
    load();
}

DeviceWindow::~DeviceWindow()
{
    finishUnload();
}

void DeviceWindow::buildControls()
{
    setWindowTitle(QStringLiteral("Carrel Support"));
    texts::tagWidget(this, 1215);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 4, 6, 0);
    outer->setSpacing(4);
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("menuBar"));
    outer->setMenuBar(m_menuBar);
    buildMenus(m_menuBar);

    auto named = [](auto* w, const char* name, int tag = 0) {
        w->setObjectName(QString::fromLatin1(name));
        if (tag)
            texts::tagWidget(w, tag);
        return w;
    };

    auto* top = new QHBoxLayout;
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
    top->addWidget(m_configList);
    top->addWidget(m_addButton);
    top->addWidget(m_clearButton);
    top->addWidget(m_deleteButton);
    top->addStretch(1);
    top->addWidget(m_titleLabel);
    outer->addLayout(top);

    m_gridCaption = named(new QLabel(this), "DBGrid1Caption");
    m_gridCaption->setAlignment(Qt::AlignCenter);
    m_gridCaption->setFrameShape(QFrame::Box);
    m_gridCaption->setAutoFillBackground(true);
    QPalette pal = m_gridCaption->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    m_gridCaption->setPalette(pal);
    m_grid = named(new QTableView(this), "DBGrid1");
    m_model = new DeviceSlotModel(this);
    m_grid->setModel(m_model);
    m_grid->setItemDelegateForColumn(DeviceSlotModel::FunctionColumn, new FunctionDelegate(m_grid));
    // An edit begins with the mouse (or F2), never with a typed character.
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::EditKeyPressed);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setTabKeyNavigation(false);
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_grid->verticalHeader()->setFixedWidth(14);
    m_grid->horizontalHeader()->setSectionsMovable(false);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this);
    auto* gridBox = new QVBoxLayout;
    gridBox->setSpacing(0);
    gridBox->addWidget(m_gridCaption);
    gridBox->addWidget(m_grid, 1);
    outer->addLayout(gridBox, 1);

    auto* frame1 = named(new QFrame(this), "Frame1");
    frame1->setFrameShape(QFrame::StyledPanel);
    auto* bottom = new QHBoxLayout(frame1);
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
    bottom->addLayout(transfers);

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
    bottom->addWidget(frame2, 1);

    auto* closeBox = new QVBoxLayout;
    m_printButton = named(new QPushButton(QStringLiteral("&Print"), frame1), "cmdPrint", 1011);
    m_closeButton = named(new QPushButton(QStringLiteral("Clo&se"), frame1), "Command3", 1012);
    for (QPushButton* b : {m_printButton, m_closeButton})
        b->setAutoDefault(false);
    closeBox->addWidget(m_printButton);
    closeBox->addWidget(m_closeButton);
    bottom->addLayout(closeBox);
    outer->addWidget(frame1);

    auto* status = named(new QStatusBar(this), "StatusBarUpDn");
    status->setSizeGripEnabled(false);
    m_panel1 = named(new QLabel(status), "Panel1");
    m_panel2 = named(new QLabel(status), "Panel2");
    m_panel1->setFrameShape(QFrame::Panel);
    m_panel1->setFrameShadow(QFrame::Sunken);
    m_panel2->setFrameShape(QFrame::Panel);
    m_panel2->setFrameShadow(QFrame::Sunken);
    status->addWidget(m_panel1, 3);
    status->addWidget(m_panel2, 2);
    outer->addWidget(status);

    m_selectionMenu = new QMenu(QStringLiteral("Selected"), this);
    m_selectionMenu->setObjectName(QStringLiteral("MnuPopup1"));
    m_functionMenu = new QMenu(QStringLiteral("Vorm Functions"), this);
    m_functionMenu->setObjectName(QStringLiteral("MnuPopup2"));
    auto item = [this](QMenu* menu, const char* name, int textNo, const QString& english) {
        QAction* a = menu->addAction(english);
        a->setObjectName(QString::fromLatin1(name));
        texts::tagAction(a, textNo, english);
        return a;
    };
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
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, m_closeButton, &QPushButton::click);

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

void DeviceWindow::buildMenus(QMenuBar* bar)
{
    auto menu = [this](QMenuBar* b, const char* name, int textNo, const QString& english) {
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
    comPort->setEnabled(shell::MainWindow::windowAvailable(QStringLiteral("Form9")));
    connect(comPort, &QAction::triggered, this, [this] {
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
    const WindowItem windowItems[] = {{"MnuUsers", 1068, "&User Data", "Form1"},
                                      {"MnuTz", 1032, "&Timezones", "SchedTime"},
                                      {"MnuSchedule", 1033, "&Schedule", "SchedTime"},
                                      {"MnuFeatures", 1034, "&Features", "Form18"},
                                      {"MnuShedV", 1036, "Schedule &View", "Form20"},
                                      {"MnuEvents", 1035, "&Event Log Viewer", "Form19"}};
    for (const WindowItem& w : windowItems) {
        QAction* a = item(windows, w.name, w.textNo, QString::fromLatin1(w.english));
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
    m_loading = true;
    {
        platform::BusyPointer busy;
        platform::prompt().processEvents();
        texts::TranslateForm(this);
        for (QPushButton* b :
             {m_sendAllButton, m_receiveAllButton, m_sendSelectedButton, m_receiveSelectedButton})
            b->setText(twoLines(b->text()));
        addMnemonics({m_closeButton, m_printButton, m_addButton, m_clearButton, m_deleteButton,
                      m_sendAllButton, m_receiveAllButton, m_sendSelectedButton,
                      m_receiveSelectedButton, m_setClockBox});
        m_gridCaption->setText(LangText(1215));
        m_model->setHeadings({LangText(1151), LangText(2211), LangText(2212), LangText(2213),
                              LangText(2214), LangText(3020)});
        fitColumns();
        move(0, 0);
        releaseReaderPort();
        s.Form21Open = false;
        m_secondGeneration = s.Carrel2Mode;
        int first = 0;
        Reload21(first);
        device::current().CarrelBaud = {};
        m_baudList->clear();
        if (m_secondGeneration) {
            m_baudList->addItems({QStringLiteral("9600"), QStringLiteral("19200"),
                                  QStringLiteral("28800"), QStringLiteral("57600")});
            m_baudList->setCurrentIndex(Baud57600);
        } else {
            m_baudList->addItem(QStringLiteral("9600"));
            m_baudList->setCurrentIndex(Baud9600);
        }
        baudChosen(m_baudList->currentIndex());
        updateTransferButtons();
        if (!m_sized) {
            m_sized = true;
            const QSize hint = sizeHint();
            resize(qMax(px(9000), hint.width()), qMax(px(6300), hint.height()));
        }
        platform::prompt().processEvents();
    }
    m_loading = false;
    s.Form21Open = true;
}

void DeviceWindow::Reload21(int& configId)
{
    datastore::State& s = datastore::current();
    if (configId == 0)
        configId = 1;
    locklink::current().CommCancel = 0;
    const int slotLimit = slotCount(m_secondGeneration);
    const QString title = LangText(m_secondGeneration ? 1373 : 1372);
    m_titleLabel->setText(title);
    setWindowTitle(title + QLatin1Char('(') + users::trimRight(s.CurAcctDesc) + QLatin1Char(')'));

    std::optional<platform::Database> db = openAccount();
    if (!db)
        return;
    UpkeepReport report;
    try {
        report = runUpkeep(*db, configId, slotLimit);
        int ignored = 0;
        const QVector<int> ids = configurationIds(*db, &ignored);
        if (ignored > 0)
            report.addProblem(QStringLiteral("%1 configuration rows carry no configuration number "
                                             "from 1 to 40 and are not used.")
                                  .arg(ignored));
        if (!ids.isEmpty()) {
            m_setClockBox->setChecked(readSetTime(*db));
            fillConfigurationList(ids, 1218);
        }
        int index = s.CarrelConfigIdx;
        if (index < 0 || index >= m_configList->count())
            index = 0;
        m_configList->setCurrentIndex(index);
        // The shown configuration is filled too; its door warning is the one just collected.
        UpkeepReport shown;
        if (m_configList->count() > 0) {
            s.CarrelConfigIdx = index;
            m_carrelConfig = m_configList->itemData(index).toInt();
            if (m_carrelConfig != configId)
                fillEmptySlots(*db, m_carrelConfig, slotLimit, shown);
            for (const QString& p : std::as_const(shown.problems))
                report.addProblem(p);
            m_gridCaption->setText(LangText(1223).trimmed() + QLatin1Char(' ') +
                                   QString::number(m_carrelConfig));
        } else {
            m_carrelConfig = 0;
        }
        readShownRows(*db);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("Reload21"));
        return;
    }
    m_retentionList->clear();
    const int retention[] = {0, 1, 7, 40};
    for (int i = 0; i < 4; ++i)
        m_retentionList->addItem(LangText(1219 + i), retention[i]);
    const int chosen = m_retentionList->findData(static_cast<int>(s.CarrelSecurity));
    m_retentionList->setCurrentIndex(chosen < 0 ? 0 : chosen);
    retentionChosen(m_retentionList->currentIndex());

    showReport(report, true);
    for (QAction* a : std::as_const(m_lockWindowItems))
        a->setEnabled(!s.CurLockFile.isEmpty() &&
                      shell::MainWindow::windowAvailable(m_windowOfItem.value(a)));
    applyCodeColumn();
    if (!m_comm1.portOpen() && s.CommPortNo > 0 && m_comm1.commPort() != s.CommPortNo) {
        try {
            m_comm1.setCommPort(s.CommPortNo);
        } catch (const platform::CommError&) {
            // The port keeps its number until it is closed; the next upkeep tries again.
        }
    }
    applyBusyState();
}

void DeviceWindow::fillConfigurationList(const QVector<int>& ids, int labelText)
{
    const QString label = LangText(labelText).trimmed();
    m_configList->clear();
    for (int id : ids)
        m_configList->addItem(label + QLatin1Char(' ') + QString::number(id), id);
}

void DeviceWindow::showReport(const UpkeepReport& report, bool withSendWarning)
{
    if (!report.problems.isEmpty())
        platform::tell(
            QStringLiteral("Some locks could not be used in the device configurations:\r\n") +
                report.problems.join(QStringLiteral("\r\n")),
            platform::MsgIcon::Exclamation, texts::ProgramTitle);
    if (!m_secondGeneration && !report.doorWarning.isEmpty())
        platform::tell(doorWarningMessage(report), platform::MsgIcon::Exclamation,
                       texts::ProgramTitle);
    if (withSendWarning && !report.sendWarning.isEmpty()) {
        platform::prompt().processEvents();
        platform::tell(sendWarningMessage(report), platform::MsgIcon::Exclamation,
                       QStringLiteral("Carrel Support"));
    }
}

void DeviceWindow::readShownRows(platform::Database& db)
{
    const int current = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
    const int column = m_grid->currentIndex().isValid() ? m_grid->currentIndex().column() : 1;
    m_model->setSlots(m_carrelConfig > 0
                          ? readSlots(db, m_carrelConfig, slotCount(m_secondGeneration))
                          : SlotRows());
    if (current >= 0 && current < m_model->rowCount())
        m_grid->setCurrentIndex(m_model->index(current, column));
}

void DeviceWindow::fitColumns()
{
    const QFontMetrics fm(m_grid->font());
    const QFontMetrics hm(m_grid->horizontalHeader()->font());
    auto widthFor = [&](int column, const QString& sample) {
        return qMax(fm.horizontalAdvance(sample),
                    hm.horizontalAdvance(m_model->headerData(column, Qt::Horizontal).toString())) +
               16;
    };
    QString longest;
    for (int f = 1; f <= 3; ++f) {
        const QString t = functionDisplayText(QString::number(f));
        if (t.size() > longest.size())
            longest = t;
    }
    QString longestResult;
    for (SlotResult r :
         {SlotResult::Sent, SlotResult::Received, SlotResult::Failed, SlotResult::NothingToDo}) {
        const QString t = DeviceSlotModel::resultText(r);
        if (fm.horizontalAdvance(t) > fm.horizontalAdvance(longestResult))
            longestResult = t;
    }
    // The lock name takes what the window gives; the other columns fit their headings and values.
    const int widths[DeviceSlotModel::ColumnCount] = {
        widthFor(DeviceSlotModel::DoorColumn, QStringLiteral("000")),
        widthFor(DeviceSlotModel::NameColumn, QString(18, QLatin1Char('n'))),
        widthFor(DeviceSlotModel::CodeColumn, QStringLiteral("0000000")),
        widthFor(DeviceSlotModel::FunctionColumn, longest + QStringLiteral("MM")),
        widthFor(DeviceSlotModel::SelectedColumn, QStringLiteral("MM")),
        widthFor(DeviceSlotModel::ResultColumn, longestResult + QStringLiteral("M"))};
    QHeaderView* header = m_grid->horizontalHeader();
    header->setStretchLastSection(false);
    int total = m_grid->verticalHeader()->width() + 2 * m_grid->frameWidth() +
                m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    for (int c = 0; c < DeviceSlotModel::ColumnCount; ++c) {
        header->setSectionResizeMode(
            c, c == DeviceSlotModel::NameColumn ? QHeaderView::Stretch : QHeaderView::Interactive);
        m_grid->setColumnWidth(c, widths[c]);
        total += widths[c];
    }
    header->setMinimumSectionSize(qMin(widths[0], widths[4]));
    m_grid->setMinimumWidth(total);
}

void DeviceWindow::applyCodeColumn()
{
    m_grid->setColumnHidden(DeviceSlotModel::CodeColumn,
                            users::mastersHidden(datastore::current().MasterSecurityLevel));
}

void DeviceWindow::configurationChosen(int index, UpkeepReport* collect)
{
    if (index < 0 || index >= m_configList->count())
        return;
    if (refusedWhileBusy()) {
        // The list follows the configuration the transfer works on.
        const int shown = m_configList->findData(m_carrelConfig);
        m_configList->setCurrentIndex(shown);
        return;
    }
    datastore::current().CarrelConfigIdx = index;
    m_configList->setCurrentIndex(index);
    m_carrelConfig = m_configList->itemData(index).toInt();
    m_gridCaption->setText(LangText(1374) + QLatin1Char(' ') + QString::number(m_carrelConfig));
    std::optional<platform::Database> db = openAccount();
    if (!db)
        return;
    fillAndShow(*db, m_carrelConfig, collect);
}

void DeviceWindow::fillAndShow(platform::Database& db, int vormId, UpkeepReport* collect)
{
    UpkeepReport report;
    try {
        {
            platform::Transaction tx(db);
            fillEmptySlots(db, vormId, slotCount(m_secondGeneration), report);
            tx.commit();
        }
        readShownRows(db);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("LoadCarrelConfig"));
        return;
    }
    if (collect) {
        for (const QString& p : std::as_const(report.problems))
            collect->addProblem(p);
        if (collect->doorWarning.isEmpty())
            collect->doorWarning = report.doorWarning;
    } else {
        showReport(report, false);
    }
}

void DeviceWindow::LoadCarrelConfig(int vormId)
{
    std::optional<platform::Database> db = openAccount();
    if (!db)
        return;
    fillAndShow(*db, vormId, nullptr);
}

void DeviceWindow::refreshGrid()
{
    if (std::optional<platform::Database> db = openAccount()) {
        try {
            readShownRows(*db);
        } catch (const platform::DbError& e) {
            texts::ShowErrorBox(e, QStringLiteral("Data1"));
        }
    }
}

void DeviceWindow::optionsChanged()
{
    applyCodeColumn();
}

// ---- Options
// -------------------------------------------------------------------------------------

void DeviceWindow::baudChosen(int index)
{
    if (index < 0 || index > 3)
        return;
    auto& flags = device::current().CarrelBaud;
    for (int i = 0; i < 4; ++i)
        flags[static_cast<size_t>(i)] = i == index;
}

void DeviceWindow::retentionChosen(int index)
{
    if (index < 0)
        return;
    const int value = m_retentionList->itemData(index).toInt();
    datastore::current().CarrelSecurity = static_cast<uint8_t>(value);
    datastore::WriteSetting(QStringLiteral("Carrel"), QStringLiteral("Security"),
                            QString::number(value));
}

void DeviceWindow::setClockClicked(bool on)
{
    std::optional<platform::Database> db = openAccount();
    if (!db)
        return;
    try {
        if (!writeSetTime(*db, on))
            platform::tell(QStringLiteral("The Set Lock Clock choice could not be stored: the "
                                          "account has no device configuration."),
                           platform::MsgIcon::Exclamation, texts::ProgramTitle);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("Check1_Click"));
    }
}

bool DeviceWindow::setLockClock() const
{
    return m_setClockBox->isChecked();
}

// ---- Add, Delete, Clear ----------------------------------------------------------------------

bool DeviceWindow::refusedWhileBusy() const
{
    return m_transferRunning;
}

void DeviceWindow::addConfiguration()
{
    if (refusedWhileBusy())
        return;
    int id = 0;
    {
        platform::BusyPointer busy;
        setEnabled(false);
        id = datastore::AddCarrelConfig();
        setEnabled(true);
    }
    if (id == 0) {
        LoadCarrelConfig(m_carrelConfig);
        return;
    }
    std::optional<platform::Database> db = openAccount();
    if (!db)
        return;
    try {
        fillConfigurationList(configurationIds(*db), 1249);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("cmdAddCarrel_Click"));
        return;
    }
    db->close();
    configurationChosen(m_configList->findData(id), nullptr);
}

void DeviceWindow::deleteConfiguration()
{
    if (refusedWhileBusy() || m_configList->currentIndex() < 0)
        return;
    const int position = m_configList->currentIndex();
    const int id = m_configList->itemData(position).toInt();
    if (id == 1) {
        platform::tell(LangText(1557), platform::MsgIcon::Exclamation);
        return;
    }
    if (!platform::askYesNo(LangText(1558) + QStringLiteral("\r\r") + LangText(1559)))
        return;
    if (m_model->rowCount() == 0) {
        platform::tell(LangText(1599), platform::MsgIcon::Exclamation, LangText(1600));
        return;
    }
    std::optional<platform::Database> db = openAccount();
    if (!db)
        return;
    try {
        switch (device::deleteConfiguration(*db, id)) {
        case DeleteRefusal::LastConfiguration:
            platform::tell(LangText(1601));
            return;
        case DeleteRefusal::NoRows:
            platform::tell(LangText(1602), platform::MsgIcon::Exclamation);
            readShownRows(*db);
            return;
        case DeleteRefusal::ConfigurationOne:
            platform::tell(LangText(1557), platform::MsgIcon::Exclamation);
            return;
        case DeleteRefusal::None:
            break;
        }
        const int neighbour = position > 0 ? position - 1 : position + 1;
        const int target = m_configList->itemData(neighbour).toInt();
        fillConfigurationList(configurationIds(*db), 1249);
        db->close();
        const int index = m_configList->findData(target);
        configurationChosen(index < 0 ? 0 : index, nullptr);
    } catch (const platform::DbError& e) {
        platform::tell(LangText(1603) + QLatin1Char(' ') + QString::number(e.number()),
                       platform::MsgIcon::Exclamation);
    }
}

void DeviceWindow::clearConfiguration()
{
    if (refusedWhileBusy() || m_carrelConfig == 0)
        return;
    {
        std::optional<platform::Database> db = openAccount();
        if (!db)
            return;
        try {
            device::clearConfiguration(*db, m_carrelConfig);
        } catch (const platform::DbError& e) {
            texts::ShowErrorBox(e, QStringLiteral("cmdClearCarrel_Click"));
            return;
        }
    }
    datastore::current().CarrelConfigIdx = m_configList->currentIndex();
    int first = 0;
    Reload21(first);
}

// ---- Pop-up commands -------------------------------------------------------------------------

void DeviceWindow::selectionCommand(int command)
{
    if (refusedWhileBusy())
        return;
    std::optional<platform::Database> db = openAccount();
    if (!db)
        return;
    try {
        applySelectionCommand(*db, m_carrelConfig, static_cast<SelectionCommand>(command));
        readShownRows(*db);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("MnuPopup1"));
    }
}

void DeviceWindow::functionCommand(const QString& functionName, bool onlySelected)
{
    if (refusedWhileBusy())
        return;
    std::optional<platform::Database> db = openAccount();
    if (!db)
        return;
    QVector<int> doors;
    try {
        m_grid->setCurrentIndex(
            m_model->index(qMax(0, m_grid->currentIndex().row()), DeviceSlotModel::SelectedColumn));
        doors = applyFunctionCommand(*db, m_carrelConfig, functionName, onlySelected);
        readShownRows(*db);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("MnuPopup2"));
        return;
    }
    db->close();
    if (!doors.isEmpty())
        platform::tell(sendProgramWarning(doors, onlySelected ? 1555 : 1596),
                       platform::MsgIcon::Exclamation);
}

// ---- Grid ------------------------------------------------------------------------------------

void DeviceWindow::gridEdit(int row, int column, const QString& value)
{
    if (refusedWhileBusy() || row < 0 || row >= m_model->rowCount())
        return;
    const qint64 rowId = m_model->slotRows()[row].rowId;
    std::optional<platform::Database> db = openAccount();
    if (!db)
        return;
    SlotEditResult result;
    try {
        result = column == DeviceSlotModel::NameColumn ? setSlotLockName(*db, rowId, value)
                                                       : setSlotFunction(*db, rowId, value);
        if (std::optional<SlotRow> fresh = readSlot(*db, rowId))
            m_model->replaceRow(row, *fresh);
    } catch (const platform::DbError& e) {
        const platform::DbError error = e;
        afterEdit(
            [error] { texts::ShowErrorBox(error, QStringLiteral("DBGrid1_AfterColUpdate")); });
        return;
    }
    db->close();
    if (result.warning != 0)
        afterEdit([warning = result.warning] {
            platform::tell(user299Warning(warning), platform::MsgIcon::Exclamation);
        });
}

// An edit arrives while the grid commits its list. A box shown there would run its own event loop
// inside the commit, where the list's queued close deletes the list the grid still uses: the
// box comes once the commit has returned.
void DeviceWindow::afterEdit(std::function<void()> show)
{
    QMetaObject::invokeMethod(this, std::move(show), Qt::QueuedConnection);
}

void DeviceWindow::gridClicked(const QModelIndex& index)
{
    if (!index.isValid() || index.column() != DeviceSlotModel::SelectedColumn)
        return;
    if (!hasFunction(m_model->slotRows()[index.row()].command)) {
        platform::tell(LangText(1598));
        return;
    }
    toggleSelected(index.row(), true, true);
}

void DeviceWindow::toggleSelected(int row, bool select, bool toggle)
{
    if (refusedWhileBusy() || row < 0 || row >= m_model->rowCount())
        return;
    const SlotRow& slot = m_model->slotRows()[row];
    const bool wanted = toggle ? !slot.selected() : select;
    if (wanted && !slot.canBeSelected())
        return;
    std::optional<platform::Database> db = openAccount();
    if (!db)
        return;
    try {
        if (std::optional<SlotRow> fresh = setSlotSelected(*db, slot.rowId, wanted))
            m_model->replaceRow(row, *fresh);
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("DBGrid1_Click"));
    }
}

void DeviceWindow::gridRightClick(const QPoint& viewportPos, const QPoint& globalPos)
{
    if (refusedWhileBusy())
        return;
    const int column = m_grid->columnAt(viewportPos.x());
    if (column == DeviceSlotModel::FunctionColumn)
        m_functionMenu->popup(globalPos);
    else if (column == DeviceSlotModel::SelectedColumn)
        m_selectionMenu->popup(globalPos);
}

bool DeviceWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress && m_model->rowCount() > 0) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = m_grid->currentIndex();
        const int row = current.isValid() ? current.row() : 0;
        const int column = current.isValid() ? current.column() : 0;
        const bool keypad = key->modifiers() & Qt::KeypadModifier;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            const int next = column >= DeviceSlotModel::SelectedColumn ? DeviceSlotModel::NameColumn
                             : column == DeviceSlotModel::NameColumn
                                 ? DeviceSlotModel::FunctionColumn
                                 : column + 1;
            m_grid->setCurrentIndex(m_model->index(row, next));
            return true;
        }
        case Qt::Key_Minus:
            if (keypad && column == DeviceSlotModel::SelectedColumn)
                toggleSelected(row, false, false);
            return true;
        case Qt::Key_Plus:
            if (keypad && column == DeviceSlotModel::SelectedColumn)
                toggleSelected(row, true, false);
            return true;
        case Qt::Key_Space:
            if (column == DeviceSlotModel::SelectedColumn)
                toggleSelected(row, true, true);
            return true;
        default:
            // A typed character begins no edit and moves nowhere.
            if (!key->text().isEmpty() && key->text().at(0).isPrint() &&
                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
                return true;
            break;
        }
    } else if (watched == m_grid->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton) {
            gridRightClick(me->position().toPoint(), me->globalPosition().toPoint());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Transfers -----------------------------------------------------------------------------

void DeviceWindow::setStatusText(int panel, const QString& text)
{
    QLabel* label = panel == 2 ? m_panel2 : m_panel1;
    label->setText(text);
    label->setToolTip(text);
}

QString DeviceWindow::panelText(int panel) const
{
    return (panel == 2 ? m_panel2 : m_panel1)->text();
}

void DeviceWindow::transferFailed()
{
    // The link gives up on the device while the transfer is still unwinding; the transfer's own
    // restore puts the window back to idle, so that no second transfer can start meanwhile.
}

void DeviceWindow::setTransferBusy(bool busy)
{
    device::current().CommFlag = busy;
    if (busy && !m_transferBegan) {
        // The results shown are those of the transfer now beginning.
        m_model->clearResults();
        setStatusText(2, QString());
    }
    if (busy)
        m_transferBegan = true;
    m_closeButton->setText(LangText(busy ? 1248 : 1012));
    updateTransferButtons();
}

bool DeviceWindow::transferBusy() const
{
    return device::current().CommFlag;
}

void DeviceWindow::updateTransferButtons()
{
    // A transfer on the stack keeps the buttons off even after a cancel, so that a second one
    // never starts inside the first.
    const bool available = static_cast<bool>(transferOf(m_secondGeneration)) &&
                           !m_transferRunning && !device::current().CommFlag;
    for (QPushButton* b :
         {m_sendAllButton, m_receiveAllButton, m_sendSelectedButton, m_receiveSelectedButton})
        b->setEnabled(available);
    m_baudList->setEnabled(m_secondGeneration &&
                           !(m_transferRunning && device::current().CommFlag));
}

void DeviceWindow::applyBusyState()
{
    const bool idle = !m_transferRunning;
    m_configList->setEnabled(idle);
    m_addButton->setEnabled(idle);
    m_clearButton->setEnabled(idle);
    m_deleteButton->setEnabled(idle);
    m_model->setEditable(idle);
    updateTransferButtons();
}

SlotRows DeviceWindow::shownSlots()
{
    std::optional<platform::Database> db = openAccount();
    if (!db)
        return {};
    try {
        return readSlots(*db, m_carrelConfig, slotCount(m_secondGeneration));
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("Data1"));
        return {};
    }
}

int DeviceWindow::currentSlotRow() const
{
    return m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
}

void DeviceWindow::setCurrentSlotRow(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        m_grid->setCurrentIndex(m_model->index(row, DeviceSlotModel::NameColumn));
}

void DeviceWindow::refreshSlots()
{
    refreshGrid();
}

bool DeviceWindow::hostVisible() const
{
    return isVisible() && !m_closePending;
}

void DeviceWindow::showTimedNotice(const QString& text, int ms)
{
    shell::TimedNotice::ShowTimedMessage(text, ms);
}

void DeviceWindow::setSlotResult(int doorNo, SlotResult result)
{
    m_model->setResult(doorNo, result);
}

QString DeviceWindow::resultSummary(TransferKind kind) const
{
    // Counts only, so the panel stays short; the grid names the doors.
    QMap<SlotResult, int> doors;
    for (const SlotRow& row : m_model->slotRows()) {
        const SlotResult r = m_model->result(row.doorNo);
        if (r != SlotResult::None)
            ++doors[r];
    }
    const int moved = doors.value(SlotResult::Sent) + doors.value(SlotResult::Received) +
                      doors.value(SlotResult::Failed);
    if (moved == 0)
        return LangText(isReceive(kind) ? 3028 : 3027);
    QStringList parts;
    for (SlotResult r :
         {SlotResult::Sent, SlotResult::Received, SlotResult::Failed, SlotResult::NothingToDo}) {
        if (doors.value(r) > 0)
            parts << DeviceSlotModel::resultText(r) + QStringLiteral(": ") +
                         QString::number(doors.value(r));
    }
    return parts.join(QStringLiteral("; "));
}

void DeviceWindow::runTransfer(TransferKind kind)
{
    const TransferFunction& transfer = transferOf(m_secondGeneration);
    if (m_transferRunning || !transfer)
        return;
    // The changes notice speaks of this receive only.
    if (isReceive(kind))
        users::current().ShowChanges = false;
    QPointer<DeviceWindow> self(this);
    m_transferRunning = true;
    m_transferBegan = false;
    applyBusyState();
    device::current().CommFlag = true;
    locklink::current().LineLost = 0;
    bool ok = false;
    try {
        ok = transfer(*this, kind);
    } catch (const platform::DbError& e) {
        // A transfer reports its own failures; one that escapes it is still shown, not lost.
        if (self)
            texts::ShowErrorBox(e, QStringLiteral("Carrel transfer"));
    } catch (const std::exception& e) {
        // A port that went away is said once below, never as a raw port error.
        if (self && !carrel::quietPortFailure(m_comm1, e))
            texts::ShowErrorBox(0, QStringLiteral("Carrel transfer"), QString::fromUtf8(e.what()));
    }
    device::current().CommFlag = false;
    if (!self)
        return;
    m_transferRunning = false;
    if (m_reclaimAfterTransfer) {
        m_reclaimAfterTransfer = false;
        reclaimReaderPort();
    }
    m_closeButton->setText(LangText(1012));
    applyBusyState();
    // A transfer the user declined (or whose port was missing, which it reported) never began:
    // it neither completed nor failed, and the panel keeps what it said. A lost line is said
    // instead of the bare failure, once: that is why the transfer failed.
    const bool lineLost = !ok && locklink::current().LineLost != 0;
    locklink::current().LineLost = 0;
    if (ok || m_transferBegan)
        setStatusText(1, LangText(lineLost ? locklink::LineLostText : ok ? 1461 : 1462));
    // The last block or page counted means nothing now: the doors' results say what was done.
    if (ok)
        setStatusText(2, resultSummary(kind));
    if (lineLost)
        platform::prompt().message(LangText(locklink::LineLostText), platform::MsgButtons::Ok,
                                   platform::MsgIcon::None, texts::ProgramTitle);
    if (ok && isReceive(kind) && users::current().ShowChanges && !m_closePending && !m_exitPending)
        platform::tell(LangText(2297) + QStringLiteral("\r\n") + LangText(2298),
                       platform::MsgIcon::Information);
    if (m_exitPending) {
        m_exitPending = false;
        exitProgram();
        return;
    }
    if (m_closePending) {
        m_closePending = false;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->close();
        else
            close();
    }
}

// ---- Close, unload, activation ---------------------------------------------------------------

void DeviceWindow::cancelSteps()
{
    auto& link = locklink::current();
    link.CommCancel = -1;
    setStatusText(2, LangText(1428));
    setStatusText(1, LangText(1429));
    device::current().CommFlag = false;
    m_closeButton->setText(LangText(1012));
    updateTransferButtons();
    refreshGrid(); // reading the rows again also drops an edit not yet stored
}

void DeviceWindow::closeOrCancel()
{
    if (device::current().CommFlag) {
        cancelSteps();
        return;
    }
    if (m_transferRunning)
        return; // cancelled already; the transfer is on its way out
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
    m_unloaded = true;
    try {
        if (m_comm1.portOpen())
            m_comm1.setPortOpen(false);
    } catch (const platform::CommError&) {
        // A port that will not close is left to the system.
    }
    locklink::current().CommCancel = 0;
    datastore::current().Form21Open = false;
    reclaimReaderPort();
}

void DeviceWindow::exitProgram()
{
    if (m_transferRunning) {
        if (device::current().CommFlag)
            cancelSteps();
        m_exitPending = true;
        return;
    }
    if (auto* mw = mainWindowOf(this))
        mw->ExitProgram();
    else
        closeOrCancel();
}

void DeviceWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_closePending = false;
    watchActivation();
}

bool DeviceWindow::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        watchActivation();
    return QWidget::event(event);
}

// The window's Activate: the MDI area making its sub-window the active one.
void DeviceWindow::watchActivation()
{
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub || !sub->mdiArea() || m_activationWatched)
        return;
    m_activationWatched = true;
    connect(sub->mdiArea(), &QMdiArea::subWindowActivated, this,
            [this, sub](QMdiSubWindow* active) {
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
        m_reclaimAfterTransfer = false; // the transfer keeps the port it has
        return;
    }
    releaseReaderPort();
    if (!datastore::current().Form21Open) {
        int first = 0;
        Reload21(first);
    }
    device::current().CarrelSpeedSet = false;
}

// Another window became active: the reader gets its port back, once a running transfer is done
// with it.
void DeviceWindow::deactivated()
{
    if (m_transferRunning)
        m_reclaimAfterTransfer = true;
    else if (!m_unloaded)
        reclaimReaderPort();
}

void DeviceWindow::showLockWindow(const QString& name)
{
    const datastore::State& s = datastore::current();
    auto* mw = mainWindowOf(this);
    if (!mw)
        return;
    if (name == QStringLiteral("Form1") && s.ModelFamily == 3 && s.OptReader && isVisible()) {
        closeOrCancel();
        if (m_transferRunning)
            return;
    }
    mw->showChild(name);
    platform::prompt().processEvents();
}

// ---- Reports -----------------------------------------------------------------------------------

void DeviceWindow::CarrelPrint()
{
    const datastore::State& s = datastore::current();
    platform::BusyPointer busy;
    const std::optional<platform::PrinterChoice> choice =
        platform::prompt().printer(QString(LangText(1011)).remove(QLatin1Char('&')));
    if (!choice) {
        platform::tell(LangText(1550));
        return;
    }
    if (choice->printToFile) {
        const QString path = datastore::AskSaveFileName(CarrelLogName);
        if (!path.isEmpty())
            CarrelFile(path);
        return;
    }
    const bool hideCodes = users::mastersHidden(s.MasterSecurityLevel);
    QList<QVariantMap> records;
    {
        std::optional<platform::Database> db = openAccount();
        if (!db)
            return;
        try {
            records = printedSlotRecords(readSlots(*db, m_carrelConfig, 0), hideCodes);
        } catch (const platform::DbError& e) {
            texts::ShowErrorBox(e, QStringLiteral("CarrelPrint"));
            return;
        }
    }
    shell::gridprint::Grid grid;
    grid.caption = LangText(1387) + QLatin1Char(' ') + QString::number(m_carrelConfig);
    grid.fontName = QStringLiteral("Arial");
    grid.fontSize = 8;
    const QStringList fields = {QStringLiteral("DoorNo"), QStringLiteral("Description"),
                                QStringLiteral("Code"), QStringLiteral("Command"),
                                QStringLiteral("Enabled")};
    for (int c = 0; c < DeviceSlotModel::StoredColumnCount; ++c)
        grid.columns.append({m_model->headerData(c, Qt::Horizontal).toString(), fields[c],
                             static_cast<double>(qMax(40, m_grid->columnWidth(c)) * 15), QString(),
                             !(c == DeviceSlotModel::CodeColumn && hideCodes)});
    shell::PrintGridReport(*choice, printedTitle(s.CurAcctDesc, s.CurLockDesc), grid, records);
}

void DeviceWindow::CarrelFile(const QString& path)
{
    const datastore::State& s = datastore::current();
    platform::BusyPointer busy;
    std::optional<platform::Database> db = openAccount();
    if (!db)
        return;
    QString failure;
    try {
        failure = writeCarrelLog(*db, path, m_carrelConfig, s.CurAcctDesc,
                                 users::mastersHidden(s.MasterSecurityLevel));
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("CarrelFile"));
        return;
    }
    if (failure == NoRowsToReport)
        platform::tell(LangText(1594), platform::MsgIcon::Exclamation, texts::ProgramTitle);
    else if (!failure.isEmpty())
        texts::ShowErrorBox(75, QStringLiteral("CarrelFile"), failure);
}

void registerDeviceWindow()
{
    shell::MainWindow::registerWindow(QStringLiteral("Form21"), [](QWidget* parent) -> QWidget* {
        return new DeviceWindow(parent);
    });
}

} // namespace device::ui
