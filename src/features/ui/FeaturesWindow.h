#pragma once

#include "features/FeatureForm.h"

#include <QWidget>

#include <array>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QTabWidget;

namespace features::ui {

// The Programmable Features window over the open lock's single Feature row. Every change is written
// as it happens, as the rules of FeatureForm say; there is no OK or Cancel. The window is shaped at
// load for the lock's family and model. Controls keep their design names as object names.
class FeaturesWindow : public QWidget {
    Q_OBJECT
public:
    explicit FeaturesWindow(QWidget* parent = nullptr);
    ~FeaturesWindow() override;

    // The window's load for the current lock. False when it failed (the user has been told and
    // Form18Open is set, so nobody waits for it); a row of an older layout without some column
    // (text 1575) leaves the window open but empty and counts as loaded.
    bool load();
    bool hasRow() const { return m_hasRow; }
    FeatureForm* form() const { return m_form.get(); }

    // Reads the row again after a receive stored new features, and selects the daylight entry of
    // the stored value.
    void refreshAfterReceive();
    // File > Print: the printed report of the family's layout, or Features.Log on print to file.
    void printReport();
    // Writes Features.Log; false after telling the user why.
    bool FeaturesFile(const QString& path);

    QWidget* control(FormControl c) const { return m_controls[static_cast<int>(c)]; }
    QTabWidget* tabs() const { return m_tabs; }

    // The open window, if any (there is at most one).
    static FeaturesWindow* instance();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void applyShape();
    void fillLists();
    void sync();
    void onBoxClicked(FormControl c, bool ticked);
    void onListActivated(FormControl c, const QString& text);
    void onDoorChosen(const QString& text);
    void reloadUserWindowsAfterDoorChange();
    bool readRow(StoredFeatureRow& out);
    QString caption() const;

    std::unique_ptr<FeatureForm> m_form;
    std::array<QWidget*, FormControlCount> m_controls{};
    QTabWidget* m_tabs = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QAction* m_printAction = nullptr;
    bool m_hasRow = false;
    bool m_syncing = false;
};

// Makes the window available to the main window under its name "Form18".
void registerFeaturesWindow();

// After a receive stored the open lock's features: refreshes the open window, if any.
void refreshFeaturesAfterReceive();

} // namespace features::ui
