#include "shell/ui/MainWindow.h"

#include "accounts/ui/TreeCommands.h"
#include "datastore/AccountTree.h"
#include "datastore/State.h"
#include "link/PcClock.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"
#include "platform/Prompt.h"
#include "shell/Help.h"
#include "shell/Passwords.h"
#include "shell/ShellState.h"
#include "shell/TreeOps.h"
#include "shell/ui/AboutBox.h"
#include "shell/ui/OptionsWindow.h"
#include "shell/ui/PasswordPrompt.h"
#include "shell/ui/TranslateForm.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QWhatsThis>

namespace shell {

namespace {

QHash<QString, MainWindow::WindowFactory>& factories()
{
    static QHash<QString, MainWindow::WindowFactory> f;
    return f;
}
// The PC clock questions of the Options menu and the start-up; registerTimeAndDate replaces them.
std::function<void()> g_changeTime = locklink::ChangeTime;
std::function<void()> g_changeDate = locklink::ChangeDate;

// GetScreenRes: the primary screen's size in pixels, width "x" height.
QString GetScreenRes()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return QStringLiteral("%1x%2").arg(screen->size().width()).arg(screen->size().height());
}

// Which window each command button opens (empty: the button needs no window of another subsystem).
QString windowOfButton(int n)
{
    switch (n) {
    case 4:
        return QStringLiteral("Form8");
    case 6:
        return QStringLiteral("Form1");
    case 7:
    case 8:
        return QStringLiteral("SchedTime");
    case 9:
        return QStringLiteral("Form20");
    case 10:
        return QStringLiteral("Form18");
    case 11:
        return QStringLiteral("Form19");
    case 13:
        return QStringLiteral("Form21");
    case 14:
        return QStringLiteral("GblUsers");
    case 16:
        return QStringLiteral("Form2");
    case 17:
        return QStringLiteral("DBMant");
    default:
        return QString();
    }
}

QString nameOf(datastore::LockWindow w)
{
    switch (w) {
    case datastore::LockWindow::LockData:
        return QStringLiteral("Form1");
    case datastore::LockWindow::Features:
        return QStringLiteral("Form18");
    case datastore::LockWindow::ScheduleView:
        return QStringLiteral("Form20");
    case datastore::LockWindow::EventLog:
        return QStringLiteral("Form19");
    case datastore::LockWindow::TimeZones:
        return QStringLiteral("SchedTime");
    }
    return QString();
}

const QStringList kTreeClosedWindows = {QStringLiteral("Form21"),  QStringLiteral("SchedTime"),
                                        QStringLiteral("Form18"),  QStringLiteral("Form19"),
                                        QStringLiteral("Form20"),  QStringLiteral("Form1"),
                                        QStringLiteral("GblUsers")};
// Calls a slot without arguments that a window of another subsystem may offer.
void invokeIfPresent(QObject* target, const char* slot)
{
    const QByteArray signature = QByteArray(slot) + "()";
    if (target->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(target, slot, Qt::DirectConnection);
}

constexpr bool isSeparatorButton(int n)
{
    return n == 3 || n == 5 || n == 12 || n == 15 || n == 18;
}

// Keeps the plain notices (OK only) of the initialisation for later and passes everything else on.
class NoticeCollector final : public platform::Prompt {
public:
    NoticeCollector(platform::Prompt& inner, QStringList& notices)
        : m_inner(inner), m_notices(notices)
    {
    }
    platform::MsgAnswer message(const QString& text, platform::MsgButtons buttons,
                                platform::MsgIcon icon, const QString& title) override
    {
        if (buttons != platform::MsgButtons::Ok)
            return m_inner.message(text, buttons, icon, title);
        m_notices.append(text);
        return platform::MsgAnswer::Ok;
    }
    std::optional<QString> input(const QString& t, const QString& ti, const QString& d) override
    {
        return m_inner.input(t, ti, d);
    }
    QString openFileName(const QString& t, const QString& s, const QString& f) override
    {
        return m_inner.openFileName(t, s, f);
    }
    QString saveFileName(const QString& t, const QString& s, const QString& f) override
    {
        return m_inner.saveFileName(t, s, f);
    }
    QString folder(const QString& t, const QString& s) override { return m_inner.folder(t, s); }
    std::optional<platform::PrinterChoice> printer(const QString& t) override
    {
        return m_inner.printer(t);
    }
    void setBusy(bool b) override { m_inner.setBusy(b); }
    void processEvents() override { m_inner.processEvents(); }

private:
    platform::Prompt& m_inner;
    QStringList& m_notices;
};

} // namespace

void MainWindow::showDeferredNotices()
{
    for (const QString& text : std::as_const(m_deferred)) {
        auto* box = new QMessageBox(QMessageBox::Critical, texts::ProgramTitle, text,
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("DeferredNotice"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    }
    m_deferred.clear();
}

void MainWindow::registerWindow(const QString& name, WindowFactory factory)
{
    factories().insert(name, std::move(factory));
}

bool MainWindow::windowAvailable(const QString& name)
{
    return factories().contains(name);
}

void MainWindow::registerTimeAndDate(std::function<void()> changeTime,
                                     std::function<void()> changeDate)
{
    g_changeTime = std::move(changeTime);
    g_changeDate = std::move(changeDate);
}

MainWindow::MainWindow()
{
    setObjectName(QStringLiteral("MDIForm1"));
    accounts::setMainWindowHost(this);
    {
        platform::Prompt& inner = platform::prompt();
        NoticeCollector collector(inner, m_deferred);
        platform::setPrompt(&collector);
        InitialiseMainState();
        platform::setPrompt(&inner);
    }
    datastore::current().ScreenRes = GetScreenRes();
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_mdi);
    buildMenus();
    buildToolbar();
    buildTree();
    m_clock = new QLabel(this);
    m_clock->setObjectName(QStringLiteral("StatusBar1Time"));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addPermanentWidget(m_clock);
    auto* tick = new QTimer(this);
    connect(tick, &QTimer::timeout, this, [this]() {
        m_clock->setText(QTime::currentTime().toString(QStringLiteral("h:mm AP")));
    });
    tick->start(1000);
    m_clock->setText(QTime::currentTime().toString(QStringLiteral("h:mm AP")));
    TranslateForm(this);
    setWindowTitle(MainWindowTitle());
    // 11925 x 9090 twips is the smallest normal size.
    setMinimumSize(795, 606);
    resize(1024, 720);
}

MainWindow::~MainWindow()
{
    if (datastore::lockWindowHost() == this)
        datastore::setLockWindowHost(nullptr);
    if (accounts::mainWindowHost() == this)
        accounts::setMainWindowHost(nullptr);
}

QAction* MainWindow::makeAction(QMenu* menu, const char* name, int textNo, const QString& english)
{
    QAction* a = menu->addAction(english);
    a->setObjectName(QString::fromLatin1(name));
    if (textNo > 0)
        tagAction(a, textNo, english);
    m_menu.insert(a->objectName(), a);
    return a;
}

void MainWindow::buildMenus()
{
    auto topMenu = [this](const char* name, int textNo, const QString& english) {
        QMenu* m = menuBar()->addMenu(english);
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        tagAction(m->menuAction(), textNo, english);
        m_menu.insert(m->objectName(), m->menuAction());
        return m;
    };
    QMenu* file = topMenu("MnuFile", 1000, QStringLiteral("&File"));
    connect(makeAction(file, "MnuFileQuit", 1013, QStringLiteral("E&xit")), &QAction::triggered,
            this, &MainWindow::ExitProgram);

    QMenu* opt = topMenu("MnuOpt", 1017, QStringLiteral("&Options"));
    connect(makeAction(opt, "MnuComm", 1018, QStringLiteral("Comm &Port")), &QAction::triggered,
            this, &MainWindow::ShowCommPortDialog);
    connect(makeAction(opt, "MnuComtest", 1019, QStringLiteral("Co&mm Test")), &QAction::triggered,
            this, [this]() { showChild(QStringLiteral("ComtestForm")); });
    QAction* mem = makeAction(opt, "MnuMem", 0, QStringLiteral("Memory Download"));
    mem->setVisible(false);
    connect(mem, &QAction::triggered, this, [this]() { showChild(QStringLiteral("Form15")); });
    QMenu* pass = opt->addMenu(QStringLiteral("Password &Setup"));
    pass->setObjectName(QStringLiteral("MnuPass"));
    pass->menuAction()->setObjectName(QStringLiteral("MnuPass"));
    tagAction(pass->menuAction(), 1020, QStringLiteral("Password &Setup"));
    m_menu.insert(QStringLiteral("MnuPass"), pass->menuAction());
    connect(makeAction(pass, "MnuQuillonPass", 1021, QStringLiteral("Quillon Password")),
            &QAction::triggered, this, [this]() { ShowPasswordChange(0); });
    connect(makeAction(pass, "MnuSuperPass", 1022, QStringLiteral("Supervisor Password")),
            &QAction::triggered, this, [this]() { ShowPasswordChange(1); });
    QAction* time = makeAction(opt, "MnuTime", 1023, QStringLiteral("Change &Time"));
    QAction* date = makeAction(opt, "MnuDate", 1024, QStringLiteral("Change &Date"));
    connect(time, &QAction::triggered, this, []() {
        if (g_changeTime)
            g_changeTime();
    });
    connect(date, &QAction::triggered, this, []() {
        if (g_changeDate)
            g_changeDate();
    });
    makeAction(opt, "MnuTimeDate", 1025, QStringLiteral("Change Time and Date"))->setVisible(false);

    QMenu* help = topMenu("MnuHelp", 1039, QStringLiteral("&Help"));
    QAction* cont = makeAction(help, "MnuHelpCont", 1040, QStringLiteral("&Contents"));
    cont->setShortcut(Qt::Key_F1);
    connect(cont, &QAction::triggered, this, [this]() { showHelpTab(0); });
    QAction* index = makeAction(help, "MnuHelpIndex", 1041, QStringLiteral("&Index"));
    index->setShortcut(Qt::Key_F2);
    connect(index, &QAction::triggered, this, [this]() { showHelpTab(-2); });
    QAction* find = makeAction(help, "MnuHelpFind", 1042, QStringLiteral("&Find"));
    find->setShortcut(Qt::Key_F3);
    connect(find, &QAction::triggered, this, [this]() { showHelpTab(-1); });
    connect(makeAction(help, "MnuHelpWhats", 1044, QStringLiteral("&Whats This Help")),
            &QAction::triggered, this, []() { QWhatsThis::enterWhatsThisMode(); });
    help->addSeparator()->setObjectName(QStringLiteral("mnuFileBar1"));
    connect(makeAction(help, "MnuVR2Help", 1045, QStringLiteral("VR2 Lock")), &QAction::triggered,
            this, [this]() { showModelHelp(QStringLiteral("VR2")); });
    connect(makeAction(help, "MnuVR5Help", 1046, QStringLiteral("VR5 Lock")), &QAction::triggered,
            this, [this]() { showModelHelp(QStringLiteral("VR5")); });
    connect(makeAction(help, "MnuVK2Help", 1047, QStringLiteral("VK2 Lock")), &QAction::triggered,
            this, [this]() { showModelHelp(QStringLiteral("VK2")); });
    help->addSeparator()->setObjectName(QStringLiteral("mnuFileBar2"));
    QAction* web = makeAction(help, "MnuHelpWeb", 1069, QStringLiteral("Keystead On The Web"));
    const QString address = platform::ProfileFile::read(
        platform::programFolder() + QStringLiteral("Brevik.ini"), QStringLiteral("Settings"),
        QStringLiteral("WebAddress"), QString());
    web->setEnabled(
        !address.isEmpty()); // the maker's address is a setting; without one there is nowhere to go
    connect(web, &QAction::triggered, this,
            [address]() { QDesktopServices::openUrl(QUrl(address)); });
    connect(makeAction(help, "MnuHelponHelp", 1048, QStringLiteral("&Help on Help")),
            &QAction::triggered, this, &MainWindow::showHelpOnHelp);
    connect(makeAction(help, "MnuAbout", 1049, QStringLiteral("&About")), &QAction::triggered, this,
            &MainWindow::ShowAboutBox);

    // Pop-up menus.
    m_popupSendReceive = new QMenu(this);
    m_popupSendReceive->setObjectName(QStringLiteral("PopupSendReceive"));
    tagAction(m_popupSendReceive->menuAction(), 1064, QStringLiteral("Send/Receive"));
    // The Communications window arrives with the lock transfer; until then both entries stay
    // disabled.
    makeAction(m_popupSendReceive, "PopupMnuUpload", 1065, QStringLiteral("Receive from Lock"))
        ->setEnabled(windowAvailable(QStringLiteral("Form8")));
    makeAction(m_popupSendReceive, "PopupMnuDnload", 1066, QStringLiteral("Send to Lock"))
        ->setEnabled(windowAvailable(QStringLiteral("Form8")));

    // The Global Users window's commands; an item whose method that window does not offer stays
    // disabled.
    m_popupCodes = new QMenu(this);
    m_popupCodes->setObjectName(QStringLiteral("PopupCodes"));
    const struct {
        const char* item;
        const char* caption;
        const char* method;
        int argument; // -2: none
    } codeItems[] = {{"PopupGenAll", "Generate All New Codes", "GenCodes", -1},
                     {"PopupGenSel", "Generate Selected New Codes", "GenCodes", 0},
                     {"PopupDel", "Delete Codes", "DelCodes", -2},
                     {"MnuFileBar5", nullptr, nullptr, -2},
                     {"PopupAdd", "Add selected users to lock", "SelUsersToLock", -2},
                     {"MnuFileBar6", nullptr, nullptr, -2},
                     {"PopupUser", "Add Another User Slot at end of List", "AddUserSlot", -2}};
    for (const auto& c : codeItems) {
        if (!c.caption) {
            m_popupCodes->addSeparator()->setObjectName(QString::fromLatin1(c.item));
            continue;
        }
        QAction* a = makeAction(m_popupCodes, c.item, 0, QString::fromLatin1(c.caption));
        a->setProperty("method", QByteArray(c.method));
        connect(a, &QAction::triggered, this, [this, method = c.method, argument = c.argument]() {
            QWidget* users = childWindow(QStringLiteral("GblUsers"));
            if (!users)
                return;
            if (argument == -2)
                QMetaObject::invokeMethod(users, method, Qt::DirectConnection);
            else
                QMetaObject::invokeMethod(users, method, Qt::DirectConnection,
                                          Q_ARG(int, argument));
        });
    }
    connect(m_popupCodes, &QMenu::aboutToShow, this, [this]() {
        QWidget* users = childWindow(QStringLiteral("GblUsers"));
        for (QAction* a : m_popupCodes->actions()) {
            const QByteArray method = a->property("method").toByteArray();
            if (method.isEmpty())
                continue;
            bool offered = false;
            if (users) {
                const QMetaObject* meta = users->metaObject();
                offered = meta->indexOfMethod(method + "()") >= 0 ||
                          meta->indexOfMethod(method + "(int)") >= 0;
            }
            a->setEnabled(offered);
        }
    });

    m_treMnu = new QMenu(this);
    m_treMnu->setObjectName(QStringLiteral("treMnu"));
    connect(makeAction(m_treMnu, "treMnuNewAcct", 0, QStringLiteral("New Account")),
            &QAction::triggered, this, &MainWindow::newAccount);
    connect(makeAction(m_treMnu, "treMnuNewLck", 0, QStringLiteral("New Lock")),
            &QAction::triggered, this, &MainWindow::newLock);
    connect(makeAction(m_treMnu, "treMnuClnLck", 0, QStringLiteral("Clone Lock")),
            &QAction::triggered, this, &MainWindow::cloneLock);
    m_treMnu->addSeparator()->setObjectName(QStringLiteral("MnuFileBar3"));
    QAction* rename = makeAction(m_treMnu, "treMnuRename", 0, QStringLiteral("Rename "));
    connect(rename, &QAction::triggered, this, &MainWindow::beginRename);
    m_treMnu->addSeparator()->setObjectName(QStringLiteral("MnuFileBar4"));
    connect(makeAction(m_treMnu, "treMnuDelLock", 0, QStringLiteral("Delete Lock")),
            &QAction::triggered, this, &MainWindow::deleteLock);
}

void MainWindow::buildToolbar()
{
    QToolBar* bar = addToolBar(QStringLiteral("Toolbar1"));
    bar->setObjectName(QStringLiteral("Toolbar1"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const QStyle::StandardPixmap icons[] = {QStyle::SP_DirOpenIcon,
                                            QStyle::SP_DirClosedIcon,
                                            QStyle::SP_BrowserReload,
                                            QStyle::SP_FileDialogDetailedView,
                                            QStyle::SP_FileDialogListView,
                                            QStyle::SP_FileDialogInfoView,
                                            QStyle::SP_FileDialogContentsView,
                                            QStyle::SP_FileDialogNewFolder,
                                            QStyle::SP_MessageBoxInformation,
                                            QStyle::SP_DriveFDIcon,
                                            QStyle::SP_DirHomeIcon,
                                            QStyle::SP_ComputerIcon,
                                            QStyle::SP_DriveHDIcon,
                                            QStyle::SP_DialogHelpButton};
    int image = 0;
    int textNo = 2303;
    for (int n = 1; n <= 19; ++n) {
        if (isSeparatorButton(n)) {
            m_buttons[n] = bar->addSeparator();
            m_buttons[n]->setObjectName(QStringLiteral("Button%1").arg(n));
            continue;
        }
        QAction* a = bar->addAction(style()->standardIcon(icons[image++]), QString());
        a->setObjectName(QStringLiteral("Button%1").arg(n));
        tagAction(a, textNo++, QString());
        connect(a, &QAction::triggered, this, [this, n]() { toolbarClicked(n); });
        m_buttons[n] = a;
        m_wanted[n] = true;
    }
    refreshButtons();
}

void MainWindow::buildTree()
{
    m_picture1 = new QDockWidget(this);
    m_picture1->setObjectName(QStringLiteral("Picture1"));
    m_picture1->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_picture1->setTitleBarWidget(new QWidget(m_picture1));
    m_tree = new QTreeWidget(m_picture1);
    m_tree->setObjectName(QStringLiteral("Tree"));
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setMinimumWidth(200);
    m_tree->installEventFilter(this);
    m_picture1->setWidget(m_tree);
    addDockWidget(Qt::LeftDockWidgetArea, m_picture1);
    m_picture1->hide();
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this]() { treeDoubleClicked(); });
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showTreeMenu(m_tree->viewport()->mapToGlobal(pos)); });
    connect(m_tree, &QTreeWidget::itemChanged, this, &MainWindow::labelEdited);
}

