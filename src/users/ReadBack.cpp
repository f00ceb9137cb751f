/*
 * Turns the decisions of a lock read-back into saved rows and in-memory lists. The rows go to the
 * database first, and the lock-change lists and DuplicatePins in the shared State follow once the
 * transaction is committed, so a failed save leaves the lists untouched.
 */
#include "users/ReadBack.h"

#include "platform/Prompt.h"
#include "texts/TextTable.h"
#include "users/UserTable.h"

namespace users {

ReadBackTexts ReadBackTexts::fromTextTable()
{
    // Name is a Text 35 column; a longer translation is cut to fit rather than failing the save.
    return {texts::LangText(2402).left(35), texts::LangText(2403).left(20),
            texts::LangText(2404).left(11), texts::LangText(2405).left(11)};
}

void saveReadBack(platform::Database& db, const QString& table, const QVector<UserRow>& before,
                  const ReadBack& readBack, unsigned columns)
{
    QVector<UserRow> changed;
    for (int i = 0; i < readBack.entries.size(); ++i) {
        // An entry past the end of before counts as changed, so an empty before writes every
        // entry.
        if (i >= before.size() || !(readBack.entries[i].row == before[i]))
            changed.append(readBack.entries[i].row);
    }
    writeUserRows(db, table, changed, columns);
}

void publishReadBack(const ReadBack& readBack)
{
    State& s = current();
    for (int i = 0; i < readBack.entries.size(); ++i) {
        // With firstPage 2, entry 53 lands on page 3, slot 3.
        const int page = readBack.firstPage + i / 50;
        const int slot = i % 50;
        if (s.LockChanges.size() <= page) {
            s.LockChanges.resize(page + 1);
            s.LockChangeMsgs.resize(page + 1);
        }
        // A page may be new or short, so it is filled up to 50 before the slot is indexed.
        if (s.LockChanges[page].size() < 50)
            s.LockChanges[page].resize(50);
        if (s.LockChangeMsgs[page].size() < 50)
            s.LockChangeMsgs[page].resize(50);
        s.LockChanges[page][slot] = readBack.entries[i].change;
        s.LockChangeMsgs[page][slot] = readBack.entries[i].message;
    }
    s.DuplicatePins = readBack.duplicatePins;
    // The window stays responsive between images and page groups.
    platform::prompt().processEvents();
}

void commitReadBack(platform::Database& db, const QString& table, const QVector<UserRow>& before,
                    const ReadBack& readBack, unsigned columns)
{
    {
        // The inner block ends the transaction before anything is published.
        platform::Transaction tx(db);
        saveReadBack(db, table, before, readBack, columns);
        tx.commit();
    }
    publishReadBack(readBack);
}

} // namespace users
