/*
 * Builds the main window's menus and toolbar, decides which toolbar buttons are enabled and
 * carries out their clicks. The button numbers 1 to 19 tie the parts together: buildToolbar stores
 * an action under each, windowOfButton names the window it needs and toolbarClicked runs its
 * command. What callers ask for is kept in m_wanted, and refreshButtons combines that with the
 * registered window factories to set the real state. Menu actions are kept in m_menu by object
 * name for later lookup. The factories need to be registered before buildMenus and buildToolbar
 * run, because both read them while building.
 */
#include "shell/ui/MainWindow.h"

#include "datastore/State.h"
#include "link/PcClock.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"
#include "platform/Prompt.h"
#include "shell/ui/MainWindowShared.h"
#include "shell/ui/OptionsWindow.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/TranslateForm.h"

#include <QAction>
#include <QCursor>
#include <QDesktopServices>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <QWhatsThis>

// The main window's menu bar, pop-up menus and toolbar.
namespace shell {

using mainwindow::isSeparatorButton;

namespace {

// Which window each command button opens (empty: the button needs no window of another subsystem).
QString windowOfButton(int n)
{
    // The names are the keys of the window registry, so a name that differs from the registered
    // one leaves its button disabled. Buttons 7 and 8 share one window. Buttons 1, 2 and 19 fall
    // to the default because their commands open no registered window.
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

} // namespace

// The object name is also the key in m_menu and so has to be unique: a second action of the same
// name would replace the first in the table, though both would stay in their menus. The menu owns
// the action it returns.
QAction* MainWindow::makeAction(QMenu* menu, const char* name, int textNo, const QString& english)
{
    QAction* a = menu->addAction(english);
    a->setObjectName(QString::fromLatin1(name));
    // With text number 0 the action is not tagged for the text table and keeps the caption passed
    // in, as the items of the tree menu do.
    if (textNo > 0)
        texts::tagAction(a, textNo, english);
    m_menu.insert(a->objectName(), a);
    return a;
}

void MainWindow::buildMenus()
{
    // A top-level menu is stored in m_menu through its menuAction, since disabling that action
    // disables the whole menu; setFileMenuEnabled relies on this for MnuFile.
    auto topMenu = [this](const char* name, int textNo, const QString& english) {
        QMenu* m = menuBar()->addMenu(english);
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        texts::tagAction(m->menuAction(), textNo, english);
        m_menu.insert(m->objectName(), m->menuAction());
        return m;
    };
    QMenu* file = topMenu("MnuFile", 1000, QStringLiteral("&File"));
    connect(makeAction(file, "MnuFileQuit", 1013, QStringLiteral("E&xit")), &QAction::triggered,
            this, &MainWindow::ExitProgram);

    QMenu* opt = topMenu("MnuOpt", 1017, QStringLiteral("&Options"));
    connect(makeAction(opt, "MnuComm", 1018, QStringLiteral("Comm &Port")), &QAction::triggered,
            this, [this]() { ShowCommPortDialog(CommPortDialogMode::Modal); });
    connect(makeAction(opt, "MnuComtest", 1019, QStringLiteral("Co&mm Test")), &QAction::triggered,
            this, [this]() { showChild(QStringLiteral("ComtestForm")); });
    // Starts hidden but fully connected, so making the action visible is enough to bring it into
    // use.
    QAction* mem = makeAction(opt, "MnuMem", 0, QStringLiteral("Memory Download"));
    mem->setVisible(false);
    connect(mem, &QAction::triggered, this, [this]() { showChild(QStringLiteral("Form15")); });
    // makeAction creates plain items only, so this submenu repeats by hand what topMenu does: the
    // name on both menu and action, the text tag and the entry in m_menu.
    QMenu* pass = opt->addMenu(QStringLiteral("Password &Setup"));
    pass->setObjectName(QStringLiteral("MnuPass"));
    pass->menuAction()->setObjectName(QStringLiteral("MnuPass"));
    texts::tagAction(pass->menuAction(), 1020, QStringLiteral("Password &Setup"));
    m_menu.insert(QStringLiteral("MnuPass"), pass->menuAction());
    connect(makeAction(pass, "MnuQuillonPass", 1021, QStringLiteral("Quillon Password")),
            &QAction::triggered, this, [this]() { ShowPasswordChange(0); });
    connect(makeAction(pass, "MnuSuperPass", 1022, QStringLiteral("Supervisor Password")),
            &QAction::triggered, this, [this]() { ShowPasswordChange(1); });
    QAction* time = makeAction(opt, "MnuTime", 1023, QStringLiteral("Change &Time"));
    QAction* date = makeAction(opt, "MnuDate", 1024, QStringLiteral("Change &Date"));
    connect(time, &QAction::triggered, this, []() { locklink::ChangeTime(); });
    connect(date, &QAction::triggered, this, []() { locklink::ChangeDate(); });
    makeAction(opt, "MnuTimeDate", 1025, QStringLiteral("Change Time and Date"))->setVisible(false);

    QMenu* help = topMenu("MnuHelp", 1039, QStringLiteral("&Help"));
    QAction* cont = makeAction(help, "MnuHelpCont", 1040, QStringLiteral("&Contents"));
    cont->setShortcut(Qt::Key_F1);
    connect(cont, &QAction::triggered, this, &MainWindow::showActiveWindowHelp);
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
    // Read once, while the menus are built, and copied into the click handler below; a changed
    // setting shows only when the menus are built again.
    const QString address = platform::ProfileFile::read(
        platform::programFolder() + QStringLiteral("Brevik.ini"), QStringLiteral("Settings"),
        QStringLiteral("WebAddress"), QString());
    web->setEnabled(
        !address.isEmpty()); // the maker's address is a setting; without one there is nowhere to go
    connect(web, &QAction::triggered, this, [address]() {
        // openUrl reports false when the desktop could not open the address; the message then
        // names the address that was tried.
        if (!QDesktopServices::openUrl(QUrl(address)))
            platform::tell(texts::LangText(3473).arg(address), platform::MsgIcon::Exclamation,
                           texts::ProgramTitle);
    });
    connect(makeAction(help, "MnuHelponHelp", 1048, QStringLiteral("&Help on Help")),
            &QAction::triggered, this, &MainWindow::showHelpOnHelp);
    connect(makeAction(help, "MnuAbout", 1049, QStringLiteral("&About")), &QAction::triggered, this,
            &MainWindow::ShowAboutBox);

    // Pop-up menus.
    m_popupSendReceive = new QMenu(this);
    // Toolbar button 4 opens this menu at the mouse pointer. The two entries take their enabled
    // state from the registry here, once, unlike the toolbar buttons, which refreshButtons sets
    // again on each change.
    m_popupSendReceive->setObjectName(QStringLiteral("PopupSendReceive"));
    texts::tagAction(m_popupSendReceive->menuAction(), 1064, QStringLiteral("Send/Receive"));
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
    // One row for each entry; a null caption makes a separator. The argument is passed on as it
    // stands, except that -2 calls the method without one. So "Generate All New Codes" calls
    // GenCodes(-1), "Generate Selected New Codes" calls GenCodes(0) and "Delete Codes" calls
    // DelCodes().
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
        // The method name is kept on the action so that the aboutToShow handler can check it
        // without the table, which is gone once buildMenus returns. Separators get no such
        // property.
        a->setProperty("method", QByteArray(c.method));
        // The window is looked up at each click, not captured, because it can be closed and
        // created again during the life of this menu. The captured method pointer stays valid
        // because it points to a string literal.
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
    // Worked out afresh each time the menu opens, as the Global Users window may have come or gone
    // since. With no such window open, the commands are all disabled.
    connect(m_popupCodes, &QMenu::aboutToShow, this, [this]() {
        QWidget* users = childWindow(QStringLiteral("GblUsers"));
        for (QAction* a : m_popupCodes->actions()) {
            const QByteArray method = a->property("method").toByteArray();
            if (method.isEmpty())
                continue;
            bool offered = false;
            if (users) {
                const QMetaObject* meta = users->metaObject();
                // indexOfMethod compares whole signatures, not bare names, so both forms are
                // tried: for GenCodes first "GenCodes()", then "GenCodes(int)". It finds only
                // methods known to the meta-object system, such as slots and Q_INVOKABLE methods.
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
    // Each button's caption (from the text table) under its icon.
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Tree and Hide Tree are told apart by their icons as well as by their captions.
    const QStyle::StandardPixmap icons[] = {QStyle::SP_DirOpenIcon,
                                            QStyle::SP_ArrowLeft,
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
    const char* const captions[] = {"Tree",       "Hide Tree", "Send/Receive",  "Lock Data",
                                    "Time Zones", "Schedules", "Schedule View", "Features",
                                    "Event Log",  "Carrel",    "Global Users",  "Options",
                                    "Database",   "Help"};
    // These two counters advance only for real buttons, so icons, captions and text numbers stay
    // in step across the separators. Button 4, for example, is the third real button and gets
    // captions[2], "Send/Receive", and text 2305. The numbers that isSeparatorButton leaves over
    // must not exceed the 14 entries of the arrays, and a new button needs an entry in both at the
    // matching place.
    int image = 0;
    int textNo = 2303;
    for (int n = 1; n <= 19; ++n) {
        if (isSeparatorButton(n)) {
            m_buttons[n] = bar->addSeparator();
            m_buttons[n]->setObjectName(QStringLiteral("Button%1").arg(n));
            continue;
        }
        const QString caption = QString::fromLatin1(captions[image]);
        QAction* a = bar->addAction(style()->standardIcon(icons[image++]), caption);
        a->setObjectName(QStringLiteral("Button%1").arg(n));
        texts::tagAction(a, textNo++, caption);
        connect(a, &QAction::triggered, this, [this, n]() { toolbarClicked(n); });
        m_buttons[n] = a;
        // Each command button starts as wanted; whether it is really enabled is settled by
        // refreshButtons after the loop.
        m_wanted[n] = true;
    }
    refreshButtons();
}

QAction* MainWindow::button(int n) const
{
    // Slot 0 of the array is unused, so that the index equals the button number. The result is
    // also null before buildToolbar has run.
    return n >= 1 && n <= 19 ? m_buttons[n] : nullptr;
}

void MainWindow::refreshButtons()
{
    for (int n = 1; n <= 19; ++n) {
        if (!m_buttons[n] || isSeparatorButton(n))
            continue;
        const QString w = windowOfButton(n);
        // A button is enabled when callers want it and its window is registered. For example,
        // setLockButtonsEnabled(true) sets m_wanted[9], but without a factory for Form20 button 9
        // stays disabled. Button 16 is exempt from the registry test because its click goes to
        // showOptions and not to showChild.
        m_buttons[n]->setEnabled(m_wanted[n] && (w.isEmpty() || windowAvailable(w) || n == 16));
    }
}

// Records the wish before refreshing, so it is remembered even where the window is not registered
// yet and takes effect at a later refresh. Numbers outside 1 to 19 are ignored.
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

void MainWindow::toolbarClicked(int n)
{
    datastore::State& s = datastore::current();
    // Held in an optional so that a branch can drop the busy pointer before it shows a message or
    // dialog and waits for the user. Button 4 only opens a menu and never sets it.
    std::optional<platform::BusyPointer> busy;
    if (n != 4)
        busy.emplace();
    switch (n) {
    case 1:
        LoadAccountTree(false);
        showTreePanel();
        // Tested after LoadAccountTree and cleared once the user has been told, so the notice does
        // not return on the next click unless the flag has been set again.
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
        // The Global Users window is closed before Lock Data opens, so this button never leaves
        // both open side by side unless the former refuses its close.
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
        // Buttons 13 and 14 each close the other's window first, so Form21 and GblUsers take
        // turns.
        unloadChild(QStringLiteral("GblUsers"));
        showChild(QStringLiteral("Form21"));
        break;
    case 14:
        unloadChild(QStringLiteral("Form21"));
        showChild(QStringLiteral("GblUsers"));
        break;
    case 16:
    case 17: {
        // Both commands can change the data beneath the open windows, so those go first.
        // unloadChildren reaches only windows inside the MDI area.
        unloadChildren({QStringLiteral("GblUsers"), QStringLiteral("Form1"),
                        QStringLiteral("Form2"), QStringLiteral("SchedTime"),
                        QStringLiteral("Form20"), QStringLiteral("Form18"),
                        QStringLiteral("Form19"), QStringLiteral("Form21")});
        // Catches an options window that hangs below the main window but outside the MDI area.
        // When there is none, findChild gives null and the delete does nothing.
        delete findChild<OptionsWindow*>(QStringLiteral("Form2"));
        // The tree is hidden while the window is up and comes back when it closes, read afresh:
        // the data folder or the accounts may have changed meanwhile.
        const bool treeShown = !m_picture1->isHidden();
        hideTreePanel();
        busy.reset();
        if (n == 16)
            showOptions();
        else
            showMaintenance();
        // Needs the state taken before hideTreePanel, or the tree would never come back. Once
        // m_closing is set the accounts are not read again.
        if (treeShown && !m_closing) {
            LoadAccountTree(false);
            showTreePanel();
        }
        break;
    }
    case 19:
        showActiveWindowHelp();
        break;
    default:
        break;
    }
}

void MainWindow::setFileMenuEnabled(bool enabled)
{
    // The lookup gives a null pointer until buildMenus has added MnuFile, so the menus must exist
    // before this is called.
    m_menu.value(QStringLiteral("MnuFile"))->setEnabled(enabled);
}

void MainWindow::setLockButtonsEnabled(bool enabled, bool alsoDeviceAndUsers)
{
    setLockButtonsEnabled(enabled);
    if (alsoDeviceAndUsers)
        setAccountButtonsEnabled(enabled);
}

} // namespace shell