QAction* MainWindow::button(int n) const
{
    return n >= 1 && n <= 19 ? m_buttons[n] : nullptr;
}

void MainWindow::refreshButtons()
{
    for (int n = 1; n <= 19; ++n) {
        if (!m_buttons[n] || isSeparatorButton(n))
            continue;
        const QString w = windowOfButton(n);
        m_buttons[n]->setEnabled(m_wanted[n] && (w.isEmpty() || windowAvailable(w) || n == 16));
    }
}

void MainWindow::setButtonsEnabled(std::initializer_list<int> buttons, bool enabled)
{
    for (int n : buttons)
        if (n >= 1 && n <= 19)
            m_wanted[n] = enabled;
    refreshButtons();
}

void MainWindow::setLockButtonsEnabled(bool enabled)
{
    setButtonsEnabled({4, 6, 7, 8, 9, 10, 11}, enabled);
}

void MainWindow::setAccountButtonsEnabled(bool enabled)
{
    setButtonsEnabled({13, 14}, enabled);
}

StartupOutcome MainWindow::load()
{
    datastore::setLockWindowHost(this);
    accounts::setMainWindowHost(this);
    accounts::ui::installAccountDialogs();
    const StartupOutcome outcome = RunStartup(*this);
    if (outcome != StartupOutcome::Ready) {
        m_menu.value(QStringLiteral("MnuOpt"))->setEnabled(true);
        return outcome;
    }
    m_tree->setToolTip(texts::LangText(2317));
    setLockButtonsEnabled(false);
    setAccountButtonsEnabled(false);
    int tip = 2318;
    for (int n = 1; n <= 19; ++n)
        if (!isSeparatorButton(n))
            m_buttons[n]->setToolTip(texts::LangText(tip++));
    return outcome;
}

