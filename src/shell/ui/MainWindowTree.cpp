/*
 * Fills a docked tree with accounts and their locks, and turns double clicks, Enter, in-place
 * renames and the pop-up menu into work on the datastore. Opening a node first checks its
 * account's version, then leaves the chosen texts in LastAcctDesc and LastLockDesc of the shared
 * state, from which openSelectedLock opens account and lock and reloads the tree. A rename takes
 * two steps: beginRename notes the node and its old name, and labelEdited, run by the tree's
 * change signal, applies or undoes the typed text. While the code itself changes items, m_filling
 * keeps labelEdited out. buildTree must come first, as its widgets are used without a null check.
 */
#include "datastore/AccountDb.h"
#include "shell/ui/MainWindow.h"

#include "accounts/ui/TreeCommands.h"
#include "datastore/AccountTree.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "platform/Prompt.h"
#include "shell/Help.h"
#include "shell/ShellState.h"
#include "shell/TreeOps.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>
#include <QTreeWidget>

// The main window's tree of accounts and locks, its pop-up menu and its commands.
namespace shell {

namespace {

// Object names of the child windows that a double click on a lock and a successful rename close. A
// double click on an account closes GblUsers alone.
const QStringList kTreeClosedWindows = {QStringLiteral("Form21"),  QStringLiteral("SchedTime"),
                                        QStringLiteral("Form18"),  QStringLiteral("Form19"),
                                        QStringLiteral("Form20"),  QStringLiteral("Form1"),
                                        QStringLiteral("GblUsers")};

} // namespace

void MainWindow::buildTree()
{
    m_picture1 = new QDockWidget(this);
    m_picture1->setObjectName(QStringLiteral("Picture1"));
    m_picture1->setFeatures(QDockWidget::NoDockWidgetFeatures);
    // An empty widget in place of the title bar leaves the panel without a caption.
    m_picture1->setTitleBarWidget(new QWidget(m_picture1));
    m_tree = new QTreeWidget(m_picture1);
    m_tree->setObjectName(QStringLiteral("Tree"));
    m_tree->setHeaderHidden(true);
    // No click or key starts an edit by itself. Edits begin in beginRename, which sets m_editing;
    // labelEdited ignores a change to any other node.
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setMinimumWidth(200);
    // Brings the tree's key presses to eventFilter, which handles Enter.
    m_tree->installEventFilter(this);
    m_picture1->setWidget(m_tree);
    addDockWidget(Qt::LeftDockWidgetArea, m_picture1);
    m_picture1->hide();
    // The clicked item is not passed on: treeDoubleClicked reads the current item, which the first
    // press of the double click has already set.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this]() { treeDoubleClicked(); });
    // The signal gives the position in viewport coordinates, so it is mapped through the viewport
    // and not through the tree.
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showTreeMenu(m_tree->viewport()->mapToGlobal(pos)); });
    // itemChanged comes for changes made by code as well as by the user; labelEdited tells them
    // apart by m_filling and m_editing.
    connect(m_tree, &QTreeWidget::itemChanged, this, &MainWindow::labelEdited);
}

