#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QTimer;

namespace shell {

// A small window that says what the program waits for, with Cancel: shown while a start waits for
// a data folder another program has to itself. It asks done() again every little while and closes
// by itself (accepted) once it holds; Cancel rejects it. The text is read again on every turn.
class WaitWindow final : public QDialog {
    Q_OBJECT
public:
    WaitWindow(const QString& title, std::function<QString()> text, std::function<bool()> done,
               QWidget* parent = nullptr);

    // How often done() is asked, in milliseconds.
    static constexpr int TurnMs = 200;

private:
    void turn();

    std::function<QString()> m_text;
    std::function<bool()> m_done;
    QLabel* m_textLabel = nullptr;
    QTimer* m_timer = nullptr;
};

} // namespace shell