void MainWindow::setProtectedMenus(bool enabled)
{
    m_menu.value(QStringLiteral("MnuComm"))
        ->setEnabled(enabled && windowAvailable(QStringLiteral("Form9")));
    m_menu.value(QStringLiteral("MnuPass"))->setEnabled(enabled);
    m_menu.value(QStringLiteral("MnuMem"))
        ->setEnabled(enabled && windowAvailable(QStringLiteral("Form15")));
    m_menu.value(QStringLiteral("MnuOpt"))->setEnabled(true);
    m_menu.value(QStringLiteral("MnuComtest"))
        ->setEnabled(windowAvailable(QStringLiteral("ComtestForm")));
    m_menu.value(QStringLiteral("MnuTime"))->setEnabled(static_cast<bool>(g_changeTime));
    m_menu.value(QStringLiteral("MnuDate"))->setEnabled(static_cast<bool>(g_changeDate));
}

bool MainWindow::askProgramPassword()
{
    state().PasswordMode = 0;
    PasswordPrompt prompt(isVisible() ? this : nullptr);
    return prompt.exec() == QDialog::Accepted;
}

bool MainWindow::maintenanceRequested()
{
    const Qt::MouseButtons b = QGuiApplication::mouseButtons();
    return (b & Qt::LeftButton) && (b & Qt::RightButton);
}

