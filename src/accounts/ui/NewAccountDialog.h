#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace accounts::ui {

// The New Account dialog. After an account has been created it closes and shows the New Lock dialog
// for the account's first lock.
class NewAccountDialog : public QDialog {
    Q_OBJECT
public:
    enum class Result { Created, Cancelled, Failed };
    static Result run(QWidget* parent = nullptr);
    explicit NewAccountDialog(QWidget* parent = nullptr);
    Result result() const { return m_result; }

    QLabel* Label1;
    QLineEdit* Text1;
    QLabel* Label2;
    QListWidget* List1;
    QPushButton* Command1; // OK
    QPushButton* Command2; // Cancel

protected:
    void reject() override;

private:
    enum class Way { Ok, Enter };
    void submit(Way way);
    Result m_result = Result::Cancelled;
};

} // namespace accounts::ui
