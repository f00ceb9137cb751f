#pragma once

#include "link/LinkHost.h"
#include "memtool/MemoryCommands.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace memtool {
class MemoryGridModel;
}

namespace memtool::ui {

// The memory page tool: reads raw lock memory into a grid of hex bytes, lets single cells be
// edited, saves the grid or a read to a memory page file and writes a page or block range back.
// An MDI child of the main window, reached through its hidden Memory Download item.
class MemoryToolWindow : public QWidget, public locklink::LinkHost {
    Q_OBJECT
public:
    explicit MemoryToolWindow(QWidget* parent = nullptr);
    ~MemoryToolWindow() override;

    MemoryGridModel* grid() const { return m_model; }
    bool running() const { return m_running; }

    // LinkHost
    platform::CommPort& Comm1() override { return m_comm1; }
    void setStatusText(int panel, const QString& text) override;
    // Panel 2 counts the blocks or pages of the running exchange ("Page 3 of 12").
    void setProgress(locklink::ProgressUnit unit, int done, int total) override;
    void transferFailed() override;

    void readFromLock();
    void writeToLock();
    void saveToFile();
    void printFromFile();
    // Clears the Start Page's page (page mode only), after asking. Its button is enabled only by
    // the second-generation device link.
    void clearLockPage();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Choice {
        MemoryMode mode = MemoryMode::Direct;
        MemoryRange range;
        int doorNo = 1;
        int function = 1;
    };
    // Reads the mode and the boxes once for a command; nothing after telling the user what is
    // wrong.
    std::optional<Choice> readChoice();
    MemoryMode mode() const;
    void modeClicked(QCheckBox* box);
    void setRunning(bool running);
    // Runs a command with the buttons of the others off and the busy pointer.
    MemoryResult run(MemoryMode mode, const std::function<MemoryResult()>& command);
    void exitClicked();
    void closeWindow();
    QString askFile();

    platform::CommPort m_comm1;
    MemoryGridModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
    QPushButton* m_readButton = nullptr;
    QPushButton* m_writeButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_loadButton = nullptr;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    QLineEdit* m_editBox = nullptr;
    QLineEdit* m_functionBox = nullptr;
    QLineEdit* m_doorBox = nullptr;
    QLineEdit* m_bankBox = nullptr;
    QLineEdit* m_startBox = nullptr;
    QLineEdit* m_endBox = nullptr;
    QCheckBox* m_loadGridBox = nullptr;
    QCheckBox* m_saveReadBox = nullptr;
    QCheckBox* m_carrelBox = nullptr;
    QCheckBox* m_carrelRevisedBox = nullptr;
    QCheckBox* m_carrel2Box = nullptr;
    QCheckBox* m_pageModeBox = nullptr;
    QLabel* m_panel1 = nullptr;
    QLabel* m_panel2 = nullptr;
    MemoryMode m_lastMode = MemoryMode::Direct;
    MemoryMode m_runningMode = MemoryMode::Direct;
    bool m_running = false;
    bool m_closeAfterRun = false;
};

// Registers the memory page tool with the main window.
void registerMemoryTool();

} // namespace memtool::ui
