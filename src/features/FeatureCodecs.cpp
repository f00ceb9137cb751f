/*
 * Connects the lock transfers with the account database: the current lock's Feature row goes into
 * outgoing bytes, and received bytes go into the row. The paths share one order: check the length,
 * open the database unless the caller brought a connection, load the row, require the columns the
 * codec uses, then run the codec. The readers store the changed columns they own, while the
 * writers hand the edited bytes back. A platform::DbError is shown here and turned into a result
 * value, so it does not reach the caller as an exception.
 */
#include "features/FeatureCodecs.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "features/FeaturePage.h"
#include "features/FeatureRow.h"
#include "features/RegisterBlock.h"
#include "platform/Database.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

namespace features {

namespace {

// The error number and description shown when the lock's bytes cannot hold the feature positions;
// the same number the run-time gives for a position beyond the end of a byte string.
constexpr int ShortInputError = 5;

// A short input raises no exception; the caller shows it through this box and then returns its own
// failure value.
void showShortInput(const QString& moduleName, const QString& what)
{
    texts::ShowErrorBox(
        ShortInputError, moduleName,
        QStringLiteral("The %1 is too short to hold the lock's features.").arg(what));
}

// Stores what a reader changed of the fields it owns, in one update.
void storeRead(platform::Database& db, int lockNo, const StoredFeatureRow& before,
               const FeatureRow& after, const QStringList& owned)
{
    // A column is written only if it differs from the loaded row and belongs to the reader. The
    // list is empty when the lock reported what the row already holds.
    QStringList columns;
    for (const QString& c : changedColumns(before.row, after)) {
        if (owned.contains(c, Qt::CaseInsensitive))
            columns.append(c);
    }
    storeFeatureColumns(db, lockNo, after, columns);
}

} // namespace

// Works on a row loaded fresh from the database, so edits still pending in a window are not part
// of what is sent.
std::optional<QByteArray> UpdateRegPack4(QByteArray& page, bool updateGroupStatus)
{
    static const QString module = QStringLiteral("UpdateRegPack4");
    const datastore::State& st = datastore::current();
    if (page.size() < FeaturePage::MinLength) {
        showShortInput(module, QStringLiteral("feature page"));
        return std::nullopt;
    }
    std::optional<platform::Database> db = datastore::openAccountDbOrShow();
    if (!db)
        return std::nullopt;
    try {
        const StoredFeatureRow stored = loadFeatureRow(*db, st.CurLockNo);
        // Runs before the codec, so that the page is not built from fields the table has no column
        // for.
        requireColumns(stored, featurePageWriteColumns());
        FeaturePageWriteOptions options;
        options.ModelFamily = st.ModelFamily;
        options.ModelIsVRX = st.ModelIsVRX;
        options.Carrel2Mode = st.Carrel2Mode;
        options.UpdateGroupStatus = updateGroupStatus;
        std::optional<FeaturePageWrite> written = writeFeaturePage(page, stored.row, options);
        if (!written)
            return std::nullopt;
        // The codec can also ask for Feature1 to be cleared in the database. Only that column is
        // stored, from a copy of the row. If the store fails, no page is returned and so none is
        // sent.
        if (written->clearFeature1) {
            FeatureRow row = stored.row;
            row.Feature1 = false;
            storeFeatureColumns(*db, st.CurLockNo, row, {QStringLiteral("Feature1")});
        }
        // Assigned last, after the database work, so that a failed store leaves the caller's bytes
        // as they were.
        page = written->page;
        return written->toSend;
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, module);
        return std::nullopt;
    }
}

// Checks the input before it opens the database, so an empty or short page costs no connection.
// The overload below repeats the checks because it can be called directly.
FeatureReadResult GetFeaturesToDb4(const QByteArray& page, bool updateGroupStatus,
                                   bool saveAsNewLock)
{
    if (page.isEmpty())
        return FeatureReadResult::NothingToRead;
    if (page.size() < FeaturePage::MinLength) {
        showShortInput(QStringLiteral("GetFeaturesToDb4"), QStringLiteral("feature page"));
        return FeatureReadResult::BadInput;
    }
    std::optional<platform::Database> db = datastore::openAccountDbOrShow();
    if (!db)
        return FeatureReadResult::DatabaseFailure;
    return GetFeaturesToDb4(*db, page, updateGroupStatus, saveAsNewLock);
}

