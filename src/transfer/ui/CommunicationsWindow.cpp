#include "transfer/ui/CommunicationsWindow.h"

#include "accounts/ui/NewLockDialog.h"
#include "datastore/State.h"
#include "eventlog/ui/EventLogWindow.h"
#include "features/ui/FeaturesWindow.h"
#include "link/Link.h"
#include "link/LinkState.h"
#include "platform/Prompt.h"
#include "schedules/ui/ScheduleViewWindow.h"
#include "shell/ui/SendReceiveRunner.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/TranslateForm.h"
#include "texts/ui/Twips.h"
#include "texts/ui/WindowTitle.h"
#include "transfer/Transfer.h"
#include "transfer/TransferState.h"
#include "users/LockChanges.h"
#include "users/LockDataState.h"
#include "users/ui/LockChangesWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

namespace transfer::ui {

using texts::LangText;

namespace {

template <typename W> W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

CommunicationsWindow::CommunicationsWindow(Direction direction, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_direction(direction)
{
    setObjectName(QStringLiteral("Form8"));
    setModal(true);
    m_allBox = named(new QCheckBox(QStringLiteral("All"), this), "Check1");
    m_usersBox = named(new QCheckBox(QStringLiteral("Users"), this), "Check2");
    m_scheduleBox = named(new QCheckBox(QStringLiteral("Schedule"), this), "Check3");
    m_featuresOrEventLogBox = named(new QCheckBox(QStringLiteral("Features"), this), "Check4");
    m_timeOrFeaturesBox = named(new QCheckBox(QStringLiteral("Time/Date"), this), "Check5");
    m_groupStatusBox = named(new QCheckBox(QStringLiteral("Group Status"), this), "Check6");
    m_saveAsNewLock =
        named(new QRadioButton(QStringLiteral("Save  As New Lock"), this), "Option1_0");
    m_saveAsCurrentLock =
        named(new QRadioButton(QStringLiteral("Save as Current Lock"), this), "Option1_1");
    m_startButton = named(new QPushButton(QStringLiteral("Start"), this), "Command4");
    m_closeButton = named(new QPushButton(QStringLiteral("Close"), this), "Command3");
    m_modelLabel = named(new QLabel(this), "Label2");
    m_firmwareLabel = named(new QLabel(this), "Label3");
    m_retriesLabel = named(new QLabel(this), "Label4");
    StatusBarUpDn = new QStatusBar(this);
    StatusBarUpDn->setObjectName(QStringLiteral("StatusBarUpDn"));
    StatusBarUpDn->setSizeGripEnabled(false);
    StatusBarUpDn->setContentsMargins(0, 0, 2, 0); // the last panel's frame stays inside the window
    m_panel1 = new QLabel(StatusBarUpDn);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel1->setWordWrap(true);
    m_panel2 = new QLabel(StatusBarUpDn);
    m_panel2->setObjectName(QStringLiteral("Panel2"));
    for (QLabel* panel : {m_panel1, m_panel2}) {
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setMargin(1);
    }
    StatusBarUpDn->addWidget(m_panel1, 1);
    StatusBarUpDn->addPermanentWidget(m_panel2);
    // The progress of a part runs across the window above the buttons, where it has the window's
    // width; its room is kept while it is hidden, so the window does not jump when it shows.
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setTextVisible(true);
    m_progress->setAlignment(Qt::AlignCenter);
    QSizePolicy keepRoom = m_progress->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(keepRoom);
    m_progress->hide();

    // The parts on the left; on the right how a receive is saved and the group status.
    auto* parts = new QGridLayout;
    parts->setColumnStretch(2, 1);
    parts->setHorizontalSpacing(24);
    QWidget* left[] = {m_allBox, m_usersBox, m_scheduleBox, m_featuresOrEventLogBox,
                       m_timeOrFeaturesBox};
    for (int row = 0; row < 5; ++row)
        parts->addWidget(left[row], row, 0);
    parts->addWidget(m_saveAsNewLock, 0, 1);
    parts->addWidget(m_saveAsCurrentLock, 1, 1);
    parts->addWidget(m_groupStatusBox, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_startButton);
    buttons->addStretch(1);
    buttons->addWidget(m_closeButton);
    auto* content = new QVBoxLayout;
    content->addLayout(parts);
    content->addSpacing(8);
    content->addWidget(m_modelLabel);
    content->addWidget(m_firmwareLabel);
    content->addWidget(m_retriesLabel);
    content->addStretch(1);
    content->addWidget(m_progress);
    content->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* margins = new QWidget(this);
    margins->setLayout(content);
    layout->addWidget(margins, 1);
    layout->addWidget(StatusBarUpDn);
    // As designed; the layout grows it when the captions need more.
    resize(QSize(texts::px(3825), texts::px(3735)).expandedTo(sizeHint()));

    texts::tagWidget(this, 2225);
    const std::pair<QWidget*, int> tags[] = {{m_allBox, 1234},
                                             {m_usersBox, 1235},
                                             {m_scheduleBox, 1236},
                                             {m_featuresOrEventLogBox, 1237},
                                             {m_timeOrFeaturesBox, 1244},
                                             {m_groupStatusBox, 1240},
                                             {m_saveAsNewLock, 1238},
                                             {m_saveAsCurrentLock, 1239},
                                             {m_startButton, 1144},
                                             {m_closeButton, 1012},
                                             {m_modelLabel, 1241},
                                             {m_firmwareLabel, 1242},
                                             {m_retriesLabel, 1243}};
    for (const auto& [w, n] : tags)
        texts::tagWidget(w, n);
    texts::TranslateForm(this);
    fitFigures();

    m_allBox->setChecked(true);
    m_saveAsCurrentLock->setChecked(true);
    m_closeButton->setDefault(false);
    m_startButton->setDefault(false);

    connect(m_allBox, &QCheckBox::clicked, this, &CommunicationsWindow::allBoxClicked);
    connect(m_usersBox, &QCheckBox::clicked, this, [this] { checkClicked(2); });
    connect(m_scheduleBox, &QCheckBox::clicked, this, [this] { checkClicked(3); });
    connect(m_featuresOrEventLogBox, &QCheckBox::clicked, this, [this] { checkClicked(4); });
    connect(m_timeOrFeaturesBox, &QCheckBox::clicked, this, [this] { checkClicked(5); });
    connect(m_startButton, &QPushButton::clicked, this, &CommunicationsWindow::Start);
    connect(m_closeButton, &QPushButton::clicked, this, &CommunicationsWindow::CloseOrCancel);

    // The port is opened at the family's speed while the window waits for Start. A port that
    // cannot be opened now is told of once, by Start's own open.
    locklink::CloseCommPort(*this);
    locklink::DelayMs(locklink::current().timings.portSettleMs);
    locklink::OpenCommPortQuietly(*this);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    auto& link = locklink::current();
    link.FirmwareVersion = 27;
    link.SlotFunction = 0;
    link.PacketLength = 128;
    datastore::current().SlotDoorNo = QStringLiteral("1");
    m_modelLabel->hide();
    m_firmwareLabel->hide();
    m_retriesLabel->hide();
    prepare();
}

CommunicationsWindow::~CommunicationsWindow()
{
    if (m_comm1.portOpen()) {
        try {
            m_comm1.setPortOpen(false);
        } catch (const platform::CommError&) {
        }
    }
}

void CommunicationsWindow::prepare()
{
    const bool send = m_direction == Direction::Send;
    setWindowTitle(texts::withoutMnemonics(LangText(send ? 1066 : 1367)));
    texts::makeRoomForTitle(this);
    const int captions[2][6] = {{1360, 1361, 1362, 1363, 1364, 1365},
                                {1360, 1361, 1362, 1366, 1363, 1365}};
    QCheckBox* boxes[] = {
        m_allBox,        m_usersBox, m_scheduleBox, m_featuresOrEventLogBox, m_timeOrFeaturesBox,
        m_groupStatusBox};
    for (int i = 0; i < 6; ++i) {
        boxes[i]->setText(LangText(captions[send ? 0 : 1][i]));
        boxes[i]->setVisible(true);
    }
    m_groupStatusBox->setVisible(datastore::pagedFamily(datastore::current().ModelFamily));
    for (QCheckBox* b : {m_usersBox, m_scheduleBox, m_featuresOrEventLogBox, m_groupStatusBox})
        b->setEnabled(false);
    m_timeOrFeaturesBox->setEnabled(send);
    m_saveAsNewLock->setVisible(!send);
    m_saveAsCurrentLock->setVisible(!send);
    m_saveAsNewLock->setEnabled(!send);
    m_saveAsCurrentLock->setEnabled(!send);
    if (!send) {
        m_saveAsNewLock->setText(LangText(1238));
        m_saveAsCurrentLock->setText(LangText(1239));
        m_saveAsCurrentLock->setChecked(true);
    }
    StatusBarUpDn->setVisible(true);
    m_startButton->setVisible(true);
    datastore::current().RetryTotal = 0;
}

QString CommunicationsWindow::panelText(int panel) const
{
    return (panel == 2 ? m_panel2 : m_panel1)->text();
}

void CommunicationsWindow::setStatusText(int panel, const QString& text)
{
    (panel == 2 ? m_panel2 : m_panel1)->setText(text);
    if (panel != 2)
        fitStatusPanel();
}

void CommunicationsWindow::fitStatusPanel()
{
    StatusBarUpDn->layout()->activate();
    const int needed = m_panel1->heightForWidth(m_panel1->width());
    m_panel1->setMinimumHeight(qMax(0, needed));
}

void CommunicationsWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    fitStatusPanel();
}

void CommunicationsWindow::setLabel(locklink::LinkLabel label, const QString& caption,
                                    bool makeVisible)
{
    QLabel* l = label == locklink::LinkLabel::Model      ? m_modelLabel
                : label == locklink::LinkLabel::Firmware ? m_firmwareLabel
                                                         : m_retriesLabel;
    l->setText(caption);
    if (makeVisible)
        l->setVisible(true);
}

void CommunicationsWindow::hideLabel(locklink::LinkLabel label)
{
    (label == locklink::LinkLabel::Model      ? m_modelLabel
     : label == locklink::LinkLabel::Firmware ? m_firmwareLabel
                                              : m_retriesLabel)
        ->hide();
}

void CommunicationsWindow::setProgress(locklink::ProgressUnit unit, int done, int total)
{
    if (total <= 0) {
        m_progress->hide();
        return;
    }
    m_progress->setRange(0, qMax(total, 1));
    m_progress->setValue(qBound(0, done, qMax(total, 1)));
    m_progress->setFormat(locklink::progressFigure(unit, done, total));
    m_progress->show();
}

void CommunicationsWindow::endOfTransferFigures()
{
    // A completed transfer: the block or page of its last step means nothing now, and the bar
    // shows the whole count of what it counted last. A failed one keeps where it stopped.
    if (m_lastResult)
        setStatusText(2, QString());
}

void CommunicationsWindow::fitFigures()
{
    // Panel 2 and the progress bar are as wide as the longest text they can show in the language
    // in use, so that the window opens wide enough for them and no figure is cut while it runs.
    const int largest = 9999;
    int panel = 0;
    for (const QString& c : {locklink::stepCaption(99), locklink::pageCaption(largest),
                             locklink::blockCaption(largest)})
        panel = qMax(panel, m_panel2->fontMetrics().horizontalAdvance(c));
    int bar = 0;
    for (auto unit : {locklink::ProgressUnit::Page, locklink::ProgressUnit::Block,
                      locklink::ProgressUnit::LogPage})
        bar = qMax(bar, m_progress->fontMetrics().horizontalAdvance(
                            locklink::progressFigure(unit, largest, largest)));
    const int slack = fontMetrics().averageCharWidth() * 2;
    m_panel2->setMinimumWidth(panel + slack);
    m_progress->setMinimumWidth(bar + slack);
}

void CommunicationsWindow::transferFailed()
{
    // Start stays disabled until the transfer on the stack has returned, so that a second one can
    // never begin on top of it; the Close caption comes back at once.
    m_closeButton->setText(LangText(1012));
    m_busy = false;
}

// ---- the boxes
// ------------------------------------------------------------------------------------

void CommunicationsWindow::allBoxClicked()
{
    const bool on = m_allBox->isChecked();
    if (m_direction == Direction::Send) {
        for (QCheckBox* b : {m_usersBox, m_scheduleBox, m_featuresOrEventLogBox, m_groupStatusBox})
            b->setEnabled(!on);
        return;
    }
    for (QCheckBox* b : {m_usersBox, m_scheduleBox, m_featuresOrEventLogBox, m_timeOrFeaturesBox,
                         m_groupStatusBox})
        b->setEnabled(!on);
    m_saveAsNewLock->setEnabled(on);
    if (!on)
        m_saveAsCurrentLock->setChecked(true);
}

void CommunicationsWindow::checkClicked(int n)
{
    QCheckBox* boxes[] = {nullptr,
                          m_allBox,
                          m_usersBox,
                          m_scheduleBox,
                          m_featuresOrEventLogBox,
                          m_timeOrFeaturesBox,
                          m_groupStatusBox};
    const bool on = boxes[n]->isChecked();
    const auto othersClear = [&](std::initializer_list<int> others) {
        for (int o : others)
            if (boxes[o]->isChecked())
                return false;
        return true;
    };
    if (m_direction == Direction::Send) {
        if (n == 5)
            return; // the clock travels with or without "All"
        if (on) {
            m_allBox->setChecked(false);
            m_allBox->setEnabled(false);
        } else if (othersClear({2, 3, 4})) {
            m_allBox->setEnabled(true);
        }
        return;
    }
    if (on) {
        m_allBox->setChecked(false);
        m_allBox->setEnabled(false);
        if (n == 2)
            m_saveAsNewLock->setEnabled(true);
        return;
    }
    if (n == 2) {
        m_saveAsNewLock->setEnabled(false);
        m_saveAsCurrentLock->setChecked(true);
    }
    if (othersClear({2, 3, 4, 5}))
        m_allBox->setEnabled(true);
}

Boxes CommunicationsWindow::boxes() const
{
    Boxes b;
    const QCheckBox* boxes[] = {
        m_allBox,        m_usersBox, m_scheduleBox, m_featuresOrEventLogBox, m_timeOrFeaturesBox,
        m_groupStatusBox};
    for (int i = 0; i < 6; ++i)
        b.ticked[static_cast<std::size_t>(i + 1)] = boxes[i]->isChecked();
    // Group status is offered to families 2 and 3 only.
    if (datastore::current().ModelFamily == datastore::LockFamily::One)
        b.ticked[6] = false;
    b.saveAsNewLock = m_direction == Direction::Receive && m_saveAsNewLock->isChecked();
    return b;
}

// ---- Start, Close and Cancel
// ---------------------------------------------------------------------

void CommunicationsWindow::setIdle()
{
    m_busy = false;
    m_startButton->setEnabled(true);
    m_closeButton->setText(LangText(1012));
    platform::prompt().setBusy(false);
}

void CommunicationsWindow::Start()
{
    if (m_running)
        return;
    auto& link = locklink::current();
    datastore::State& ds = datastore::current();
    // The retry count shows once there is one to show, never a bare caption.
    m_retriesLabel->setText(LangText(1243));
    m_retriesLabel->hide();
    m_progress->hide();
    ds.RetryTotal = 0;
    link.CommCancel = 0;
    link.LinkReady = 0;
    link.LineLost = 0;
    setStatusText(1, QString());
    m_modelLabel->hide();
    m_firmwareLabel->hide();
    m_modelLabel->clear();
    m_firmwareLabel->clear();

    const Boxes chosen = boxes();
    if (!chosen.any()) {
        platform::prompt().message(LangText(1352), platform::MsgButtons::Ok,
                                   platform::MsgIcon::None, texts::ProgramTitle);
        return;
    }
    m_running = true;
    m_busy = true;
    platform::prompt().setBusy(true);
    m_startButton->setEnabled(false);
    m_closeButton->setText(LangText(1248));

    const datastore::LockFamily family = ds.ModelFamily;
    bool lineLostTold = false;
    // A lost line is said instead of the step's own text: that is why the step failed.
    const auto stop = [&](const QString& text) {
        lineLostTold = lineLostTold || link.LineLost != 0;
        platform::prompt().message(link.LineLost ? LangText(locklink::LineLostText) : text,
                                   platform::MsgButtons::Ok, platform::MsgIcon::None,
                                   texts::ProgramTitle);
    };
    bool newLockAsked = false;
    bool reloadLockData = false;
    [&] {
        if (!locklink::OpenCommPort(*this, family == datastore::LockFamily::One
                                               ? QStringLiteral("9600")
                                               : QStringLiteral("28800"))) {
            // The open has said why (the absent or busy port, or the lost line): one message.
            lineLostTold = true;
            return;
        }
        locklink::DelayMs(locklink::current().timings.portSettleMs);
        link.LinkReady = 0;
        const QString identified = locklink::IdentifyLock(*this);
        if (identified == QLatin1String("False")) {
            stop(LangText(1354));
            return;
        }
        bool isNumber = false;
        if (identified.toInt(&isNumber) != datastore::familyNumber(family) || !isNumber) {
            stop(wrongModelText());
            return;
        }
        if (m_direction == Direction::Send) {
            if (!sendDoorCheck())
                return;
            m_lastResult = SendCommand(*this, SendSelection::fromBoxes(chosen, family));
            setStatusText(1, LangText(m_lastResult ? 1356 : 1357));
            endOfTransferFigures();
            return;
        }
        if (!receiveDoorCheck())
            return;
        const ReceiveSelection selection = ReceiveSelection::fromBoxes(chosen, family);
        DecodeHooks hooks;
        hooks.makeNewLock = [this] { return makeNewLock(); };
        hooks.listUserChanges = [this] { m_changes = ProcessUserInfo(parentWidget()); };
        hooks.featuresStored = [] { features::ui::refreshFeaturesAfterReceive(); };
        hooks.eventLogStored = [] { eventlog::ui::eventLogReceived(); };
        hooks.refreshScheduleView = [] {
            if (auto* view = schedules::ui::ScheduleViewWindow::openInstance())
                view->refreshFromTable();
        };
        const ReceiveOutcome outcome = ReceiveCommand(*this, selection, hooks);
        m_lastResult = outcome.result;
        newLockAsked = outcome.savedAsNewLock;
        setStatusText(1, LangText(m_lastResult ? 1358 : 1359));
        endOfTransferFigures();
        // A loaded Lock Data window shows the received rows afresh once this window has closed.
        reloadLockData =
            m_lastResult && users::lockData().ReloadLockView && users::openLockView() != nullptr;
        if (m_lastResult && !reloadLockData && users::current().ShowChanges && m_changes) {
            m_changes->showInFront();
        }
    }();

    if (link.LineLost && !lineLostTold) {
        setStatusText(1, LangText(locklink::LineLostText));
        stop(LangText(locklink::LineLostText));
    }
    link.CommCancel = 0;
    link.LinkReady = 0;
    setIdle();
    if (m_comm1.portOpen()) {
        try {
            m_comm1.setPortOpen(false);
        } catch (const platform::CommError&) {
        }
    }
    m_running = false;
    if (reloadLockData) {
        done(QDialog::Accepted);
        if (users::OpenLockView* view = users::openLockView())
            view->reload();
        if (users::current().ShowChanges && m_changes)
            m_changes->showInFront();
        return;
    }
    if (newLockAsked || m_closeRequested)
        done(m_lastResult ? QDialog::Accepted : QDialog::Rejected);
}

QString CommunicationsWindow::wrongModelText() const
{
    // Both models, as the door-number warning gives both doors: the lock's own, or its model code
    // when no model has that code.
    const locklink::State& link = locklink::current();
    const QString connected =
        link.IdentifiedModel.isEmpty() ? LangText(3476).arg(link.ModelCode) : link.IdentifiedModel;
    return LangText(1355) + QStringLiteral("\r\n") + LangText(3474) + QLatin1Char(' ') + connected +
           QStringLiteral("\r\n") + LangText(3475) + QLatin1Char(' ') +
           datastore::current().CurModel;
}

bool CommunicationsWindow::sendDoorCheck()
{
    // A send programs whatever lock is on the cable: one that carries another door number than the
    // open lock's (a factory-fresh lock among them) is programmed only when the user says so.
    const int door = locklink::GetLockDoorNo(*this);
    if (locklink::current().CommCancel == -1) {
        setStatusText(1, LangText(1357));
        return false;
    }
    const int16_t mine = datastore::current().CurDoorNo;
    if (door == mine)
        return true;
    const QString text = LangText(2280) + QStringLiteral("\r\n") + LangText(2282) +
                         QLatin1Char(' ') + QString::number(door) + QStringLiteral("\r\n") +
                         LangText(2281) + QLatin1Char(' ') + QString::number(mine) +
                         QStringLiteral("\r\n\r\n") + texts::withoutMnemonics(LangText(1066)) +
                         QStringLiteral("?");
    if (platform::askYesNo(text, platform::MsgIcon::Exclamation, texts::ProgramTitle))
        return true;
    // The lock is left as its own family expects; the open lock's family stays as it is.
    if (datastore::current().ModelFamily == datastore::LockFamily::One)
        locklink::EndCommand(*this, false);
    else
        locklink::EndCommandRev10(*this);
    setStatusText(1, LangText(3182)); // nothing was sent
    return false;
}

bool CommunicationsWindow::receiveDoorCheck()
{
    const int door = locklink::GetLockDoorNo(*this);
    // A read that was cancelled or lost its line has no door number to compare.
    if (locklink::current().CommCancel == -1) {
        setStatusText(1, LangText(1359));
        return false;
    }
    const int16_t mine = datastore::current().CurDoorNo;
    if (door == mine)
        return true;
    platform::prompt().message(
        LangText(2280) + QStringLiteral("\r\n") + LangText(2282) + QLatin1Char(' ') +
            QString::number(door) + QStringLiteral("\r\n") + LangText(2281) + QLatin1Char(' ') +
            QString::number(mine),
        platform::MsgButtons::Ok, platform::MsgIcon::Exclamation, texts::ProgramTitle);
    setStatusText(1, LangText(2284));
    return false;
}

bool CommunicationsWindow::makeNewLock()
{
    const bool checks[] = {m_allBox->isChecked(),
                           m_usersBox->isChecked(),
                           m_scheduleBox->isChecked(),
                           m_featuresOrEventLogBox->isChecked(),
                           m_timeOrFeaturesBox->isChecked(),
                           m_groupStatusBox->isChecked()};
    hide();
    const accounts::ui::NewLockDialog::Result r =
        accounts::ui::NewLockDialog::run(false, true, parentWidget());
    QCheckBox* boxes[] = {
        m_allBox,        m_usersBox, m_scheduleBox, m_featuresOrEventLogBox, m_timeOrFeaturesBox,
        m_groupStatusBox};
    for (int i = 0; i < 6; ++i)
        boxes[i]->setChecked(checks[i]);
    if (r != accounts::ui::NewLockDialog::Result::Created)
        return false;
    platform::prompt().setBusy(true);
    return true;
}

void CommunicationsWindow::cancelTransfer()
{
    locklink::current().CommCancel = -1;
    m_modelLabel->hide();
    m_firmwareLabel->hide();
    m_retriesLabel->hide();
    m_closeButton->setText(LangText(1012));
    setStatusText(1, LangText(1342));
    platform::prompt().setBusy(false);
    m_busy = false;
}

void CommunicationsWindow::CloseOrCancel()
{
    if (m_running) {
        if (locklink::current().CommCancel != -1 || m_busy)
            cancelTransfer();
        return;
    }
    locklink::current().CommCancel = 0;
    done(QDialog::Rejected);
}

void CommunicationsWindow::reject()
{
    // Esc clicks m_closeButton.
    CloseOrCancel();
}

void CommunicationsWindow::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        // The window outlives the transfer it runs: the close cancels it, and the window goes once
        // the transfer has returned.
        cancelTransfer();
        m_closeRequested = true;
        event->ignore();
        return;
    }
    locklink::current().CommCancel = 0;
    QDialog::closeEvent(event);
}

