/*
 * Builds a tabbed window for compacting, repairing, backing up, restoring, exporting and importing
 * accounts, and hands itself to the maintenance commands as their Host. A button click collects
 * the ticked rows of its tab where the command needs them, calls a free function, and that
 * function calls back for status text, passwords, lock choice and progress. The lists mirror index
 * files on disk, so they are read again on tab changes and after commands that may have changed
 * those files. The target of a text import travels through the shared datastore state rather than
 * through return values: the dialogs opened here set it and the import reads it afterwards.
 */
#include "maintenance/ui/MaintenanceDialog.h"

#include "accounts/LockCommands.h"
#include "accounts/ui/NewAccountDialog.h"
#include "accounts/ui/OpenAccountDialog.h"
#include "accounts/ui/OpenLockDialog.h"
#include "datastore/State.h"
#include "maintenance/AccountEdit.h"
#include "maintenance/AccountExport.h"
#include "maintenance/AccountImport.h"
#include "maintenance/BackupRestore.h"
#include "maintenance/CompactRepair.h"
#include "maintenance/UserListExport.h"
#include "maintenance/UserListImport.h"
#include "platform/Prompt.h"
#include "shell/ShellState.h"
#include "shell/ui/AboutBox.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/PasswordPrompt.h"
#include "shell/ui/TranslationEditor.h"
#include "texts/TextTable.h"
#include "texts/ui/ProgressWindow.h"
#include "texts/ui/TranslateForm.h"
#include "texts/ui/Twips.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWhatsThis>

namespace maintenance::ui {

namespace {

QPushButton* commandButton(QWidget* parent, const char* objectName, int textNo,
                           const QString& english)
{
    auto* b = new QPushButton(english, parent);
    b->setObjectName(QString::fromLatin1(objectName));
    texts::tagWidget(b, textNo);
    // In a QDialog push buttons are auto-default unless told otherwise, so without this the Enter
    // key could start a compact or a restore.
    b->setAutoDefault(false);
    return b;
}

// A textNo of 0 leaves the action untagged, so it keeps the English caption given here; the
// Translation entry uses this.
QAction* menuAction(QMenu* menu, const char* objectName, int textNo, const QString& english)
{
    QAction* a = menu->addAction(english);
    a->setObjectName(QString::fromLatin1(objectName));
    if (textNo > 0)
        texts::tagAction(a, textNo, english);
    return a;
}

// The program's progress window with Cancel, modal over the whole program while it stands.
class WindowProgress final : public Progress {
public:
    // The import runs in the same thread as the window, so events are processed once right after
    // show(); otherwise nothing would be drawn until the first step. Cancel is offered before the
    // window appears.
    WindowProgress(QWidget* parent, const QString& text) : m_window(parent)
    {
        m_window.setWindowModality(Qt::ApplicationModal);
        m_window.m_messageLabel->setText(text);
        m_window.m_progressBar->setMaximum(kSteps);
        m_window.offerCancel();
        m_window.show();
        platform::prompt().processEvents();
    }
    // Returns true when the user has asked to cancel, which the import's block hook passes on to
    // the reader as the order to stop. The bar shows done in thousandths of total: 262144 of
    // 1048576 bytes gives 250. A done beyond total is held at the maximum, and a total of 0 leaves
    // the bar alone while events are still processed.
    bool step(qint64 done, qint64 total) override
    {
        if (total > 0)
            m_window.m_progressBar->setValue(static_cast<int>(qMin(done, total) * kSteps / total));
        // Lets the bar repaint and a click on Cancel arrive.
        platform::prompt().processEvents();
        return m_window.cancelRequested();
    }

private:
    // Progress is scaled to a fixed range because byte counts are 64-bit while QProgressBar takes
    // int. The multiplication is done in qint64, before the cast.
    static constexpr qint64 kSteps = 1000;
    texts::ProgressWindow m_window;
};

// The search starts at the parent, so w itself is not considered. It gives nullptr for a null w or
// when no MainWindow is among the ancestors, and callers have to check for that.
shell::MainWindow* mainWindowOf(QWidget* w)
{
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* main = qobject_cast<shell::MainWindow*>(p))
            return main;
    return nullptr;
}

} // namespace