bool MainWindow::showMaintenance()
{
    if (!windowAvailable(QStringLiteral("DBMant")))
        return false;
    std::unique_ptr<QWidget> w(factories().value(QStringLiteral("DBMant"))(this));
    if (auto* dialog = qobject_cast<QDialog*>(w.get()))
        dialog->exec();
    return true;
}

bool MainWindow::canChangeTimeAndDate()
{
    return g_changeTime && g_changeDate;
}

void MainWindow::changeTimeAndDate()
{
    g_changeTime();
    g_changeDate();
}

QWidget* MainWindow::childWindow(const QString& name) const
{
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        if (sub->widget() && sub->widget()->objectName() == name)
            return sub->widget();
    return nullptr;
}

QWidget* MainWindow::showChild(const QString& name)
{
    QWidget* w = childWindow(name);
    if (!w) {
        auto it = factories().find(name);
        if (it == factories().end())
            return nullptr;
        w = (*it)(this);
        if (!w)
            return nullptr;
        w->setObjectName(name);
        if (auto* dialog = qobject_cast<QDialog*>(w)) {
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->exec();
            return nullptr;
        }
        w->setAttribute(Qt::WA_DeleteOnClose);
        m_mdi->addSubWindow(w);
    }
    w->show();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
        sub->show();
        m_mdi->setActiveSubWindow(sub);
        sub->raise();
    }
    return w;
}

