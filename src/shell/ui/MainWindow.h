#pragma once

#include "accounts/LockCommands.h"
#include "datastore/CurrentLock.h"
#include "shell/Startup.h"

#include <QHash>
#include <QMainWindow>

#include <functional>

class QAction;
class QDockWidget;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace shell {

// The program's main window: the MDI frame, its toolbar, the tree of accounts and locks, the menus
// and pop-up menus. Windows of other subsystems register a factory by their window name
// ("Form1", "SchedTime", "Form20", "Form18", "Form19", "Form21", "GblUsers", "DBMant", "Form9",
// "ComtestForm", "Form15", "Form8"); an entry whose window is not registered stays disabled.
class MainWindow : public QMainWindow,
                   public StartupHost,
                   public datastore::LockWindowHost,
                   public accounts::MainWindowHost {
    Q_OBJECT
public:
    using WindowFactory = std::function<QWidget*(QWidget* parent)>;
    // Set on a child window the program closes (lock change, tree commands), as opposed to a close
    // the user asks for; a window may refuse only the latter.
    static constexpr const char* ProgramCloseProperty = "quillonProgramClose";
    static void registerWindow(const QString& name, WindowFactory factory);
    static bool windowAvailable(const QString& name);

    // The window's initialisation: language, text table and start values.
    MainWindow();
    ~MainWindow() override;

    // The load: the start-up from the settings file on (single instance and splash are main()'s).
    StartupOutcome load();

    // Toolbar button n (1 to 19; separators are QActions too).
    QAction* button(int n) const;
    void setButtonsEnabled(std::initializer_list<int> buttons, bool enabled);
    void setLockButtonsEnabled(bool enabled);    // 4, 6 to 11
    void setAccountButtonsEnabled(bool enabled); // 13, 14

    QTreeWidget* tree() const { return m_tree; }
    QDockWidget* treePanel() const { return m_picture1; }
    QMdiArea* mdiArea() const { return m_mdi; }
    QMenu* treeMenu() const { return m_treMnu; }
    // The Global Users window's pop-up over its names list; each item calls that window's method.
    QMenu* codesMenu() const { return m_popupCodes; }

    // Fills the tree from the index and the account databases; keepSelection re-selects the node.
    void LoadAccountTree(bool keepSelection);
    void showTreePanel();
    void hideTreePanel();

    // Child windows by name.
    QWidget* childWindow(const QString& name) const;
    QWidget* showChild(const QString& name);
    // A registered dialog shown beside the other windows instead of modally.
    QWidget* showModeless(const QString& name);
    void unloadChild(const QString& name);
    void unloadChildren(const QStringList& names);

    // The tree events (public so that tests and the tree menu can drive them).
    void treeDoubleClicked();
    void treeEnterPressed();
    bool openSelectedLock();
    void beginRename();
    void showTreeMenu(const QPoint& globalPos);
    // The tree menu's account and lock commands. New Account and Delete Lock ask for the program
    // password instead, once, after the data folder changed.
    void newAccount();
    void newLock();
    void cloneLock();
    void deleteLock();
    accounts::TreeSelection treeSelection() const;

    // Standard window-menu operations every child window repeats.
    void ExitProgram();
    // The port dialog runs modally from most windows, modeless beside the Programmable Features,
    // Event Log and device windows; a dialog already open comes to the front.
    enum class CommPortDialogMode { Modal, Modeless };
    void ShowCommPortDialog(CommPortDialogMode mode);
    void ShowPasswordChange(int mode);
    void ShowAboutBox();
    void CascadeChildren(QWidget* caller);
    void showHelpTab(int tab);
    // The help page of the window (by its object name).
    void showWindowHelp(const QWidget* window);
    // Contents (F1) and the toolbar's help button: the page of the active child window, or the
    // contents of the help when none is active.
    void showActiveWindowHelp();
    void showModelHelp(const QString& series);
    void showHelpOnHelp();
    // After the data folder changed and while PasswordRecheck is set: re-reads the password row and
    // asks for the program password (modeless). True when the prompt was shown.
    bool PromptPassword();
    void revealMemoryDownload();

    // StartupHost
    void setProtectedMenus(bool enabled) override;
    bool askProgramPassword() override;
    bool maintenanceRequested() override;
    bool showMaintenance() override;
    bool canChangeTimeAndDate() override;
    void changeTimeAndDate() override;

    // LockWindowHost
    bool isLoaded(datastore::LockWindow w) const override;
    bool isAvailable(datastore::LockWindow w) const override;
    bool show(datastore::LockWindow w) override;
    void bringToFront(datastore::LockWindow w) override;
    void closeLockForms() override;
    bool globalUsersLoaded() const override;
    void unloadGlobalUsers() override;

    // MainWindowHost
    void closeLockWindows(bool includeGlobalUsers) override;
    void closeWindowsForNewLock() override;
    void showLockData() override;
    void refreshDeviceGrid() override;
    void setFileMenuEnabled(bool enabled) override;
    void setLockButtonsEnabled(bool enabled, bool alsoDeviceAndUsers) override;
    void loadAccountTree(bool keepSelection) override;
    void clearTreeName() override;
    void commitLockDataEdit() override;
    void promptPassword() override;
    void disableWorkingDirectoryChoice() override;
    void expandAccount(const QString& description) override;
    // The Options window's working-folder change, steps that concern the main window: before it,
    // the lock buttons off and the lock windows closed; after it, the windows closed again and the
    // tree refilled when shown.
    void beforeWorkingFolderChange();
    void afterWorkingFolderChange();
    // Tells the open lock windows (Schedule View, Lock Data, device window) that an option they
    // show changed.
    void notifyOptionsChanged();

    // Notices of the initialisation (a missing language database) wait until the window shows, so
    // that start-up goes on; main() shows them modeless once the window is up.
    QStringList deferredNotices() const { return m_deferred; }
    void showDeferredNotices();

    QString TreeName;
    QString TreeDoorNum = QStringLiteral("0");

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The smallest normal size, or the screen's available size when the screen is smaller.
    void applySmallestSize();
    void buildMenus();
    void buildToolbar();
    void buildTree();
    void refreshButtons();
    void toolbarClicked(int n);
    void labelEdited(QTreeWidgetItem* item);
    void showOptions();
    QAction* makeAction(QMenu* menu, const char* name, int textNo, const QString& english);
    bool openHelpPage(const QString& file, const QString& anchor);

    QMdiArea* m_mdi = nullptr;
    bool m_watchingScreen = false;
    QDockWidget* m_picture1 = nullptr;
    QTreeWidget* m_tree = nullptr;
    QLabel* m_clock = nullptr;
    QAction* m_buttons[20] = {};
    bool m_wanted[20] = {};
    QMenu* m_treMnu = nullptr;
    QMenu* m_popupSendReceive = nullptr;
    QMenu* m_popupCodes = nullptr;
    QHash<QString, QAction*> m_menu;
    QTreeWidgetItem* m_editing = nullptr;
    bool m_filling = false;
    bool m_closing = false;
    QStringList m_deferred;
};

} // namespace shell
