/*
 * Shows the upgrade program's single window and turns its toolbar buttons into calls on
 * UpgradeRun. Progress comes back the other way: the run emits signals on m_progress, which the
 * constructor ties to the labels. The run works on the window's own thread and handles events
 * along the way, so clicks can arrive in the middle of a command; runGuarded and the m_running
 * flag keep a second command or a close from starting then. load() must succeed before the window
 * is shown.
 */
#include "upgrade/ui/UpgradeWindow.h"

#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "upgrade/ui/PasswordDialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QStatusBar>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace upgrade::ui {

namespace {

// The parent owns the label, so nobody has to delete it.
QLabel* makeLabel(QWidget* parent, const char* objectName, const QString& text = {})
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(objectName));
    return label;
}

} // namespace

// The run gets a function that looks up m_passwordSource at each call, not a copy of it, so a
// source set later is used from then on.
UpgradeWindow::UpgradeWindow(QWidget* parent)
    : QMainWindow(parent), m_run(m_ctx, [this] { return m_passwordSource(); })
{
    setObjectName(QStringLiteral("UpgradeWindow"));
    setWindowTitle(QStringLiteral("Quillon %1 Upgrade Utility").arg(ProgramVersion));
    // The import emits its progress through this pointer; it must be set before a command runs, or
    // the labels stay empty.
    m_ctx.progress = &m_progress;
    m_passwordSource = [this]() -> std::optional<QString> {
        // At start-up the window is not shown yet: the dialog then centres on the screen.
        PasswordDialog dialog(isVisible() ? this : nullptr);
        // Cancel gives no value, while OK on an empty field gives an empty text; the run treats
        // only the first as cancelled.
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.password();
    };
    // Both must come before the connections below, which need the labels that buildLayout creates.
    buildToolbar();
    buildLayout();

    connect(&m_progress, &UpgradeProgress::status, m_statusText, &QLabel::setText);
    connect(&m_progress, &UpgradeProgress::accountName, m_accountLabel, &QLabel::setText);
    connect(&m_progress, &UpgradeProgress::lockDescription, m_lockLabel, &QLabel::setText);
    connect(&m_progress, &UpgradeProgress::userNumber, m_userNumberLabel, &QLabel::setText);
    connect(&m_progress, &UpgradeProgress::processedCount, m_processedLabel, &QLabel::setText);
    connect(&m_progress, &UpgradeProgress::importedCount, m_importedLabel, &QLabel::setText);
    connect(&m_progress, &UpgradeProgress::duplicatesText, m_duplicatesLabel, &QLabel::setText);
    // The designed 670 x 291 pixels is a starting size; the window never starts smaller than its
    // texts need, and cannot be shrunk below that.
    const QSize needed = sizeHint();
    setMinimumHeight(needed.height());
    resize(QSize(670, 291).expandedTo(needed));
}

UpgradeWindow::~UpgradeWindow() = default;

// Creates the four actions and ties them to their commands. Open, Update and Import go through
// runGuarded; Exit only checks the flag, since it starts no run.
void UpgradeWindow::buildToolbar()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("Toolbar1"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(32, 32));
    // Adds one button with a standard icon of the current style; the toolbar owns the action.
    auto add = [&](const char* name, const QString& text, QStyle::StandardPixmap icon,
                   const QString& tip) {
        QAction* action = bar->addAction(style()->standardIcon(icon), text);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(tip);
        return action;
    };
    m_exitAction = add("Exit", QStringLiteral("E&xit"), QStyle::SP_DialogCloseButton,
                       QStringLiteral("Exit the application."));
    bar->addSeparator();
    m_openAction = add("Open", QStringLiteral("&Open"), QStyle::SP_DialogOpenButton,
                       QStringLiteral("Open the Brevik.MDB file for Account Import."));
    bar->addSeparator();
    m_updateAction = add("Update", QStringLiteral("&Update"), QStyle::SP_BrowserReload,
                         QStringLiteral("Updates your current files for compatability."));
    m_importAction = add("Import", QStringLiteral("&Import"), QStyle::SP_ArrowDown,
                         QStringLiteral("Import Users to the Global User Screen."));
    addToolBar(Qt::TopToolBarArea, bar);
    connect(m_exitAction, &QAction::triggered, this, [this] {
        if (!m_running)
            close();
    });
    connect(m_openAction, &QAction::triggered, this,
            [this] { runGuarded(&UpgradeWindow::openCommand); });
    connect(m_updateAction, &QAction::triggered, this,
            [this] { runGuarded(&UpgradeWindow::updateCommand); });
    connect(m_importAction, &QAction::triggered, this,
            [this] { runGuarded(&UpgradeWindow::importCommand); });
}

