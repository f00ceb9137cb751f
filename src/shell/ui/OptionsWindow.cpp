/*
 * Shows the program's options, start-up screens, language and data folder, and applies changes as
 * they are made, the folder when its button is pressed; closing the window saves nothing further.
 * The constructor builds and connects the widgets and then calls load, whose presets run the same
 * handlers as clicks. Without an entered supervisor password, option boxes 0 and 4 stand grayed;
 * pressing one hides the window, opens a PasswordPrompt and returns through supervisorChecked. The
 * folder tree fills in the background, so m_folder holds the choice and revealFolder shows it
 * again as rows arrive, until the user touches the tree.
 */
#include "shell/ui/OptionsWindow.h"

#include "datastore/State.h"
#include "platform/Prompt.h"
#include "shell/Options.h"
#include "shell/ShellState.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/PasswordPrompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/TranslateForm.h"
#include "texts/ui/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

namespace shell {

using options::Flag;

namespace {

// Builds a box with its English caption and tags it with its text number for TranslateForm, which
// load calls.
QCheckBox* makeBox(QWidget* parent, const QString& name, int textNo, const QString& english)
{
    auto* box = new QCheckBox(english, parent);
    box->setObjectName(name);
    texts::tagWidget(box, textNo);
    return box;
}

// Climbs from the parent of w to the nearest MainWindow. The result is null when there is none
// above it, so callers must check it.
MainWindow* mainWindow(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* m = qobject_cast<MainWindow*>(p))
            return m;
    return nullptr;
}

} // namespace