MaintenanceDialog::MaintenanceDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DBMant"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    texts::tagWidget(this, 1377);
    setWindowTitle(QStringLiteral("Select Accounts"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    // The menus have to exist before the first tabChanged() call below, which switches the delete
    // and rename actions.
    buildMenus(bar);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("dbTabs"));
    // The order of the addTab calls has to match the tab constants: the page index that QTabWidget
    // reports is compared with them directly, and buildTab() uses the same constants to pick list
    // and captions. Each call also fills in the button members whose addresses it gets, so the
    // connects further down must stay after these lines.
    m_tabs->addTab(buildTab(CompactTab, {&m_compactAllButton, &m_compactSelectedButton,
                                         &m_repairAllButton, &m_repairSelectedButton}),
                   QStringLiteral("Compact/Repair"));
    m_tabs->addTab(buildTab(BackupTab, {&m_fullBackupButton, &m_backupSelectedButton}),
                   QStringLiteral("Backup"));
    m_tabs->addTab(buildTab(RestoreTab, {&m_fullRestoreButton, &m_restoreSelectedButton}),
                   QStringLiteral("Restore"));
    m_tabs->addTab(buildTab(ExportTab, {&m_exportTextButton, &m_exportAccountsButton}),
                   QStringLiteral("Export"));
    m_tabs->addTab(buildTab(ImportTab, {&m_importLockFileButton, &m_importAccountButton,
                                        &m_importIndexButton, &m_importCsvButton}),
                   QStringLiteral("Import"));
    layout->addWidget(m_tabs, 1);
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
    m_statusBar->setSizeGripEnabled(true);
    layout->addWidget(m_statusBar);

    // Commands that are designed disabled: nothing in the program enables them.
    m_importLockFileButton->setEnabled(false);
    m_importCsvButton->setEnabled(false);

    connect(m_compactAllButton, &QPushButton::clicked, this, [this] { CompactAll(*this); });
    connect(m_compactSelectedButton, &QPushButton::clicked, this,
            [this] { CompactSelected(tickedRows(CompactTab), *this); });
    connect(m_repairAllButton, &QPushButton::clicked, this, [this] { RepairAll(*this); });
    connect(m_repairSelectedButton, &QPushButton::clicked, this,
            [this] { RepairSelected(tickedRows(CompactTab), *this); });
    // A successful full backup turns Backup Selected on at once; tabChanged() may have turned it
    // off because there was no backup index, and it does not run again while the tab stays the
    // same.
    connect(m_fullBackupButton, &QPushButton::clicked, this, [this] {
        if (FullBackup(*this))
            m_backupSelectedButton->setEnabled(true);
    });
    m_backupSelectedButton->setToolTip(texts::LangText(3051));
    connect(m_backupSelectedButton, &QPushButton::clicked, this, [this] {
        // The command leaves its at-work text with its closing message; once that message has
        // been read the status line says what was done (a failure has said so already).
        if (BackupSelected(tickedRows(BackupTab), *this))
            status(texts::LangText(1624));
    });
    connect(m_fullRestoreButton, &QPushButton::clicked, this, [this] { FullRestore(*this); });
    connect(m_restoreSelectedButton, &QPushButton::clicked, this,
            &MaintenanceDialog::restoreSelected);
    connect(m_exportTextButton, &QPushButton::clicked, this, &MaintenanceDialog::exportText);
    connect(m_exportAccountsButton, &QPushButton::clicked, this,
            [this] { ExportAccounts(tickedRows(ExportTab), *this); });
    connect(m_importAccountButton, &QPushButton::clicked, this, [this] {
        if (importState().ImportFolder.isEmpty())
            m_lists[ImportTab]->clear();
        ImportAccountFile(*this);
    });
    connect(m_importIndexButton, &QPushButton::clicked, this, &MaintenanceDialog::importBrevik);
    connect(m_importCsvButton, &QPushButton::clicked, this, [this] { ImportCsv(*this); });
    connect(m_importLockFileButton, &QPushButton::clicked, this, [this] { ImportLockFile(*this); });

    // Runs once all widgets exist and carry their text numbers. The button widths are measured
    // after it, since a caption changed later could need more room than was measured.
    texts::TranslateForm(this);
    m_lists[CompactTab]->setToolTip(texts::LangText(1378));
    // Its caption was spaced out to wrap on a narrow button; a layout gives it its room.
    m_importIndexButton->setText(m_importIndexButton->text().simplified());
    // The buttons are as wide as designed, or as their translated captions need.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setMinimumWidth(qMax(texts::px(1630), b->minimumSizeHint().width()));
    // The tab captions are set by hand, page 0 from text 1117 up to page 4 from text 1121. A
    // missing text, or a text table without a language, leaves the English caption from addTab.
    const QStringList tabTexts{texts::LangText(1117), texts::LangText(1118), texts::LangText(1119),
                               texts::LangText(1120), texts::LangText(1121)};
    for (int t = 0; t < 5; ++t)
        if (!tabTexts[t].isEmpty() && !texts::textTable().noLanguage)
            m_tabs->setTabText(t, tabTexts[t]);

    datastore::State& s = datastore::current();
    s.TextExportMode = false;
    s.TextImportMode = false;

    // Connected only now because QTabWidget already emits currentChanged when its first page is
    // added, at which point the status bar and the other lists did not exist. The first tab
    // therefore needs the explicit call that follows.
    connect(m_tabs, &QTabWidget::currentChanged, this, &MaintenanceDialog::tabChanged);
    tabChanged(CompactTab);

    WriteFolderKeys();
    // Folders that are not there yet are created on opening; the text import, for one, starts its
    // file dialog in importFolder().
    for (const QString& folder : {importFolder(), exportFolder(), backupFolder()})
        if (!QFileInfo(folder).isDir())
            maintenance::CreateDir(folder);

    if (shell::MainWindow* main = mainWindowOf(this))
        main->setButtonsEnabled({4, 6, 7, 8, 9, 10, 11, 13, 14}, false);
    // The layout's own size wins when translated captions make it larger than the designed
    // minimum.
    resize(sizeHint().expandedTo(QSize(texts::px(5850), texts::px(2940))));
}

