#pragma once

#include "platform/Prompt.h"

#include <QString>
#include <QStringList>

namespace schedules {

// Where the schedule compilers and decoders send what they have to tell the user. The windows and
// the direct link use PromptMessageSink; a transfer device run or a test passes one of its own.
class ScheduleMessageSink {
public:
    virtual ~ScheduleMessageSink() = default;
    virtual platform::MsgAnswer message(const QString& text, platform::MsgButtons buttons,
                                        platform::MsgIcon icon, const QString& title) = 0;
    // The standard error box of a procedure that trapped an error.
    virtual void errorBox(int number, const QString& moduleName, const QString& description) = 0;

    void tell(const QString& text, platform::MsgIcon icon = platform::MsgIcon::None,
              const QString& title = {})
    {
        message(text, platform::MsgButtons::Ok, icon, title);
    }
};

// Shows everything through platform::prompt().
class PromptMessageSink final : public ScheduleMessageSink {
public:
    platform::MsgAnswer message(const QString& text, platform::MsgButtons buttons,
                                platform::MsgIcon icon, const QString& title) override;
    void errorBox(int number, const QString& moduleName, const QString& description) override;
};
// The process's prompt sink.
ScheduleMessageSink& promptSink();

// Shows nothing: keeps every text and answers a question with the answer it was given (Cancel
// unless told otherwise, so that nothing is cut from a schedule without someone agreeing to it).
class CollectingMessageSink final : public ScheduleMessageSink {
public:
    explicit CollectingMessageSink(platform::MsgAnswer questionAnswer = platform::MsgAnswer::Cancel)
        : m_answer(questionAnswer)
    {
    }
    platform::MsgAnswer message(const QString& text, platform::MsgButtons buttons,
                                platform::MsgIcon icon, const QString& title) override;
    void errorBox(int number, const QString& moduleName, const QString& description) override;

    const QStringList& messages() const { return m_messages; }
    const QStringList& errors() const { return m_errors; } // "module: number: description"
    int questions() const { return m_questions; }
    void clear();

private:
    platform::MsgAnswer m_answer;
    QStringList m_messages;
    QStringList m_errors;
    int m_questions = 0;
};

} // namespace schedules
