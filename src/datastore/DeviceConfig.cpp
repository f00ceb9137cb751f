/*
 * Picks an unused configuration number and fills it with door slots. A number counts as used once
 * any Vorm row holds it, so NextVormId reserves nothing; AddCarrelConfig claims the number by
 * committing its rows. Database errors end here as a message and a 0.
 */
#include "datastore/DeviceConfig.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QSet>

namespace datastore {
namespace {

constexpr int kMaxConfigs = 40;

int lowestFreeVormId(platform::Database& db)
{
    QSet<int> used;
    platform::Recordset rs = db.query(QStringLiteral("SELECT DISTINCT VormID FROM Vorm"));
    for (; !rs.isEOF(); rs.moveNext())
        used.insert(static_cast<int>(rs.number(QStringLiteral("VormID"))));
    // Gaps are filled first: with 1, 2 and 4 in use the result is 3.
    for (int id = 1; id <= kMaxConfigs; ++id) {
        if (!used.contains(id))
            return id;
    }
    return 0;
}

} // namespace

int NextVormId()
{
    try {
        platform::Database db = openAccountDb();
        const int id = lowestFreeVormId(db);
        if (id == 0)
            platform::tell(texts::LangText(1685));
        return id;
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
        return 0;
    }
}

int AddCarrelConfig()
{
    platform::BusyPointer busy;
    const int id = NextVormId();
    // NextVormId has already shown the reason, so no second message is needed.
    if (id == 0)
        return 0;
    try {
        platform::Database db = openAccountDb();
        platform::Transaction tx(db);
        // The recursive part counts i from 1 to 96, giving one row per door under the same VormID.
        db.execute(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 96) "
                "INSERT INTO Vorm (VormID, DoorNo) SELECT ?, i FROM n"),
            {id});
        tx.commit();
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
        return 0;
    }
    return id;
}

} // namespace datastore