void MainWindow::unloadChild(const QString& name)
{
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        if (sub->widget() && sub->widget()->objectName() == name) {
            // Unloaded now, not at the next event loop pass. A window that refuses its close (a
            // transfer of its own still running) has hidden itself and goes once it may.
            QWidget* child = sub->widget();
            child->setProperty(ProgramCloseProperty, true);
            if (sub->close())
                delete sub;
            else
                child->setProperty(ProgramCloseProperty, false);
        }
    }
}

void MainWindow::unloadChildren(const QStringList& names)
{
    for (const QString& n : names)
        unloadChild(n);
}

// LockWindowHost
bool MainWindow::isLoaded(datastore::LockWindow w) const
{
    return childWindow(nameOf(w)) != nullptr;
}

bool MainWindow::isAvailable(datastore::LockWindow w) const
{
    return windowAvailable(nameOf(w));
}

bool MainWindow::show(datastore::LockWindow w)
{
    return showChild(nameOf(w)) != nullptr;
}

void MainWindow::bringToFront(datastore::LockWindow w)
{
    if (QWidget* child = childWindow(nameOf(w)))
        if (auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget()))
            m_mdi->setActiveSubWindow(sub);
}

void MainWindow::closeLockForms()
{
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        const QString name = sub->widget() ? sub->widget()->objectName() : QString();
        if (name == QStringLiteral("Form21") || name == QStringLiteral("GblUsers"))
            continue;
        if (sub->widget())
            sub->widget()->setProperty(ProgramCloseProperty, true);
        sub->close();
        delete sub;
    }
}

bool MainWindow::globalUsersLoaded() const
{
    return childWindow(QStringLiteral("GblUsers")) != nullptr;
}

void MainWindow::unloadGlobalUsers()
{
    unloadChild(QStringLiteral("GblUsers"));
}

// Tree
void MainWindow::LoadAccountTree(bool keepSelection)
{
    QStringList selectedPath;
    if (keepSelection && m_tree->currentItem()) {
        for (QTreeWidgetItem* i = m_tree->currentItem(); i; i = i->parent())
            selectedPath.prepend(i->text(0));
    }
    const datastore::TreeContent content = datastore::ReadAccountTree();
    m_filling = true;
    m_tree->clear();
    QTreeWidgetItem* select = nullptr;
    for (const datastore::TreeAccount& account : content.accounts) {
        auto* node = new QTreeWidgetItem(m_tree, {account.text});
        node->setData(0, Qt::UserRole, account.key);
        node->setFlags(node->flags() | Qt::ItemIsEditable);
        if (!selectedPath.isEmpty() && selectedPath.first() == account.text)
            select = node;
        for (const QString& lock : account.locks) {
            auto* child = new QTreeWidgetItem(node, {lock});
            child->setFlags(child->flags() | Qt::ItemIsEditable);
            if (selectedPath.size() == 2 && select == node && selectedPath[1] == lock)
                select = child;
        }
    }
    m_filling = false;
    if (select) {
        if (select->parent())
            select->parent()->setExpanded(true);
        m_tree->setCurrentItem(select);
    }
    datastore::current().NoAccounts = content.noAccounts;
    if (content.noAccounts) {
        setLockButtonsEnabled(false);
        setAccountButtonsEnabled(false);
    }
    if (!content.error.isEmpty())
        platform::tell(content.error, platform::MsgIcon::Exclamation, texts::LangText(1303));
    for (const datastore::TreeAccount& account : content.accounts) {
        if (!account.duplicateWarning.isEmpty())
            platform::tell(account.duplicateWarning, platform::MsgIcon::Exclamation,
                           texts::ProgramTitle);
        if (!account.error.isEmpty())
            platform::tell(account.error, platform::MsgIcon::Exclamation, texts::LangText(1303));
    }
}