MaintenanceDialog::~MaintenanceDialog()
{
    // However the window ends, the account-open counter starts again.
    maintenance::ResetIni();
}

void MaintenanceDialog::buildMenus(QMenuBar* bar)
{
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("MnuFile"));
    file->menuAction()->setObjectName(QStringLiteral("MnuFile"));
    texts::tagAction(file->menuAction(), 1000, QStringLiteral("&File"));
    m_deleteAction =
        menuAction(file, "MnuFileDel", 1070, QStringLiteral("&Delete Selected Accounts"));
    m_renameAction =
        menuAction(file, "MnuRenAcct", 1071, QStringLiteral("&Rename Selected Account"));
    file->addSeparator();
    QAction* exit = menuAction(file, "MnuFileExit", 1013, QStringLiteral("E&xit"));
    connect(m_deleteAction, &QAction::triggered, this, &MaintenanceDialog::deleteSelected);
    connect(m_renameAction, &QAction::triggered, this, &MaintenanceDialog::renameSelected);
    connect(exit, &QAction::triggered, this, &QDialog::reject);

    QMenu* language = bar->addMenu(QStringLiteral("&Language"));
    language->setObjectName(QStringLiteral("MnuLang"));
    QAction* translation = menuAction(language, "MnuLangTrans", 0, QStringLiteral("&Translation"));
    connect(translation, &QAction::triggered, this, [this] {
        shell::TranslationEditor editor(this);
        editor.exec();
    });

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("MnuHelp"));
    texts::tagAction(help->menuAction(), 1039, QStringLiteral("&Help"));
    QAction* contents = menuAction(help, "MnuHelpCont", 1040, QStringLiteral("&Contents"));
    QAction* index = menuAction(help, "MnuHelpIndex", 1041, QStringLiteral("&Index"));
    QAction* find = menuAction(help, "MnuHelpFind", 1042, QStringLiteral("&Find"));
    QAction* whats = menuAction(help, "MnuHelpWhats", 1044, QStringLiteral("&Whats This Help"));
    help->addSeparator();
    QAction* web = menuAction(help, "MnuHelpWeb", 1069, QStringLiteral("On The &Web"));
    QAction* helpOnHelp = menuAction(help, "MnuHelponHelp", 1048, QStringLiteral("Help &on Help"));
    QAction* about = menuAction(help, "MnuAbout", 1049, QStringLiteral("&About"));
    web->setEnabled(false);
    helpOnHelp->setEnabled(false);
    // The main window is looked up when the entry is chosen, not when the menu is built, and
    // without one the entry does nothing. Index passes -2 and Find passes -1 in place of a tab
    // number.
    auto showHelp = [this](int tab) {
        if (shell::MainWindow* main = mainWindowOf(this))
            main->showHelpTab(tab);
    };
    connect(contents, &QAction::triggered, this, [this] {
        if (shell::MainWindow* main = mainWindowOf(this))
            main->showWindowHelp(this);
    });
    connect(index, &QAction::triggered, this, [showHelp] { showHelp(-2); });
    connect(find, &QAction::triggered, this, [showHelp] { showHelp(-1); });
    connect(whats, &QAction::triggered, this, [] { QWhatsThis::enterWhatsThisMode(); });
    connect(about, &QAction::triggered, this, [this] {
        shell::AboutBox box(this);
        box.exec();
    });
}

