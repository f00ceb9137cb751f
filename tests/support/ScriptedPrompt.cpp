/*
 * Plays back a queue of prepared answers in place of a user. Constructing the object installs it
 * as the process's prompt, the expect calls append entries and return the object so they can be
 * chained, and each dialog override passes its text or title to next(), which checks it against
 * the head of the queue. A mismatch fails the running test, and the override then returns a
 * refusing or empty answer so that the calling code can go on.
 */
#include "support/ScriptedPrompt.h"

#include <QCoreApplication>
#include <QTest>

namespace testsupport {

using platform::MsgAnswer;

ScriptedPrompt::ScriptedPrompt()
{
    platform::setPrompt(this);
}

ScriptedPrompt::~ScriptedPrompt()
{
    // Another prompt may have been installed since; it must stay in place when this one goes.
    if (&platform::prompt() == this)
        platform::setPrompt(nullptr);
}

ScriptedPrompt& ScriptedPrompt::expectMessage(const QString& textPart, MsgAnswer answer)
{
    m_queue.append({Kind::Message, textPart, answer, std::nullopt, std::nullopt});
    return *this;
}

ScriptedPrompt& ScriptedPrompt::expectInput(const QString& textPart, std::optional<QString> answer)
{
    m_queue.append({Kind::Input, textPart, MsgAnswer::Ok, std::move(answer), std::nullopt});
    return *this;
}

ScriptedPrompt& ScriptedPrompt::expectOpenFile(const QString& answer)
{
    m_queue.append({Kind::OpenFile, {}, MsgAnswer::Ok, answer, std::nullopt});
    return *this;
}

ScriptedPrompt& ScriptedPrompt::expectSaveFile(const QString& answer)
{
    m_queue.append({Kind::SaveFile, {}, MsgAnswer::Ok, answer, std::nullopt});
    return *this;
}

ScriptedPrompt& ScriptedPrompt::expectFolder(const QString& answer)
{
    m_queue.append({Kind::Folder, {}, MsgAnswer::Ok, answer, std::nullopt});
    return *this;
}

ScriptedPrompt& ScriptedPrompt::expectPrinter(std::optional<platform::PrinterChoice> answer)
{
    m_queue.append({Kind::Printer, {}, MsgAnswer::Ok, std::nullopt, std::move(answer)});
    return *this;
}

const ScriptedPrompt::Expected* ScriptedPrompt::next(Kind kind, const QString& text)
{
    // Only the head is compared, so order matters: with an input queued before a message, a
    // message arriving first fails. The entry stays queued and can still answer a later input.
    if (m_queue.isEmpty() || m_queue.first().kind != kind ||
        (!m_queue.first().textPart.isEmpty() && !text.contains(m_queue.first().textPart))) {
        const QString what = QStringLiteral("unexpected prompt: ") + text;
        m_unexpected.append(what);
        // qFail records the failure but does not leave the function, so the caller still needs a
        // fallback answer.
        QTest::qFail(what.toUtf8().constData(), __FILE__, __LINE__);
        return nullptr;
    }
    // Moved out of the queue into a member so that the returned pointer stays valid; the next
    // matched prompt overwrites it.
    m_current = m_queue.takeFirst();
    return &m_current;
}

MsgAnswer ScriptedPrompt::message(const QString& text, platform::MsgButtons buttons,
                                  platform::MsgIcon, const QString& title)
{
    m_shown.append(title + QLatin1Char('|') + text);
    if (const Expected* e = next(Kind::Message, text))
        return e->answer;
    // The fallback declines: No where the box has such a button, otherwise Cancel.
    return (buttons == platform::MsgButtons::YesNo ||
            buttons == platform::MsgButtons::YesNoDefaultNo ||
            buttons == platform::MsgButtons::YesNoCancel)
               ? MsgAnswer::No
               : MsgAnswer::Cancel;
}

std::optional<QString> ScriptedPrompt::input(const QString& text, const QString&, const QString&)
{
    if (const Expected* e = next(Kind::Input, text))
        return e->text;
    return std::nullopt;
}

QString ScriptedPrompt::openFileName(const QString& title, const QString&, const QString&)
{
    const Expected* e = next(Kind::OpenFile, title);
    return e && e->text ? *e->text : QString();
}

QString ScriptedPrompt::saveFileName(const QString& title, const QString&, const QString&)
{
    const Expected* e = next(Kind::SaveFile, title);
    return e && e->text ? *e->text : QString();
}

QString ScriptedPrompt::folder(const QString& title, const QString&)
{
    const Expected* e = next(Kind::Folder, title);
    return e && e->text ? *e->text : QString();
}

std::optional<platform::PrinterChoice> ScriptedPrompt::printer(const QString& title,
                                                               const QString& documentName)
{
    // Recorded before matching, so an unexpected print dialog is listed too.
    m_printed << documentName;
    const Expected* e = next(Kind::Printer, title);
    return e ? e->printer : std::nullopt;
}

void ScriptedPrompt::setBusy(bool busy)
{
    // Calls nest: true, true, false leaves a depth of 1, still busy.
    m_busyDepth += busy ? 1 : -1;
}

void ScriptedPrompt::processEvents()
{
    QCoreApplication::processEvents();
}

} // namespace testsupport
