#pragma once

#include "device/DeviceHost.h"
#include "device/DeviceUpkeep.h"
#include "platform/CommPort.h"

#include <QMap>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QTableView;

namespace device::ui {

class DeviceSlotModel;

// The transfer device window: the account's device configurations (one shown at a time, a slot
// per door), their upkeep, editing and reports, the device options, and the four transfers of the
// generation the settings choose, to which it lends its port, status bar and buttons. It lives in
// the main window's MDI area; constructing it runs its load.
class DeviceWindow : public QWidget, public DeviceHost {
    Q_OBJECT
public:
    explicit DeviceWindow(QWidget* parent = nullptr);
    ~DeviceWindow() override;

    // The set-up and upkeep; 0 stands for configuration 1, which is written back.
    void Reload21(int& configId);
    // Fills the empty slots of configuration vormId from the account's locks and shows the rows.
    void LoadCarrelConfig(int vormId);
    // The Print button: print dialog, then the printed report or the text file.
    void CarrelPrint();
    void CarrelFile(const QString& path);
    // The configuration shown (its VormID), 0 for none.
    int CarrelConfig() const { return m_carrelConfig; }
    // The generation taken from the settings when the window loaded.
    bool secondGeneration() const override { return m_secondGeneration; }

    // DeviceHost
    platform::CommPort& Comm1() override { return m_comm1; }
    void setStatusText(int panel, const QString& text) override;
    // The bar beside the status panels: done of total blocks or pages of the running exchange.
    void setProgress(locklink::ProgressUnit unit, int done, int total) override;
    void transferFailed() override;
    void setTransferBusy(bool busy) override;
    bool transferBusy() const override;
    bool setLockClock() const override;
    int shownConfiguration() const override { return m_carrelConfig; }
    SlotRows shownSlots() override;
    int currentSlotRow() const override;
    void setCurrentSlotRow(int row) override;
    void refreshSlots() override;
    bool hostVisible() const override;
    void showTimedNotice(const QString& text, int ms) override;
    void setSlotResult(int doorNo, SlotResult result) override;

    QString panelText(int panel) const;
    DeviceSlotModel* model() const { return m_model; }
    // Runs a transfer button's work: the transfer of the generation in force.
    void runTransfer(TransferKind kind);

