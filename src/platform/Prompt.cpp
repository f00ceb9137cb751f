/*
 * Routes the program's questions to the user through one process-wide pointer, which callers reach
 * with prompt() and setPrompt() redirects. Until something is installed the pointer leads to a
 * prompt that answers at once without a window. ForwardingPrompt hands each call to the prompt it
 * wraps and returns that one's answer unchanged. Waiting has a plain polling form in the base
 * class, which the silent prompt inherits.
 */
#include "platform/Prompt.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {
namespace {

// Used until a window layer or a test installs its own: it shows nothing and takes the first
// answer a box offers, so command-line tools never block.
class SilentPrompt final : public Prompt {
public:
    MsgAnswer message(const QString&, MsgButtons buttons, MsgIcon, const QString&) override
    {
        switch (buttons) {
        case MsgButtons::Ok:
        case MsgButtons::OkCancel:
            return MsgAnswer::Ok;
        case MsgButtons::YesNo:
        // The default button plays no part here: a box that defaults to No is still answered Yes.
        case MsgButtons::YesNoDefaultNo:
        case MsgButtons::YesNoCancel:
            return MsgAnswer::Yes;
        case MsgButtons::RetryCancel:
            return MsgAnswer::Retry;
        case MsgButtons::AbortRetryIgnore:
            return MsgAnswer::Abort;
        }
        // Reached only by a value outside the cases above.
        return MsgAnswer::Ok;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override
    {
        // No value, rather than an empty text, so a caller can tell that nothing was entered.
        return std::nullopt;
    }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString folder(const QString&, const QString&) override { return {}; }
    std::optional<PrinterChoice> printer(const QString&, const QString&) override
    {
        return std::nullopt;
    }
    void setBusy(bool) override {}
    void processEvents() override
    {
        // Without an application object there is no event queue to run.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
};

SilentPrompt g_silent;

// How often a wait without a window asks again.
constexpr unsigned long kWaitTurnMs = 50;
Prompt* g_prompt = &g_silent;

} // namespace

// Polls done on the calling thread and ignores the title and text. No events are processed between
// turns, so done must come true by itself or through another thread. A condition met after 120 ms
// is seen on the fourth test, at about 150 ms; one already met costs no sleep. The result is never
// false.
bool Prompt::waitUntil(const QString&, const std::function<QString()>&,
                       const std::function<bool()>& done)
{
    while (!done())
        QThread::msleep(kWaitTurnMs);
    return true;
}

MsgAnswer ForwardingPrompt::message(const QString& text, MsgButtons buttons, MsgIcon icon,
                                    const QString& title)
{
    return m_inner.message(text, buttons, icon, title);
}

std::optional<QString> ForwardingPrompt::input(const QString& text, const QString& title,
                                               const QString& defaultText)
{
    return m_inner.input(text, title, defaultText);
}

QString ForwardingPrompt::openFileName(const QString& title, const QString& startPath,
                                       const QString& filter)
{
    return m_inner.openFileName(title, startPath, filter);
}

QString ForwardingPrompt::saveFileName(const QString& title, const QString& startPath,
                                       const QString& filter)
{
    return m_inner.saveFileName(title, startPath, filter);
}

QString ForwardingPrompt::folder(const QString& title, const QString& startPath)
{
    return m_inner.folder(title, startPath);
}

std::optional<PrinterChoice> ForwardingPrompt::printer(const QString& title,
                                                       const QString& documentName)
{
    return m_inner.printer(title, documentName);
}

void ForwardingPrompt::setBusy(bool busy)
{
    m_inner.setBusy(busy);
}

void ForwardingPrompt::processEvents()
{
    m_inner.processEvents();
}

// Forwarded too, since the base version would poll without showing the inner prompt's own way of
// waiting.
bool ForwardingPrompt::waitUntil(const QString& title, const std::function<QString()>& text,
                                 const std::function<bool()>& done)
{
    return m_inner.waitUntil(title, text, done);
}

Prompt& prompt()
{
    return *g_prompt;
}

// Only the pointer is kept, so p must outlive its time as the installed prompt; null restores the
// silent one, which keeps prompt() from dereferencing null.
void setPrompt(Prompt* p)
{
    g_prompt = p ? p : &g_silent;
}

} // namespace platform
