// The send to a lock: users, schedule, features (with the group-enable bits), the group bits alone,
// the clock, and the end of the session, for each model family.

#include "datastore/AccountDb.h"
#include "transfer/Transfer.h"
#include "transfer/TransferState.h"

#include "accounts/LockTables.h"
#include "datastore/State.h"
#include "features/FeatureCodecs.h"
#include "features/RegisterBlock.h"
#include "link/Framing.h"
#include "link/Link.h"
#include "link/LinkState.h"
#include "link/PcClock.h"
#include "link/ReplyParse.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/Prompt.h"
#include "schedules/ScheduleCompiler.h"
#include "schedules/ScheduleRecord.h"
#include "schedules/ScheduleViewCompiler.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "users/UserImageFamily1.h"
#include "users/UserImageFamily2.h"
#include "users/UserImageFamily3.h"

namespace transfer {

using datastore::LockFamily;
using locklink::LinkHost;

namespace {

// Carries out one send. Each part returns normally on success and leaves by an exception
// otherwise, so run() needs no result checks between parts. There are two ways out: endAndStop()
// sends the lock its end-of-session command and throws Stop, while a thrown CancelEnding sends no
// such command and has run() set CommCancel. The family is read once, at construction, so every
// part of the send works for the same one. The host is held by reference and must outlive the
// object.
class Sender {
public:
    Sender(LinkHost& host, const SendSelection& sel)
        : m_host(host), m_sel(sel), m_family(datastore::current().ModelFamily)
    {
    }

    bool run();

private:
    // Thrown to leave the send through its cancel ending.
    struct CancelEnding {};
    // Thrown to leave the send with False, everything already said and done.
    struct Stop {};

    void status(int textNo) { m_host.setStatusText(1, texts::LangText(textNo)); }
    // The step of the send, named.
    void panel2(int step) { m_host.setStatusText(2, locklink::stepCaption(step)); }
    // Lets pending window events run in the middle of a send, so a cancel has a chance to be
    // noticed by the next cancelTest().
    void yield() { platform::prompt().processEvents(); }
    bool cancelled() const { return locklink::current().CommCancel == -1; }
    // Link calls report only success or failure, so this is called straight after them, before the
    // result is judged. A cancelled call then takes the cancel ending and not the failure text.
    void cancelTest()
    {
        if (cancelled())
            throw CancelEnding{};
    }
    // The family's end-of-session command after a failure, then stop.
    [[noreturn]] void endAndStop()
    {
        if (m_family == LockFamily::One)
            locklink::EndCommand(m_host, false);
        else
            locklink::EndCommandRev10(m_host);
        // A cancel found during the end command replaces the failure. Because this throws before
        // transferFailed(), the host hears of the ending once, from the handler in run().
        cancelTest();
        m_host.transferFailed();
        throw Stop{};
    }

    void users();
    void usersFamily1();
    void usersFamily2();
    void usersFamily3();
    void schedule();
    void scheduleFamily1();
    void features();
    void groupOnly();
    void clock();
    bool endOfSession();
    QByteArray readBlock(const QByteArray& payload, int firstBlock, int failText);