    QComboBox* m_configList = nullptr;     // cbCarrelConfig
    QPushButton* m_addButton = nullptr;    // cmdAddCarrel
    QPushButton* m_clearButton = nullptr;  // cmdClearCarrel
    QPushButton* m_deleteButton = nullptr; // cmdDelCarrel
    QLabel* m_titleLabel = nullptr;        // Label4
    QLabel* m_gridCaption = nullptr;
    QTableView* m_grid = nullptr;                   // DBGrid1
    QPushButton* m_sendAllButton = nullptr;         // Command5
    QPushButton* m_receiveAllButton = nullptr;      // Command2
    QPushButton* m_sendSelectedButton = nullptr;    // Command6
    QPushButton* m_receiveSelectedButton = nullptr; // Command1
    QCheckBox* m_setClockBox = nullptr;             // Check1
    QComboBox* m_baudList = nullptr;                // cbBaud
    QComboBox* m_retentionList = nullptr;           // Combo2
    QPushButton* m_printButton = nullptr;           // cmdPrint
    QPushButton* m_closeButton = nullptr;           // Command3
    QMenu* m_selectionMenu = nullptr;               // MnuPopup1
    QMenu* m_functionMenu = nullptr;                // MnuPopup2

public slots:
    // Reads the shown slots again (the main window calls it after a new lock was made).
    void refreshGrid();
    // The options changed: the master-code column follows the "Hide Master Codes" level.
    void optionsChanged();
    // Close: cancels a running transfer (the window stays), else unloads the window.
    void closeOrCancel();

public:
    // At first wide enough for every column of the grid.
    QSize sizeHint() const override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus(QMenuBar* bar);
    void load();
    void activated();
    void deactivated();
    void watchActivation();
    void cancelSteps();
    void finishUnload();
    void exitProgram();
    void applyBusyState();
    void updateTransferButtons();
    void configurationChosen(int index, UpkeepReport* collect);
    void fillAndShow(platform::Database& db, int vormId, UpkeepReport* collect);
    void readShownRows(platform::Database& db);
    void showReport(const UpkeepReport& report, bool withSendWarning);
    void fillConfigurationList(const QVector<int>& ids, int labelText);
    void retentionChosen(int index);
    void baudChosen(int index);
    void setClockClicked(bool on);
    void addConfiguration();
    void deleteConfiguration();
    void clearConfiguration();
    void selectionCommand(int command);
    void functionCommand(const QString& functionName, bool onlySelected);
    void gridEdit(int row, int column, const QString& value);
    void afterEdit(std::function<void()> show);
    void gridClicked(const QModelIndex& index);
    void toggleSelected(int row, bool select, bool toggle);
    void gridRightClick(const QPoint& viewportPos, const QPoint& globalPos);
    // From the keyboard: a function cell's list (F2, F4, Alt+Down), the current cell's pop-up
    // menu (the menu key, Shift+F10).
    void openFunctionList(const QModelIndex& index);
    void openMenuByKey();
    void applyCodeColumn();
    void fitColumns();
    // The lock name column takes the width the grid's other columns leave, never less than its
    // fitted width (m_nameColumnWidth); a narrower grid scrolls instead.
    void stretchNameColumn();
    // Puts the title right of the configuration buttons when the window has room for both, else
    // above them, and the options frame between the transfer buttons and Print/Close, else below
    // them: in a narrow window no control is squeezed over another.
    void placeTitle();
    bool refusedWhileBusy() const;
    // Panel 2 after a completed transfer: the doors of each result, or that nothing was done.
    // What the last transfer did with the doors, counted by result.
    QMap<SlotResult, int> doorResults() const;
    // True when it took up no door (sent, received, failed or found not visited).
    bool nothingTakenUp() const;
    QString resultSummary() const;
    // Why a transfer took up no door: the hint of status panel 2 and the message saying what to
    // do first (texts).
    struct NothingToDo {
        int hint;
        int message;
    };
    NothingToDo whyNothingToDo(TransferKind kind) const;
    void showLockWindow(const QString& name);

    platform::CommPort m_comm1;
    DeviceSlotModel* m_model = nullptr;
    QLabel* m_panel1 = nullptr;
    QLabel* m_panel2 = nullptr;
    QProgressBar* m_progress = nullptr; // progressBar
    QMenuBar* m_menuBar = nullptr;
    QList<QAction*> m_lockWindowItems;
    QHash<QAction*, QString> m_windowOfItem;
    int m_carrelConfig = 0;
    bool m_secondGeneration = false;
    bool m_loading = false;
    bool m_transferRunning = false; // a transfer call is on the stack
    bool m_transferBegan = false;   // the running transfer got past its question and port
    bool m_closePending = false;    // closed during a transfer: unload once it has returned
    bool m_exitPending = false;     // Exit during a transfer: end the program once it has returned
    bool m_unloaded = false;
    bool m_sized = false;
    int m_gridFullWidth = 0;   // the grid with every column whole
    int m_nameColumnWidth = 0; // the lock name column's heading and a long name, in this font
    bool m_titleAbove = false; // the title stands above the configuration buttons (placeTitle)
    QGridLayout* m_topRow = nullptr;
    QGridLayout* m_bottomRow = nullptr;
    QWidget* m_optionsFrame = nullptr; // Frame2
    bool m_optionsBelow = false;       // below the transfer buttons and Print/Close (placeTitle)
    bool m_activationWatched = false;
    bool m_active = false;               // the active sub-window of its area
    bool m_reclaimAfterTransfer = false; // deactivated during a transfer: the reader waits for it
};

// Makes the device window available to the main window under its name "Form21".
void registerDeviceWindow();

} // namespace device::ui