OptionsWindow::OptionsWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    // A title bar without a system menu or close button; the window is left by cmdClose or the
    // Escape key.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    texts::tagWidget(this, 2203);
    setWindowTitle(QStringLiteral("Options"));

    m_optionsFrame = new QGroupBox(QStringLiteral("Options"), this);
    m_optionsFrame->setObjectName(QStringLiteral("Frame1"));
    texts::tagWidget(m_optionsFrame, 2203);
    auto* f1 = new QVBoxLayout(m_optionsFrame);
    // The index is the box's place in m_optionBoxes and also the number optionBoxChanged and
    // eventFilter go by, so it must not be renumbered on its own.
    const struct {
        int index;
        int textNo;
        const char* english;
    } check1[] = {{0, 1205, "Disable Editing  in Schedule view (supervisory)"},
                  {1, 1206, "Send Schedule from Schedule View "},
                  {2, 1207, "Open Event Log Viewer on Receive"},
                  {3, 1208, "Prompt for Time and Date on Startup"},
                  {4, 1209, "Hide Master Codes (supervisory)"}};
    for (const auto& c : check1) {
        m_optionBoxes[c.index] = makeBox(m_optionsFrame, QStringLiteral("Check1_%1").arg(c.index),
                                         c.textNo, QString::fromLatin1(c.english));
        // Lets eventFilter stop clicks on a grayed box before the box sees them.
        m_optionBoxes[c.index]->installEventFilter(this);
    }
    ckClrBut = makeBox(m_optionsFrame, QStringLiteral("ckClrBut"), 2275,
                       QStringLiteral("Enable \"Clear Entry\" button "));
    Carrel2cb = makeBox(m_optionsFrame, QStringLiteral("Carrel2cb"), 1216,
                        QStringLiteral("Using Carrel 2 "));
    // The order on screen, which differs from the index order: ckClrBut stands between boxes 1 and
    // 2.
    for (QWidget* w :
         {static_cast<QWidget*>(m_optionBoxes[0]), static_cast<QWidget*>(m_optionBoxes[1]),
          static_cast<QWidget*>(ckClrBut), static_cast<QWidget*>(m_optionBoxes[2]),
          static_cast<QWidget*>(m_optionBoxes[3]), static_cast<QWidget*>(m_optionBoxes[4]),
          static_cast<QWidget*>(Carrel2cb)})
        f1->addWidget(w);

    m_startupFrame = new QGroupBox(QStringLiteral("StartUp Screens"), this);
    m_startupFrame->setObjectName(QStringLiteral("Frame2"));
    texts::tagWidget(m_startupFrame, 2204);
    auto* f2 = new QGridLayout(m_startupFrame);
    // The indices match the cases of startupBoxChanged. Slot 1 gets no box, so loops over this
    // array must leave it out.
    m_startupBoxes[0] =
        makeBox(m_startupFrame, QStringLiteral("Check2_0"), 1210, QStringLiteral("Schedule Entry"));
    m_startupBoxes[4] = makeBox(m_startupFrame, QStringLiteral("Check2_4"), 1214,
                                QStringLiteral("Event Log Viewer"));
    m_startupBoxes[2] =
        makeBox(m_startupFrame, QStringLiteral("Check2_2"), 1212, QStringLiteral("Schedule View"));
    m_startupBoxes[3] = makeBox(m_startupFrame, QStringLiteral("Check2_3"), 1213,
                                QStringLiteral("Programable Features"));
    f2->addWidget(m_startupBoxes[0], 0, 0);
    f2->addWidget(m_startupBoxes[4], 0, 1);
    f2->addWidget(m_startupBoxes[2], 1, 0);
    f2->addWidget(m_startupBoxes[3], 1, 1);

    m_languageFrame = new QGroupBox(QStringLiteral("Language Support"), this);
    m_languageFrame->setObjectName(QStringLiteral("Frame4"));
    texts::tagWidget(m_languageFrame, 2205);
    auto* f4 = new QVBoxLayout(m_languageFrame);
    LbLang = new QLabel(QStringLiteral("Select Language :"), m_languageFrame);
    LbLang->setObjectName(QStringLiteral("LbLang"));
    texts::tagWidget(LbLang, 2207);
    CmbLang = new QComboBox(m_languageFrame);
    CmbLang->setObjectName(QStringLiteral("CmbLang"));
    CmbLang->setEditable(false);
    CmbLang->installEventFilter(this);
    f4->addWidget(LbLang);
    f4->addWidget(CmbLang);

    m_folderFrame = new QGroupBox(QStringLiteral("Working Directory"), this);
    m_folderFrame->setObjectName(QStringLiteral("Frame3"));
    texts::tagWidget(m_folderFrame, 2208);
    auto* f3 = new QVBoxLayout(m_folderFrame);
    m_folders = new QFileSystemModel(this);
    // Folders and drives only, without the "." and ".." entries; files do not appear.
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_folders->setRootPath(QString());
    m_folderTree = new QTreeView(m_folderFrame);
    m_folderTree->setObjectName(QStringLiteral("Dir1"));
    m_folderTree->setModel(m_folders);
    // Column 0 holds the name; size, type and date are hidden.
    for (int c = 1; c < m_folders->columnCount(); ++c)
        m_folderTree->hideColumn(c);
    m_folderTree->header()->hide();
    m_driveBox = new QComboBox(m_folderFrame);
    m_driveBox->setObjectName(QStringLiteral("Drive1"));
    // Lists the volumes mounted while the window is being built. One that is not ready, such as an
    // empty disc drive, is left out.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            m_driveBox->addItem(volume.rootPath());
    m_setFolderButton = new QPushButton(QStringLiteral("Set Working Directory"), m_folderFrame);
    m_setFolderButton->setObjectName(QStringLiteral("Command2"));
    texts::tagWidget(m_setFolderButton, 1137);
    // The data folder in force, as text: the tree shows where it is, this says what it is.
    m_dataFolderText = new QLineEdit(m_folderFrame);
    m_dataFolderText->setObjectName(QStringLiteral("DataFolderText"));
    m_dataFolderText->setReadOnly(true);
    f3->addWidget(m_dataFolderText);
    f3->addWidget(m_folderTree, 1);
    f3->addWidget(m_driveBox);
    f3->addWidget(m_setFolderButton);

    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    texts::tagWidget(cmdClose, 1012);
    // Keeps Enter from pressing Close while another widget has the focus.
    cmdClose->setAutoDefault(false);

    auto* left = new QVBoxLayout;
    left->addWidget(m_optionsFrame);
    left->addWidget(m_startupFrame);
    left->addWidget(m_languageFrame);
    left->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(m_folderFrame, 1);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addWidget(cmdClose, 0, Qt::AlignHCenter);
    // As designed; larger when the captions need more in this font.
    resize(QSize(texts::px(8610), texts::px(4695)).expandedTo(sizeHint()));

    // Connected before load runs, so that its presets reach the handlers too.
    for (int i = 0; i < 5; ++i)
        connect(m_optionBoxes[i], &QCheckBox::stateChanged, this,
                [this, i]() { optionBoxChanged(i); });
    // Names the indices, because slot 1 is empty and connecting it would fail.
    for (int i : {0, 2, 3, 4})
        connect(m_startupBoxes[i], &QCheckBox::stateChanged, this,
                [this, i]() { startupBoxChanged(i); });
    // Goes to the shell state directly and not through SetFlag, unlike Carrel2cb below.
    connect(ckClrBut, &QCheckBox::stateChanged, this,
            [this]() { state().ClearEntryArmed = ckClrBut->isChecked(); });
    connect(Carrel2cb, &QCheckBox::stateChanged, this,
            [this]() { options::SetFlag(Flag::Carrel2, Carrel2cb->isChecked()); });
    // activated comes from the user's choice only, not from setCurrentIndex, which is why load
    // calls languageChosen itself.
    connect(CmbLang, &QComboBox::activated, this,
            [this](int index) { languageChosen(index, false); });
    // The folder the user moves to is the chosen one; a move of the current row while the chosen
    // folder is still being shown (rows of a branch that arrive or are sorted) is not a choice.
    connect(m_folderTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                if (!m_revealing && !m_revealPending)
                    m_folder = m_folders->filePath(index);
            });
    // The folders load in the background, each branch's rows arriving in batches (also after the
    // branch says it is loaded), and every batch above the chosen folder moves it down: it is
    // shown again after each, until the user takes the tree in hand.
    connect(m_folders, &QFileSystemModel::directoryLoaded, this, [this]() { revealFolder(); });
    connect(m_folders, &QAbstractItemModel::rowsInserted, this, [this]() { revealFolder(); });
    connect(m_folders, &QAbstractItemModel::layoutChanged, this, [this]() { revealFolder(); });
    // Mouse presses arrive at the viewport, keys at the tree and dragging at the scroll bars, so
    // all four must be watched to notice the user's hand.
    for (QObject* part : std::initializer_list<QObject*>{m_folderTree, m_folderTree->viewport(),
                                                         m_folderTree->verticalScrollBar(),
                                                         m_folderTree->horizontalScrollBar()})
        part->installEventFilter(this);
    connect(m_driveBox, &QComboBox::activated, this, &OptionsWindow::driveChanged);
    connect(m_setFolderButton, &QPushButton::clicked, this, &OptionsWindow::setWorkingDirectory);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);

    // Comes last, as it needs all the widgets and the connections above.
    load();
}

