#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace texts {

// The progress window other parts borrow during long database work: a line of text and a bar, and
// for work the user may stop a Cancel button. Loading it shows the hourglass until the borrower
// unloads it.
class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* parent = nullptr);
    ~ProgressWindow() override;

    // Shows the Cancel button; it, Escape and closing the window then ask the borrower to stop,
    // which it learns from cancelRequested() when it next shows its progress.
    void offerCancel();
    bool cancelRequested() const { return m_cancelRequested; }

    QLabel* m_messageLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_cancelButton = nullptr;

protected:
    void reject() override;

private:
    void requestCancel();

    bool m_cancelRequested = false;
};

} // namespace texts
