#pragma once

#include "datastore/RecordGridModel.h"
#include "platform/Database.h"

#include <QStringList>
#include <QWidget>

class QAction;
class QFrame;
class QLabel;
class QMenuBar;
class QPushButton;

namespace shell {
class RecordGridView;
}

namespace schedules::ui {

// The Schedule View window: the open lock's schedule view (Scheduleb n, kept at 494 rows) as an
// editable list of dated actions, its report and its menus. Constructing it does nothing; load()
// binds it to the current lock.
class ScheduleViewWindow : public QWidget {
    Q_OBJECT
public:
    explicit ScheduleViewWindow(QWidget* parent = nullptr);
    ~ScheduleViewWindow() override;

    // The loaded window, if any (the compile and the receive refresh it).
    static ScheduleViewWindow* openInstance();

    // The window's load; false (the user told) when the account database could not be opened.
    bool load();
    // Reads the rows again and makes the first row current.
    void refreshFromTable();
    bool isReadOnly() const { return m_readOnly; }

    void clearEntry();
    void clearAll();
    void SchedVPrint();
    void SchedVFile(const QString& path);
    void unload();

    datastore::RecordGridModel* model() const { return m_model; }

public slots:
    // The read-only option changed (the main window tells its lock windows).
    void optionsChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void setReadOnly(bool readOnly);
    bool keyPressed(class QKeyEvent* event);
    void cellMoved(int previousRow, int previousColumn);
    void finishUnload();

    platform::Database m_db;
    bool m_readOnly = false;
    bool m_unloaded = false;
    bool m_placed = false;
    // The value each editable column (1 to 6) had when its edit began; empty: nothing remembered.
    QStringList m_remembered;
    int m_editRow = -1;

    QMenuBar* m_menuBar = nullptr;
    QAction* m_printAction = nullptr;
    QAction* m_closeAction = nullptr;
    QAction* m_exitAction = nullptr;
    QLabel* m_gridCaption = nullptr;
    shell::RecordGridView* m_grid = nullptr;
    datastore::RecordGridModel* m_model = nullptr;
    QFrame* m_buttonFrame = nullptr;
    QPushButton* m_clearEntryButton = nullptr;
    QPushButton* m_clearAllButton = nullptr;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_closeButton = nullptr;
};

// Makes the Schedule View window available to the main window under its name "Form20".
void registerScheduleViewWindow();

} // namespace schedules::ui