// Rebuilds the whole tree from a fresh read. The items are deleted on the way, so selection and
// open branches are carried over as texts, and pointers to items held from before the call are no
// longer valid after it.
void MainWindow::LoadAccountTree(bool keepSelection)
{
    // The texts from the account down to the current node: lock "2 : Front" under account "Main"
    // gives {"Main", "2 : Front"}, an account gives one entry, and the list stays empty when the
    // selection is not to be kept.
    QStringList selectedPath;
    if (keepSelection && m_tree->currentItem()) {
        for (QTreeWidgetItem* i = m_tree->currentItem(); i; i = i->parent())
            selectedPath.prepend(i->text(0));
    }
    // The accounts open before stay open, and so does the account of the lock in use (a lock just
    // added shows at once).
    QSet<QString> expanded;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        if (m_tree->topLevelItem(i)->isExpanded())
            expanded.insert(m_tree->topLevelItem(i)->text(0));
    if (!datastore::current().CurAcctDesc.isEmpty())
        expanded.insert(datastore::current().CurAcctDesc);
    const datastore::TreeContent content = datastore::ReadAccountTree();
    // Stays up through the loop, because setting data and flags on items already in the tree
    // raises itemChanged.
    m_filling = true;
    m_tree->clear();
    QTreeWidgetItem* select = nullptr;
    for (const datastore::TreeAccount& account : content.accounts) {
        auto* node = new QTreeWidgetItem(m_tree, {account.text});
        node->setData(0, Qt::UserRole, account.key);
        node->setFlags(node->flags() | Qt::ItemIsEditable);
        // Where two accounts have the same text, the later one wins.
        if (!selectedPath.isEmpty() && selectedPath.first() == account.text)
            select = node;
        for (const QString& lock : account.locks) {
            auto* child = new QTreeWidgetItem(node, {lock});
            child->setFlags(child->flags() | Qt::ItemIsEditable);
            // Looks for the lock only under the account just matched. A lock that is gone leaves
            // its account selected.
            if (selectedPath.size() == 2 && select == node && selectedPath[1] == lock)
                select = child;
        }
        if (expanded.contains(account.text))
            node->setExpanded(true);
    }
    m_filling = false;
    // With nothing to restore the tree is left without a selection made here.
    if (select) {
        if (select->parent())
            select->parent()->setExpanded(true);
        m_tree->setCurrentItem(select);
    }
    datastore::current().NoAccounts = content.noAccounts;
    // Buttons are only switched off here; switching them on is left to the methods that open an
    // account or a lock.
    if (content.noAccounts) {
        setLockButtonsEnabled(false);
        setAccountButtonsEnabled(false);
    }
    // Messages wait until the tree is complete and m_filling is down: first the one for the read
    // as a whole, then those of the single accounts.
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

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // F1 in a window of its own (a dialog) opens that window's help page, as the Help menu's
    // Contents does for the windows inside this one.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        // The key may arrive at any widget inside a dialog, so the active window decides which
        // page is opened, not the watched object.
        QWidget* top = QApplication::activeWindow();
        if (top && top != this && windowsWithHelpPages().contains(top->objectName())) {
            showWindowHelp(top);
            return true;
        }
    }
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            treeEnterPressed();
            // The key is used up here, so the tree does not act on it as well.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Opens the current node: an account on its own, or a lock together with its account. A version
// mismatch or a failed read stops it before LastLockDesc and LastAcctDesc are touched.
void MainWindow::treeDoubleClicked()
{
    QTreeWidgetItem* node = m_tree->currentItem();
    if (!node)
        return;
    datastore::State& s = datastore::current();
    // Judged anew on each double click. While it is set, showTreeMenu shows no menu.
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
    // Holds the node text for now, even that of an account; for a lock, openSelectedLock replaces
    // it with the lock's description.
    s.LastLockDesc = node->text(0);
    s.LastAcctDesc.clear();
    if (!node->parent()) {
        unloadChild(QStringLiteral("GblUsers"));
        s.LastAcctDesc = node->text(0);
        datastore::OpenAccount(s.LastAcctDesc);
        // With an account alone there is no lock to work on, so the lock buttons go off and the
        // account buttons on.
        setLockButtonsEnabled(false);
        setAccountButtonsEnabled(true);
        m_tree->setFocus();
        return;
    }
    platform::BusyPointer busy;
    // These windows go while the old lock is still the current one; openSelectedLock then resets
    // that state.
    unloadChildren(kTreeClosedWindows);
    platform::prompt().processEvents();
    // Uses the text taken earlier. From here on node must not be used, since openSelectedLock
    // reloads the tree and deletes its items.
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
    // Emptied before the opening, so that nothing counts as open unless the calls below set it
    // again. showTreeMenu goes by the two file names.
    s.CurLockFile.clear();
    s.CurLockNo = 0;
    s.CurAcctFile.clear();
    datastore::OpenAccount(s.LastAcctDesc);
    QString description;
    const bool opened = datastore::OpenTreeLock(description, s.LastLockDesc);
    s.LastLockDesc = description;
    // A failed open leaves the tree and the buttons as they were, though the old lock is already
    // closed and LastLockDesc overwritten.
    if (!opened)
        return false;
    LoadAccountTree(true);
    setLockButtonsEnabled(true);
    setAccountButtonsEnabled(true);
    return true;
}

// Enter opens locks only; on an account it does nothing. Unlike a double click it leaves
// VersionMismatch alone and hides the tree panel once the version has passed.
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

