#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace platform {
class Database;
}

// The feature codecs as the transfers call them: each opens the account database of the current
// lock (DataDir + CurAcctFile, CurPassword), reads or writes that lock's Feature row around the
// pure codecs of FeaturePage.h and RegisterBlock.h, and closes the database before returning. The
// current-lock state (CurLockNo, ModelFamily, ModelIsVRX, Carrel2Mode) must already name the lock.
namespace features {

// How a reader ended. Callers may ignore it: every failure has been shown to the user.
enum class FeatureReadResult {
    Stored,          // the row holds what the lock reported
    NothingToRead,   // an empty page: no database was opened
    BadInput,        // too short to hold the feature positions: nothing stored
    DatabaseFailure, // the database did not open, or the row could not be read or stored
};

// Families 2 and 3: writes the current lock's row into page (the reply of a page-1022 read, or a
// device's blank page) and returns the 263 bytes to write as page 1022. On success page holds the
// edited page without its lead byte. Empty (and page unchanged) when the database or row cannot
// be read, or the page is too short; the caller then sends no feature page.
// updateGroupStatus: the send's choice to carry the group-enable bits.
[[nodiscard]] std::optional<QByteArray> UpdateRegPack4(QByteArray& page, bool updateGroupStatus);

// Families 2 and 3: stores a received feature page (reply form, at least 20 bytes) into the
// current lock's row. saveAsNewLock: the receive is being saved into a new lock, whose door
// number (DoorNoText) is kept.
FeatureReadResult GetFeaturesToDb4(const QByteArray& page, bool updateGroupStatus,
                                   bool saveAsNewLock);

// Family 1: stores a received register block (128 data bytes) into the current lock's row.
FeatureReadResult GetFeaturesToDb(const QByteArray& block);

// The two readers on the caller's connection (inside the caller's transaction when there is one).
FeatureReadResult GetFeaturesToDb4(platform::Database& db, const QByteArray& page,
                                   bool updateGroupStatus, bool saveAsNewLock);
FeatureReadResult GetFeaturesToDb(platform::Database& db, const QByteArray& block);

// The outcome of a register block writer. It must be looked at: a block that was not patched must
// not be sent to the lock as if it carried the lock's features.
class [[nodiscard]] RegisterWriteResult {
public:
    enum class Status {
        Written,         // the block was patched (and, live, the registers were updated)
        BadBlock,        // the block given could not hold the register positions
        DatabaseFailure, // the account database or the Feature row could not be read
        LinkFailure,     // the lock did not take a command or block, or the transfer was cancelled
    };
    RegisterWriteResult(Status status) : m_status(status) {}
    Status status() const { return m_status; }
    bool ok() const { return m_status == Status::Written; }
    explicit operator bool() const { return ok(); }

private:
    Status m_status;
};

// Shows one of the writer's progress texts on the calling window's status bar (panel 1).
using StatusText = std::function<void(const QString&)>;

// Both family-1 writers: reads the current lock's row and patches it into block (128 data bytes).
// daylightInForce: the PC clock's daylight-saving state at this moment. Shows text 1403 through
// status when the row has no Ambush column (byte 120 is then 0) and goes on.
struct [[nodiscard]] PatchedBlock {
    RegisterWriteResult result;
    QByteArray block;
};
PatchedBlock patchRegisterBlockFromDb(const QByteArray& block, bool daylightInForce,
                                      const StatusText& status, const QString& moduleName);

} // namespace features