// Makes one page with a checkable list on the left and its buttons in a column on the right. The
// pointers in buttons are paired by position with the tab's row in buttonInfo: the fourth pointer
// of the import tab gets the entry "cmdImpCSV". A new button needs an entry at the same position
// in both places, and a list longer than its row would index past the end.
QWidget* MaintenanceDialog::buildTab(int tab, std::initializer_list<QPushButton**> buttons)
{
    struct ButtonInfo {
        const char* name;
        int textNo;
        const char* english;
    };
    static const QVector<QVector<ButtonInfo>> buttonInfo = {
        {{"CompAll", 1113, "&Compact All"},
         {"CompSel", 1114, "Compact &Selected"},
         {"RepAll", 1115, "&Repair All"},
         {"RepSel", 1116, "Repair S&elected"}},
        {{"cmdFullBackup", 1111, "&Full Backup"}, {"cmdSelBackup", 1112, "Backup &Selected"}},
        {{"cmdRestore", 1109, "&Full Restore"}, {"cmdSelRestore", 1110, "Restore &Selected"}},
        {{"cmdExportText", 1107, "Export to &Text File"},
         {"cmdSelExport", 1108, "Export &Accounts"}},
        {{"cmdLockFile", 1103, "Import &Lock File"},
         {"cmdImpAcct", 1104, "Import &ACCTx.Mdb"},
         {"cmdImpBrevik", 1105, "Import Acct from &Brevik.mdb"},
         {"cmdImpCSV", 1106, "Import *.&CSV"}},
    };
    auto* page = new QWidget(this);
    auto* row = new QHBoxLayout(page);
    auto* list = new QListWidget(page);
    list->setObjectName(QStringLiteral("List1_%1").arg(tab));
    list->setMinimumWidth(texts::px(3950));
    // Stored before any command can run, since filling, clearing and reading ticks all go through
    // m_lists by tab constant.
    m_lists[tab] = list;
    row->addWidget(list, 1);
    auto* column = new QVBoxLayout;
    int i = 0;
    for (QPushButton** slot : buttons) {
        const ButtonInfo& info = buttonInfo[tab][i++];
        *slot = commandButton(page, info.name, info.textNo, QString::fromLatin1(info.english));
        column->addWidget(*slot);
    }
    column->addStretch(1);
    row->addLayout(column);
    return page;
}

// Returns the ticked rows in list order, with the visible text as the description and the file
// name taken back from Qt::UserRole, where fillList() put it. The rows are copies, so a command
// may have the list cleared or refilled while it still works with them.
Rows MaintenanceDialog::tickedRows(int tab) const
{
    Rows rows;
    const QListWidget* list = m_lists[tab];
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        if (item->checkState() == Qt::Checked)
            rows.append({item->text(), item->data(Qt::UserRole).toString()});
    }
    return rows;
}

QString MaintenanceDialog::statusText() const
{
    return m_statusBar->currentMessage();
}

// Shown without a timeout, so the text stays until the next status call replaces it, and
// statusText() can read it back.
void MaintenanceDialog::status(const QString& text)
{
    m_statusBar->showMessage(text);
}

