#pragma once

#include <QDialog>
#include <QStringList>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace users {

// The small chooser of a slot, door or global user: a prompt, a drop-down list of numbered
// entries, OK and Cancel. It has no close button, and Enter and Esc do nothing of their own, so
// only its two buttons end it. Its captions are the caller's and are not translated.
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

private:
    QLabel* m_promptLabel = nullptr;
    QComboBox* m_entriesBox = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    bool m_answered = false;
};

} // namespace users
