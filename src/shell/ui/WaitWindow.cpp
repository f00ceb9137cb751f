/*
 * Polls a condition from a timer while a dialog with a Cancel button is open. The constructor
 * shows the first text and starts the timer; each turn() then either accepts the dialog or
 * refreshes the text. The turns need a running event loop, such as that of exec(), whose result
 * tells the caller how the wait ended.
 */
#include "shell/ui/WaitWindow.h"

#include "texts/ui/WindowTitle.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace shell {

WaitWindow::WaitWindow(const QString& title, std::function<QString()> text,
                       std::function<bool()> done, QWidget* parent)
    : QDialog(parent), m_text(std::move(text)), m_done(std::move(done))
{
    setObjectName(QStringLiteral("SiteWait"));
    setWindowTitle(texts::withoutMnemonics(title));
    auto* layout = new QVBoxLayout(this);
    m_textLabel = new QLabel(this);
    m_textLabel->setObjectName(QStringLiteral("lblWaiting"));
    m_textLabel->setWordWrap(true);
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_textLabel->setMinimumWidth(440);
    layout->addWidget(m_textLabel, 1);
    // Moving, so that the user sees the program is alive and waiting rather than stuck.
    auto* busy = new QProgressBar(this);
    busy->setObjectName(QStringLiteral("barWaiting"));
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    layout->addWidget(busy);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Calls the member, as the parameter text has been moved from. An empty function would throw
    // here.
    m_textLabel->setText(m_text());
    m_timer = new QTimer(this);
    m_timer->setInterval(TurnMs);
    connect(m_timer, &QTimer::timeout, this, &WaitWindow::turn);
    m_timer->start();
}

void WaitWindow::turn()
{
    // First asked 200 ms after the start, not in the constructor, so a caller wanting no window
    // for a condition already met tests it beforehand.
    if (m_done()) {
        m_timer->stop();
        accept();
        return;
    }
    const QString now = m_text();
    // Text the user has selected stays selected while the wording is unchanged.
    if (now != m_textLabel->text())
        m_textLabel->setText(now);
}

} // namespace shell
