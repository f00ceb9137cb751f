#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace accounts::ui {

// The Open Lock dialog of the text export: makes the chosen lock of the open account current.
class OpenLockDialog : public QDialog {
    Q_OBJECT
public:
    enum class Result { Opened, Cancelled };
    // Opened: the lock is current and LastLockDesc names it. A lock of another program version
    // counts as cancelled.
    static Result run(QWidget* parent = nullptr);
    explicit OpenLockDialog(QWidget* parent = nullptr);
    Result result() const { return m_result; }

    QLabel* m_lockLabel;
    QComboBox* m_lockBox;
    QPushButton* m_okButton;     // OK
    QPushButton* m_cancelButton; // Cancel

public slots:
    void OpenLock();

protected:
    void reject() override;

private:
    Result m_result = Result::Cancelled;
};

} // namespace accounts::ui
