#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QTimer;

namespace texts {

// The progress window other parts borrow during long database work: a line of text and a bar.
// Loading it shows the hourglass until the borrower unloads it.
class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* parent = nullptr);
    ~ProgressWindow() override;

    QLabel* m_messageLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
};

} // namespace texts
