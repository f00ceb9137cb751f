/*
 * Sets up the program's main window, takes it through startup and carries out the operations that
 * the menus of child windows call. The constructor initialises the shared state while holding back
 * its plain notices, then builds menus, toolbar, tree and clock. load() comes next: it registers
 * the window as host and runs the startup, and only a Ready outcome completes the toolbar. Child
 * windows are found by object name such as Form9 or Form16, so those names must stay as they are.
 * Closing unloads the children, clears the current password and quits the application.
 */
#include "shell/ui/MainWindow.h"

#include <QDialog>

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
#include "shell/ui/ChangePasswordDialog.h"
#include "shell/ui/MainWindowShared.h"
#include "shell/ui/OptionsWindow.h"
#include "shell/ui/PasswordPrompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/TranslateForm.h"
#include "texts/ui/Twips.h"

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
#include <QWindow>

namespace shell {

using mainwindow::isSeparatorButton;

namespace {

// GetScreenRes: the primary screen's size in pixels, width "x" height.
QString GetScreenRes()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the result is a null string, so readers of ScreenRes must cope with an
    // empty value.
    if (!screen)
        return {};
    return QStringLiteral("%1x%2").arg(screen->size().width()).arg(screen->size().height());
}

// Keeps the plain notices (OK only) of the initialisation for later and passes everything else on.
class NoticeCollector final : public platform::ForwardingPrompt {
public:
    // Holds references only: both the inner prompt and the list must outlive the collector.
    NoticeCollector(platform::Prompt& inner, QStringList& notices)
        : ForwardingPrompt(inner), m_notices(notices)
    {
    }
    platform::MsgAnswer message(const QString& text, platform::MsgButtons buttons,
                                platform::MsgIcon icon, const QString& title) override
    {
        // A question with other buttons needs a real answer from the user, so it goes through at
        // once. A plain notice is answered Ok without being shown, and of it only the text is
        // kept.
        if (buttons != platform::MsgButtons::Ok)
            return ForwardingPrompt::message(text, buttons, icon, title);
        m_notices.append(text);
        return platform::MsgAnswer::Ok;
    }

private:
    QStringList& m_notices;
};

} // namespace

