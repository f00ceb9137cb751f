/*
 * Implements two message sinks: one passes messages on to the user's prompt and error box, the
 * other keeps them in lists and answers questions by itself.
 */
#include "schedules/ScheduleMessages.h"

#include "texts/ErrorBox.h"

namespace schedules {

platform::MsgAnswer PromptMessageSink::message(const QString& text, platform::MsgButtons buttons,
                                               platform::MsgIcon icon, const QString& title)
{
    return platform::prompt().message(text, buttons, icon, title);
}

void PromptMessageSink::errorBox(int number, const QString& moduleName, const QString& description)
{
    texts::ShowErrorBox(number, moduleName, description);
}

ScheduleMessageSink& promptSink()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static PromptMessageSink sink;
    return sink;
}

platform::MsgAnswer CollectingMessageSink::message(const QString& text,
                                                   platform::MsgButtons buttons, platform::MsgIcon,
                                                   const QString&)
{
    m_messages.append(text);
    // A message with only an Ok button is no question: it is not counted and does not use
    // m_answer.
    if (buttons == platform::MsgButtons::Ok)
        return platform::MsgAnswer::Ok;
    ++m_questions;
    return m_answer;
}

void CollectingMessageSink::errorBox(int number, const QString& moduleName,
                                     const QString& description)
{
    m_errors.append(QStringLiteral("%1: %2: %3").arg(moduleName).arg(number).arg(description));
}

// The preset answer stays as it was.
void CollectingMessageSink::clear()
{
    m_messages.clear();
    m_errors.clear();
    m_questions = 0;
}

} // namespace schedules
