/*
 * Decides whether a keypad code may be given to a user, and supplies the source of random codes. A
 * CodeChecker loads the users' codes and the locks' ambush codes on construction, after which
 * check works from memory alone. setCode keeps the two code maps in step, so a caller giving out
 * many codes should keep one checker and report each new code to it. Checkcode builds a fresh
 * checker per call and sees only what is stored.
 */
#include "users/PinRules.h"

#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "texts/ErrorBox.h"

#include <QRandomGenerator>

#include <algorithm>

namespace users {

using platform::Database;

CodeChecker::CodeChecker(Database& db)
{
    platform::PreparedStatement users =
        db.prepare(QStringLiteral("SELECT UserID, Code FROM Users ORDER BY UserID, rowid"));
    users.bind({});
    while (users.next()) {
        const int id = users.value(0).toInt();
        // With rows ordered by UserID and rowid, a user's first row whose code isn't Null is the
        // one that counts.
        if (users.isNull(1) || m_codeOfUser.contains(id))
            continue;
        setCode(id, users.value(1).toString());
    }
    platform::PreparedStatement locks =
        db.prepare(QStringLiteral("SELECT Tz FROM Accounts ORDER BY rowid"));
    locks.bind({});
    QVector<int> lockNos;
    while (locks.next())
        if (!locks.isNull(0) && accounts::validLockNo(locks.value(0).toInt()))
            lockNos.append(locks.value(0).toInt());
    for (int n : lockNos) {
        const QString table = accounts::featureTableName(n);
        // Stopping here keeps a checker from existing without some lock's ambush codes, which
        // would let clashing codes through as Good.
        if (!db.tableExists(table))
            throw platform::DbError(
                platform::DbErrorNo::TableNotFound,
                QStringLiteral("The feature table '%1' is missing.").arg(table));
        platform::PreparedStatement st =
            db.prepare(QStringLiteral("SELECT Ambush, DoorNo FROM %1 ORDER BY rowid")
                           .arg(Database::quoteIdentifier(table)));
        st.bind({});
        while (st.next())
            if (!st.isNull(0))
                m_ambush.append({st.value(0).toString(), st.value(1).toInt()});
    }
}

void CodeChecker::setCode(int userId, const QString& code)
{
    const auto old = m_codeOfUser.find(userId);
    if (old != m_codeOfUser.end()) {
        // For an old code under 3 characters this makes an empty entry, which is removed again at
        // once.
        QVector<int>& holders = m_usersOfCode[*old];
        holders.removeOne(userId);
        if (holders.isEmpty())
            m_usersOfCode.remove(*old);
    }
    m_codeOfUser.insert(userId, code);
    // Rows whose code is empty never match, and a code is looked up only by its prefixes of 3 or
    // more characters, so shorter codes need no entry.
    if (code.size() < 3)
        return;
    QVector<int>& holders = m_usersOfCode[code];
    // Inserting in sorted order lets holderOf find the lowest UserID by taking the first one it
    // isn't told to skip.
    holders.insert(std::lower_bound(holders.begin(), holders.end(), userId), userId);
}

std::optional<int> CodeChecker::holderOf(const QString& code, std::optional<int> skipUserId) const
{
    const auto it = m_usersOfCode.constFind(code);
    if (it == m_usersOfCode.constEnd())
        return std::nullopt;
    for (int id : *it)
        if (!skipUserId || id != *skipUserId)
            return id;
    return std::nullopt;
}

QString CodeChecker::check(const QString& code, std::optional<int> skipUserId) const
{
    if (code.isEmpty())
        return kCodeGood;
    QString answer = kCodeBad;
    // Shorter beginnings are tried first. With user 7 holding 123, the candidate 12345 stops at k
    // = 3 as a subset; a duplicate shows only when the full length matches. Under 3 characters the
    // loop doesn't run, and the answer stays Bad unless an ambush code matches.
    for (int k = 3; k <= code.size(); ++k) {
        if (const std::optional<int> holder = holderOf(code.left(k), skipUserId)) {
            if (m_codeOfUser.value(*holder) == code)
                return QStringLiteral("Duplicate of existing code for Global User : ") +
                       QString::number(*holder);
            return QStringLiteral("Subset of Global User : ") + QString::number(*holder);
        }
        answer = kCodeGood;
    }
    const QString lead = code.left(2);
    for (const auto& [ambush, door] : m_ambush)
        if (ambush == lead)
            return QStringLiteral("match for the Ambush code in door: ") + QString::number(door);
    return answer;
}

QString Checkcode(const QString& code, std::optional<int> skipUserId)
{
    Database db;
    try {
        db = datastore::openAccountDb();
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
        return kCodeBad;
    }
    return CodeChecker(db).check(code, skipUserId);
}

CodeSource systemCodeSource()
{
    return [] { return static_cast<int>(QRandomGenerator::system()->bounded(1000000u)); };
}

namespace {
CodeSource& installedSource()
{
    // Created on first use and then replaced in place by setCodeSource, so a reference obtained
    // from codeSource sees the new source too.
    static CodeSource source = systemCodeSource();
    return source;
}
} // namespace

void setCodeSource(CodeSource source)
{
    installedSource() = source ? std::move(source) : systemCodeSource();
}

const CodeSource& codeSource()
{
    return installedSource();
}

} // namespace users