void MainWindow::showDeferredNotices()
{
    for (const QString& text : std::as_const(m_deferred)) {
        // Not modal, so several notices can stand open together and the loop does not wait. Each
        // box is owned by this window and deletes itself when closed. Icon and title are the same
        // for all, as the collector kept neither.
        auto* box = new QMessageBox(QMessageBox::Critical, texts::ProgramTitle, text,
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("DeferredNotice"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    }
    // Emptied so that a second call does not show the same notices again.
    m_deferred.clear();
}

MainWindow::MainWindow()
{
    setObjectName(QStringLiteral("MDIForm1"));
    // Registered before the initialisation below, and again in load().
    accounts::setMainWindowHost(this);
    // Watches for F1 in the program's dialogs (see eventFilter).
    qApp->installEventFilter(this);
    {
        platform::Prompt& inner = platform::prompt();
        NoticeCollector collector(inner, m_deferred);
        // The program-wide prompt points at a local object from here on. The inner prompt has to
        // be put back before the block ends, or the global pointer would refer to a destroyed
        // collector.
        platform::setPrompt(&collector);
        InitialiseMainState();
        platform::setPrompt(&inner);
    }
    datastore::current().ScreenRes = GetScreenRes();
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    // A child window taller or wider than the work area (a small screen, a large font or scale)
    // keeps its layout, and the area scrolls to the rest of it.
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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
    // The timer first fires after a second; without this the clock would start out blank.
    m_clock->setText(QTime::currentTime().toString(QStringLiteral("h:mm AP")));
    // Comes after the menus, toolbar and tree are built, so that their captions exist to be
    // translated.
    texts::TranslateForm(this);
    setWindowTitle(MainWindowTitle());
    applySmallestSize();
    resize(1024, 720);
}

MainWindow::~MainWindow()
{
    // Clears a registration only if it still names this window, so a host set by someone else
    // survives. Left in place, the pointer would dangle.
    if (datastore::lockWindowHost() == this)
        datastore::setLockWindowHost(nullptr);
    if (accounts::mainWindowHost() == this)
        accounts::setMainWindowHost(nullptr);
}

StartupOutcome MainWindow::load()
{
    // Both hosts are set before RunStartup, so that startup steps which open windows already find
    // this one.
    datastore::setLockWindowHost(this);
    accounts::setMainWindowHost(this);
    accounts::ui::installAccountDialogs();
    const StartupOutcome outcome = RunStartup(*this);
    if (outcome != StartupOutcome::Ready) {
        // Anything but Ready skips the tooltips and button states below, but the Options menu
        // stays within reach.
        m_menu.value(QStringLiteral("MnuOpt"))->setEnabled(true);
        return outcome;
    }
    m_tree->setToolTip(texts::LangText(2317));
    setLockButtonsEnabled(false);
    setAccountButtonsEnabled(false);
    // The text number advances only for real buttons, which keeps the texts in one unbroken run.
    // If button 4 were a separator, button 3 would get text 2320 and button 5 text 2321.
    int tip = 2318;
    for (int n = 1; n <= 19; ++n)
        if (!isSeparatorButton(n))
            m_buttons[n]->setToolTip(texts::LangText(tip++));
    return outcome;
}

// Only the port, password and memory items follow the flag, and two of them also need their window
// registered. The remaining items are set the same way for true and false.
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
    m_menu.value(QStringLiteral("MnuTime"))->setEnabled(true);
    m_menu.value(QStringLiteral("MnuDate"))->setEnabled(true);
}

bool MainWindow::askProgramPassword()
{
    // The prompt consults PasswordMode when Enter is pressed, so the mode is set before it opens.
    state().PasswordMode = 0;
    // During startup this window may not be on screen yet; the prompt then gets no parent and
    // stands on its own.
    PasswordPrompt prompt(isVisible() ? this : nullptr);
    return prompt.exec() == QDialog::Accepted;
}

bool MainWindow::maintenanceRequested()
{
    const Qt::MouseButtons b = QGuiApplication::mouseButtons();
    // True only while both buttons are held down together at the moment of the call.
    return (b & Qt::LeftButton) && (b & Qt::RightButton);
}

bool MainWindow::canChangeTimeAndDate()
{
    return true;
}

void MainWindow::changeTimeAndDate()
{
    // The PC clock questions of the link: the time first, then the date.
    locklink::ChangeTime();
    locklink::ChangeDate();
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

// First half of a pair around a folder change: the lock buttons go off and the lock windows close
// while the old folder still applies. afterWorkingFolderChange() completes it.
void MainWindow::beforeWorkingFolderChange()
{
    setLockButtonsEnabled(false, true);
    closeLockWindows(true);
}

void MainWindow::afterWorkingFolderChange()
{
    closeLockWindows(true);
    // The tree is read again only while its panel is showing; otherwise it is left as it is.
    if (m_picture1->isVisible())
        LoadAccountTree(false);
}

void MainWindow::promptPassword()
{
    PromptPassword();
}

void MainWindow::disableWorkingDirectoryChoice()
{
    // Acts on an options window that exists now. One created later is not affected, and without
    // one the call does nothing.
    if (QWidget* options = findChild<QWidget*>(QStringLiteral("Form2")))
        if (QWidget* frame = options->findChild<QWidget*>(QStringLiteral("Frame3")))
            frame->setEnabled(false);
}

// Standard window-menu operations.
void MainWindow::ExitProgram()
{
    // Goes through closeEvent(), so leaving by the menu does the same clean-up as closing the
    // window.
    close();
}

void MainWindow::applySmallestSize()
{
    // Given in twips; at 15 to a pixel this is 795x606. If the screen offers 1280x600 and the
    // frame takes 2x32, the bound is 1278x568 and the minimum becomes 795x568.
    QSize smallest(texts::px(11925), texts::px(9090));
    if (const QScreen* on = screen()) {
        // The frame around the window (title bar and borders) must fit as well.
        const QSize frame = frameGeometry().size() - geometry().size();
        smallest = smallest.boundedTo(on->availableSize() - frame);
    }
    setMinimumSize(smallest);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Repeated here because the constructor's call ran before the window had a frame to measure.
    applySmallestSize();
    // The native handle exists only once the window has been created, and show events recur. The
    // flag keeps the screen change connected a single time.
    if (QWindow* handle = windowHandle(); handle && !m_watchingScreen) {
        m_watchingScreen = true;
        connect(handle, &QWindow::screenChanged, this, [this] { applySmallestSize(); });
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Unloading children or quitting can bring another close event while the first is still being
    // handled; that one is accepted without repeating the clean-up.
    if (m_closing) {
        event->accept();
        return;
    }
    m_closing = true;
    delete findChild<OptionsWindow*>(QStringLiteral("Form2"));
    // A busy device window cancels its transfer here; the transfer returns before the program ends.
    unloadChildren({QStringLiteral("Form1"), QStringLiteral("Form21")});
    // Cleared after the children are unloaded, so the password is still there while they shut
    // down.
    datastore::current().CurPassword.clear();
    datastore::setLockWindowHost(nullptr);
    event->accept();
    QApplication::quit();
}

void MainWindow::ShowCommPortDialog(CommPortDialogMode mode)
{
    // An open dialog is brought forward whatever mode is asked for, so there is never a second
    // Form9 from here.
    if (auto* open = findChild<QDialog*>(QStringLiteral("Form9"))) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    if (mode == CommPortDialogMode::Modal) {
        showChild(QStringLiteral("Form9"));
        return;
    }
    showModeless(QStringLiteral("Form9"));
}

void MainWindow::ShowPasswordChange(int mode)
{
    // Set before the window shows, and also when an open one is reused: change() reads the mode
    // only when it runs, so the reused window then acts on the newly chosen password.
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
    // The box lives on the stack and exec() blocks, so the signal can arrive only during this call
    // and the connection ends with the box.
    connect(&about, &AboutBox::memoryDownloadRevealed, this, &MainWindow::revealMemoryDownload);
    about.exec();
}

void MainWindow::revealMemoryDownload()
{
    QAction* mem = m_menu.value(QStringLiteral("MnuMem"));
    mem->setVisible(true);
    // The item appears in any case but can be chosen only if Form15 is registered.
    mem->setEnabled(windowAvailable(QStringLiteral("Form15")));
}

bool MainWindow::openHelpPage(const QString& file, const QString& anchor)
{
    // Checked before launching, so that a missing page gets its own message instead of a launcher
    // failure.
    if (!QFileInfo::exists(file)) {
        platform::tell(helpFailureText(HelpFailure::PageMissing, file),
                       platform::MsgIcon::Exclamation, texts::ProgramTitle);
        return false;
    }
    QUrl url = QUrl::fromLocalFile(file);
    // The anchor is set as the URL's fragment, giving for example help.html#find. Added to the
    // file name, the # would be encoded as part of the path.
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    bool opened = false;
    {
        // The inner block ends the busy pointer before a failure message can appear.
        platform::BusyPointer busy;
        opened = QDesktopServices::openUrl(url);
    }
    if (!opened) {
        // Nothing took the page (no launcher, no browser): say so, and where the page is, so it
        // can be opened by hand. A launcher that fails later says so itself (PageLauncher).
        platform::tell(helpFailureText(HelpFailure::NoLauncher, file),
                       platform::MsgIcon::Exclamation, texts::ProgramTitle);
        return false;
    }
    return true;
}

void MainWindow::showHelpTab(int tab)
{
    // Callers pass plain numbers, 0, -1 or -2 from the menus, which must be values of HelpTab;
    // file and anchor both follow from it.
    const auto helpTab = static_cast<HelpTab>(tab);
    openHelpPage(helpTabFile(helpTab), anchorOf(helpTab));
}

void MainWindow::showWindowHelp(const QWidget* window)
{
    // A null window stands for the main window itself, whose own object name then selects the
    // page.
    openHelpPage(windowHelpFile(window ? window->objectName() : objectName()), QString());
}

void MainWindow::showActiveWindowHelp()
{
    // With no active child window, or an empty one, the help opens at tab 0.
    QMdiSubWindow* sub = m_mdi->activeSubWindow();
    if (sub && sub->widget())
        showWindowHelp(sub->widget());
    else
        showHelpTab(0);
}

void MainWindow::showModelHelp(const QString& series)
{
    openHelpPage(modelHelpFile(series), QString());
}

void MainWindow::showHelpOnHelp()
{
    openHelpPage(helpOnHelpFile(), QString());
}

// Returns true when a prompt was opened, not when a password was accepted. False means either that
// no password is needed or that the database could not tell; only the first case enables the
// protected items.
bool MainWindow::PromptPassword()
{
    // Locked before anything is asked, so that a database failure or a dismissed prompt leaves
    // these items disabled.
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
    // The prompt is modeless and this function returns before it is answered, so the unlocking
    // hangs on its accepted signal.
    connect(prompt, &QDialog::accepted, this, [this]() { setProtectedMenus(true); });
    prompt->show();
    return true;
}

} // namespace shell