// ---- entry points
// ----------------------------------------------------------------------------------

void ShowSendReceive(Direction direction, QWidget* parent)
{
    // Owned by the top-level window: a lock window that asked for it may be closed while it runs
    // (a receive saved as a new lock closes them), and must not take this window with it.
    CommunicationsWindow window(direction, parent ? parent->window() : nullptr);
    platform::prompt().setBusy(false);
    window.exec();
    // The lock changes of a receive come to the front once this window has gone.
    if (users::LockChangesWindow* changes = window.lockChangesWindow())
        if (changes->isVisible())
            changes->showInFront();
}

namespace {

// The lock windows' Send/Receive entries reach this window through the shell's runner. It is
// installed wherever this file is linked in, before main() runs, so no window offers an entry
// that does nothing.
[[maybe_unused]] const bool sendReceiveRunnerInstalled = [] {
    shell::setSendReceiveRunner([](std::optional<bool> send, QWidget* parent) {
        if (send)
            ShowSendReceive(*send ? Direction::Send : Direction::Receive, parent);
        else
            ShowSendReceive(parent);
    });
    return true;
}();

} // namespace

void ShowSendReceive(QWidget* parent)
{
    datastore::State& ds = datastore::current();
    Direction direction;
    if (ds.SendToLock) {
        direction = Direction::Send;
        ds.SendToLock = false;
    } else if (ds.ReceiveFromLock) {
        direction = Direction::Receive;
        ds.ReceiveFromLock = false;
    } else {
        return; // nothing was asked for
    }
    ShowSendReceive(direction, parent);
}

} // namespace transfer::ui
