#pragma once

#include <QDialog>

class QLineEdit;
class QLabel;
class QPushButton;

namespace shell {

// The password prompt: program password (mode 0), supervisor password (1) or import password (2,
// 3), as PasswordMode says when Enter is pressed. Enter checks what was typed (a program password
// that is not right is said so, and asked again); Cancel leaves it.
class PasswordPrompt : public QDialog {
    Q_OBJECT
public:
    explicit PasswordPrompt(QWidget* parent = nullptr);

    QLineEdit* m_passwordEdit = nullptr;
    QLabel* m_promptLabel = nullptr;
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

} // namespace shell
