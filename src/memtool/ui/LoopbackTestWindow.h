#pragma once

#include "platform/CommPort.h"

#include <QDialog>

class QButtonGroup;
class QLabel;
class QPushButton;

namespace memtool::ui {

// The "Loopback Test" window: sends the 26 letters on one chosen port, or on ports 1 to 4 in
// turn, and reports on one line per port whether they came back unchanged. A port that passes is
// stored in the settings file and becomes the program's port.
class LoopbackTestWindow : public QDialog {
    Q_OBJECT
public:
    explicit LoopbackTestWindow(QWidget* parent = nullptr);
    ~LoopbackTestWindow() override;

    bool running() const { return m_running; }
    void reject() override;

private:
    void runTest();
    void exitClicked();

    platform::CommPort m_comm1;
    bool m_running = false;
    bool m_exitRequested = false;
    QButtonGroup* m_choices = nullptr;
    QLabel* m_reports[5] = {}; // index 1 to 4: the port's report line
    QPushButton* m_testButton = nullptr;
    QPushButton* m_exitButton = nullptr;
};

} // namespace memtool::ui