// Cancel gives nullopt, while OK on an empty box gives an empty string, so callers can tell a
// refusal from an empty password. The busy state is ended before the box opens and is not set
// again here.
std::optional<QString> MaintenanceDialog::askPassword(const QString& text)
{
    platform::prompt().setBusy(false);
    bool ok = false;
    const QString typed =
        QInputDialog::getText(this, windowTitle(), text, QLineEdit::Password, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return typed;
}

// The answer comes from the prompt's importChecked signal, not from the result of exec(). Closing
// the prompt without that signal leaves accepted false, and if it comes more than once the last
// value counts.
bool MaintenanceDialog::askImportPassword()
{
    shell::PasswordPrompt prompt(this);
    prompt.setWindowTitle(texts::LangText(1375).isEmpty() ? QStringLiteral("Enter Import Password")
                                                          : texts::LangText(1375));
    bool accepted = false;
    connect(&prompt, &shell::PasswordPrompt::importChecked, this,
            [&accepted](bool ok) { accepted = ok; });
    prompt.exec();
    // Brings the import tab to the front whatever the answer was. If another tab was showing, this
    // also runs tabChanged(), which reads the import list again.
    m_tabs->setCurrentIndex(ImportTab);
    return accepted;
}

bool MaintenanceDialog::chooseExportLock()
{
    return accounts::ui::OpenLockDialog::run(this) == accounts::ui::OpenLockDialog::Result::Opened;
}

// Asks for the lock a text import writes to, creating an account or opening an existing one. The
// choice is left in LastAcctFile and LastLockDesc of the shared state, where runImport() picks it
// up.
bool MaintenanceDialog::chooseImportLock(bool newAccount)
{
    datastore::State& s = datastore::current();
    // Cleared first so that a lock chosen earlier cannot pass for the new target: runImport()
    // gives up when LastLockDesc is still empty after the dialog.
    s.LastLockDesc.clear();
    if (newAccount) {
        s.LastAcctFile.clear();
        // Creating an account is not enough here, because the import needs a lock in it as well;
        // an account made without one counts as no choice.
        return accounts::ui::NewAccountDialog::run(this) ==
                   accounts::ui::NewAccountDialog::Result::Created &&
               !s.LastLockDesc.isEmpty();
    }
    return accounts::ui::OpenAccountDialog::run(this) ==
           accounts::ui::OpenAccountDialog::Result::Opened;
}

// The caller owns the window, and it disappears when the pointer is released. runImport() asks for
// it only once reading has passed the first block of a large file, and releases it before showing
// any closing message.
std::unique_ptr<Progress> MaintenanceDialog::startProgress(const QString& text)
{
    return std::make_unique<WindowProgress>(this, text);
}

bool MaintenanceDialog::CreateDir(const QString& path)
{
    // The qualification is needed: a plain CreateDir would find this member first and call itself
    // without end. The same holds for ResetIni below.
    return maintenance::CreateDir(path);
}

void MaintenanceDialog::ResetIni()
{
    maintenance::ResetIni();
}

void MaintenanceDialog::setCompactButtonsEnabled(bool enabled)
{
    for (QPushButton* b :
         {m_compactAllButton, m_compactSelectedButton, m_repairAllButton, m_repairSelectedButton})
        b->setEnabled(enabled);
}

// Replaces the whole list, so earlier ticks are lost and every new row starts unticked. The file
// name is kept in Qt::UserRole for tickedRows().
void MaintenanceDialog::fillList(int tab, const Rows& rows)
{
    QListWidget* list = m_lists[tab];
    list->clear();
    for (const ListRow& row : rows) {
        // Giving the list to the constructor both appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(row.description, list);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
        item->setData(Qt::UserRole, row.file);
    }
}

// Fills the compact, backup and export lists from the same rows. An index without rows and an
// index that cannot be read are treated alike: the compact and repair buttons go off and the lists
// stay as they were, so a caller that wants them empty has to clear them first.
void MaintenanceDialog::fillAccountLists()
{
    Rows rows;
    bool anyRow = false;
    try {
        // The raw index is asked as well as accountRows(), so the test is whether the index has
        // any entry, not whether one can be listed. With entries but no listable rows the three
        // lists are filled with nothing and the buttons are left alone.
        anyRow = !indexRows(datastore::indexDbPath()).isEmpty();
        rows = accountRows();
    } catch (const platform::DbError&) {
        anyRow = false;
    }
    if (!anyRow) {
        setCompactButtonsEnabled(false);
        return;
    }
    for (int tab : {CompactTab, BackupTab, ExportTab})
        fillList(tab, rows);
}

void MaintenanceDialog::fillRestoreList()
{
    // Cleared before the index is looked for, so a vanished index or a failed read leaves an empty
    // list rather than old rows.
    m_lists[RestoreTab]->clear();
    const bool haveIndex = QFileInfo::exists(backupIndexPath());
    m_fullRestoreButton->setEnabled(haveIndex);
    m_restoreSelectedButton->setEnabled(haveIndex);
    if (!haveIndex)
        return;
    try {
        fillList(RestoreTab, backupRows());
    } catch (const platform::DbError& e) {
        status(e.description());
    }
}

// Brings the window in line with the tab now in front. The general text comes first, 1280 plus the
// page index (Backup, page 1, shows 1281), and later steps overwrite it when they have something
// more exact to say, so the order of the status calls matters.
void MaintenanceDialog::tabChanged(int tab)
{
    status(texts::LangText(1280 + tab));
    m_importIndexButton->setEnabled(false);
    m_deleteAction->setEnabled(tab == CompactTab || tab == RestoreTab);
    m_renameAction->setEnabled(tab == CompactTab || tab == RestoreTab);
    if (tab == BackupTab && !QFileInfo::exists(backupIndexPath())) {
        m_backupSelectedButton->setEnabled(false);
        // Why the button is off: it needs the backup index a Full Backup makes.
        status(texts::LangText(3051));
    }
    if (tab == RestoreTab)
        fillRestoreList();
    if (tab != ImportTab) {
        fillAccountLists();
        // Leaving the import tab drops its rows, so the next visit starts from an empty list even
        // if the import index has gone by then.
        m_lists[ImportTab]->clear();
        return;
    }
    if (!QFileInfo::exists(importIndexPath()))
        return;
    status(texts::LangText(1278));
    try {
        const Rows rows = importRows();
        // Rows that importRows() leaves out still count: when the index has entries but none to
        // list, the list is emptied. Only when both are empty is it left untouched.
        if (!rows.isEmpty() || !indexRows(importIndexPath()).isEmpty())
            fillList(ImportTab, rows);
    } catch (const platform::DbError& e) {
        m_lists[ImportTab]->clear();
        status(e.description());
        return;
    }
    status(texts::LangText(1279));
}

// Works on the tab in front and only for the compact and restore lists, the same two for which
// tabChanged() enables the menu entry. When the command reports that it did not get as far as
// asking, nothing is refreshed and the ticks stay.
void MaintenanceDialog::deleteSelected()
{
    const int tab = m_tabs->currentIndex();
    if (tab != CompactTab && tab != RestoreTab)
        return;
    const DeleteOutcome outcome = DeleteSelected(tab, tickedRows(tab), *this);
    if (!outcome.asked)
        return;
    if (tab == RestoreTab) {
        fillRestoreList();
        return;
    }
    // fillAccountLists() returns without touching the lists when no account is left, so deleted
    // rows would stay visible without this. The restore list is filled again when its tab is
    // opened.
    for (int t : {CompactTab, BackupTab, RestoreTab, ExportTab})
        m_lists[t]->clear();
    fillAccountLists();
}

void MaintenanceDialog::renameSelected()
{
    const int tab = m_tabs->currentIndex();
    if (tab != CompactTab && tab != RestoreTab)
        return;
    RenameSelected(tab, tickedRows(tab));
    if (tab == RestoreTab)
        fillRestoreList();
    else
        fillAccountLists();
}

void MaintenanceDialog::restoreSelected()
{
    const RestoreOutcome outcome = RestoreSelected(tickedRows(RestoreTab), *this);
    fillRestoreList();
    // Comes after fillRestoreList(), which sets both buttons by whether the backup index file
    // exists; the command's report that the index was removed has the last word.
    if (outcome.indexRemoved) {
        m_fullRestoreButton->setEnabled(false);
        m_restoreSelectedButton->setEnabled(false);
    }
}

// After a successful export only the first ticked row is unticked. With rows 1 and 3 ticked, the
// next click passes row 3 alone, so several accounts can be worked through one click at a time. A
// failed or cancelled export keeps all ticks.
void MaintenanceDialog::exportText()
{
    if (!ExportUserList(tickedRows(ExportTab), *this))
        return;
    QListWidget* list = m_lists[ExportTab];
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) {
            list->item(i)->setCheckState(Qt::Unchecked);
            break;
        }
}

void MaintenanceDialog::importBrevik()
{
    const Rows ticked = tickedRows(ImportTab);
    ImportFromIndex(ticked, *this);
    try {
        // The list is refreshed whatever the import did, and a missing index file simply gives an
        // empty list. The ticked rows were copied beforehand, so the command does not depend on
        // this list.
        fillList(ImportTab, QFileInfo::exists(importIndexPath()) ? importRows() : Rows());
    } catch (const platform::DbError&) {
        m_lists[ImportTab]->clear();
    }
}

// Registers a factory under the same name the constructor sets as object name. The dialog is
// created with new and belongs to the parent it is given; mainWindowOf() also relies on that
// parent chain to find the main window.
void registerMaintenanceDialog()
{
    shell::MainWindow::registerWindow(QStringLiteral("DBMant"), [](QWidget* parent) -> QWidget* {
        return new MaintenanceDialog(parent);
    });
}

} // namespace maintenance::ui