// Begins no transaction of its own and catches the DbError itself. A caller inside a transaction
// must therefore look at the result to learn that the store failed before it commits.
FeatureReadResult GetFeaturesToDb4(platform::Database& db, const QByteArray& page,
                                   bool updateGroupStatus, bool saveAsNewLock)
{
    static const QString module = QStringLiteral("GetFeaturesToDb4");
    if (page.isEmpty())
        return FeatureReadResult::NothingToRead;
    if (page.size() < FeaturePage::MinLength) {
        showShortInput(module, QStringLiteral("feature page"));
        return FeatureReadResult::BadInput;
    }
    const datastore::State& st = datastore::current();
    try {
        FeaturePageReadOptions options;
        options.ModelFamily = st.ModelFamily;
        options.UpdateGroupStatus = updateGroupStatus;
        options.SaveAsNewLock = saveAsNewLock;
        options.DoorNoText = st.DoorNoText;
        // The owned columns depend on the options, so these must be complete first. The same list
        // serves as the required columns and as the filter in storeRead().
        const QStringList owned = featurePageReadColumns(options);
        const StoredFeatureRow stored = loadFeatureRow(db, st.CurLockNo);
        requireColumns(stored, owned);
        const std::optional<FeatureRow> after = readFeaturePage(page, stored.row, options);
        if (!after)
            return FeatureReadResult::BadInput;
        storeRead(db, st.CurLockNo, stored, *after, owned);
        return FeatureReadResult::Stored;
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, module);
        return FeatureReadResult::DatabaseFailure;
    }
}

// An empty block counts as too short here, unlike an empty page, which GetFeaturesToDb4() reports
// as NothingToRead.
FeatureReadResult GetFeaturesToDb(const QByteArray& block)
{
    if (block.size() < RegisterBlock::MinLength) {
        showShortInput(QStringLiteral("GetFeaturesToDb"), QStringLiteral("register block"));
        return FeatureReadResult::BadInput;
    }
    std::optional<platform::Database> db = datastore::openAccountDbOrShow();
    if (!db)
        return FeatureReadResult::DatabaseFailure;
    return GetFeaturesToDb(*db, block);
}

// Follows the steps of the page reader, but the columns of a register block are fixed and need no
// options from the current state.
FeatureReadResult GetFeaturesToDb(platform::Database& db, const QByteArray& block)
{
    static const QString module = QStringLiteral("GetFeaturesToDb");
    if (block.size() < RegisterBlock::MinLength) {
        showShortInput(module, QStringLiteral("register block"));
        return FeatureReadResult::BadInput;
    }
    const datastore::State& st = datastore::current();
    try {
        const QStringList owned = registerBlockColumns();
        const StoredFeatureRow stored = loadFeatureRow(db, st.CurLockNo);
        requireColumns(stored, owned);
        const std::optional<FeatureRow> after = readRegisterBlock(block, stored.row);
        if (!after)
            return FeatureReadResult::BadInput;
        storeRead(db, st.CurLockNo, stored, *after, owned);
        return FeatureReadResult::Stored;
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, module);
        return FeatureReadResult::DatabaseFailure;
    }
}

// The result always carries a block: the patched copy with Written, or the caller's own bytes with
// any other status.
PatchedBlock patchRegisterBlockFromDb(const QByteArray& block, bool daylightInForce,
                                      const StatusText& status, const QString& moduleName)
{
    using Status = RegisterWriteResult::Status;
    if (block.size() < RegisterBlock::MinLength) {
        showShortInput(moduleName, QStringLiteral("register block"));
        return {Status::BadBlock, block};
    }
    std::optional<platform::Database> db = datastore::openAccountDbOrShow();
    if (!db)
        return {Status::DatabaseFailure, block};
    try {
        StoredFeatureRow stored = loadFeatureRow(*db, datastore::current().CurLockNo);
        QStringList needed = registerBlockColumns();
        // Ambush is taken off the required list so that its absence reaches the test below and
        // does not end in a database error. The other register columns stay compulsory.
        needed.removeAll(QStringLiteral("Ambush"));
        requireColumns(stored, needed);
        if (!stored.hasColumn(QStringLiteral("Ambush"))) {
            // A table from before the duress prefix existed: the block goes without one.
            if (status)
                status(texts::LangText(1403));
            stored.row.Ambush.reset();
        }
        // Patches a copy; the daylight state is passed in by the caller and not read from the row.
        const std::optional<QByteArray> patched =
            patchRegisterBlock(block, stored.row, daylightInForce);
        if (!patched)
            return {Status::BadBlock, block};
        return {Status::Written, *patched};
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, moduleName);
        return {Status::DatabaseFailure, block};
    }
}

} // namespace features
