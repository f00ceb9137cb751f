/*
 * Prepares one slot for a transfer: packs its options into a byte, looks its lock up by name and
 * writes that lock into the shared datastore state. findSlotLock hands back its finding without
 * making it current, so a caller can give up on an empty result before makeSlotLockCurrent
 * replaces the current lock.
 */
#include "device/TransferSlot.h"

#include "datastore/AccountDb.h"
#include "datastore/Models.h"
#include "datastore/State.h"

namespace device {

int carrelFunctionByte(int function, bool setLockClock, int retentionDays)
{
    // Function 2 with the clock flag and 7 days gives 2 + 16 + 64 = 82. The number must stay
    // within 0 to 15, or it runs into the option bits.
    int byte = function;
    if (setLockClock)
        byte |= 16;
    switch (retentionDays) {
    case 1:
        byte |= 32;
        break;
    case 7:
        byte |= 64;
        break;
    case 40:
        byte |= 96;
        break;
    default:
        break;
    }
    return byte;
}

std::optional<SlotLock> findSlotLock(platform::Database& db, const QString& name)
{
    platform::PreparedStatement st = db.prepare(
        QStringLiteral("SELECT File, Tz, Model FROM Accounts WHERE Description = ? LIMIT 1"));
    st.bind({name});
    if (!st.next())
        return std::nullopt;
    SlotLock lock;
    lock.file = st.value(0).toString();
    lock.model = st.value(2).toString();
    const int tableNo = datastore::lockNumberOfUserTable(lock.file);
    bool numberOk = false;
    lock.lockNo = st.value(1).toInt(&numberOk);
    if (tableNo == 0 || !numberOk)
        return std::nullopt;
    for (const datastore::ModelInfo& m : datastore::modelTable()) {
        if (lock.model == QLatin1String(m.name)) {
            lock.family = m.keypadOnly ? datastore::LockFamily::Two : m.family;
            return lock;
        }
    }
    return std::nullopt;
}

void makeSlotLockCurrent(const SlotLock& lock)
{
    datastore::State& ds = datastore::current();
    ds.CurLockFile = lock.file;
    ds.CurLockNo = lock.lockNo;
    ds.CurModel = lock.model;
    ds.KeepModelFlags = true;
    datastore::SetModelFlags();
    // Set after SetModelFlags so that the slot's family stands, whatever that call leaves there.
    ds.ModelFamily = lock.family;
    ds.KeepModelFlags = false;
}

} // namespace device
