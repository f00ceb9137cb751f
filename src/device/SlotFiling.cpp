/*
 * Cuts the image a transfer device brought back into the parts a lock family's decoders take, then
 * files those parts into the current lock's tables. The cutting functions touch no database and
 * return nothing for an image they can't use. The filing functions read the target lock from
 * datastore::current(), so that lock must be made current before they are called. Each opens its
 * own connection and transaction, and any exit before the commit leaves the tables unchanged. For
 * a program, the lock changes and the schedule messages held back during filing come out only
 * after the commit.
 */
#include "device/SlotFiling.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "device/gen1/CarrelReceiveImage.h"
#include "eventlog/EventLog.h"
#include "features/FeatureCodecs.h"
#include "platform/Database.h"
#include "schedules/ScheduleDecoders.h"
#include "schedules/ScheduleMessages.h"
#include "users/LockChanges.h"
#include "users/ReadBack.h"
#include "users/UserImageFamily1.h"
#include "users/UserImageFamily2.h"
#include "users/UserImageFamily3.h"

#include <stdexcept>
#include <utility>

namespace device {

using datastore::LockFamily;

namespace {

// Keeps what the schedule decoders say while the slot is being filed, to be shown once it is
// committed (or dropped when it is not).
class DeferredSink final : public schedules::ScheduleMessageSink {
public:
    // Returns at once without showing anything, so no box waits on the user while the transaction
    // is open.
    platform::MsgAnswer message(const QString& text, platform::MsgButtons buttons,
                                platform::MsgIcon icon, const QString& title) override
    {
        m_notes.append({text, icon, title});
        // The decoders only tell; a question would have no one to answer it here.
        return buttons == platform::MsgButtons::Ok ? platform::MsgAnswer::Ok
                                                   : platform::MsgAnswer::Cancel;
    }
    void errorBox(int number, const QString& moduleName, const QString& description) override
    {
        m_errors.append({number, moduleName, description});
    }
    // Plays all notes first and then all errors, so the order between the two kinds is not kept.
    // The lists are not emptied: a second call would show everything again.
    void replay(schedules::ScheduleMessageSink& to) const
    {
        for (const Note& n : m_notes)
            to.tell(n.text, n.icon, n.title);
        for (const Error& e : m_errors)
            to.errorBox(e.number, e.module, e.description);
    }

private:
    struct Note {
        QString text;
        platform::MsgIcon icon;
        QString title;
    };
    struct Error {
        int number;
        QString module;
        QString description;
    };
    QVector<Note> m_notes;
    QVector<Error> m_errors;
};

// The user decoders of the family on db (inside the caller's transaction); the read-backs are
// published by the caller once it has committed.
QVector<users::ReadBack> saveUsers(platform::Database& db, LockFamily family,
                                   const ProgramSlotParts& parts, const QString& table)
{
    switch (family) {
    case LockFamily::One:
        return {users::SaveReceivedImage(db, parts.userImage, table)};
    case LockFamily::Two:
        return users::SaveReceivedPages4(db, parts.userPages, table);
    case LockFamily::Three:
        return users::SaveReceivedPagesVK(db, parts.userPages, table);
    case LockFamily::None:
        break;
    }
    // fileProgramSlot turns away a lock of no family before it gets here; for another caller the
    // throw would leave the transaction uncommitted.
    throw std::invalid_argument("no user image for a lock of no family");
}

} // namespace

std::optional<ProgramSlotParts> carrelProgramParts(const QByteArray& image, LockFamily family)
{
    if (image.size() != CarrelReceiveSize)
        return std::nullopt;
    ProgramSlotParts parts;
    switch (family) {
    case LockFamily::None:
        return std::nullopt;
    case LockFamily::One:
        // Family 1 keeps users and schedule in one memory image, so both decoders get it whole;
        // only the register block is cut out.
        parts.userImage = image;
        parts.featureData = family1RegisterBlock(image);
        parts.scheduleData = image;
        return parts;
    case LockFamily::Two:
        parts.userPages = family2UserPages(image);
        break;
    case LockFamily::Three:
        parts.userPages = family3UserGroups(image);
        break;
    }
    // Families 2 and 3 differ only in how their user pages are cut; feature page and schedule
    // records are taken the same way.
    parts.featureData = pageFamilyFeaturePage(image);
    parts.scheduleData = pageFamilyScheduleRecords(image);
    return parts;
}

std::optional<LogSlotParts> carrelLogParts(const QByteArray& image, LockFamily family)
{
    if (image.size() != CarrelReceiveSize)
        return std::nullopt;
    LogSlotParts parts;
    // Every family other than One takes the page path below, None included; unlike
    // carrelProgramParts, this function does not reject it.
    if (family == LockFamily::One) {
        const std::optional<QByteArray> lockImage = family1LogImage(image);
        if (!lockImage)
            return std::nullopt;
        parts.family1Image = *lockImage;
        parts.year = carrelLogYear(image);
        return parts;
    }
    const std::optional<PageFamilyLog> log = pageFamilyLog(image);
    if (!log)
        return std::nullopt;
    // With three pages, entries 1 and 2 are passed on and entry 0 is dropped; a single page leaves
    // an empty list.
    parts.pages = log->pages.mid(1); // the decoder takes the newest page first
    parts.header = log->header;
    return parts;
}

bool fileProgramSlot(const ProgramSlotParts& parts)
{
    const datastore::State& ds = datastore::current();
    const LockFamily family = ds.ModelFamily;
    const QString table = ds.CurLockFile;
    if (family == LockFamily::None)
        return false;

    // Decoded and checked before anything is written.
    DeferredSink notes;
    const schedules::DecodedSchedule schedule =
        schedules::DecodeSchedule(family, parts.scheduleData, notes);
    if (schedule.failed)
        return false;

    // The lists must have their size before publishReadBack fills them after the commit.
    users::dimLockChanges(users::lockChangeGroups(family));
    // Declared outside the block because the read-backs must outlive the transaction.
    QVector<users::ReadBack> readBacks;
    {
        platform::Database db = datastore::openAccountDb();
        platform::Transaction tx(db);
        readBacks = saveUsers(db, family, parts, table);
        const features::FeatureReadResult stored =
            family == LockFamily::One
                ? features::GetFeaturesToDb(db, parts.featureData)
                : features::GetFeaturesToDb4(db, parts.featureData, false, false);
        if (stored != features::FeatureReadResult::Stored)
            return false; // rolled back: nothing of the slot is filed
        // Gets the same sink as the decoding, so its messages also wait for the commit.
        schedules::storeScheduleView(db, ds.CurLockNo, schedule.rows, notes);
        tx.commit();
    }
    for (const users::ReadBack& rb : std::as_const(readBacks))
        users::publishReadBack(rb);
    notes.replay(schedules::promptSink());
    return true;
}

bool fileLogSlot(const LogSlotParts& parts)
{
    const LockFamily family = datastore::current().ModelFamily;
    platform::Database db = datastore::openAccountDb();
    platform::Transaction tx(db);
    QString outcome;
    if (family == LockFamily::One) {
        // The decoder reads the device's year while the flag is set and clears it on every way out.
        eventlog::state().CarrelLogFix = true;
        // The count-and-character constructor gives a one-byte array even when the year byte is 0.
        outcome = eventlog::LoadEventLog(db, parts.family1Image, QByteArray(1, parts.year));
    } else {
        outcome = eventlog::LoadEventLog4(db, parts.pages, parts.header);
    }
    // The loader reports success with an empty text; anything else leaves before the commit, and
    // the transaction's end undoes what was written.
    if (!outcome.isEmpty())
        return false;
    tx.commit();
    return true;
}

} // namespace device
