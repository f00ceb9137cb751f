#pragma once

#include "platform/CommPort.h"

#include <QDialog>

class QButtonGroup;
class QPushButton;
class QRadioButton;

namespace memtool::ui {

// The "Comm Port" dialog: the user picks serial port 1 to 4 for the whole program. A click on a
// port puts it in force at once; OK checks the port on the line (it must open and no modem may
// answer) and writes it to the settings file; Cancel puts back the port of before.
class CommPortDialog : public QDialog {
    Q_OBJECT
public:
    explicit CommPortDialog(QWidget* parent = nullptr);
    ~CommPortDialog() override;

    // The port check on this dialog's own port: true when the port opened and no modem answered.
    // Tells the user why a check failed.
    bool Comtest();

    void reject() override;

private:
    void selectPort(int portNo);
    void okClicked();

    platform::CommPort m_comm1;
    int m_oldCom = 0;
    bool m_checking = false;
    QButtonGroup* m_ports = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

// Registers the port dialog and the loopback test with the main window.
void registerPortDialogs();

} // namespace memtool::ui
