#pragma once

#include <QDialog>

class QLineEdit;
class QLabel;

namespace shell {

// The password prompt: program password (mode 0), supervisor password (1) or import password (2, 3),
// as PasswordMode says when Enter is pressed. It has no buttons; Enter checks what was typed.
class Form7 : public QDialog {
    Q_OBJECT
public:
    explicit Form7(QWidget* parent = nullptr);

    QLineEdit* Text1 = nullptr;
    QLabel* Label1 = nullptr;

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
class Form16 : public QDialog {
    Q_OBJECT
public:
    explicit Form16(QWidget* parent = nullptr);

    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void change();
};

} // namespace shell