// Takes back the mark that load sets at its end.
OptionsWindow::~OptionsWindow()
{
    datastore::current().Form2Open = false;
}

// Puts a box into one of its three states from code. Setting the state a box already has raises no
// signal, so the change handling runs only on a real change.
void OptionsWindow::preset(QCheckBox* box, Qt::CheckState state)
{
    // Grayed is a state only code sets: a box out of it clicks between ticked and unticked.
    box->setTristate(state == Qt::PartiallyChecked);
    box->setCheckState(state); // a change runs the box's change handling, as a click would
}

// Brings the widgets in line with the stored settings. The boxes that need no database read come
// first; if the read fails, the method ends there, with the remaining boxes, Form2Open and
// m_loaded untouched.
void OptionsWindow::load()
{
    texts::TranslateForm(this);
    datastore::State& ds = datastore::current();
    const QStringList languages = options::LanguageChoices();
    CmbLang->clear();
    CmbLang->addItems(languages);
    const int stored = options::StoredLanguageIndex();
    // The stored index may be negative or beyond the list; then the box keeps its first entry and
    // no language is chosen.
    if (stored >= 0 && stored < CmbLang->count()) {
        CmbLang->setCurrentIndex(stored);
        // Setting the index raises no activated signal, so the choice is passed on by hand.
        languageChosen(stored, false);
    }
    setChosenFolder(ds.DataDir);

    // Defaults for when there is no row or the read fails.
    ds.OptionROFlag = false;
    ds.OptSVCompile = false;
    preset(m_optionBoxes[2], ds.OptLogAutoLoad ? Qt::Checked : Qt::Unchecked);
    preset(m_optionBoxes[3], ds.OptTimeDatePrompt ? Qt::Checked : Qt::Unchecked);

    options::Supervisory row;
    try {
        row = options::ReadSupervisory();
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
        return;
    }
    if (row.hasRow) {
        // One stored value, optionRO, feeds both flags, so boxes 0 and 1 start out alike.
        ds.MasterSecurityLevel = row.masterSecurity;
        ds.OptionROFlag = row.optionRO;
        ds.OptSVCompile = row.optionRO;
    }
    if (!state().SuperEntered.isEmpty()) {
        // Both are taken before the first preset, since that one may already write. With ro true,
        // box 0 goes from unticked to ticked and optionBoxChanged(0) calls WriteReadOnly(true);
        // with ro false a fresh box does not change and nothing runs.
        const bool ro = ds.OptionROFlag;
        const bool compile = ds.OptSVCompile;
        preset(m_optionBoxes[0], ro ? Qt::Checked : Qt::Unchecked);
        preset(m_optionBoxes[1], compile ? Qt::Checked : Qt::Unchecked);
        // A level other than 0 or 1 leaves the box as it is.
        if (ds.MasterSecurityLevel == 0)
            preset(m_optionBoxes[4], Qt::Unchecked);
        else if (ds.MasterSecurityLevel == 1)
            preset(m_optionBoxes[4], Qt::Checked);
        platform::prompt().processEvents();
    } else {
        preset(m_optionBoxes[0], Qt::PartiallyChecked);
        preset(m_optionBoxes[1], Qt::Unchecked);
        preset(m_optionBoxes[4], Qt::PartiallyChecked);
    }
    // Box 1 is switched off rather than grayed while no supervisor password has been entered.
    m_optionBoxes[1]->setEnabled(!state().SuperEntered.isEmpty());
    preset(m_startupBoxes[0], ds.StartSchedule ? Qt::Checked : Qt::Unchecked);
    preset(m_startupBoxes[2], ds.StartScheduleView ? Qt::Checked : Qt::Unchecked);
    preset(m_startupBoxes[3], ds.StartFeatures ? Qt::Checked : Qt::Unchecked);
    preset(m_startupBoxes[4], ds.StartEventLog ? Qt::Checked : Qt::Unchecked);
    preset(Carrel2cb, ds.Carrel2Mode ? Qt::Checked : Qt::Unchecked);
    // A length of 0 counts as not set and becomes 50.
    if (state().CurMaxLogLength == 0)
        state().CurMaxLogLength = 50;
    // Reached only when the supervisory read went through.
    ds.Form2Open = true;
    m_loaded = true;
}