// Builds the instructions, path, result and status areas and stores the labels that later change.
// The object names are set apart from the texts, so a label can be found by name whatever it
// shows.
void UpgradeWindow::buildLayout()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* instructions = new QGroupBox(QStringLiteral("Instructions"), central);
    instructions->setObjectName(QStringLiteral("Frame1"));
    auto* instructionsLayout = new QVBoxLayout(instructions);
    QLabel* text = makeLabel(
        instructions, "Label5",
        QStringLiteral(
            "Click the open button to locate your Brevik.MDB file you wish to update. Your "
            "default location is displayed in the Path to Database Files field below. Click "
            "Import Users to update AND import your files. Clicking Update will ONLY update "
            "the database to version 3.0 and NOT import any Users into the Global Users screen."));
    text->setWordWrap(true);
    instructionsLayout->addWidget(text);
    layout->addWidget(instructions);

    auto* pathFrame = new QGroupBox(
        QStringLiteral("Path to Database Files - Click Open to change the Path"), central);
    pathFrame->setObjectName(QStringLiteral("Frame3"));
    auto* pathLayout = new QVBoxLayout(pathFrame);
    m_pathLabel = makeLabel(pathFrame, "Label1");
    m_pathLabel->setWordWrap(true);
    m_pathLabel->setAutoFillBackground(true);
    m_pathLabel->setBackgroundRole(QPalette::Midlight);
    // Lets the user mark and copy the path.
    m_pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pathLayout->addWidget(m_pathLabel);
    layout->addWidget(pathFrame);

    auto* results = new QGroupBox(
        QStringLiteral("Result of Import: - Click Import to process your files."), central);
    results->setObjectName(QStringLiteral("Frame2"));
    auto* grid = new QGridLayout(results);
    // These six are filled by the progress signals and emptied by clearResults; the captions
    // beside them are fixed and need no member.
    m_accountLabel = makeLabel(results, "Label12");
    m_lockLabel = makeLabel(results, "Label13");
    m_userNumberLabel = makeLabel(results, "Label14");
    m_processedLabel = makeLabel(results, "Label6");
    m_importedLabel = makeLabel(results, "Label7");
    m_duplicatesLabel = makeLabel(results, "Label8");
    grid->addWidget(makeLabel(results, "Label9", QStringLiteral("Accout Name:")), 0, 0);
    grid->addWidget(m_accountLabel, 0, 1);
    grid->addWidget(makeLabel(results, "Label10", QStringLiteral("Lock Description:")), 1, 0);
    grid->addWidget(m_lockLabel, 1, 1);
    grid->addWidget(makeLabel(results, "Label11", QStringLiteral("User Number:")), 2, 0);
    grid->addWidget(m_userNumberLabel, 2, 1);
    grid->addWidget(makeLabel(results, "Label2", QStringLiteral("Total No. of Users Processed:")),
                    0, 2);
    grid->addWidget(m_processedLabel, 0, 3);
    grid->addWidget(makeLabel(results, "Label3", QStringLiteral("Total No. of Users Imported:")), 1,
                    2);
    grid->addWidget(m_importedLabel, 1, 3);
    grid->addWidget(makeLabel(results, "Label4", QStringLiteral("Total No. of Duplicates found:")),
                    2, 2);
    grid->addWidget(m_duplicatesLabel, 2, 3);
    // Of the two value columns, the one with names and descriptions gets three parts of the spare
    // width and the one with the counts one part, though never less than 130 pixels.
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 1);
    grid->setColumnMinimumWidth(3, 130);
    layout->addWidget(results);
    layout->addStretch(1);
    setCentralWidget(central);

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    m_statusText =
        makeLabel(bar, "Panel1",
                  QStringLiteral("Click on the open button to locate your files. Then the Imoprt "
                                 "button to proceess your files."));
    m_dateText = makeLabel(bar, "Panel2");
    m_timeText = makeLabel(bar, "Panel3");
    // The stretch of 1 gives the status text all the width that date and time leave.
    bar->addWidget(m_statusText, 1);
    bar->addPermanentWidget(m_dateText);
    bar->addPermanentWidget(m_timeText);
    setStatusBar(bar);
    m_clock = new QTimer(this);
    connect(m_clock, &QTimer::timeout, this, &UpgradeWindow::tick);
    m_clock->start(1000);
    // Fills in date and time at once; the timer's first call comes only after a second.
    tick();
}

