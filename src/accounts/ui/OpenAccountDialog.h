#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace accounts::ui {

// The Open Account dialog: lists the accounts of the index database and opens the chosen one. While
// a user-list import chooses its target (TextImportMode) it then asks whether the users go into a
// new lock and shows the New Lock or the Open Lock dialog, which only record the lock.
class OpenAccountDialog : public QDialog {
    Q_OBJECT
public:
    enum class Result { Opened, Cancelled };
    // Opened: the account is open (LastAcctFile names it) and, in TextImportMode, a lock was made
    // or chosen (LastLockDesc names it).
    static Result run(QWidget* parent = nullptr);
    explicit OpenAccountDialog(QWidget* parent = nullptr);
    Result result() const { return m_result; }

    QLabel* m_promptLabel;       // Label1
    QComboBox* m_accountBox;     // Combo1
    QPushButton* m_okButton;     // Command1
    QPushButton* m_cancelButton; // Command2

public slots:
    void openChosenAccount();

protected:
    void reject() override;

private:
    Result m_result = Result::Cancelled;
};

} // namespace accounts::ui
