// The setters with which a test program changes what the program always has as it ships: its
// flushes to disk, the strength of its files' keys, and a watch on its key derivations. Nothing
// of the programs calls them, and this file holds nothing else, so the programs do not link it:
// the CTest test shipped_without_test_seams (cmake/CheckShippedSeams.cmake) holds that.

#include "platform/Database.h"
#include "platform/DiskFlush.h"
#include "platform/SeamSettings.h"
#include "platform/SqliteConnection.h"

namespace platform {

void setFlushesToDisk(bool on)
{
    seams::g_flushesToDisk = on;
}

void setKeyRounds(int rounds)
{
    seams::g_keyRounds = rounds;
    // The cipher derives from the password itself where it is handed one (a file too short to hold
    // a salt, a copy attached with a password): its default follows, for every connection.
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK)
        sqlite::runSimple(
            db,
            QStringLiteral("PRAGMA cipher_default_kdf_iter = %1").arg(rounds).toUtf8().constData());
    sqlite3_close(db);
}

void setKeyDerivationWatch(void (*watch)())
{
    seams::g_keyDerivationWatch = watch;
}

} // namespace platform
