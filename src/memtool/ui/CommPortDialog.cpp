/*
 * Lets the user choose one of four ports and the device behind each, and keeps the program-wide
 * CommPortNo in step with the choice while the dialog is open. Clicks and device edits change
 * CommPortNo at once, so m_oldCom holds the value to return to on a cancel or a failed check. OK
 * runs Comtest on the device shown, and only after a pass are the device mappings and the port
 * number written. The check processes window events while it runs, and m_checking keeps OK, cancel
 * and device choices from acting in that time.
 */
#include "memtool/ui/CommPortDialog.h"

#include "datastore/Settings.h"
#include "datastore/State.h"
#include "memtool/FixedTexts.h"
#include "memtool/PortTest.h"
#include "memtool/ui/LoopbackTestWindow.h"
#include "platform/Prompt.h"
#include "shell/ShellState.h"
#include "shell/ui/MainWindow.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/TranslateForm.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QVBoxLayout>

namespace memtool::ui {

CommPortDialog::CommPortDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(QStringLiteral("Comm Port"));
    texts::tagWidget(this, 2227);

    auto* title = new QLabel(QStringLiteral("Select Comm Port"), this);
    title->setObjectName(QStringLiteral("Label1"));
    texts::tagWidget(title, 2226);

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(frame);
    auto* deviceHeading = new QLabel(texts::LangText(3040), frame);
    deviceHeading->setObjectName(QStringLiteral("DeviceHeading"));
    grid->addWidget(deviceHeading, 0, 1);
    // Button ids run from 0 to 3 and stand for ports 1 to 4, so each conversion adds or subtracts
    // one; m_devices uses the same index.
    m_ports = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QStringLiteral("Com&%1").arg(i + 1), frame);
        b->setObjectName(QStringLiteral("Option1_%1").arg(i));
        texts::tagWidget(b, 1124 + i);
        m_ports->addButton(b, i);
        // One row per port: its number and the device it maps to.
        auto* device = new QComboBox(frame);
        device->setObjectName(QStringLiteral("PortDevice%1").arg(i + 1));
        device->setEditable(true);
        // Typed text stays in the edit line and is not added to the list; deviceShown reads it
        // from there.
        device->setInsertPolicy(QComboBox::NoInsert);
        device->setMinimumContentsLength(18);
        device->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        device->setToolTip(texts::LangText(3041));
        grid->addWidget(b, i + 1, 0);
        grid->addWidget(device, i + 1, 1);
        m_devices[i] = device;
        // A device picked or typed for a port chooses that port, as a click on it would: OK then
        // checks the port whose device the user just gave.
        connect(device, &QComboBox::activated, this, [this, i] { choosePort(i + 1); });
        // textEdited comes only from the user's typing, unlike textChanged, so filling the boxes
        // from code does not choose a port.
        connect(device->lineEdit(), &QLineEdit::textEdited, this, [this, i] { choosePort(i + 1); });
    }
    grid->setColumnStretch(1, 1);

    m_okButton = new QPushButton(QStringLiteral("&OK"), this);
    m_okButton->setObjectName(QStringLiteral("Command1"));
    m_okButton->setDefault(true);
    texts::tagWidget(m_okButton, 1129);
    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("Command2"));
    texts::tagWidget(m_cancelButton, 1130);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(frame, 1);
    layout->addLayout(buttons);

    // idClicked is not emitted by setChecked, so selectPort only changes what is shown; code that
    // also wants the port in force must set CommPortNo itself, as choosePort does.
    connect(m_ports, &QButtonGroup::idClicked, this,
            [](int id) { datastore::current().CommPortNo = id + 1; });
    connect(m_okButton, &QPushButton::clicked, this, &CommPortDialog::okClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &CommPortDialog::reject);

    texts::TranslateForm(this);
    fillDevices();
    datastore::State& s = datastore::current();
    // Taken before the correction below. With a stored 7 the dialog shows and uses port 1, but
    // Cancel puts 7 back.
    m_oldCom = s.CommPortNo;
    if (s.CommPortNo < 1 || s.CommPortNo > 4)
        s.CommPortNo = 1;
    selectPort(s.CommPortNo);
    resize(sizeHint().expandedTo(QSize(230, 150)));
}

CommPortDialog::~CommPortDialog() = default;

// Asks a temporary port object, which is never opened, for the path that belongs to the number.
// m_comm1 is no use for this, since Comtest gives it the device shown, stored or not.
QString CommPortDialog::mappedDevice(int portNo)
{
    platform::CommPort port;
    port.setCommPort(portNo);
    return port.devicePath();
}

void CommPortDialog::fillDevices()
{
    // Every port offers the serial devices the system reports; each shows its own mapping first.
    const QList<QSerialPortInfo> present = QSerialPortInfo::availablePorts();
    // The mapped device is added even when the system does not report it, so an unplugged adapter
    // stays visible as the current setting. Duplicates are found by comparing paths as text.
    for (int i = 0; i < 4; ++i) {
        QComboBox* device = m_devices[i];
        const QString mapped = mappedDevice(i + 1);
        device->addItem(mapped);
        for (const QSerialPortInfo& info : present) {
            const QString path = info.systemLocation();
            if (path == mapped)
                continue;
            device->addItem(path);
            QStringList about;
            for (const QString& part : {info.description(), info.manufacturer()})
                if (!part.isEmpty())
                    about.append(part);
            // The item just added is the last one, hence count() - 1 for its tooltip.
            if (!about.isEmpty())
                device->setItemData(device->count() - 1, about.join(QStringLiteral(", ")),
                                    Qt::ToolTipRole);
        }
        device->setCurrentIndex(0);
    }
}

