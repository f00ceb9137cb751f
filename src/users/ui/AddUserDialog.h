#pragma once

#include <QDialog>
#include <QStringList>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace users {

// The small chooser of a slot, door or global user: a prompt, a drop-down list of numbered
// entries, OK and Cancel. It has no close button and Esc does nothing of its own, so only its two
// buttons end it; Return presses OK. Digits typed on the list choose the entry of that number.
// Its captions are the caller's and are not translated.
class AddUserDialog : public QDialog {
    Q_OBJECT
public:
    AddUserDialog(const QString& caption, const QString& prompt, const QStringList& entries,
                  QWidget* parent = nullptr);

    // Shows the dialog modally; the index of the chosen entry, nothing after Cancel (or OK on an
    // empty list).
    static std::optional<int> choose(const QString& caption, const QString& prompt,
                                     const QStringList& entries, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The number an entry starts with, -1 when none.
    int entryNumber(int index) const;
    // Chooses the entry numbered digits, else the first whose number begins with them; false
    // when there is none.
    bool chooseTypedNumber(const QString& digits);

    QString m_typed;
    QLabel* m_promptLabel = nullptr;
    QComboBox* m_entriesBox = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    bool m_answered = false;
};

} // namespace users
