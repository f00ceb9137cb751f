#pragma once

#include "users/LockData.h"
#include "users/LockDataState.h"
#include "users/ui/LockSlotModel.h"

#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTableView;

namespace users {

// The Lock Data window: the open lock's user slots, meant to live in the main window's MDI area.
// Constructing it runs its load for the current lock (or none). Controls keep their names as
// members and object names.
class LockDataWindow : public QWidget, public OpenLockView {
    Q_OBJECT
public:
    explicit LockDataWindow(QWidget* parent = nullptr);
    ~LockDataWindow() override;

    // The window's load; false when it ended early (the user has been told).
    bool load();
    // Closes the window (the sub-window it lives in, when it has one).
    void unload();
    void commitRow() override;
    void refreshData() override;
    void reload() override { load(); }

    // Reports (print dialog, then the printer or the text file).
    void LockDataPrint();
    void LockDataFile(const QString& path);

    void clearEntry();
    // The Send/Receive pop-up's entries: store the current row, refresh, and ask for the
    // Communications window in that direction, which opens over the main window once this event
    // is over (a receive saved as a new lock closes this window while it runs).
    void sendReceiveEntry(bool send);
    void importToGlobalUsers();
    // Group-enable flags read again (on activation).
    void refreshFeatureRow();

    LockSlotModel* model() const { return m_model; }
    int usedSlotCount() const { return m_usedCount; }

    // What the import hands over to when it has chosen its slots (the Global Users window's
    // ImportUsers). While none is installed the import command stays disabled.
    static void setImportUsersHook(std::function<void()> hook);

    QLabel* lbDoorNum = nullptr;
    QLabel* lbUsrCnt = nullptr;
    QLabel* gridCaption = nullptr;
    QTableView* m_grid = nullptr;
    QLabel* lblSearch = nullptr;
    QLineEdit* txtSearch = nullptr;
    QFrame* m_groupFrame = nullptr;
    QPushButton* m_sendReceiveButton = nullptr;
    QPushButton* m_clearEntryButton = nullptr;
    QLabel* m_groupEnableLabel = nullptr;
    QCheckBox* m_group1Box = nullptr;
    QCheckBox* m_group2Box = nullptr;
    QCheckBox* m_group3Box = nullptr;
    QCheckBox* m_group4Box = nullptr;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_closeButton = nullptr;

    QMenuBar* menuBar = nullptr;
    QAction* mnuPrint = nullptr;
    QAction* MnuClose = nullptr;
    QAction* MnuLockExit = nullptr;
    QMenu* MnuComm = nullptr;
    QAction* MnuUpLoad = nullptr;
    QAction* MnuDnload = nullptr;

    QMenu* PopupSendReceive = nullptr;
    QAction* PopupMnuUpLoad = nullptr;
    QAction* PopupMnuDnload = nullptr;
    QMenu* PopupMainImp = nullptr;
    QAction* PopupImpGbl = nullptr;
    QMenu* PopupEmpty = nullptr;
    QAction* PopupSub = nullptr;

signals:
    void exitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void finishUnload();
    void applyColumns();
    void stretchLastColumn();
    // Makes the window wide enough for every column at its width (as far as the room it is shown
    // in allows), so that the first view scrolls nothing sideways.
    void widenToShowEveryColumn();
    // The width a column needs to show every word of its heading.
    int headingWidth(int column) const;
    void runSearch(const QString& text);
    void readSlots(const SlotFilter& filter);
    void groupClicked(int group, bool ticked);
    void gridRightClick(const QPoint& gridPos, const QPoint& globalPos);
    QString caption() const;
    QCheckBox* check(int group) const;

    LockSlotModel* m_model = nullptr;
    QVector<GridColumn> m_columns;
    int m_usedCount = 0;
    bool m_bound = false;          // a lock's data is loaded
    bool m_widenWhenShown = false; // loaded while hidden: widen for the columns when shown
    bool m_unloaded = false;
};

// Makes the Lock Data window available to the main window under its name "Form1".
void registerLockDataWindow();

} // namespace users
