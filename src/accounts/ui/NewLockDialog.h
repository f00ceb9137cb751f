#pragma once

#include "accounts/LockCommands.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace accounts::ui {

// The New Lock dialog. It takes its mode as parameters, returns what became of the lock, and is
// destroyed on every ending.
class NewLockDialog : public QDialog {
    Q_OBJECT
public:
    enum class Result { Created, Cancelled, Refused, Failed };

    // Shows the dialog modally over parent. clone: copy the current lock into the new one (caption
    // text 1332, models of the current family). fromReceive: the model identified in the lock
    // (CurModel) is kept and the model box is disabled.
    static Result run(bool clone, bool fromReceive, QWidget* parent = nullptr);

    NewLockDialog(bool clone, bool fromReceive, QWidget* parent = nullptr);
    ~NewLockDialog() override;
    Result result() const { return m_result; }

    QLabel* m_descriptionLabel;
    QLineEdit* m_descriptionEdit;
    QLabel* m_modelLabel;
    QComboBox* m_modelBox;
    QLabel* m_existingLabel;
    QListWidget* m_existingList;
    QPushButton* m_cancelButton; // Cancel
    QPushButton* m_okButton;     // OK

public slots:
    void NewLock();

protected:
    void reject() override;

private:
    void load();
    bool m_clone;
    bool m_fromReceive;
    Result m_result = Result::Cancelled;
};

} // namespace accounts::ui
