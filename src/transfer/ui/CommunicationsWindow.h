#pragma once

#include "link/LinkHost.h"
#include "platform/CommPort.h"
#include "transfer/Selection.h"
#include "users/ui/LockChangesWindow.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace transfer::ui {

// The Communications window: runs one send to the connected lock or one receive from it. It is
// told its direction when it is made; the boxes choose the parts, Start runs the whole
// transfer and Close closes the window when idle and cancels the transfer when busy. The window
// lends its port, status bar and labels to the link.
class CommunicationsWindow : public QDialog, public locklink::LinkHost {
    Q_OBJECT
public:
    explicit CommunicationsWindow(Direction direction, QWidget* parent = nullptr);
    ~CommunicationsWindow() override;

    Direction direction() const { return m_direction; }
    bool busy() const { return m_busy; }
    // The last transfer's outcome (False until one has run).
    bool lastResult() const { return m_lastResult; }
    QString panelText(int panel) const;
    // The Lock Changes window the last receive opened, if it is still open.
    users::LockChangesWindow* lockChangesWindow() const { return m_changes; }

    // locklink::LinkHost
    platform::CommPort& Comm1() override { return m_comm1; }
    void setStatusText(int panel, const QString& text) override;
    void setLabel(locklink::LinkLabel label, const QString& caption, bool makeVisible) override;
    void transferFailed() override;
    void hideLabel(locklink::LinkLabel label) override;
    void setProgress(locklink::ProgressUnit unit, int done, int total) override;
    // The bar that shows the running part's progress with its figure ("Page 3 of 6").
    QProgressBar* progressBar() const { return m_progress; }

    QCheckBox* m_allBox;
    QCheckBox* m_usersBox;
    QCheckBox* m_scheduleBox;
    QCheckBox* m_featuresOrEventLogBox; // Features when sending, Event Log when receiving
    QCheckBox* m_timeOrFeaturesBox;     // Time and Date when sending, Features when receiving
    QCheckBox* m_groupStatusBox;
    QRadioButton* m_saveAsNewLock;
    QRadioButton* m_saveAsCurrentLock;
    QPushButton* m_startButton;
    QPushButton* m_closeButton; // Close when idle, Cancel while busy
    QLabel* m_modelLabel;
    QLabel* m_firmwareLabel;
    QLabel* m_retriesLabel;
    QStatusBar* StatusBarUpDn;

public slots:
    void Start();
    void CloseOrCancel();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;

private:
    // Gives the first status panel the height its text needs at its width, so a long message
    // wraps onto more lines instead of being cut off.
    void fitStatusPanel();
    // Makes room for the longest figure of panel 2 and of the progress bar.
    void fitFigures();
    void endOfTransferFigures();
    void prepare();
    void allBoxClicked();
    void checkClicked(int n);
    Boxes boxes() const;
    void setIdle();
    void cancelTransfer();
    // Text 1355 with the model of the lock on the cable and of the open lock.
    QString wrongModelText() const;
    bool sendDoorCheck();
    bool receiveDoorCheck();
    void runReceive();
    bool makeNewLock();

    Direction m_direction;
    platform::CommPort m_comm1;
    QLabel* m_panel1;
    QLabel* m_panel2;
    QProgressBar* m_progress;
    bool m_busy = false;
    bool m_running = false;        // Start is on the stack
    bool m_closeRequested = false; // closed during a transfer: close once it has returned
    bool m_lastResult = false;
    QPointer<users::LockChangesWindow> m_changes;
};

// Prepares the Communications window for the request in SendToLock / ReceiveFromLock (a send when
// both are set) and shows it modally; returns when it has been closed. Clears the flag it served.
void ShowSendReceive(QWidget* parent = nullptr);
// The same for a direction given outright.
void ShowSendReceive(Direction direction, QWidget* parent = nullptr);

// Lists the lock changes of the receive just decoded in a Lock Changes window (kept hidden until
// the receive is over) after showing the slots' messages; sets ShowChanges when there is a row to
// show and empties the lists. Returns the window, or null when nothing changed (an earlier window
// is then closed).
users::LockChangesWindow* ProcessUserInfo(QWidget* owner = nullptr);

} // namespace transfer::ui