// Stores the change of one option box, whether it came from a click or from preset, then tells the
// main window. A failed write is shown, but the box keeps its new state.
void OptionsWindow::optionBoxChanged(int i)
{
    if (i == 0 || i == 1) {
        const Qt::CheckState a = m_optionBoxes[0]->checkState();
        const Qt::CheckState b = m_optionBoxes[1]->checkState();
        try {
            // Boxes 0 and 1 share one stored value and either tick is enough: unticking box 0
            // while box 1 is ticked still writes true.
            if (a == Qt::Checked || b == Qt::Checked)
                options::WriteReadOnly(true);
            else if (a == Qt::Unchecked || b == Qt::Unchecked)
                options::WriteReadOnly(false);
        } catch (const platform::DbError& e) {
            texts::ShowDbFailure(e);
        }
    }
    // Box 1 also has a flag of its own, besides the value it shares with box 0.
    if (i == 1)
        options::SetFlag(Flag::SendScheduleFromView, m_optionBoxes[1]->checkState() == Qt::Checked);
    else if (i == 2)
        options::SetFlag(Flag::LogAutoLoad, m_optionBoxes[2]->checkState() == Qt::Checked);
    else if (i == 3)
        options::SetFlag(Flag::TimeDatePrompt, m_optionBoxes[3]->checkState() == Qt::Checked);
    else if (i == 4) {
        const Qt::CheckState s = m_optionBoxes[4]->checkState();
        try {
            // Grayed means the level is hidden from this user, so graying the box in load must not
            // overwrite the stored one. Ticked writes 1, unticked 0.
            if (s != Qt::PartiallyChecked)
                options::WriteMasterSecurity(s == Qt::Checked ? 1 : 0);
        } catch (const platform::DbError& e) {
            texts::ShowDbFailure(e);
        }
    }
    // Also runs for presets during load, and does nothing when the window has no main window above
    // it.
    if (MainWindow* main = mainWindow(this))
        main->notifyOptionsChanged();
}

