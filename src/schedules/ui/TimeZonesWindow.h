#pragma once

#include "datastore/RecordGridModel.h"
#include "platform/Database.h"
#include "schedules/TimeZoneEditing.h"

#include <QWidget>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;

namespace shell {
class RecordGridView;
}

namespace schedules::ui {

// The TimeZones window of the open lock: its time zones (zone list and the zone's eight day rows)
// in the upper frame, its schedule entries in the lower one, compile to the schedule view and the
// zone and schedule reports. Constructing it runs its load for the current lock.
class TimeZonesWindow : public QWidget {
    Q_OBJECT
public:
    explicit TimeZonesWindow(QWidget* parent = nullptr);
    ~TimeZonesWindow() override;

    // The window's load; false when the account database could not be opened at all.
    bool load();
    // Fills the zone list, renumbers the day rows and shows the first zone.
    void TZoneLoad();
    // Binds the entry grid, tops the entries up and builds its choice lists.
    void SchedLoad();

    // Zones.
    void selectZone(int listIndex);
    void addZone();
    void deleteZone();
    void applyPreset(schedules::DayPreset preset);
    void setAllTimes(schedules::ZoneTime which);
    QString currentZone() const { return m_currentZone; }
    QString zoneCaptionText() const;
    // One tick of the zone clock.
    void tick();

    // Entries.
    void SchColRowChk();
    void clearAllEntries();
    void clearEntry();

    // Compile to the schedule view: from the entry frame's button or the zone frame's.
    void compileToView(bool zoneFrameButton);

    // Reports.
    void SchedPrint();
    void SchedFile(const QString& path);
    void TZonePrint();
    void TZoneFile(const QString& path);
    void TZoneAllPrint();
    void TZoneAllFile(const QString& path);

    // Close (the zone grid's unsaved change dropped) and Exit (then the program ends through the
    // main window, so that the other windows finish their own pending work).
    void unload();
    void exitProgram();

    datastore::RecordGridModel* zoneModel() const { return m_zoneModel; }
    datastore::RecordGridModel* entryModel() const { return m_entryModel; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void bindZone(int zone);
    void refillZoneList(int selectZoneId);
    void zoneCellChange(int row, int column, schedules::CellKey key);
    bool zoneKeyPressed(class QKeyEvent* event);
    void zoneRightClicked(int column, const QPoint& globalPos);
    bool entryAllowed(int row);
    void setActive(bool active);
    void finishUnload();
    QString caption() const;

    platform::Database m_db;
    QString m_currentZone;
    int m_oldRow = 0;
    bool m_unloaded = false;
    bool m_placed = false;

    QMenuBar* m_menuBar = nullptr;
    QAction* m_newZoneAction = nullptr;
    QAction* m_deleteZoneAction = nullptr;
    QAction* m_printZoneAction = nullptr;
    QAction* m_printAllZonesAction = nullptr;
    QAction* m_closeAction = nullptr;
    QAction* m_exitAction = nullptr;
    QMenu* m_enableMenu = nullptr;
    QMenu* m_startMenu = nullptr;
    QMenu* m_stopMenu = nullptr;

    QGroupBox* m_zoneFrame = nullptr;
    QLabel* m_zoneListLabel = nullptr;
    QComboBox* m_zoneList = nullptr;
    QPushButton* m_addZoneButton = nullptr;
    QPushButton* m_deleteZoneButton = nullptr;
    QPushButton* m_printZonesButton = nullptr;
    QPushButton* m_zoneCompileButton = nullptr;
    QLabel* m_zoneGridCaption = nullptr;
    shell::RecordGridView* m_zoneGrid = nullptr;
    datastore::RecordGridModel* m_zoneModel = nullptr;

    QGroupBox* m_entryFrame = nullptr;
    QLabel* m_entryGridCaption = nullptr;
    shell::RecordGridView* m_entryGrid = nullptr;
    datastore::RecordGridModel* m_entryModel = nullptr;
    QPushButton* m_clearAllButton = nullptr;
    QPushButton* m_clearEntryButton = nullptr;
    QPushButton* m_entryCompileButton = nullptr;
    QPushButton* m_printEntriesButton = nullptr;

    QTimer* m_clock = nullptr;
};

// Makes the TimeZones window available to the main window under its name "SchedTime".
void registerTimeZonesWindow();

} // namespace schedules::ui
