#pragma once

#include "platform/Prompt.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

// A Prompt for tests: each expected prompt is queued with the answer to give, and prompts are
// answered in order. A prompt that was not expected (or whose text does not contain the expected
// part) fails the running test and is recorded in unexpected().
class ScriptedPrompt final : public platform::Prompt {
public:
    ScriptedPrompt();
    ~ScriptedPrompt() override;

    // Expect a message box whose text contains textPart (empty: any text); answer with answer.
    ScriptedPrompt& expectMessage(const QString& textPart,
                                  platform::MsgAnswer answer = platform::MsgAnswer::Ok);
    ScriptedPrompt& expectInput(const QString& textPart, std::optional<QString> answer);
    ScriptedPrompt& expectOpenFile(const QString& answer);
    ScriptedPrompt& expectSaveFile(const QString& answer);
    ScriptedPrompt& expectFolder(const QString& answer);
    ScriptedPrompt& expectPrinter(std::optional<platform::PrinterChoice> answer);

    // Every message shown, as "title|text".
    const QStringList& shown() const { return m_shown; }
    const QStringList& unexpected() const { return m_unexpected; }
    // The document name of every print dialog asked for, in order.
    const QStringList& printedDocuments() const { return m_printed; }
    int pending() const { return static_cast<int>(m_queue.size()); }
    bool busy() const { return m_busyDepth > 0; }
    int busyDepth() const { return m_busyDepth; }
    // True when all expected prompts came and nothing else did.
    bool allAnswered() const { return m_queue.isEmpty() && m_unexpected.isEmpty(); }

    platform::MsgAnswer message(const QString& text, platform::MsgButtons buttons,
                                platform::MsgIcon icon, const QString& title) override;
    std::optional<QString> input(const QString& text, const QString& title,
                                 const QString& defaultText) override;
    QString openFileName(const QString& title, const QString& startPath,
                         const QString& filter) override;
    QString saveFileName(const QString& title, const QString& startPath,
                         const QString& filter) override;
    QString folder(const QString& title, const QString& startPath) override;
    using platform::Prompt::printer;
    std::optional<platform::PrinterChoice> printer(const QString& title,
                                                   const QString& documentName) override;
    void setBusy(bool busy) override;
    void processEvents() override;

private:
    enum class Kind { Message, Input, OpenFile, SaveFile, Folder, Printer };
    struct Expected {
        Kind kind;
        QString textPart;
        platform::MsgAnswer answer = platform::MsgAnswer::Ok;
        std::optional<QString> text;
        std::optional<platform::PrinterChoice> printer;
    };
    const Expected* next(Kind kind, const QString& text);
    QList<Expected> m_queue;
    Expected m_current;
    QStringList m_shown;
    QStringList m_unexpected;
    QStringList m_printed;
    int m_busyDepth = 0;
};

} // namespace testsupport