void OptionsWindow::startupBoxChanged(int i)
{
    const bool on = m_startupBoxes[i]->isChecked();
    switch (i) {
    case 0:
        options::SetFlag(Flag::StartSchedule, on);
        break;
    case 2:
        options::SetFlag(Flag::StartScheduleView, on);
        break;
    case 3:
        options::SetFlag(Flag::StartFeatures, on);
        break;
    case 4:
        options::SetFlag(Flag::StartEventLog, on);
        break;
    default:
        break;
    }
}

// Passes the choice on and shows the notice when ChooseLanguage returns true. forceNotice is true
// for Enter in the language box, false for a pick from the list and for load.
void OptionsWindow::languageChosen(int index, bool forceNotice)
{
    // An empty list gives index -1, which ends here.
    if (index < 0 || index >= CmbLang->count())
        return;
    if (options::ChooseLanguage(CmbLang->itemText(index), index, forceNotice))
        platform::tell(texts::LangText(1459), platform::MsgIcon::Information, texts::ProgramTitle);
}

// Does three jobs: it ends the revealing once the user touches the folder tree, takes Enter in the
// language box, and keeps the supervisory boxes from changing while they are restricted.
bool OptionsWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The user takes the folder tree in hand: what is shown from now on is theirs.
    if (watched == m_folderTree || watched == m_folderTree->viewport() ||
        watched == m_folderTree->verticalScrollBar() ||
        watched == m_folderTree->horizontalScrollBar()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            // The filter runs before the tree handles the event. The current row that this press
            // or key then moves is therefore already taken as the user's choice, which the
            // currentChanged handler refuses while a reveal is pending.
            m_revealPending = false;
            break;
        default:
            break;
        }
        // The event goes on to the tree, which must still act on it.
        return QDialog::eventFilter(watched, event);
    }
    if (watched == CmbLang && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Confirms the language already shown, even when it was not changed, and uses the key
            // up so the dialog does not act on it.
            languageChosen(CmbLang->currentIndex(), true);
            return true;
        }
    }
    const bool supervisory =
        watched == m_optionBoxes[0] || watched == m_optionBoxes[1] || watched == m_optionBoxes[4];
    // Boxes 0 and 4 decide for all three: as long as one of them is grayed, box 1 is held back as
    // well.
    const bool restricted = m_optionBoxes[0]->checkState() == Qt::PartiallyChecked ||
                            m_optionBoxes[4]->checkState() == Qt::PartiallyChecked;
    if (supervisory && restricted) {
        // A grayed box is not changed by a click: it asks for the supervisor password instead.
        if (event->type() == QEvent::MouseButtonPress) {
            grayedBoxPressed();
            return true;
        }
        // The second press of a quick double click arrives as a double click event, and a release
        // would complete a click, so both are swallowed along with the press.
        if (event->type() == QEvent::MouseButtonRelease ||
            event->type() == QEvent::MouseButtonDblClick)
            return true;
        // Space would toggle the box as a click does. Other keys pass, so Tab still moves on.
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Asks for the supervisor password in a separate prompt. It reads the row afresh and goes on only
// if the row exists, a supervisor password is set and none has been entered yet; a missing
// password is told to the user.
void OptionsWindow::grayedBoxPressed()
{
    options::Supervisory row;
    try {
        row = options::ReadSupervisory();
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
        return;
    }
    if (!row.hasRow)
        return;
    if (!row.superPasswordSet) {
        platform::tell(texts::LangText(1615) + QStringLiteral("\r\r") + texts::LangText(1616),
                       platform::MsgIcon::None, texts::ProgramTitle);
        return;
    }
    if (!state().SuperEntered.isEmpty())
        return;
    // Set before the prompt is built.
    state().PasswordMode = 1;
    // Hiding a dialog ends the exec it runs in, which is why supervisorChecked starts a new one.
    hide();
    // Belongs to this window's parent and not to this window, which is hidden while the prompt is
    // up, and deletes itself when closed.
    auto* prompt = new PasswordPrompt(parentWidget());
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    connect(prompt, &PasswordPrompt::supervisorChecked, this, &OptionsWindow::supervisorChecked);
    prompt->show();
    prompt->raise();
}

// Brings the window back after the prompt, whether or not the password was accepted. If it was,
// the boxes take the values load left in the state; if not, they stay grayed.
void OptionsWindow::supervisorChecked(bool accepted)
{
    if (accepted) {
        const datastore::State& ds = datastore::current();
        preset(m_optionBoxes[0], ds.OptionROFlag ? Qt::Checked : Qt::Unchecked);
        preset(m_optionBoxes[1], ds.OptSVCompile ? Qt::Checked : Qt::Unchecked);
        // Level 1 ticks the box and 0 unticks it. With any other level it stays grayed, and
        // eventFilter goes on holding back the supervisory boxes.
        if (ds.MasterSecurityLevel == 1)
            preset(m_optionBoxes[4], Qt::Checked);
        else if (ds.MasterSecurityLevel == 0)
            preset(m_optionBoxes[4], Qt::Unchecked);
    }
    exec();
}

// The folder picked so far, which need not be the one in force: it takes effect through
// setWorkingDirectory.
QString OptionsWindow::chosenFolder() const
{
    return m_folder;
}

// Makes a folder the current choice and starts revealing it in the tree, even if the user had
// taken the tree in hand before.
void OptionsWindow::setChosenFolder(const QString& folder)
{
    // Cleaned so that equal folders read alike: "C:/Data/../Locks/" becomes "C:/Locks".
    m_folder = QDir::cleanPath(folder);
    m_revealPending = true;
    // Shows the folder in force and not the argument; the two differ after a change of drive.
    m_dataFolderText->setText(QDir::toNativeSeparators(datastore::current().DataDir));
    revealFolder();
}

void OptionsWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    revealFolder(); // now at its real size
}