void MainWindow::showTreePanel()
{
    m_picture1->show();
}

void MainWindow::hideTreePanel()
{
    m_picture1->hide();
}

void MainWindow::toolbarClicked(int n)
{
    datastore::State& s = datastore::current();
    std::optional<platform::BusyPointer> busy;
    if (n != 4)
        busy.emplace();
    switch (n) {
    case 1:
        LoadAccountTree(false);
        showTreePanel();
        if (s.NoAccounts) {
            busy.reset();
            platform::tell(texts::LangText(2372) + QStringLiteral("\r\n") + texts::LangText(2373) +
                               QStringLiteral("\r\n") + texts::LangText(2374),
                           platform::MsgIcon::Information, texts::ProgramTitle);
            s.NoAccounts = false;
        }
        break;
    case 2:
        hideTreePanel();
        break;
    case 4:
        m_popupSendReceive->popup(QCursor::pos());
        break;
    case 6:
        unloadChild(QStringLiteral("GblUsers"));
        showChild(QStringLiteral("Form1"));
        break;
    case 7:
    case 8:
        showChild(QStringLiteral("SchedTime"));
        break;
    case 9:
        showChild(QStringLiteral("Form20"));
        break;
    case 10:
        showChild(QStringLiteral("Form18"));
        break;
    case 11:
        showChild(QStringLiteral("Form19"));
        break;
    case 13:
        unloadChild(QStringLiteral("GblUsers"));
        showChild(QStringLiteral("Form21"));
        break;
    case 14:
        unloadChild(QStringLiteral("Form21"));
        showChild(QStringLiteral("GblUsers"));
        break;
    case 16:
    case 17:
        unloadChildren({QStringLiteral("GblUsers"), QStringLiteral("Form1"),
                        QStringLiteral("Form2"), QStringLiteral("SchedTime"),
                        QStringLiteral("Form20"), QStringLiteral("Form18"),
                        QStringLiteral("Form19"), QStringLiteral("Form21")});
        delete findChild<OptionsWindow*>(QStringLiteral("Form2"));
        hideTreePanel();
        busy.reset();
        if (n == 16)
            showOptions();
        else
            showMaintenance();
        break;
    case 19:
        showHelpTab(0);
        break;
    default:
        break;
    }
}

void MainWindow::showOptions()
{
    // A window left hidden by the supervisor prompt is unloaded first: a fresh load reads the
    // current mode.
    delete findChild<OptionsWindow*>(QStringLiteral("Form2"));
    auto* options = new OptionsWindow(this);
    options->setAttribute(Qt::WA_DeleteOnClose);
    options->exec();
}

void MainWindow::beforeWorkingFolderChange()
{
    setLockButtonsEnabled(false, true);
    closeLockWindows(true);
}

void MainWindow::afterWorkingFolderChange()
{
    closeLockWindows(true);
    if (m_picture1->isVisible())
        LoadAccountTree(false);
}

