#pragma once

#include "upgrade/UpgradeContext.h"
#include "upgrade/UpgradeRun.h"

#include <QMainWindow>

class QAction;
class QLabel;
class QTimer;

namespace upgrade::ui {

// The upgrade program's window: the toolbar runs Open, Update and Import; the labels and the
// status line follow the steps' progress.
class UpgradeWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit UpgradeWindow(QWidget* parent = nullptr);
    ~UpgradeWindow() override;

    // Start-up: the welcome box, the data folder and the password.
    // False when the program must not go on (another program uses the data folder; told).
    bool load();
    // Where the password is asked (the password dialog unless replaced).
    void setPasswordSource(PasswordSource source);
    UpgradeContext& context() { return m_ctx; }
    bool running() const { return m_running; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolbar();
    void buildLayout();
    void openCommand();
    void updateCommand();
    void importCommand();
    // Runs a command with the toolbar off; a click or the close box meanwhile is refused.
    void runGuarded(void (UpgradeWindow::*command)());
    void clearResults();
    void showPath();
    void tick();

    UpgradeContext m_ctx;
    UpgradeProgress m_progress;
    PasswordSource m_passwordSource;
    UpgradeRun m_run;
    bool m_running = false;

    QAction* m_exitAction = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_updateAction = nullptr;
    QAction* m_importAction = nullptr;
    QLabel* m_pathLabel = nullptr;
    QLabel* m_accountLabel = nullptr;
    QLabel* m_lockLabel = nullptr;
    QLabel* m_userNumberLabel = nullptr;
    QLabel* m_processedLabel = nullptr;
    QLabel* m_importedLabel = nullptr;
    QLabel* m_duplicatesLabel = nullptr;
    QLabel* m_statusText = nullptr;
    QLabel* m_dateText = nullptr;
    QLabel* m_timeText = nullptr;
    QTimer* m_clock = nullptr;
};

} // namespace upgrade::ui
