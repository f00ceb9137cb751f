/*
 * Holds the differences between a lock and its user table in one shared state and turns them into
 * record lists and message boxes. dimLockChanges gives the record and message lists the same
 * shape; the two readers walk whatever shape they find, and clearLockChanges shrinks both again.
 * CodeIndex does not use that state: it is a separate lookup from code to slots, built from rows
 * by codeIndexOf and then updated by add and remove.
 */
#include "users/LockChanges.h"

#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

namespace users {
namespace {
// reset assigns into this object, so a reference from current() stays valid across a reset, but
// references to elements of its lists do not.
State g_state;
// A list longer than this goes into a message's scrollable details instead of the box itself.
constexpr int kMostLinesInOneBox = 10;
// duplicatePair ends each pair with this text and duplicatePairs splits on it, so both must go on
// using the same constant.
const QString PairEnd = QStringLiteral("  :  ");

// The pairs of a DuplicatePins text, each as "first , second", in the text's order.
QStringList duplicatePairs(const QString& duplicatePins)
{
    // "3 , 7  :  1 , 2  :  " gives "3 , 7" and "1 , 2"; the empty piece after the last separator
    // is skipped.
    QStringList pairs = duplicatePins.split(PairEnd, Qt::SkipEmptyParts);
    for (QString& p : pairs)
        p = p.trimmed();
    pairs.removeAll(QString());
    return pairs;
}
} // namespace

State& current()
{
    return g_state;
}

void reset()
{
    g_state = State();
}

void dimLockChanges(int pages)
{
    g_state.LockChanges =
        QVector<QVector<LockChangeRecord>>(pages, QVector<LockChangeRecord>(SlotsPerChangeGroup));
    g_state.LockChangeMsgs =
        QVector<QVector<QString>>(pages, QVector<QString>(SlotsPerChangeGroup));
}

void clearLockChanges()
{
    // The one element left is neither listed nor has a message, so both readers return nothing
    // after this.
    g_state.LockChanges = QVector<QVector<LockChangeRecord>>(1, QVector<LockChangeRecord>(1));
    g_state.LockChangeMsgs = QVector<QVector<QString>>(1, QVector<QString>(1));
}

QVector<LockChangeRecord> listedLockChanges()
{
    QVector<LockChangeRecord> out;
    for (const auto& page : std::as_const(g_state.LockChanges)) {
        for (const LockChangeRecord& r : page) {
            if (r.listed())
                out.append(r);
        }
    }
    return out;
}

QString lockChangeMessages()
{
    QString text;
    for (const auto& page : std::as_const(g_state.LockChangeMsgs)) {
        for (const QString& m : page) {
            if (!m.isEmpty() && m != NoMessage)
                text += texts::LangText(2290) + m + QStringLiteral("    \r\n");
        }
    }
    return text;
}

void tellLockChangeMessages(const QString& messages)
{
    if (messages.trimmed().isEmpty())
        return;
    // Each line names a slot where the lock holds a user the program's slot did not have; a
    // sentence first says what the lines mean.
    QString summary = texts::LangText(3183);
    if (summary.contains(QLatin1String("%1")))
        summary = summary.arg(texts::LangText(2402));
    // lockChangeMessages ends each message with CR LF, so the line ends give the number of
    // messages. Ten still fit the plain box; eleven go to the details.
    const qsizetype lines = messages.count(QStringLiteral("\r\n"));
    if (lines <= kMostLinesInOneBox) {
        platform::tell(summary + QStringLiteral("\r\n\r\n") + messages,
                       platform::MsgIcon::Information, texts::ProgramTitle);
        return;
    }
    platform::tellWithDetails(summary + QStringLiteral(" (") + QString::number(lines) +
                                  QLatin1Char(')'),
                              messages, platform::MsgIcon::Information, texts::ProgramTitle);
}

QString duplicatePair(int first, int second)
{
    return QString::number(first) + QStringLiteral(" , ") + QString::number(second) + PairEnd;
}

void tellDuplicatePins(const QString& heading, const QString& title)
{
    const QString& pins = current().DuplicatePins;
    if (pins.isEmpty())
        return;
    const QStringList pairs = duplicatePairs(pins);
    if (pairs.size() <= kMostLinesInOneBox) {
        platform::tell(heading + QStringLiteral("\r\n\r\n") + pins, platform::MsgIcon::Exclamation,
                       title);
        return;
    }
    platform::tellWithDetails(heading.trimmed() + QStringLiteral("\r\n\r\n") +
                                  texts::LangTextWith(3600, QString::number(pairs.size())),
                              pairs.join(QStringLiteral("\r\n")), platform::MsgIcon::Exclamation,
                              title);
}

void CodeIndex::add(const QString& code, int userNumber)
{
    m_holders[code].insert(userNumber);
}

void CodeIndex::remove(const QString& code, int userNumber)
{
    auto it = m_holders.find(code);
    if (it == m_holders.end())
        return;
    it->erase(userNumber);
    // Dropping an emptied set keeps the hash from collecting codes that no row holds any more.
    if (it->empty())
        m_holders.erase(it);
}

int CodeIndex::firstHolder(const QString& code) const
{
    auto it = m_holders.constFind(code);
    // The set is ordered, so its first element is the lowest number: with holders 7 and 3 this
    // gives 3, and 7 once 3 is removed.
    return it == m_holders.constEnd() || it->empty() ? 0 : *it->begin();
}

CodeIndex codeIndexOf(const QVector<UserRow>& rows)
{
    CodeIndex index;
    for (const UserRow& r : rows) {
        if (r.code)
            index.add(*r.code, r.userNumber);
    }
    return index;
}

} // namespace users
