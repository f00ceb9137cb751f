#pragma once

#include "maintenance/MaintenanceFiles.h"

#include <QDialog>

class QAction;
class QListWidget;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTabWidget;

namespace maintenance::ui {

// The database maintenance window: five tabs (compact and repair, backup, restore, export, import),
// each a list of ticked accounts or backups beside its command buttons, a File menu with Delete and
// Rename, and a status line. The commands themselves live in the maintenance core.
class MaintenanceDialog : public QDialog, public Host {
    Q_OBJECT
public:
    explicit MaintenanceDialog(QWidget* parent = nullptr);
    ~MaintenanceDialog() override;

    enum Tab { CompactTab = 0, BackupTab = 1, RestoreTab = 2, ExportTab = 3, ImportTab = 4 };

    QListWidget* list(int tab) const { return m_lists[tab]; }
    // The rows of the ticked items of a list, in list order.
    Rows tickedRows(int tab) const;
    QString statusText() const;

    // Host
    void status(const QString& text) override;
    std::optional<QString> askPassword(const QString& text) override;
    bool askImportPassword() override;
    bool chooseExportLock() override;
    bool chooseImportLock(bool newAccount) override;
    std::unique_ptr<Progress> startProgress(const QString& text) override;

    // The public methods of the window.
    static bool CreateDir(const QString& path);
    static void ResetIni();

private:
    void buildMenus(QMenuBar* bar);
    QWidget* buildTab(int tab, std::initializer_list<QPushButton**> buttons);
    void tabChanged(int tab);
    void fillAccountLists();
    void fillRestoreList();
    void fillList(int tab, const Rows& rows);
    void setCompactButtonsEnabled(bool enabled);

    void deleteSelected();
    void renameSelected();
    void restoreSelected();
    void exportText();
    void importBrevik();

    QTabWidget* m_tabs = nullptr;
    QListWidget* m_lists[5] = {};
    QStatusBar* m_statusBar = nullptr;
    QAction* m_deleteAction = nullptr;
    QAction* m_renameAction = nullptr;

public:
    QPushButton* m_compactAllButton = nullptr;      // CompAll
    QPushButton* m_compactSelectedButton = nullptr; // CompSel
    QPushButton* m_repairAllButton = nullptr;       // RepAll
    QPushButton* m_repairSelectedButton = nullptr;  // RepSel
    QPushButton* m_fullBackupButton = nullptr;      // cmdFullBackup
    QPushButton* m_backupSelectedButton = nullptr;  // cmdSelBackup
    QPushButton* m_fullRestoreButton = nullptr;     // cmdRestore
    QPushButton* m_restoreSelectedButton = nullptr; // cmdSelRestore
    QPushButton* m_exportTextButton = nullptr;      // cmdExportText
    QPushButton* m_exportAccountsButton = nullptr;  // cmdSelExport
    QPushButton* m_importLockFileButton = nullptr;  // cmdLockFile
    QPushButton* m_importAccountButton = nullptr;   // cmdImpAcct
    QPushButton* m_importIndexButton = nullptr;     // cmdImpBrevik
    QPushButton* m_importCsvButton = nullptr;       // cmdImpCSV
};

// Registers the window with the main window under its design name "DBMant".
void registerMaintenanceDialog();

} // namespace maintenance::ui
