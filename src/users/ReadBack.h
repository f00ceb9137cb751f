#pragma once

#include "platform/Database.h"
#include "users/LockChanges.h"
#include "users/UserRow.h"

#include <QString>
#include <QVector>

namespace users {

// The texts a read-back writes into rows: the name of a user found only in the lock (2402), the
// card type of a card found only in the lock (2403), a card ID that counts as none (2404) and the
// card ID given in its place (2405).
struct ReadBackTexts {
    QString newLockUser;
    QString lockCardType;
    QString noCardId;
    QString cardIdInstead;
    static ReadBackTexts fromTextTable();
};

// What a read-back decided for one slot: the row as it is to be saved, the slot's lock-change
// record and its message entry (the User Number for a new lock user, else "False").
struct SlotReadBack {
    UserRow row;
    LockChangeRecord change;
    QString message;
};

// The decisions for one image or page group, and DuplicatePins with the pairs it found put in
// front.
struct ReadBack {
    int firstPage = 0; // page group of entries[0]; entries run on page by page, 50 a page
    QVector<SlotReadBack> entries;
    QString duplicatePins;
};

// Saves a read-back: the rows that changed (against before, in the same slot order) with the chosen
// columns, all in one transaction, and only then the lock-change entries and DuplicatePins. When
// the save fails nothing of it is in the table or in the lists, and the error goes to the caller.
void commitReadBack(platform::Database& db, const QString& table, const QVector<UserRow>& before,
                    const ReadBack& readBack, unsigned columns);

// The two halves of commitReadBack, for callers that save several page groups in one transaction:
// saveReadBack writes the changed rows (inside the caller's transaction), publishReadBack puts the
// decisions into the lock-change lists and DuplicatePins once the transaction is committed.
void saveReadBack(platform::Database& db, const QString& table, const QVector<UserRow>& before,
                  const ReadBack& readBack, unsigned columns);
void publishReadBack(const ReadBack& readBack);

} // namespace users
