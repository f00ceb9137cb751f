#pragma once

#include <QDialog>

class QLabel;
class QTimer;

namespace shell {

// The timed notice: one line of text that closes itself after the given time; a second notice
// replaces the text and starts the countdown again.
class TimedNotice : public QDialog {
    Q_OBJECT
public:
    explicit TimedNotice(QWidget* parent = nullptr);

    // ShowTimedMessage: shows text for intervalMs and closes itself (the one program-wide window).
    // Given an area (a grid's rows), the notice lies inside it, no wider than it, so that it hides
    // no button or list of the window that shows it, however narrow that window is.
    static TimedNotice* ShowTimedMessage(const QString& text, int intervalMs,
                                         const QWidget* area = nullptr);

    QLabel* m_messageLabel = nullptr;
    QTimer* m_closeTimer = nullptr;

private:
    void placeInside(const QWidget* area);
};

} // namespace shell
