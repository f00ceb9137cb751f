#pragma once

#include <QDialog>

class QLineEdit;

namespace upgrade::ui {

// Asks for the database password: at most 12 characters, shown as stars; Enter takes it.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget* parent = nullptr);
    // The typed text without leading and trailing blanks.
    QString password() const;

private:
    QLineEdit* m_passwordEdit = nullptr;
};

} // namespace upgrade::ui
