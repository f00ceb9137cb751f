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

    QLabel* m_descriptionLabel;
    QLineEdit* m_descriptionEdit;
    QLabel* m_existingLabel;
    QListWidget* m_existingList;
    QPushButton* m_okButton;     // OK
    QPushButton* m_cancelButton; // Cancel

protected:
    void reject() override;

private:
    enum class Way { Ok, Enter };
    void submit(Way way);
    Result m_result = Result::Cancelled;
};

} // namespace accounts::ui
