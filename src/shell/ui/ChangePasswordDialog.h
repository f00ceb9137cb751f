#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace shell {

// The change-password window: old, new and confirmation; Enter moves on and, in the confirmation
// box, changes the program password (mode 0) or the supervisor password (mode 1), as OK does;
// Cancel closes it unchanged. A change is confirmed to the user before the window closes.
class ChangePasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit ChangePasswordDialog(QWidget* parent = nullptr);

    QLineEdit* m_oldPasswordEdit = nullptr;
    QLineEdit* m_newPasswordEdit = nullptr;
    QLineEdit* m_confirmPasswordEdit = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void change();
};

} // namespace shell
