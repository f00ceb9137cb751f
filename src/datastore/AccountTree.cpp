/*
 * Reads the index database row by row and opens each listed account database to collect the
 * content of the tree. Errors are caught at two levels. One account that cannot be read keeps its
 * error in its own entry and the walk goes on, while a failure of the index ends the walk and is
 * put in the tree's error, with the accounts gathered so far still returned.
 */
#include "datastore/AccountTree.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "texts/TextTable.h"

#include <QSet>

namespace datastore {

TreeContent ReadAccountTree()
{
    TreeContent tree;
    const QString crlf = QStringLiteral("\r\n");
    try {
        platform::Database index = platform::Database::open(indexDbPath());
        platform::Recordset accounts =
            index.query(QStringLiteral("SELECT Description, File FROM [Index] ORDER BY rowid"));
        tree.noAccounts = accounts.isEOF();
        // Each account opens with its own key: they are all derived first, side by side.
        QStringList files;
        for (; !accounts.isEOF(); accounts.moveNext())
            files.append(accountDbPath(accounts.text(QStringLiteral("File"))));
        platform::Database::deriveKeys(files, current().CurPassword);
        // The first pass left the recordset at its end, so it is rewound for the second; an empty
        // index has no row to go back to.
        if (!tree.noAccounts)
            accounts.moveFirst();
        int position = 0;
        for (; !accounts.isEOF(); accounts.moveNext()) {
            TreeAccount account;
            // The number is raised for every index row, also for one whose database fails to open,
            // so the third row is "A3" whatever happened to the first two.
            account.key = QStringLiteral("A%1").arg(++position);
            account.text = accounts.text(QStringLiteral("Description"));
            try {
                platform::Database acct = openAccountDb(accounts.text(QStringLiteral("File")));
                platform::Recordset locks = acct.query(QStringLiteral(
                    "SELECT Description, DoorNo FROM Accounts ORDER BY DoorNo, rowid"));
                QString duplicates;
                QSet<QString> listed; // exact names already in the duplicate list
                for (; !locks.isEOF(); locks.moveNext()) {
                    const QVariant door = locks.value(QStringLiteral("DoorNo"));
                    // A lock without a door number keeps an empty number, and its entry reads " :
                    // name".
                    const QString doorText =
                        door.isNull() ? QString() : QString::number(door.toLongLong());
                    const QString name = locks.text(QStringLiteral("Description"));
                    if (!door.isNull()) {
                        // Finds the rows that share this door number under another name. With
                        // locks A and B both on door 5, A's turn adds "5 : B" and B's turn adds "5
                        // : A", so both are listed.
                        platform::Recordset others =
                            acct.query(QStringLiteral("SELECT Description FROM Accounts WHERE "
                                                      "DoorNo = ? AND Description <> ? "
                                                      "ORDER BY rowid"),
                                       {door, name});
                        for (; !others.isEOF(); others.moveNext()) {
                            const QString other = others.text(QStringLiteral("Description"));
                            if (listed.contains(other))
                                continue;
                            listed.insert(other);
                            duplicates += doorText + QStringLiteral(" : ") + other + crlf;
                        }
                    }
                    account.locks.append(doorText + QStringLiteral(" : ") + name);
                }
                if (!duplicates.isEmpty())
                    account.duplicateWarning =
                        texts::LangText(2447) + crlf + texts::LangText(2448) + crlf + crlf +
                        duplicates + crlf + texts::LangText(2449) + crlf + texts::LangText(2450);
            } catch (const platform::DbError& e) {
                // Locks read before the failure stay in the entry, but the duplicate warning is
                // left empty because its assignment was skipped.
                account.error = e.description();
            }
            tree.accounts.append(account);
        }
    } catch (const platform::DbError& e) {
        tree.error = e.description();
    }
    return tree;
}

} // namespace datastore