    LinkHost& m_host;
    SendSelection m_sel;
    LockFamily m_family;
};

bool Sender::run()
{
    // A cancel left over from an earlier transfer would otherwise end this send at its first
    // cancelTest().
    locklink::current().CommCancel = 0;
    platform::BusyPointer busy;
    try {
        status(1467);
        yield();
        if (m_sel.users)
            users();
        if (m_sel.schedule)
            schedule();
        // Both branches write the same feature page, so only one may run. When the features go,
        // the group bits travel with them if groupInFeatures is set.
        if (m_sel.features)
            features();
        else if (m_sel.groupOnly)
            groupOnly();
        if (m_sel.clock)
            clock();
        return endOfSession();
    } catch (const CancelEnding&) {
        // CancelEnding is also thrown for plain failures, when nobody has cancelled. Setting the
        // flag here gives both cases the same state afterwards.
        locklink::current().CommCancel = -1;
        m_host.transferFailed();
        status(1342);
        datastore::current().RetryTotal = 0;
        return false;
    } catch (const Stop&) {
        // endAndStop() has already told the host, so nothing more is done here.
        return false;
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("SendCommand"));
    } catch (const std::exception& e) {
        texts::ShowErrorBox(9, QStringLiteral("SendCommand"), QString::fromLocal8Bit(e.what()));
    }
    // Only the two error handlers reach this point; the other paths have returned. The error box
    // is shown first, then the host is told and the flag is set as for a cancel.
    m_host.transferFailed();
    locklink::current().CommCancel = -1;
    return false;
}

// ---- users
// ---------------------------------------------------------------------------------------

void Sender::users()
{
    status(1474);
    yield();
    switch (m_family) {
    case LockFamily::One:
        usersFamily1();
        return;
    case LockFamily::Two:
        usersFamily2();
        return;
    case LockFamily::Three:
        usersFamily3();
        return;
    case LockFamily::None:
        break;
    }
    endAndStop(); // no lock of a known family to send users to
}

void Sender::usersFamily2()
{
    auto& link = locklink::current();
    // Every page is built before the first goes out: a table that cannot give all six sends
    // none.
    const QVector<QByteArray> pages = users::VR5::MakeAllPages();
    if (pages.size() != users::Family2Pages)
        endAndStop();
    // SendPage() is given only a page number, so every page is framed under its number here before
    // the sending loop starts.
    for (int p = 0; p < pages.size(); ++p) {
        // PacketLength is shared link state, and the family-1 block transfers set it to another
        // constant, so it is set before each framing and not assumed.
        link.PacketLength = locklink::PageDataLength;
        QByteArray page = pages[p];
        locklink::MakePageRev10(page, p);
    }
    for (int p = 0; p < pages.size(); ++p) {
        // The count is of pages already sent, so the first page shows 0. The full count is
        // reported only after the loop.
        m_host.setProgress(locklink::ProgressUnit::Page, p, static_cast<int>(pages.size()));
        const bool ok = locklink::SendPage(m_host, p);
        cancelTest();
        if (!ok) {
            status(1475);
            endAndStop();
        }
    }
    // Every page went over: the whole count.
    m_host.setProgress(locklink::ProgressUnit::Page, static_cast<int>(pages.size()),
                       static_cast<int>(pages.size()));
}

void Sender::usersFamily3()
{
    auto& link = locklink::current();
    const QVector<QByteArray> groups = users::MakeAllPagesVK();
    if (groups.size() != users::Family3Groups)
        endAndStop();
    // Group p goes out as pages p, 400 + p and 600 + p, 250 bytes each.
    static constexpr int bases[] = {0, 400, 600};
    // A group is cut at bytes 0, 250 and 500. Group 5, for example, is framed as pages 5, 405 and
    // 605.
    for (int p = 0; p < groups.size(); ++p) {
        for (int third = 0; third < 3; ++third) {
            link.PacketLength = locklink::PageDataLength;
            QByteArray part = groups[p].mid(third * 250, 250);
            locklink::MakePageRev10(part, bases[third] + p);
        }
    }
    const int total = users::Family3Groups * 3;
    int done = 0;
    // Pages are framed group by group but sent base by base: all first thirds, then all second
    // thirds, then all last thirds. The done counter runs on across the three rounds, so progress
    // does not start again at each base.
    for (int base : bases) {
        for (int p = 0; p < users::Family3Groups; ++p) {
            m_host.setProgress(locklink::ProgressUnit::Page, done++, total);
            const bool ok = locklink::SendPage(m_host, base + p);
            cancelTest();
            if (!ok) {
                status(1475);
                // The lock is told the session is over, as family 2 does.
                endAndStop();
            }
        }
    }
    m_host.setProgress(locklink::ProgressUnit::Page, total, total);
}

// Reads family-1 blocks after the read command; the blocks' data, or the failure path.
QByteArray Sender::readBlock(const QByteArray& payload, int firstBlock, int failText)
{
    QByteArray command = payload;
    locklink::current().PacketLength = locklink::BlockDataLength;
    locklink::MakepacketZero(command);
    yield();
    // Packet 0 holds the read command alone. The lock must acknowledge it before DnLdVR2() can
    // fetch the block.
    const bool acked = locklink::UpLdVR2(m_host, 0, 0);
    cancelTest();
    if (!acked) {
        status(failText);
        endAndStop();
    }
    // The block number only chooses the status text here: 1476 for block 12, 1481 for any other.
    status(firstBlock == 12 ? 1476 : 1481);
    yield();
    cancelTest();
    const locklink::LinkReply reply = locklink::DnLdVR2(m_host, firstBlock);
    cancelTest();
    // A data reply without bytes counts as a failure. Callers can therefore rely on a result that
    // is not empty, but not on its length, which they must check or pad themselves.
    if (!reply.isData() || reply.bytes.isEmpty()) {
        status(1351);
        endAndStop();
    }
    return reply.bytes;
}

void Sender::usersFamily1()
{
    auto& link = locklink::current();
    // The image is built before the lock is asked for anything, so an empty one ends the send
    // without a read or a write.
    const QByteArray image = users::VR2::Makedata();
    if (image.isEmpty())
        endAndStop();
    status(1346);
    panel2(1);
    // The second command byte, 0x0C, is 12, the same block number as the next argument. The two
    // must be changed together.
    const QByteArray block12 = readBlock(QByteArrayLiteral("\x01\x0C\x0D"), 12, 1401);
    // The write below covers block 12 too, so the end of that block is read first and goes back
    // behind the new user image.
    const QByteArray tail = block12.right(features::RegisterBlock::TailLength);
    // right() returns the whole array when it is shorter than asked, so this size test is what
    // detects a short block.
    if (tail.size() == features::RegisterBlock::TailLength) {
        const int fw = features::firmwareVersionOf(block12);
        // A version outside 23 to 27 becomes 27, not the nearest limit: 25 stays 25, while 22 and
        // 28 both give 27.
        link.FirmwareVersion = (fw < 23 || fw > 27) ? 27 : fw;
    } else {
        link.FirmwareVersion = 27;
    }
    QByteArray whole = image + tail + QByteArray(6656, '\0');
    // The last two bytes are 1 and 12, the range that is framed and sent below. All three places
    // must agree.
    QByteArray command = QByteArrayLiteral("\x02\x01\x0C");
    link.PacketLength = locklink::BlockDataLength;
    locklink::MakepacketZero(command);
    locklink::Makepacket3(whole, 1, 12);
    status(1346);
    panel2(2);
    yield();
    cancelTest();
    // The write is tried a few times, never for ever: a lock that keeps refusing ends the send.
    for (int attempt = 0; attempt < current().userWriteAttempts; ++attempt) {
        const bool acked = locklink::UpLdVR2(m_host, 0, 0);
        cancelTest();
        // Only a failed data transfer is tried again. A write command that is not acknowledged
        // ends the send at once, whatever attempts remain.
        if (!acked) {
            status(1478);
            throw CancelEnding{};
        }
        status(1477);
        yield();
        // Each new attempt repeats the write command first and then sends all twelve packets
        // again, not just those from the point of failure.
        const bool sent = locklink::UpLdVR2(m_host, 1, 12);
        cancelTest();
        if (sent)
            return;
    }
    // Reached when every attempt has failed, or at once if the number of attempts is zero or less.
    status(1478);
    endAndStop();
}

// ---- schedule
// ------------------------------------------------------------------------------------

void Sender::schedule()
{
    status(1479);
    yield();
    if (m_family == LockFamily::One) {
        scheduleFamily1();
        return;
    }
    auto& link = locklink::current();
    link.PacketLength = locklink::PageDataLength;
    // Families 2 and 3 compile without merging records: the compile is told firmware 0, and the
    // link's FirmwareVersion is never touched, whatever the compile's outcome.
    schedules::ScheduleSettings settings;
    settings.firmwareVersion = 0;
    const QByteArray compiled = datastore::current().OptSVCompile
                                    ? schedules::MakeScheduleView(settings)
                                    : schedules::CompileSchedule(settings);
    // An error comes back in the same byte array as a good schedule, so it must be ruled out
    // before the bytes are cut into pages.
    if (schedules::isScheduleError(compiled))
        endAndStop();
    QByteArray schedule = compiled;
    // The page count is rounded up and the last page filled with FF. A schedule of 620 bytes gives
    // 2 full pages and 120 bytes over, so it becomes 3 pages and 750 bytes, sent as pages 832, 833
    // and 834. An empty schedule gives no pages, and both loops are skipped.
    int pieces = static_cast<int>(schedule.size() / 250);
    if (schedule.size() % 250 != 0) {
        ++pieces;
        schedule = schedule.leftJustified(pieces * 250, static_cast<char>(0xFF));
    }
    for (int i = 0; i < pieces; ++i) {
        link.PacketLength = locklink::PageDataLength;
        // Each page is 250 schedule bytes followed by 13 bytes of FF, 263 in all.
        QByteArray page = schedule.mid(i * 250, 250) + QByteArray(13, static_cast<char>(0xFF));
        locklink::MakePageRev10(page, 832 + i);
    }
    for (int i = 0; i < pieces; ++i) {
        status(1346);
        panel2(3);
        m_host.setProgress(locklink::ProgressUnit::Page, i, pieces);
        const bool ok = locklink::SendPage(m_host, 832 + i);
        cancelTest();
        if (!ok) {
            platform::prompt().message(texts::LangText(1692), platform::MsgButtons::Ok,
                                       platform::MsgIcon::None, {});
            throw CancelEnding{};
        }
    }
    m_host.setProgress(locklink::ProgressUnit::Page, pieces, pieces);
}

// Reads twice before it writes. Block 12 gives the firmware version, which the compile needs, and
// block 50 gives the 80 bytes that must stand in front of the schedule. Nothing is written until
// both reads and the compile have succeeded.
void Sender::scheduleFamily1()
{
    auto& link = locklink::current();
    status(1346);
    panel2(4);
    const QByteArray block12 = readBlock(QByteArrayLiteral("\x01\x0C\x0D"), 12, 1401);
    // The length is checked before the version is taken from the block. A short block ends the
    // send, with 27 left as the link's version.
    if (block12.size() < features::RegisterBlock::TailLength) {
        link.FirmwareVersion = 27;
        status(1480);
        endAndStop();
    }
    link.FirmwareVersion = features::firmwareVersionOf(block12);
    const QByteArray block50 = readBlock(QByteArrayLiteral("\x01\x32\x33"), 50, 1401);
    status(1479);
    yield();
    const QByteArray head = block50.left(80);
    schedules::ScheduleSettings settings;
    settings.firmwareVersion = link.FirmwareVersion;
    const QByteArray compiled = datastore::current().OptSVCompile
                                    ? schedules::MakeScheduleView(settings)
                                    : schedules::CompileSchedule(settings);
    if (schedules::isScheduleError(compiled))
        endAndStop();
    // The head read from the lock goes back ahead of the new schedule. Padding it to 80 bytes
    // keeps the schedule at offset 6352 of the image (6272 + 80), even if the lock returned fewer.
    QByteArray image =
        QByteArray(6272, '\0') + head.leftJustified(80, '\0') + compiled + QByteArray(340, '\0');
    // 0x32 and 0x3E are 50 and 62, the same range as in the framing and sending calls below.
    QByteArray command = QByteArrayLiteral("\x02\x32\x3E");
    link.PacketLength = locklink::BlockDataLength;
    locklink::MakepacketZero(command);
    locklink::Makepacket3(image, 50, 62);
    status(1346);
    panel2(5);
    yield();
    cancelTest();
    const bool acked = locklink::UpLdVR2(m_host, 0, 0);
    cancelTest();
    if (!acked) {
        status(1401);
        endAndStop();
    }
    status(1444);
    yield();
    cancelTest();
    const bool sent = locklink::UpLdVR2(m_host, 50, 62);
    cancelTest();
    // A schedule the lock did not take fails the send.
    if (!sent) {
        status(1401);
        throw CancelEnding{};
    }
}

// ---- features and group status
// -------------------------------------------------------------------

void Sender::features()
{
    if (m_family == LockFamily::One) {
        yield();
        cancelTest();
        const bool ok = UpdateRegPack(m_host);
        // UpdateRegPack() returns false for a cancel as well as for a failure, so the cancel has
        // to be tested before the result is looked at.
        cancelTest();
        yield();
        if (!ok)
            endAndStop();
        return;
    }
    auto& link = locklink::current();
    status(1346);
    // The page is read from the lock first because the codec works from its present contents.
    // Without a valid page there is nothing to patch, and none is sent.
    const locklink::LinkReply reply = locklink::ReceivePage(m_host, locklink::FeaturePage);
    cancelTest();
    if (!reply.isData() || !locklink::CheckPageRev10(reply.bytes)) {
        status(1465);
        throw CancelEnding{};
    }
    QByteArray page = reply.bytes;
    const std::optional<QByteArray> toSend = features::UpdateRegPack4(page, m_sel.groupInFeatures);
    if (!toSend)
        endAndStop(); // the codec has told the user why
    link.PacketLength = locklink::PageDataLength;
    QByteArray data = *toSend;
    locklink::MakePageRev10(data, locklink::FeaturePage);
    panel2(2);
    cancelTest();
    const bool ok = locklink::SendPage(m_host, locklink::FeaturePage);
    cancelTest();
    if (!ok) {
        platform::prompt().message(texts::LangText(1323), platform::MsgButtons::Ok,
                                   platform::MsgIcon::None, {});
        throw CancelEnding{};
    }
}

// Changes one byte of the lock's feature page. The group bits come from the account database, the
// rest of the page from the lock itself, so the other features are sent back as they were read.
void Sender::groupOnly()
{
    const datastore::State& ds = datastore::current();
    uint8_t groups = 0;
    {
        // The inner block destroys the recordset and the database object before the exchange with
        // the lock begins.
        platform::Database db = datastore::openAccountDb();
        // A table name cannot be a bound parameter in SQL, so it is quoted and joined into the
        // text.
        const QString table =
            platform::Database::quoteIdentifier(accounts::featureTableName(ds.CurLockNo));
        platform::Recordset rs =
            db.query(QStringLiteral("SELECT GroupMaster1, GroupMaster2, GroupMaster3, "
                                    "GroupMaster4 FROM ") +
                     table);
        // A lock without its feature row has no group bits to send: writing 00 would clear every
        // group at the lock. The send fails through its error handler before the line is used.
        if (rs.isEOF())
            throw platform::DbError(platform::DbErrorNo::NoCurrentRecord,
                                    QStringLiteral("No current record."));
        static const char* const names[] = {"GroupMaster1", "GroupMaster2", "GroupMaster3",
                                            "GroupMaster4"};
        // Groups 1 to 4 take bits 0x10, 0x20, 0x40 and 0x80. With groups 1 and 3 set, the byte is
        // 0x50.
        for (int g = 0; g < 4; ++g) {
            const QVariant v = rs.value(QString::fromLatin1(names[g]));
            // Here a Null field counts as not set.
            if (!v.isNull() && v.toInt() != 0)
                groups |= static_cast<uint8_t>(0x10 << g);
        }
    }
    status(1482);
    const locklink::LinkReply reply = locklink::ReceivePage(m_host, locklink::FeaturePage);
    cancelTest();
    if (!reply.isData() || !locklink::CheckPageRev10(reply.bytes)) {
        status(1465);
        throw CancelEnding{};
    }
    auto& link = locklink::current();
    link.PacketLength = locklink::PageDataLength;
    QByteArray page = reply.bytes;
    // The whole byte is replaced, not merged, so a group that is not set in the database is
    // cleared at the lock.
    page[8] = static_cast<char>(groups);
    // Leaves out byte 0 of the received page and takes the next 262, so the group byte moves from
    // index 8 to index 7. The patch above must therefore come before this cut.
    QByteArray data = page.mid(1, 262);
    locklink::MakePageRev10(data, locklink::FeaturePage);
    const bool ok = locklink::SendPage(m_host, locklink::FeaturePage);
    cancelTest();
    if (!ok)
        endAndStop();
    m_host.setStatusText(1, QString());
}

// ---- clock and end of session
// --------------------------------------------------------------------

void Sender::clock()
{
    yield();
    cancelTest();
    // The time is taken once, so the time, day and date commands all describe the same moment even
    // if midnight passes between them.
    const QDateTime now = platform::clock().currentDateTime();
    if (datastore::pagedFamily(m_family)) {
        auto& link = locklink::current();
        link.PacketLength = locklink::PageDataLength;
        QByteArray page = locklink::MakeClockData4(now);
        locklink::MakePageRev10(page, locklink::ClockPage);
        const bool ok = locklink::SendPage(m_host, locklink::ClockPage);
        cancelTest();
        if (!ok) {
            status(1484);
            throw CancelEnding{};
        }
        status(1483);
        return;
    }
    const std::pair<bool (*)(LinkHost&, const QDateTime&), int> steps[] = {
        {&locklink::UpdateTimeKey, 1485},
        {&locklink::UpdateDayKey, 1486},
        {&locklink::UpDateDateKey, 1487}};
    // The steps run in table order, and each reports its own text when done. The first failure
    // ends the session, and the later steps are not sent.
    for (const auto& [command, doneText] : steps) {
        yield();
        cancelTest();
        const bool ok = command(m_host, now);
        cancelTest();
        yield();
        if (!ok)
            endAndStop();
        status(doneText);
    }
}

// Closes a send whose parts have all succeeded. Its result is the result of the whole send, so an
// end command that fails makes run() return false even though the data went over.
bool Sender::endOfSession()
{
    yield();
    cancelTest();
    // The flag is true here and false in endAndStop(), which is how family 1 tells a normal end
    // from one after a failure.
    const bool ok = m_family == LockFamily::One ? locklink::EndCommand(m_host, true)
                                                : locklink::EndCommandRev10(m_host);
    cancelTest();
    if (ok)
        status(1356);
    yield();
    m_host.transferFailed(); // Start back, Close captioned Close
    datastore::current().RetryTotal = 0;
    return ok;
}

} // namespace

// The Sender lives for this call only, so nothing in it carries over to the next send. Cancels,
// database errors and standard exceptions raised in the parts of the send are caught in run() and
// reach the caller as false.
bool SendCommand(LinkHost& host, const SendSelection& selection)
{
    Sender sender(host, selection);
    return sender.run();
}

} // namespace transfer
