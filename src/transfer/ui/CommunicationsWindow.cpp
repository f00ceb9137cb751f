#include "transfer/ui/CommunicationsWindow.h"

#include "accounts/ui/NewLockDialog.h"
#include "datastore/State.h"
#include "features/ui/FeaturesWindow.h"
#include "link/Link.h"
#include "link/LinkState.h"
#include "platform/Prompt.h"
#include "schedules/ui/ScheduleViewWindow.h"
#include "shell/ui/TranslateForm.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "transfer/Transfer.h"
#include "transfer/TransferState.h"
#include "users/LockChanges.h"
#include "users/LockDataState.h"
#include "users/ui/LockChangesWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>

namespace transfer::ui {

using texts::LangText;

namespace {

// Places a control at its designed position, given in twips.
template <typename W> W* place(W* w, const char* name, int left, int top, int width, int height)
{
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left / 15, top / 15, width / 15, height / 15);
    return w;
}

} // namespace

CommunicationsWindow::CommunicationsWindow(Direction direction, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_direction(direction)
{
    setObjectName(QStringLiteral("Form8"));
    setModal(true);
    setFixedSize(3825 / 15, 3735 / 15);
    Check1 = place(new QCheckBox(QStringLiteral("All"), this), "Check1", 240, 15, 1215, 375);
    Check2 = place(new QCheckBox(QStringLiteral("Users"), this), "Check2", 240, 375, 1440, 375);
    Check3 = place(new QCheckBox(QStringLiteral("Schedule"), this), "Check3", 240, 750, 1395, 375);
    Check4 = place(new QCheckBox(QStringLiteral("Features"), this), "Check4", 240, 1110, 1350, 375);
    Check5 =
        place(new QCheckBox(QStringLiteral("Time/Date"), this), "Check5", 240, 1470, 1365, 375);
    Check6 =
        place(new QCheckBox(QStringLiteral("Group Status"), this), "Check6", 1725, 735, 1935, 375);
    Option1_0 = place(new QRadioButton(QStringLiteral("Save  As New Lock"), this), "Option1_0",
                      1725, 105, 2055, 315);
    Option1_1 = place(new QRadioButton(QStringLiteral("Save as Current Lock"), this), "Option1_1",
                      1725, 405, 2055, 375);
    Command4 =
        place(new QPushButton(QStringLiteral("Start"), this), "Command4", 150, 2910, 1215, 375);
    Command3 =
        place(new QPushButton(QStringLiteral("Close"), this), "Command3", 2490, 2910, 1215, 375);
    Label2 = place(new QLabel(this), "Label2", 210, 1920, 3330, 255);
    Label3 = place(new QLabel(this), "Label3", 210, 2250, 1995, 255);
    Label4 = place(new QLabel(this), "Label4", 180, 2550, 1965, 255);
    StatusBarUpDn = new QStatusBar(this);
    StatusBarUpDn->setObjectName(QStringLiteral("StatusBarUpDn"));
    StatusBarUpDn->setSizeGripEnabled(false);
    StatusBarUpDn->setGeometry(0, height() - 375 / 15, width(), 375 / 15);
    m_panel1 = new QLabel(StatusBarUpDn);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel2 = new QLabel(StatusBarUpDn);
    m_panel2->setObjectName(QStringLiteral("Panel2"));
    StatusBarUpDn->addWidget(m_panel1, 4);
    StatusBarUpDn->addWidget(m_panel2, 1);
    m_progress = new QProgressBar(StatusBarUpDn);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setTextVisible(true);
    m_progress->hide();
    StatusBarUpDn->addPermanentWidget(m_progress, 2);

    shell::tagWidget(this, 2225);
    const std::pair<QWidget*, int> tags[] = {
        {Check1, 1234}, {Check2, 1235},    {Check3, 1236},    {Check4, 1237},   {Check5, 1244},
        {Check6, 1240}, {Option1_0, 1238}, {Option1_1, 1239}, {Command4, 1144}, {Command3, 1012},
        {Label2, 1241}, {Label3, 1242},    {Label4, 1243}};
    for (const auto& [w, n] : tags)
        shell::tagWidget(w, n);
    shell::TranslateForm(this);

    Check1->setChecked(true);
    Option1_1->setChecked(true);
    Command3->setDefault(false);
    Command4->setDefault(false);

    connect(Check1, &QCheckBox::clicked, this, &CommunicationsWindow::check1Clicked);
    connect(Check2, &QCheckBox::clicked, this, [this] { checkClicked(2); });
    connect(Check3, &QCheckBox::clicked, this, [this] { checkClicked(3); });
    connect(Check4, &QCheckBox::clicked, this, [this] { checkClicked(4); });
    connect(Check5, &QCheckBox::clicked, this, [this] { checkClicked(5); });
    connect(Command4, &QPushButton::clicked, this, &CommunicationsWindow::Start);
    connect(Command3, &QPushButton::clicked, this, &CommunicationsWindow::CloseOrCancel);

    // The port is opened at the family's speed while the window waits for Start.
    locklink::CloseCommPort(*this);
    locklink::DelayMs(250);
    locklink::OpenCommPort(*this);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    auto& link = locklink::current();
    link.FirmwareVersion = 27;
    link.SlotFunction = 0;
    link.PacketLength = 128;
    datastore::current().SlotDoorNo = QStringLiteral("1");
    Label2->hide();
    Label3->hide();
    Label4->hide();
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
    setWindowTitle(LangText(send ? 1066 : 1367));
    const int captions[2][6] = {{1360, 1361, 1362, 1363, 1364, 1365},
                                {1360, 1361, 1362, 1366, 1363, 1365}};
    QCheckBox* boxes[] = {Check1, Check2, Check3, Check4, Check5, Check6};
    for (int i = 0; i < 6; ++i) {
        boxes[i]->setText(LangText(captions[send ? 0 : 1][i]));
        // Never narrower than the designed width, never clipping the caption.
        boxes[i]->resize(qMax(boxes[i]->width(), boxes[i]->sizeHint().width()), boxes[i]->height());
        boxes[i]->setVisible(true);
    }
    Check6->setVisible(datastore::current().ModelFamily > 1);
    for (QCheckBox* b : {Check2, Check3, Check4, Check6})
        b->setEnabled(false);
    Check5->setEnabled(send);
    Option1_0->setVisible(!send);
    Option1_1->setVisible(!send);
    for (QRadioButton* r : {Option1_0, Option1_1})
        r->resize(qMax(r->width(), r->sizeHint().width()), r->height());
    // Room for the widest caption in this font.
    resize(qMax(width(), childrenRect().right() + 8), height());
    Option1_0->setEnabled(!send);
    Option1_1->setEnabled(!send);
    if (!send) {
        Option1_0->setText(LangText(1238));
        Option1_1->setText(LangText(1239));
        Option1_1->setChecked(true);
    }
    StatusBarUpDn->setVisible(true);
    Command4->setVisible(true);
    datastore::current().RetryTotal = 0;
}

QString CommunicationsWindow::panelText(int panel) const
{
    return (panel == 2 ? m_panel2 : m_panel1)->text();
}

void CommunicationsWindow::setStatusText(int panel, const QString& text)
{
    (panel == 2 ? m_panel2 : m_panel1)->setText(text);
}

void CommunicationsWindow::setLabel(locklink::LinkLabel label, const QString& caption,
                                    bool makeVisible)
{
    QLabel* l = label == locklink::LinkLabel::Model      ? Label2
                : label == locklink::LinkLabel::Firmware ? Label3
                                                         : Label4;
    l->setText(caption);
    if (makeVisible)
        l->setVisible(true);
}

void CommunicationsWindow::hideLabel(locklink::LinkLabel label)
{
    (label == locklink::LinkLabel::Model      ? Label2
     : label == locklink::LinkLabel::Firmware ? Label3
                                              : Label4)
        ->hide();
}

void CommunicationsWindow::setProgress(locklink::ProgressUnit unit, int done, int total)
{
    const int text = unit == locklink::ProgressUnit::Page    ? 1418
                     : unit == locklink::ProgressUnit::Block ? 1419
                                                             : 1420;
    m_progress->setRange(0, qMax(total, 1));
    m_progress->setValue(qBound(0, done, qMax(total, 1)));
    const QString figure = LangText(text);
    m_progress->setFormat(figure.contains(QLatin1String("%2"))
                              ? figure.arg(done).arg(total)
                              : figure + QStringLiteral(" %1/%2").arg(done).arg(total));
    m_progress->show();
}

void CommunicationsWindow::transferFailed()
{
    // Start stays disabled until the transfer on the stack has returned, so that a second one can
    // never begin on top of it; the Close caption comes back at once.
    Command3->setText(LangText(1012));
    m_busy = false;
}

// ---- the boxes
// ------------------------------------------------------------------------------------

void CommunicationsWindow::check1Clicked()
{
    const bool on = Check1->isChecked();
    if (m_direction == Direction::Send) {
        for (QCheckBox* b : {Check2, Check3, Check4, Check6})
            b->setEnabled(!on);
        return;
    }
    for (QCheckBox* b : {Check2, Check3, Check4, Check5, Check6})
        b->setEnabled(!on);
    Option1_0->setEnabled(on);
    if (!on)
        Option1_1->setChecked(true);
}

void CommunicationsWindow::checkClicked(int n)
{
    QCheckBox* boxes[] = {nullptr, Check1, Check2, Check3, Check4, Check5, Check6};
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
            Check1->setChecked(false);
            Check1->setEnabled(false);
        } else if (othersClear({2, 3, 4})) {
            Check1->setEnabled(true);
        }
        return;
    }
    if (on) {
        Check1->setChecked(false);
        Check1->setEnabled(false);
        if (n == 2)
            Option1_0->setEnabled(true);
        return;
    }
    if (n == 2) {
        Option1_0->setEnabled(false);
        Option1_1->setChecked(true);
    }
    if (othersClear({2, 3, 4, 5}))
        Check1->setEnabled(true);
}