// Returns the text without surrounding blanks, or an empty string for a number outside 1 to 4,
// which keeps the array index in range.
QString CommPortDialog::deviceShown(int portNo) const
{
    if (portNo < 1 || portNo > 4)
        return QString();
    return m_devices[portNo - 1]->currentText().trimmed();
}

bool CommPortDialog::storeDevices()
{
    bool written = true;
    for (int p = 1; p <= 4; ++p) {
        const QString shown = deviceShown(p);
        // An emptied box leaves the port on the device it has.
        if (shown.isEmpty() || shown == mappedDevice(p))
            continue;
        // The write stands left of &&, so it is carried out even after an earlier one failed. If
        // Com1 fails and Com2 succeeds, Com2 is stored and the result is still false.
        written = datastore::WriteSetting(QStringLiteral("Ports"), QStringLiteral("Com%1").arg(p),
                                          shown) &&
                  written;
    }
    return written;
}

// Changes only the buttons, not CommPortNo.
void CommPortDialog::selectPort(int portNo)
{
    if (portNo >= 1 && portNo <= 4) {
        m_ports->button(portNo - 1)->setChecked(true);
        return;
    }
    // A stored number without a button (0, or above 4): no port is shown as chosen.
    m_ports->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for this loop and restored after it.
    for (QAbstractButton* b : m_ports->buttons())
        b->setChecked(false);
    m_ports->setExclusive(true);
}

void CommPortDialog::choosePort(int portNo)
{
    // The running check and its messages read CommPortNo, so a device picked meanwhile must not
    // change it.
    if (m_checking)
        return;
    selectPort(portNo);
    datastore::current().CommPortNo = portNo;
}

bool CommPortDialog::Comtest()
{
    // The check runs on the device shown for the port, stored or not yet.
    const QString shown = deviceShown(datastore::current().CommPortNo);
    m_comm1.setDevicePath(shown.isEmpty() ? QString() : shown);
    const ComtestResult r =
        memtool::Comtest(m_comm1, datastore::current().CommPortNo, shell::state().CommBaud, [] {
            // Keeps the window painted during the check. The result is false because this check
            // offers no way to stop it.
            QCoreApplication::processEvents();
            return false;
        });
    if (r.passed)
        return true;
    if (r.modem) {
        platform::tell(texts::LangText(1333), platform::MsgIcon::Exclamation);
        return false;
    }
    // The port's own failures name the port and the device it was tried on.
    const QString where =
        QStringLiteral("\r\n\r\n") +
        texts::LangText(3181).arg(datastore::current().CommPortNo).arg(m_comm1.devicePath());
    // Without a pass or a modem, the check ended in a CommError, so errorNumber comes from the
    // port. Three numbers have their own text; the others go to the general error box with the
    // port's description.
    switch (r.errorNumber) {
    case 8005:
        platform::tell(texts::LangText(2452) + where, platform::MsgIcon::Exclamation);
        break;
    case 8006:
        platform::tell(texts::LangText(1533) + where, platform::MsgIcon::Exclamation);
        break;
    case 8010:
        platform::tell(texts::LangText(1591) + where, platform::MsgIcon::Exclamation);
        break;
    default:
        texts::ShowErrorBox(r.errorNumber, fixed::ComTestTitle, r.errorDescription,
                            texts::ErrorName::Alone);
        break;
    }
    return false;
}

void CommPortDialog::okClicked()
{
    if (m_checking)
        return;
    // Set before the check because its event processing can deliver another OK or an Escape.
    // Disabling the buttons alone would not stop Escape, which reaches reject() directly.
    m_checking = true;
    m_okButton->setEnabled(false);
    m_cancelButton->setEnabled(false);
    const bool passed = Comtest();
    m_okButton->setEnabled(true);
    m_cancelButton->setEnabled(true);
    m_checking = false;
    datastore::State& s = datastore::current();
    if (!passed) {
        // The dialog stays open on the earlier port, while the device boxes keep what the user
        // entered, ready for another try. If m_oldCom has no button, no port is shown as chosen.
        s.CommPortNo = m_oldCom;
        selectPort(m_oldCom);
        return;
    }
    bool written = false;
    {
        platform::BusyPointer busy;
        setEnabled(false);
        // The mappings are written first, then the port number. The second write also stands left
        // of &&, so it is tried even when a mapping could not be stored, and one failure is enough
        // for the message below.
        written = storeDevices();
        written = datastore::WriteSetting(QStringLiteral("Comm"), QStringLiteral("Comm Port"),
                                          QString::number(s.CommPortNo)) &&
                  written;
        setEnabled(true);
    }
    // The port stays in force for this run even when it could not be stored.
    if (!written)
        platform::tell(texts::LangText(1337), platform::MsgIcon::Exclamation);
    accept();
}

// Reached by Cancel and by Escape. It does nothing during a check; otherwise it undoes the choices
// made at once by clicks and device edits. Device texts need no undoing, as they are written only
// after a passed check.
void CommPortDialog::reject()
{
    if (m_checking)
        return;
    datastore::current().CommPortNo = m_oldCom;
    QDialog::reject();
}

void registerPortDialogs()
{
    // The names are the same as the object names the two windows set in their constructors; keep
    // each pair in step when renaming.
    shell::MainWindow::registerWindow(QStringLiteral("Form9"), [](QWidget* parent) -> QWidget* {
        return new CommPortDialog(parent);
    });
    shell::MainWindow::registerWindow(
        QStringLiteral("ComtestForm"),
        [](QWidget* parent) -> QWidget* { return new LoopbackTestWindow(parent); });
}

} // namespace memtool::ui
