#pragma once

#include "platform/Database.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

// The code rules of the global users: a keypad code may not equal another user's code, may not
// begin with another user's code of 3 or more digits, and may not begin with a lock's ambush
// (duress) code; a code of 1 or 2 digits is refused unless it is an ambush code itself.
namespace users {

inline const QString kCodeGood = QStringLiteral("Good");
inline const QString kCodeBad = QStringLiteral("Bad");

// The codes of every global user and the ambush code of every lock, read once, answering
// Checkcode's question for as many candidates as needed. A code run updates it as it gives
// codes, so that later draws are checked against the codes already given.
class CodeChecker {
public:
    // Reads Users and, for each Accounts row in table order, its lock's Feature table. Throws
    // DbError when a lock's Feature table is missing.
    explicit CodeChecker(platform::Database& db);

    // "Good", "Bad", "Duplicate of existing code for Global User : " n, "Subset of Global User : "
    // n, or "match for the Ambush code in door: " d. With skipUserId, that user's code takes no
    // part. When several users hold the matching code the lowest UserID is named.
    QString check(const QString& code, std::optional<int> skipUserId = std::nullopt) const;

    // The user's code is now code (empty: none).
    void setCode(int userId, const QString& code);

private:
    std::optional<int> holderOf(const QString& code, std::optional<int> skipUserId) const;

    QMap<int, QString> m_codeOfUser;
    QHash<QString, QVector<int>> m_usersOfCode; // each list in ascending UserID
    QVector<QPair<QString, int>> m_ambush;      // ambush code and door, in visiting order
};

// Checkcode on the account database: opens it (a failure is shown with the engine's description
// and answers "Bad") and checks one code.
QString Checkcode(const QString& code, std::optional<int> skipUserId = std::nullopt);

// Where generated codes come from: a whole number from 0 to 999999, uniformly distributed.
using CodeSource = std::function<int()>;
// The system's cryptographic random source.
CodeSource systemCodeSource();
// The source code runs use; tests install their own (an empty one restores the system's).
void setCodeSource(CodeSource source);
const CodeSource& codeSource();

} // namespace users
