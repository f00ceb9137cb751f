#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace shell {

class PasswordPrompt;

// The Options window. Every box acts at once: it sets its variable and writes its settings key (or
// the Password row). The supervisory boxes (0, 1 and 4 of m_optionBoxes) are grayed outside
// supervisor mode; a click on a grayed box asks for the supervisor password. m_folderFrame changes
// the data folder.
class OptionsWindow : public QDialog {
    Q_OBJECT
public:
    explicit OptionsWindow(QWidget* parent = nullptr);
    ~OptionsWindow() override;

    QGroupBox* m_optionsFrame = nullptr;
    QCheckBox* m_optionBoxes[5] = {};
    QCheckBox* ckClrBut = nullptr;
    QCheckBox* Carrel2cb = nullptr;
    QGroupBox* m_startupFrame = nullptr;
    QCheckBox* m_startupBoxes[5] = {}; // indexes 0, 2, 3 and 4
    QGroupBox* m_languageFrame = nullptr;
    QLabel* LbLang = nullptr;
    QComboBox* CmbLang = nullptr;
    QGroupBox* m_folderFrame = nullptr;
    QTreeView* m_folderTree = nullptr;
    QLineEdit* m_dataFolderText = nullptr;
    QComboBox* m_driveBox = nullptr;
    QPushButton* m_setFolderButton = nullptr;
    QPushButton* cmdClose = nullptr;

    // The folder m_folderTree points at.
    QString chosenFolder() const;
    void setChosenFolder(const QString& folder);

    // The supervisor check's answer: presets the supervisory boxes from the row after a right
    // password, then shows the window modally again.
    void supervisorChecked(bool accepted);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void optionBoxChanged(int i);
    void startupBoxChanged(int i);
    void languageChosen(int index, bool forceNotice);
    void grayedBoxPressed();
    void driveChanged(int index);
    void revealFolder();
    void setWorkingDirectory();
    void preset(QCheckBox* box, Qt::CheckState state);

    QFileSystemModel* m_folders = nullptr;
    QString m_folder;
    bool m_loaded = false;
    // The chosen folder is shown again as its branches load, until the user takes the tree in
    // hand (a click, a key, the wheel or a scroll bar).
    bool m_revealPending = false;
    bool m_revealing = false;
};

} // namespace shell
