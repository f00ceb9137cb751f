#pragma once

#include <QDialog>

class QLineEdit;
class QLabel;
class QPushButton;

namespace shell {

// The password prompt: program password (mode 0), supervisor password (1) or import password (2,
// 3), as PasswordMode says when Enter is pressed. Enter checks what was typed; Cancel leaves it.
class PasswordPrompt : public QDialog {
    Q_OBJECT
public:
    explicit PasswordPrompt(QWidget* parent = nullptr);

    QLineEdit* Text1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* cmdCancel = nullptr;

signals:
    // After a supervisor attempt (the prompt then closes whatever the answer).
    void supervisorChecked(bool accepted);
    // After an import password check.
    void importChecked(bool accepted);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enterPressed();
};

// The change-password window: old, new and confirmation; Enter moves on and, in the confirmation
// box, changes the program password (mode 0) or the supervisor password (mode 1).
class ChangePasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit ChangePasswordDialog(QWidget* parent = nullptr);

    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void change();
};

} // namespace shell
