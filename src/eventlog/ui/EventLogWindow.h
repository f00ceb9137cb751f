#pragma once

#include "eventlog/LogViewer.h"

#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;

namespace datastore {
class RecordGridModel;
}
namespace shell {
class RecordGridView;
}

namespace eventlog::ui {

// The Event Log Viewer: the event rows of the open lock's log in an editable grid, the limit on
// the rows shown (families 2 and 3), column sorting, Default View, Clear Log, printing, saving and
// loading. It works on the lock that was current when it loaded.
class EventLogWindow : public QWidget {
    Q_OBJECT
public:
    explicit EventLogWindow(QWidget* parent = nullptr);
    ~EventLogWindow() override;

    // The load; false when the account database could not be opened (the user has been told and
    // Form19Open is set).
    bool load();

    // Runs the view again, counting its rows into the count line.
    void refreshAndCount();
    // Default View: the view again, the count line left as it is.
    void defaultView();
    // A column header's click: sorts by that column, ascending and descending in turn.
    void sortByColumn(int column);
    void clearLog();
    // Narrows the rows to those whose field matches value (the filter dialog's OK).
    void applyFilter(const QString& field, const QString& value);
    // After a transfer stored a new log: the view again, the count line left as it is.
    void refreshAfterReceive();

    // Reports and files.
    void PrintLog();
    bool Filelog(const QString& fileName);
    // Whether the lock's log table holds no event (false when it cannot be read).
    bool logHasNoEvents();
    bool Savelog();
    bool LoadLog();

    // The filter dialog (its button stays hidden; nothing in the window shows it).
    void showFilterDialog();

    shell::RecordGridView* grid() const { return m_grid; }
    datastore::RecordGridModel* model() const { return m_model; }
    LogViewSource* source() const { return m_source; }
    QComboBox* limitBox() const { return m_limitBox; }
    QLabel* countLabel() const { return m_countLabel; }

    static EventLogWindow* instance();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void limitChosen(int index);
    void sendReceive(bool send);
    void finishUnload();
    void setView(const LogView& view, bool count);
    void reportFailure(const QString& name, const std::exception& e);
    void fitTextColumns();
    // The view without its sort or filter; count: rewrite the count line.
    void runPlainView(bool count);

    QMenuBar* m_menuBar = nullptr;
    QLabel* m_countLabel = nullptr;
    QLabel* m_heading = nullptr;
    shell::RecordGridView* m_grid = nullptr;
    datastore::RecordGridModel* m_model = nullptr;
    LogViewSource* m_source = nullptr; // owned by the model
    QComboBox* m_limitBox = nullptr;
    QLabel* m_limitLabel = nullptr;
    QPushButton* m_defaultViewButton = nullptr;
    QPushButton* m_filterButton = nullptr;
    QPushButton* m_sendReceiveButton = nullptr;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QMenu* m_sendReceiveMenu = nullptr;
    int m_lockNo = 0;
    datastore::LockFamily m_family = datastore::LockFamily::None;
    bool m_unloaded = false;
    bool m_fitted = false;
    QString m_storedLimit; // MaxLogLength as the load left it, to store a changed value on close
};

// Makes the viewer available to the main window under its name "Form19".
void registerEventLogWindow();

// After a receive stored an event log: opens the viewer when the settings ask for it, and shows
// the new rows in an open one.
void eventLogReceived();

} // namespace eventlog::ui
