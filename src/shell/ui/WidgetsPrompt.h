/*
 * Declares the implementation of platform::Prompt that answers with dialogs. Code elsewhere, such
 * as ShowErrorBox and LoadLang, asks platform::prompt() and sees only the base class, so it needs
 * no dialog code of its own. Results come back as plain values: an answer, a string, or an
 * optional.
 */
#pragma once

#include "platform/Prompt.h"

namespace shell {

// The Prompt that shows real dialogs (Qt's own file and print dialogs, never the desktop's).
class WidgetsPrompt final : public platform::Prompt {
public:
    platform::MsgAnswer message(const QString& text, platform::MsgButtons buttons,
                                platform::MsgIcon icon, const QString& title) override;
    platform::MsgAnswer messageWithDetails(const QString& summary, const QString& details,
                                           platform::MsgButtons buttons, platform::MsgIcon icon,
                                           const QString& title) override;
    // The optional keeps "no answer" apart from an empty answer, so test it before using the
    // string.
    std::optional<QString> input(const QString& text, const QString& title,
                                 const QString& defaultText) override;
    QString openFileName(const QString& title, const QString& startPath,
                         const QString& filter) override;
    QString saveFileName(const QString& title, const QString& startPath,
                         const QString& filter) override;
    QString folder(const QString& title, const QString& startPath) override;
    using platform::Prompt::printer;
    // The using-declaration above keeps the base class's other printer overloads callable on a
    // WidgetsPrompt; this declaration alone would hide them.
    std::optional<platform::PrinterChoice> printer(const QString& title,
                                                   const QString& documentName) override;
    void setBusy(bool busy) override;
    void processEvents() override;
    // The wait window (WaitWindow), with Cancel.
    bool waitUntil(const QString& title, const std::function<QString()>& text,
                   const std::function<bool()>& done) override;

private:
    // Takes the arguments of message and messageWithDetails combined; details is the one that
    // message lacks.
    platform::MsgAnswer showMessage(const QString& text, const QString& details,
                                    platform::MsgButtons buttons, platform::MsgIcon icon,
                                    const QString& title);
    int m_busy = 0;
};

} // namespace shell
