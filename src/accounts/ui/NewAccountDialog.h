#pragma once

#include <QDialog>

#include <thread>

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
    ~NewAccountDialog() override;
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
    // Derives the new account file's key while the name is typed (with a program password in
    // force), so that OK does not wait for it; joined when the dialog goes.
    std::thread m_keyAhead;
};

} // namespace accounts::ui
