#pragma once

#include "platform/Database.h"
#include "users/GlobalUsers.h"
#include "users/HeldSlots.h"
#include "users/PinRules.h"

#include <QString>
#include <QVector>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

// The Global Users window's writes: a field written through to the slots the user holds, a PIN
// with its removals, and the code runs. Each is one transaction on the caller's connection: a
// failure rolls everything back and the DbError goes to the caller.
namespace users {

// Saves the record (see saveGlobalUser) when save is set, then writes the chosen slot columns
// into every slot the user holds: the name joined from the two name boxes, the card ID as typed.
void writeThroughFields(platform::Database& db, int userId, const GlobalUserRecord& record,
                        bool save, bool includeCode, unsigned slotFields);

// What the PIN rules say of a PIN typed for a user.
struct PinVerdict {
    enum Kind { Accepted, TooShort, CodeRule, MasterSlot } kind = Accepted;
    QString verdict; // Checkcode's answer when the code rules refuse
    int door = 0;    // the door of the master slot that needs 6 digits
};

// The checks of a PIN (trimmed) in their order: 1 or 2 characters; the code rules (the empty PIN
// and the factory master code pass without them); a held master slot needs exactly 6 digits.
// Reads only.
PinVerdict checkPin(platform::Database& db, int userId, const QString& pin,
                    const QString& masterCode);

// Stores an accepted PIN: when it differs from the PIN before the edit, into every held slot with
// the slot's credential kind following; a slot left with no credential is blanked, and when the
// user then holds no slot of that door, the door's bits are cleared. Then the record is saved,
// the PIN as its Code. Returns the doors the user left.
QVector<int> writePin(platform::Database& db, int userId, const GlobalUserRecord& record,
                      const QString& pin, bool changed);

// Progress of a code run: users done of the total.
using CodeRunProgress = std::function<void(int done, int total)>;

// The users of a run: every Users row, or those whose UserID lies in [first, last].
using UserRange = std::optional<std::pair<int, int>>;

struct CodeRunResult {
    QString report;                     // a line per master slot changed, CR LF after each
    QVector<QPair<int, QString>> codes; // each user's code as now stored
};

// A code run stopped: no code could be found for a user. Nothing was written.
class CodeRunStopped : public std::exception {
public:
    explicit CodeRunStopped(int userId) : m_userId(userId) {}
    int userId() const { return m_userId; }
    const char* what() const noexcept override { return "no usable code"; }

private:
    int m_userId;
};

// The most draws for one user before a run gives up.
constexpr int kMaxDrawsPerUser = 10000;

// Gives every user of the range a new six-digit code that passes the code rules, checked against
// every code already given, and writes it into Users and every slot the user holds (credential
// kinds gaining the PIN). The report has a line per held master slot (texts 2463, 2464, 2466,
// 2468). Throws CodeRunStopped after maxDraws refused draws for one user.
CodeRunResult generateCodes(platform::Database& db, UserRange range, const CodeSource& source,
                            const CodeRunProgress& progress, int maxDraws = kMaxDrawsPerUser);

// Deletes the codes of the users of the range: Users and every held slot lose the code, the
// slot's credential kind its PIN; a slot left with no credential is blanked and the user leaves
// that door. A held master slot gets masterCode instead, which also becomes the user's code; the
// report has a line per such slot (text 2470).
CodeRunResult deleteCodes(platform::Database& db, UserRange range, const QString& masterCode,
                          const CodeRunProgress& progress);

} // namespace users
