#pragma once

#include "datastore/LockFamily.h"
#include "users/UserRow.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <array>
#include <cstdint>
#include <set>

namespace users {

// One user slot as found in the lock, where it differs from the user table. The texts describe the
// lock's side: "Added" and "Enabled" mean the lock has what the row lacks; "Removed", "Disabled"
// and "Card Removed" mean the lock lacks what the row has.
struct LockChangeRecord {
    int16_t Changed = 0; // -1 when a difference was recorded
    QString UserNo;      // the slot's User Number, with a -1 in Changed or Removed
    QString UserStatus;  // "Enabled" / "Disabled"
    QString LockCode;    // the lock's code, or "Removed"
    QString PcCode;      // the row's code before the receive
    QString Spare;       // never written; kept so the record keeps its shape
    QString ProxCard;    // family 3: "Card Removed" / "Card Mismatch"
    int16_t Removed = 0; // -1 when the user was taken out at the lock
    std::array<QString, 4> Group;
    std::array<QString, 4> Level; // family 1 only

    bool listed() const { return Changed == -1 || Removed == -1; }
    bool operator==(const LockChangeRecord&) const = default;
};

inline const QString ChangeAdded = QStringLiteral("Added");
inline const QString ChangeRemoved = QStringLiteral("Removed");
inline const QString ChangeEnabled = QStringLiteral("Enabled");
inline const QString ChangeDisabled = QStringLiteral("Disabled");
inline const QString CardRemoved = QStringLiteral("Card Removed");
inline const QString CardMismatch = QStringLiteral("Card Mismatch");
// The message entry of a slot with nothing to report.
inline const QString NoMessage = QStringLiteral("False");

// The lock-change lists, owned by the user-image code: one record and one message per slot, indexed
// by page group (0 to 5 for families 1 and 2, 0 to 39 for family 3) and slot within it (0 to 49).
struct State {
    QVector<QVector<LockChangeRecord>> LockChanges;
    QVector<QVector<QString>> LockChangeMsgs;
    // Pairs of slots that share a keypad code, newest first: "a , b  :  ".
    QString DuplicatePins;
    // A Lock Changes window was given rows to show.
    bool ShowChanges = false;
};

State& current();
// Back to the start values; tests call it between cases.
void reset();

constexpr int SlotsPerChangeGroup = 50;
// Dimensions both lists afresh for pages page groups of 50 slots: every record clear, every
// message empty.
void dimLockChanges(int pages);
// The page groups for a lock of the family (its user pages of 50 slots): one for every 50 of its
// user slots.
constexpr int lockChangeGroups(datastore::LockFamily family)
{
    return datastore::familyFigures(family).userSlots / SlotsPerChangeGroup;
}
// Empties both lists after they were listed (a single empty element, as after a listing).
void clearLockChanges();

// The records to list (Changed or Removed -1), page group by page group, slot by slot.
QVector<LockChangeRecord> listedLockChanges();
// Text 2290, the entry, four blanks and CR LF for every message that is neither empty nor "False".
QString lockChangeMessages();
// Shows the slots' messages (lockChangeMessages) when there are any, after a sentence saying that
// they are the lock's users taken into empty slots under the name of text 2402: in one box when
// they are few, else the sentence and their count with the whole list as scrollable details.
void tellLockChangeMessages(const QString& messages);

// The pair text that goes in front of DuplicatePins when slot `second` holds the code of `first`.
QString duplicatePair(int first, int second);
// Shows DuplicatePins, when not empty, under heading (with the exclamation icon): a few pairs as
// heading, two line breaks and the text; more as heading and their count (text 3600), with the
// pairs one a line in the box's scrollable details, so the box stays within the screen.
void tellDuplicatePins(const QString& heading, const QString& title = {});

// Which rows of a user table hold which code, kept up to date while a read-back writes codes, so
// the duplicate lookups see the table as updated so far. Codes compare exactly, as the stored text.
class CodeIndex {
public:
    void add(const QString& code, int userNumber);
    void remove(const QString& code, int userNumber);
    // The lowest User Number holding code, or 0 when none does.
    int firstHolder(const QString& code) const;

private:
    QHash<QString, std::set<int>> m_holders;
};

// The code index of the given rows (Null codes are left out).
CodeIndex codeIndexOf(const QVector<UserRow>& rows);

} // namespace users
