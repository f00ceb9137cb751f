#pragma once

#include "platform/CommPort.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace memtool::ui {

// The "Comm Port" dialog: the user picks serial port 1 to 4 for the whole program. Beside each port
// number stands the device it maps to, which the user may change to any serial device the system
// reports or to a path typed in (a USB adapter, a simulator's pseudo-terminal). A click on a port,
// or a device picked or typed for it, puts it in force at once; OK checks the chosen port on its
// device (it must open and no modem may answer), then writes the port and every changed device (the
// settings file's [Ports] ComN key) to the settings file; Cancel puts back the port of before and
// stores nothing.
class CommPortDialog : public QDialog {
    Q_OBJECT
public:
    explicit CommPortDialog(QWidget* parent = nullptr);
    ~CommPortDialog() override;

    // The port check on this dialog's own port: true when the port opened and no modem answered.
    // Tells the user why a check failed.
    bool Comtest();

    void reject() override;

    // The device the dialog shows for port portNo (1 to 4).
    QString deviceShown(int portNo) const;

private:
    // The device path port portNo maps to now (settings file, else the system's default).
    static QString mappedDevice(int portNo);
    void fillDevices();
    // Writes the [Ports] key of each port whose shown device differs from its mapping; false when
    // a write failed.
    bool storeDevices();
    void selectPort(int portNo);
    // The port chosen through its device box: shown as chosen and in force, as a click makes it.
    void choosePort(int portNo);
    void okClicked();

    platform::CommPort m_comm1;
    int m_oldCom = 0;
    bool m_checking = false;
    QButtonGroup* m_ports = nullptr;
    QComboBox* m_devices[4] = {};
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

// Registers the port dialog and the loopback test with the main window.
void registerPortDialogs();

} // namespace memtool::ui
