#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace shell {

// The about box. Typing the memory word on the picture reveals the hidden Memory Download item;
// the two words are settings ([Settings] MemoryWord and JokeWord of the settings file).
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);

    QLabel* picIcon = nullptr;
    QLabel* m_versionLabel = nullptr;
    QLabel* m_languageLabel = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;
    QString MagicWord;

    // Starts the configured system information program, or shows text 1661.
    static void StartSysInfo();

signals:
    void memoryDownloadRevealed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace shell