void MainWindow::notifyOptionsChanged()
{
    for (const QString& name :
         {QStringLiteral("Form20"), QStringLiteral("Form1"), QStringLiteral("Form21")})
        if (QWidget* w = childWindow(name))
            invokeIfPresent(w, "optionsChanged");
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            treeEnterPressed();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::treeDoubleClicked()
{
    QTreeWidgetItem* node = m_tree->currentItem();
    if (!node)
        return;
    datastore::State& s = datastore::current();
    s.VersionMismatch = false;
    const QString account = node->parent() ? node->parent()->text(0) : node->text(0);
    // Only the account being opened must be of this program's version.
    try {
        if (!versionMatches(accountVersion(account))) {
            s.VersionMismatch = true;
            platform::tell(texts::LangText(2469), platform::MsgIcon::Exclamation,
                           texts::ProgramTitle);
            return;
        }
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
        return;
    }
    s.LastLockDesc = node->text(0);
    s.LastAcctDesc.clear();
    if (!node->parent()) {
        unloadChild(QStringLiteral("GblUsers"));
        s.LastAcctDesc = node->text(0);
        datastore::OpenAccount(s.LastAcctDesc);
        setLockButtonsEnabled(false);
        setAccountButtonsEnabled(true);
        m_tree->setFocus();
        return;
    }
    platform::BusyPointer busy;
    unloadChildren(kTreeClosedWindows);
    platform::prompt().processEvents();
    s.LastAcctDesc = account;
    if (openSelectedLock())
        m_tree->setFocus();
}

// The tree's open commands after their own checks: close the lock windows, open the account named
// in LastAcctDesc and the lock whose node text is in LastLockDesc, which then holds its
// description.
bool MainWindow::openSelectedLock()
{
    datastore::State& s = datastore::current();
    datastore::CloseLockForms();
    s.CurLockFile.clear();
    s.CurLockNo = 0;
    s.CurAcctFile.clear();
    datastore::OpenAccount(s.LastAcctDesc);
    QString description;
    const bool opened = datastore::OpenTreeLock(description, s.LastLockDesc);
    s.LastLockDesc = description;
    if (!opened)
        return false;
    LoadAccountTree(true);
    setLockButtonsEnabled(true);
    setAccountButtonsEnabled(true);
    return true;
}

void MainWindow::treeEnterPressed()
{
    QTreeWidgetItem* node = m_tree->currentItem();
    if (!node || !node->parent())
        return;
    datastore::State& s = datastore::current();
    s.LastLockDesc = node->text(0);
    s.LastAcctDesc = node->parent()->text(0);
    try {
        if (!versionMatches(accountVersion(s.LastAcctDesc))) {
            platform::tell(texts::LangText(2469), platform::MsgIcon::Exclamation,
                           texts::ProgramTitle);
            return;
        }
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
        return;
    }
    hideTreePanel();
    openSelectedLock();
}

void MainWindow::beginRename()
{
    QTreeWidgetItem* node = m_tree->currentItem();
    if (!node)
        return;
    TreeName.clear();
    if (node->parent()) {
        TreeDoorNum = doorOfNode(node->text(0));
        TreeName = lockNameOfNode(node->text(0));
    } else {
        TreeName = node->text(0);
    }
    m_editing = node;
    m_tree->editItem(node, 0);
}

void MainWindow::labelEdited(QTreeWidgetItem* item)
{
    if (m_filling || item != m_editing)
        return;
    m_editing = nullptr;
    const bool isLock = item->parent() != nullptr;
    const QString oldName = TreeName;
    const QString oldText = isLock ? TreeDoorNum + QStringLiteral(" : ") + oldName : oldName;
    auto restore = [&]() {
        m_filling = true;
        item->setText(0, oldText);
        m_filling = false;
    };
    const QString newName = cleanNewName(item->text(0));
    if (nameHasRefusedCharacters(newName)) {
        restore();
        platform::tell(QStringLiteral("Characters  : '  and ! Are not allowed"),
                       platform::MsgIcon::Exclamation, texts::ProgramTitle);
        return;
    }
    QString error;
    const RenameResult r = isLock ? RenameLock(item->parent()->text(0), oldName, newName, &error)
                                  : RenameAccount(oldName, newName, &error);
    switch (r) {
    case RenameResult::Renamed: {
        const QString shown = newName.isEmpty() ? oldName : newName;
        m_filling = true;
        item->setText(0, isLock ? TreeDoorNum + QStringLiteral(" : ") + shown : shown);
        m_filling = false;
        if (!isLock && datastore::current().CurAcctDesc == oldName)
            datastore::current().CurAcctDesc = shown;
        unloadChildren(kTreeClosedWindows);
        TreeName.clear();
        TreeDoorNum = QStringLiteral("0");
        break;
    }
    case RenameResult::NameTaken:
        restore();
        if (isLock)
            platform::tell(texts::LangText(1587) + QLatin1Char('\r') + texts::LangText(1588),
                           platform::MsgIcon::Exclamation, texts::LangText(1573));
        else
            platform::tell(texts::LangText(2472), platform::MsgIcon::Exclamation,
                           texts::ProgramTitle);
        break;
    case RenameResult::NotFound:
        restore();
        break;
    case RenameResult::Failed:
        restore();
        platform::tell(error, platform::MsgIcon::Exclamation, texts::LangText(1303));
        break;
    }
}

void MainWindow::showTreeMenu(const QPoint& globalPos)
{
    const datastore::State& s = datastore::current();
    if (s.VersionMismatch)
        return;
    auto item = [this](const char* name) { return m_menu.value(QString::fromLatin1(name)); };
    const bool lockOpen = !s.CurLockFile.isEmpty();
    const bool accountOpen = !s.CurAcctFile.isEmpty();
    int lockCount = 0;
    if (accountOpen) {
        try {
            platform::Database db =
                platform::Database::open(datastore::accountDbPath(), s.CurPassword);
            lockCount = db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Accounts\"")).toInt();
        } catch (const platform::DbError&) {
        }
    }
    item("treMnuNewAcct")->setEnabled(true);
    item("treMnuNewLck")->setEnabled(accountOpen);
    item("treMnuClnLck")->setEnabled(accountOpen && lockOpen && s.ModelFamily != 0);
    item("treMnuRename")->setEnabled(accountOpen && m_tree->currentItem() != nullptr);
    item("treMnuDelLock")->setEnabled(accountOpen && lockCount >= 2 && s.ModelFamily != 0);
    m_treMnu->popup(globalPos);
}

// Tree menu commands.
accounts::TreeSelection MainWindow::treeSelection() const
{
    accounts::TreeSelection selection;
    if (QTreeWidgetItem* node = m_tree->currentItem()) {
        selection.hasSelection = true;
        selection.text = node->text(0);
        selection.parentText = node->parent() ? node->parent()->text(0) : QString();
        selection.children = node->childCount();
    }
    return selection;
}

void MainWindow::newAccount()
{
    if (state().PasswordRecheck) {
        PromptPassword();
        return;
    }
    accounts::ui::treMnuNewAcct_Click(this);
}

void MainWindow::newLock()
{
    accounts::ui::treMnuNewLck_Click(treeSelection(), this);
}

void MainWindow::cloneLock()
{
    accounts::ui::treMnuClnLck_Click(this);
}

void MainWindow::deleteLock()
{
    if (state().PasswordRecheck) {
        PromptPassword();
        return;
    }
    accounts::ui::treMnuDelLock_Click(treeSelection());
}

// MainWindowHost
void MainWindow::closeLockWindows(bool includeGlobalUsers)
{
    unloadChildren({QStringLiteral("Form21"), QStringLiteral("SchedTime"), QStringLiteral("Form18"),
                    QStringLiteral("Form19"), QStringLiteral("Form20"), QStringLiteral("Form1")});
    if (includeGlobalUsers)
        unloadChild(QStringLiteral("GblUsers"));
}