// Opens the branches down to m_folder and centers it. It may be called at any time and as often as
// wanted: m_revealPending stays up after a success, so rows arriving later cannot push the folder
// out of view.
void OptionsWindow::revealFolder()
{
    if (!m_revealPending)
        return;
    const QModelIndex index = m_folders->index(m_folder);
    // The model does not know the folder, for instance because it no longer exists. The reveal
    // stays pending and is tried again with the next rows.
    if (!index.isValid())
        return;
    // Each branch down to the folder is opened, which also asks the model to read it.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        m_folderTree->expand(up);
    // Marks the move of the current row as the window's own, so the currentChanged handler does
    // not write it back to m_folder.
    m_revealing = true;
    m_folderTree->setCurrentIndex(index);
    m_folderTree->scrollTo(index, QAbstractItemView::PositionAtCenter);
    m_revealing = false;
}

// Makes the root of the picked drive the chosen folder; the data folder itself does not change
// yet.
void OptionsWindow::driveChanged(int index)
{
    const QString root = m_driveBox->itemText(index);
    platform::prompt().processEvents();
    // The volume may have gone since the list was filled. The earlier choice then stays in
    // m_folder.
    if (!QDir(root).exists()) {
        platform::tell(texts::LangText(1616), platform::MsgIcon::None, texts::ProgramTitle);
        return;
    }
    setChosenFolder(root);
}

// Moves the data folder to the chosen one, with the main window's two calls around the change: one
// before it, one after it whatever the outcome.
void OptionsWindow::setWorkingDirectory()
{
    MainWindow* main = mainWindow(this);
    if (main)
        main->beforeWorkingFolderChange();
    // Without a main window nobody can be asked for the password, so the answer is then false.
    const options::FolderChange result = options::ChangeWorkingFolder(
        m_folder, [main]() { return main ? main->askProgramPassword() : false; });
    // The tree goes back to the folder still in force. Other results keep the user's choice on
    // show.
    if (result == options::FolderChange::Cancelled || result == options::FolderChange::Failed)
        setChosenFolder(datastore::current().DataDir);
    // Needed after a success too, where setChosenFolder did not run and the text would still name
    // the earlier folder.
    m_dataFolderText->setText(QDir::toNativeSeparators(datastore::current().DataDir));
    if (main)
        main->afterWorkingFolderChange();
}

} // namespace shell