// Notes what labelEdited needs to apply or undo the edit, then opens the editor. The typed text
// arrives later, through itemChanged.
void MainWindow::beginRename()
{
    QTreeWidgetItem* node = m_tree->currentItem();
    if (!node)
        return;
    TreeName.clear();
    // A lock's node text is taken apart here and joined again with " : " in labelEdited: door "3"
    // and name "Front" make "3 : Front".
    if (node->parent()) {
        TreeDoorNum = doorOfNode(node->text(0));
        TreeName = lockNameOfNode(node->text(0));
    } else {
        TreeName = node->text(0);
    }
    // Must be set before the edit ends, as labelEdited accepts a change from this node alone.
    m_editing = node;
    m_tree->editItem(node, 0);
}

// Finishes the rename begun by beginRename. The node keeps the new text only if the rename
// succeeds; every other outcome puts the old text back.
void MainWindow::labelEdited(QTreeWidgetItem* item)
{
    if (m_filling || item != m_editing)
        return;
    // Cleared at once, so one beginRename allows one rename.
    m_editing = nullptr;
    const bool isLock = item->parent() != nullptr;
    const QString oldName = TreeName;
    const QString oldText = isLock ? TreeDoorNum + QStringLiteral(" : ") + oldName : oldName;
    // setText raises itemChanged again, hence m_filling around it.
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
    // A lock is looked up by its account, which is the text of the parent node, together with its
    // old name.
    const RenameResult r = isLock ? RenameLock(item->parent()->text(0), oldName, newName, &error)
                                  : RenameAccount(oldName, newName, &error);
    switch (r) {
    case RenameResult::Renamed: {
        // A rename that succeeds with an empty new name shows the old one, so the node is never
        // left blank.
        const QString shown = newName.isEmpty() ? oldName : newName;
        m_filling = true;
        item->setText(0, isLock ? TreeDoorNum + QStringLiteral(" : ") + shown : shown);
        m_filling = false;
        // LoadAccountTree keeps the account named in CurAcctDesc open; with the old name there it
        // would no longer find it.
        if (!isLock && datastore::current().CurAcctDesc == oldName)
            datastore::current().CurAcctDesc = shown;
        unloadChildren(kTreeClosedWindows);
        // Comes after the node text is set, which still needs TreeDoorNum. The other outcomes
        // leave both values as they are.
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
    // The one failure without a message: the old text simply returns.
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
    // The names must match the keys of m_menu, since the result is used unchecked.
    auto item = [this](const char* name) { return m_menu.value(QString::fromLatin1(name)); };
    const bool lockOpen = !s.CurLockFile.isEmpty();
    const bool accountOpen = !s.CurAcctFile.isEmpty();
    // Counts the rows of the open account's "Accounts" table. It stays 0 when no account is open
    // or the read fails, which keeps the delete entry off.
    int lockCount = 0;
    if (accountOpen) {
        try {
            platform::Database db = datastore::openAccountDb();
            lockCount = db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Accounts\"")).toInt();
        } catch (const platform::DbError&) {
        }
    }
    item("treMnuNewAcct")->setEnabled(true);
    item("treMnuNewLck")->setEnabled(accountOpen);
    item("treMnuClnLck")
        ->setEnabled(accountOpen && lockOpen && s.ModelFamily != datastore::LockFamily::None);
    item("treMnuRename")->setEnabled(accountOpen && m_tree->currentItem() != nullptr);
    // With one row, 1 >= 2 fails and the entry stays off, so an account's last lock cannot be
    // deleted from this menu; from two rows on it can.
    item("treMnuDelLock")
        ->setEnabled(accountOpen && lockCount >= 2 && s.ModelFamily != datastore::LockFamily::None);
    m_treMnu->popup(globalPos);
}

// Hands the selection to the commands as plain values, so they need no tree items. An account has
// an empty parentText, a lock has its account's text there.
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
    // While a recheck is due, the password prompt takes the place of the command.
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

void MainWindow::loadAccountTree(bool keepSelection)
{
    LoadAccountTree(keepSelection);
}

// Drops the name noted by beginRename; TreeDoorNum keeps its value.
void MainWindow::clearTreeName()
{
    TreeName.clear();
}

// Opens the first account whose text matches, ignoring case and blanks around the argument, and
// selects its first lock, or the account itself if it has none. Without a match nothing changes.
void MainWindow::expandAccount(const QString& description)
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* account = m_tree->topLevelItem(i);
        if (account->text(0).compare(description.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        account->setExpanded(true);
        m_tree->setCurrentItem(account->childCount() > 0 ? account->child(0) : account);
        m_tree->scrollToItem(m_tree->currentItem());
        return;
    }
}

} // namespace shell