Boxes CommunicationsWindow::boxes() const
{
    Boxes b;
    const QCheckBox* boxes[] = {Check1, Check2, Check3, Check4, Check5, Check6};
    for (int i = 0; i < 6; ++i)
        b.ticked[static_cast<std::size_t>(i + 1)] = boxes[i]->isChecked();
    // Group status is offered to families 2 and 3 only.
    if (datastore::current().ModelFamily == 1)
        b.ticked[6] = false;
    b.saveAsNewLock = m_direction == Direction::Receive && Option1_0->isChecked();
    return b;
}

// ---- Start, Close and Cancel
// ---------------------------------------------------------------------

void CommunicationsWindow::setIdle()
{
    m_busy = false;
    Command4->setEnabled(true);
    Command3->setText(LangText(1012));
    platform::prompt().setBusy(false);
}

void CommunicationsWindow::Start()
{
    if (m_running)
        return;
    auto& link = locklink::current();
    datastore::State& ds = datastore::current();
    // The retry count shows once there is one to show, never a bare caption.
    Label4->setText(LangText(1243));
    Label4->hide();
    m_progress->hide();
    ds.RetryTotal = 0;
    link.CommCancel = 0;
    link.LinkReady = 0;
    link.LineLost = 0;
    setStatusText(1, QString());
    Label2->hide();
    Label3->hide();
    Label2->clear();
    Label3->clear();

    const Boxes chosen = boxes();
    if (!chosen.any()) {
        platform::prompt().message(LangText(1352), platform::MsgButtons::Ok,
                                   platform::MsgIcon::None, texts::ProgramTitle);
        return;
    }
    m_running = true;
    m_busy = true;
    platform::prompt().setBusy(true);
    Command4->setEnabled(false);
    Command3->setText(LangText(1248));

    const int family = ds.ModelFamily;
    bool lineLostTold = false;
    // A lost line is said instead of the step's own text: that is why the step failed.
    const auto stop = [&](int textNo) {
        lineLostTold = lineLostTold || link.LineLost != 0;
        platform::prompt().message(LangText(link.LineLost ? locklink::LineLostText : textNo),
                                   platform::MsgButtons::Ok, platform::MsgIcon::None,
                                   texts::ProgramTitle);
    };
    bool newLockAsked = false;
    bool reloadLockData = false;
    [&] {
        if (!locklink::OpenCommPort(*this, family == 1 ? QStringLiteral("9600")
                                                       : QStringLiteral("28800"))) {
            if (link.LineLost)
                lineLostTold = true; // the open has said so
            else
                stop(1353);
            return;
        }
        locklink::DelayMs(250);
        link.LinkReady = 0;
        const QString identified = locklink::IdentifyLock(*this);
        if (identified == QLatin1String("False")) {
            stop(1354);
            return;
        }
        bool isNumber = false;
        if (identified.toInt(&isNumber) != family || !isNumber) {
            stop(1355);
            return;
        }
        if (m_direction == Direction::Send) {
            if (!sendDoorCheck())
                return;
            m_lastResult = SendCommand(*this, SendSelection::fromBoxes(chosen, family));
            setStatusText(1, LangText(m_lastResult ? 1356 : 1357));
            return;
        }
        if (!receiveDoorCheck())
            return;
        const ReceiveSelection selection = ReceiveSelection::fromBoxes(chosen, family);
        DecodeHooks hooks;
        hooks.makeNewLock = [this] { return makeNewLock(); };
        hooks.listUserChanges = [this] { m_changes = ProcessUserInfo(parentWidget()); };
        hooks.refreshScheduleView = [] {
            if (auto* view = schedules::ui::ScheduleViewWindow::openInstance())
                view->refreshFromTable();
        };
        hooks.featuresStored = [] { features::ui::refreshFeaturesAfterReceive(); };
        const ReceiveOutcome outcome = ReceiveCommand(*this, selection, hooks);
        m_lastResult = outcome.result;
        newLockAsked = outcome.savedAsNewLock;
        setStatusText(1, LangText(m_lastResult ? 1358 : 1359));
        // A loaded Lock Data window shows the received rows afresh once this window has closed.
        reloadLockData =
            m_lastResult && users::lockData().ReloadLockView && users::openLockView() != nullptr;
        if (m_lastResult && !reloadLockData && users::current().ShowChanges && m_changes) {
            m_changes->show();
            m_changes->raise();
        }
    }();

    if (link.LineLost && !lineLostTold) {
        setStatusText(1, LangText(locklink::LineLostText));
        stop(locklink::LineLostText);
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
        if (users::current().ShowChanges && m_changes) {
            m_changes->show();
            m_changes->raise();
        }
        return;
    }
    if (newLockAsked || m_closeRequested)
        done(m_lastResult ? QDialog::Accepted : QDialog::Rejected);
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
                         QStringLiteral("\r\n\r\n") + LangText(1066) + QStringLiteral("?");
    if (platform::askYesNo(text, platform::MsgIcon::Exclamation, texts::ProgramTitle))
        return true;
    // The lock is left as its own family expects; the open lock's family stays as it is.
    if (datastore::current().ModelFamily == 1)
        locklink::EndCommand(*this, false);
    else
        locklink::EndCommandRev10(*this);
    setStatusText(1, LangText(2284));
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
    const bool checks[] = {Check1->isChecked(), Check2->isChecked(), Check3->isChecked(),
                           Check4->isChecked(), Check5->isChecked(), Check6->isChecked()};
    hide();
    const accounts::ui::NewLockDialog::Result r =
        accounts::ui::NewLockDialog::run(false, true, parentWidget());
    QCheckBox* boxes[] = {Check1, Check2, Check3, Check4, Check5, Check6};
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
    Label2->hide();
    Label3->hide();
    Label4->hide();
    Command3->setText(LangText(1012));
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
    // Esc clicks Command3.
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
    CommunicationsWindow window(direction, parent);
    platform::prompt().setBusy(false);
    window.exec();
}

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