// Runs each second, but during a command only when the run handles events, so the clock may then
// lag.
void UpgradeWindow::tick()
{
    m_dateText->setText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    m_timeText->setText(QLocale().toString(QTime::currentTime(), QLocale::ShortFormat));
}

// Replaces the password dialog. To serve the question at start-up it must be set before load(),
// and it must hold a callable function, since it is called without a check.
void UpgradeWindow::setPasswordSource(PasswordSource source)
{
    m_passwordSource = std::move(source);
}

// Shows the welcome text and runs the start-up checks while the window is still hidden. On false
// the user has been told why or has cancelled, and the caller must end the program without showing
// the window.
bool UpgradeWindow::load()
{
    say(QStringLiteral(
            "Welcome to the %1 for version %2. This utility will update and import your\r\n"
            "existing data, including ProxCard information, and load it into the new Global "
            "Users screen.  Any ProxCard\r\n"
            "data from versions 2.8-2.9X will only be displayed as an unknown card type, and "
            "must be re-entered before\r\n"
            "its information will be displayed.  ProxCard data from version 2.7 will display "
            "all information.")
            .arg(kProductName, ProgramVersion),
        platform::MsgIcon::Information);
    if (!m_run.startUp())
        return false;
    // The path is known only now, as startUp chooses the data folder.
    showPath();
    return true;
}

void UpgradeWindow::showPath()
{
    m_pathLabel->setText(QStringLiteral("Path to Database Files: ") +
                         QDir::toNativeSeparators(m_ctx.indexPath()));
}

// Empties the results of the last run. The import sends the duplicates text only when it finds
// one, so without this an old figure would stay beside the new counts.
void UpgradeWindow::clearResults()
{
    for (QLabel* label : {m_processedLabel, m_importedLabel, m_duplicatesLabel, m_accountLabel,
                          m_lockLabel, m_userNumberLabel})
        label->clear();
}

// Runs one command with all four buttons disabled. The flag is tested as well, because closeEvent
// relies on it and a call may come from elsewhere than a button.
void UpgradeWindow::runGuarded(void (UpgradeWindow::*command)())
{
    if (m_running)
        return;
    m_running = true;
    for (QAction* action : {m_exitAction, m_openAction, m_updateAction, m_importAction})
        action->setEnabled(false);
    (this->*command)();
    for (QAction* action : {m_exitAction, m_openAction, m_updateAction, m_importAction})
        action->setEnabled(true);
    // Must be reset before the close() below, because closeEvent refuses to close while it is set.
    m_running = false;
    // A change recorded but not wholly in place: the user was told to start again.
    if (m_run.mustEnd())
        close();
}

void UpgradeWindow::openCommand()
{
    // The dialog opens at the current index. When it is cancelled the path is empty, and open()
    // then keeps the data folder and asks for the password again.
    const QString chosen = platform::prompt().openFileName(
        QStringLiteral("Locate your Brevik.MDB File"), m_ctx.indexPath(),
        QStringLiteral("Quillon Index (Brevik.MDB)"));
    m_run.open(chosen);
    // The run may have changed the data folder in m_ctx, which the label does not follow by
    // itself.
    showPath();
}

void UpgradeWindow::updateCommand()
{
    clearResults();
    m_run.update();
}

// Clears first, so that the labels show only what this run reports.
void UpgradeWindow::importCommand()
{
    clearResults();
    m_run.importUsers();
}

// Catches the title bar and the system's close request, which do not pass through the Exit button.
// A close during a run is dropped, not remembered: the user has to ask again when the run is over.
void UpgradeWindow::closeEvent(QCloseEvent* event)
{
    if (m_running)
        event->ignore();
    else
        event->accept();
}

} // namespace upgrade::ui