void MainWindow::closeWindowsForNewLock()
{
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        const QString name = sub->widget() ? sub->widget()->objectName() : QString();
        if (name == QStringLiteral("Form8") || name == QStringLiteral("DBMant"))
            continue;
        if (sub->close())
            delete sub;
    }
}

void MainWindow::showLockData()
{
    showChild(QStringLiteral("Form1"));
}

void MainWindow::refreshDeviceGrid()
{
    // The device window refreshes itself through its own slot when it is open.
    if (QWidget* w = childWindow(QStringLiteral("Form21")))
        invokeIfPresent(w, "refreshGrid");
}

void MainWindow::setFileMenuEnabled(bool enabled)
{
    m_menu.value(QStringLiteral("MnuFile"))->setEnabled(enabled);
}

void MainWindow::setLockButtonsEnabled(bool enabled, bool alsoDeviceAndUsers)
{
    setLockButtonsEnabled(enabled);
    if (alsoDeviceAndUsers)
        setAccountButtonsEnabled(enabled);
}

void MainWindow::loadAccountTree(bool keepSelection)
{
    LoadAccountTree(keepSelection);
}

void MainWindow::clearTreeName()
{
    TreeName.clear();
}

void MainWindow::commitLockDataEdit()
{
    // The Lock Data window commits its pending grid edit through its own slot when it is open.
    if (QWidget* w = childWindow(QStringLiteral("Form1")))
        invokeIfPresent(w, "commitEdit");
}

void MainWindow::promptPassword()
{
    PromptPassword();
}

void MainWindow::disableWorkingDirectoryChoice()
{
    if (QWidget* options = findChild<QWidget*>(QStringLiteral("Form2")))
        if (QWidget* frame = options->findChild<QWidget*>(QStringLiteral("Frame3")))
            frame->setEnabled(false);
}

// Standard window-menu operations.
void MainWindow::ExitProgram()
{
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    m_closing = true;
    delete findChild<OptionsWindow*>(QStringLiteral("Form2"));
    // A busy device window cancels its transfer here; the transfer returns before the program ends.
    unloadChildren({QStringLiteral("Form1"), QStringLiteral("Form21")});
    datastore::current().CurPassword.clear();
    datastore::setLockWindowHost(nullptr);
    event->accept();
    QApplication::quit();
}

void MainWindow::ShowCommPortDialog()
{
    showChild(QStringLiteral("Form9"));
}

void MainWindow::ShowPasswordChange(int mode)
{
    state().PasswordMode = static_cast<int16_t>(mode);
    auto* existing = findChild<ChangePasswordDialog*>(QStringLiteral("Form16"));
    if (!existing) {
        existing = new ChangePasswordDialog(this);
        existing->setAttribute(Qt::WA_DeleteOnClose);
    }
    existing->show();
    existing->raise();
}

void MainWindow::ShowAboutBox()
{
    AboutBox about(this);
    connect(&about, &AboutBox::memoryDownloadRevealed, this, &MainWindow::revealMemoryDownload);
    about.exec();
}

void MainWindow::revealMemoryDownload()
{
    QAction* mem = m_menu.value(QStringLiteral("MnuMem"));
    mem->setVisible(true);
    mem->setEnabled(windowAvailable(QStringLiteral("Form15")));
}

void MainWindow::CascadeChildren(QWidget* caller)
{
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        if (sub->isMinimized())
            sub->showNormal();
    if (datastore::current().ScreenRes != QStringLiteral("640x480")) {
        m_mdi->cascadeSubWindows();
        return;
    }
    int y = 0;
    QMdiSubWindow* callerSub =
        caller ? qobject_cast<QMdiSubWindow*>(caller->parentWidget()) : nullptr;
    for (QMdiSubWindow* sub : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (sub == callerSub)
            continue;
        sub->move(0, y);
        sub->raise();
        y += 20; // 300 twips
    }
    if (callerSub) {
        callerSub->move(0, y);
        callerSub->raise();
    }
}

bool MainWindow::openHelpPage(const QString& file, const QString& anchor)
{
    if (!QFileInfo::exists(file)) {
        platform::tell(QStringLiteral("The help file ") + file + QStringLiteral(" was not found."),
                       platform::MsgIcon::Exclamation, texts::ProgramTitle);
        return false;
    }
    QUrl url = QUrl::fromLocalFile(file);
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    platform::BusyPointer busy;
    QDesktopServices::openUrl(url);
    return true;
}

void MainWindow::showHelpTab(int tab)
{
    openHelpPage(applicationHelpFile(), anchorOf(static_cast<HelpTab>(tab)));
}

void MainWindow::showModelHelp(const QString& series)
{
    openHelpPage(modelHelpFile(series), QString());
}

void MainWindow::showHelpOnHelp()
{
    openHelpPage(helpOnHelpFile(), QString());
}

bool MainWindow::PromptPassword()
{
    m_menu.value(QStringLiteral("MnuComm"))->setEnabled(false);
    m_menu.value(QStringLiteral("MnuPass"))->setEnabled(false);
    m_menu.value(QStringLiteral("MnuMem"))->setEnabled(false);
    m_menu.value(QStringLiteral("MnuOpt"))->setEnabled(true);
    bool needed = false;
    try {
        needed = PasswordNeeded();
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
        return false;
    }
    if (!needed) {
        setProtectedMenus(true);
        return false;
    }
    auto* prompt = new PasswordPrompt(this);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    connect(prompt, &QDialog::accepted, this, [this]() { setProtectedMenus(true); });
    prompt->show();
    return true;
}

} // namespace shell
