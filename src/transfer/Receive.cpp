// The receive from a lock: the reading phase, which writes nothing, then the decoding phase, which
// runs only when every part asked for was read whole.

#include "datastore/AccountDb.h"
#include "transfer/EventLogPages.h"
#include "transfer/Transfer.h"
#include "transfer/TransferState.h"

#include "accounts/LockCommands.h"
#include "accounts/LockTables.h"
#include "datastore/State.h"
#include "eventlog/EventLog.h"
#include "features/FeatureCodecs.h"
#include "link/Framing.h"
#include "link/Link.h"
#include "link/LinkState.h"
#include "link/ReplyParse.h"
#include "platform/Database.h"
#include "platform/Prompt.h"
#include "schedules/ScheduleDecoders.h"
#include "shell/ShellState.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "users/LockChanges.h"
#include "users/UserImageFamily1.h"
#include "users/UserImageFamily2.h"
#include "users/UserImageFamily3.h"

#include <optional>

namespace transfer {

using datastore::LockFamily;
using locklink::LinkHost;
using locklink::LinkReply;

namespace {

void status(LinkHost& host, int textNo)
{
    host.setStatusText(1, texts::LangText(textNo));
}

void yield()
{
    platform::prompt().processEvents();
}

bool cancelled()
{
    return locklink::current().CommCancel == -1;
}

// The cancel ending shared by both phases.
void cancelEnding(LinkHost& host)
{
    locklink::current().CommCancel = -1;
    host.transferFailed();
    status(host, 1342);
    datastore::current().RetryTotal = 0;
}

// The log length in force for the open lock (the Event Log Viewer and the Lock Data window set
// it, a value typed in the viewer included), as the page budget reads it.
QString maxLogLength()
{
    return QString::number(shell::state().CurMaxLogLength);
}

class Reader {
public:
    Reader(LinkHost& host, const ReceiveSelection& sel)
        : m_host(host), m_sel(sel), m_family(datastore::current().ModelFamily)
    {
    }

    ReceivedData run();

private:
    struct CancelEnding {};
    struct Failed {}; // a failed family-1 read: already ended and reported

    void cancelTest()
    {
        if (cancelled())
            throw CancelEnding{};
    }
    // A page of a family-2/3 lock; a page that is not intact fails the receive with failText.
    QByteArray page(int number, int failText);

    struct BlockPart {
        QByteArray payload;
        int firstBlock;
        int step; // shown in panel 2; 0 leaves the panel as it is
        int ackText;
        int nakText;
        int noDataText;
        uint8_t bit;
    };
    QByteArray blockPart(const BlockPart& part);

    void users();
    void eventLog();
    void schedule();
    void features();
    void end();

    LinkHost& m_host;
    ReceiveSelection m_sel;
    LockFamily m_family;
    ReceivedData m_d;
};

ReceivedData Reader::run()
{
    m_d.userPages = QVector<QByteArray>(users::lockChangeGroups(m_family));
    m_d.lockImage = QByteArray(LockImageSize, '\0');
    locklink::current().CommCancel = 0;
    current().SaveAsNewLock = false;
    users::current().DuplicatePins.clear();
    platform::BusyPointer busy;
    status(m_host, 1467);
    m_host.setStatusText(2, QString());
    yield();
    status(m_host, 1346);
    try {
        if (m_sel.wholeImage) {
            m_d.lockImage =
                blockPart({QByteArrayLiteral("\x01\x01\x68"), 1, 9, 1468, 1401, 1351, 15})
                    .leftJustified(LockImageSize, '\0', true);
        } else {
            if (m_sel.users)
                users();
            if (m_sel.eventLog)
                eventLog();
            if (m_sel.schedule)
                schedule();
            if (m_sel.readFeaturePage)
                features();
        }
        end();
        m_d.complete = true;
    } catch (const CancelEnding&) {
        cancelEnding(m_host);
    } catch (const Failed&) {
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("ReceiveCommand"));
        m_host.transferFailed();
        locklink::current().CommCancel = -1;
    } catch (const std::exception& e) {
        texts::ShowErrorBox(9, QStringLiteral("ReceiveCommand"), QString::fromLocal8Bit(e.what()));
        m_host.transferFailed();
        locklink::current().CommCancel = -1;
    }
    if (!m_d.complete)
        m_d.endAcknowledged = false;
    return m_d;
}

QByteArray Reader::page(int number, int failText)
{
    const LinkReply reply = locklink::ReceivePage(m_host, number);
    cancelTest();
    if (!reply.isData() || !locklink::CheckPageRev10(reply.bytes)) {
        status(m_host, failText);
        locklink::current().PacketLength = locklink::BlockDataLength;
        throw CancelEnding{};
    }
    return reply.bytes;
}

QByteArray Reader::blockPart(const BlockPart& part)
{
    QByteArray command = part.payload;
    locklink::current().PacketLength = locklink::BlockDataLength;
    locklink::MakepacketZero(command);
    status(m_host, 1346);
    if (part.step != 0)
        m_host.setStatusText(2, locklink::stepCaption(part.step));
    const bool acked = locklink::UpLdVR2(m_host, 0, 0);
    cancelTest();
    const auto failed = [this](int text) {
        status(m_host, text);
        locklink::EndCommand(m_host, false);
        cancelTest();
        m_host.transferFailed();
        throw Failed{};
    };
    if (!acked)
        failed(part.nakText);
    status(m_host, part.ackText);
    const LinkReply data = locklink::DnLdVR2(m_host, part.firstBlock);
    cancelTest();
    // A download with missing blocks comes back as an error, never as a short image.
    if (!data.isData() || data.bytes.isEmpty())
        failed(part.noDataText);
    m_d.lastReadData = data.bytes;
    current().ImageParts |= part.bit;
    return data.bytes;
}

void Reader::users()
{
    switch (m_family) {
    case LockFamily::One: {
        const QByteArray data =
            blockPart({QByteArrayLiteral("\x01\x01\x0D"), 1, 10, 1349, 1350, 1351, 1});
        m_d.lockImage.replace(0, 1504, data.left(1504).leftJustified(1504, '\0'));
        return;
    }
    case LockFamily::Two:
    case LockFamily::Three:
        break;             // pages, below
    case LockFamily::None: // no lock of a known family: no users to read
        status(m_host, 1348);
        throw CancelEnding{};
    }
    const auto failedPage = [this] {
        status(m_host, 1348);
        datastore::current().RetryTotal = 0;
        m_host.hideLabel(locklink::LinkLabel::Retries);
        throw CancelEnding{};
    };
    // Every user page must come back intact: a page missing would read as users removed.
    const auto read = [&](int number) {
        const LinkReply reply = locklink::ReceivePage(m_host, number);
        if (cancelled() || !reply.isData() || !locklink::CheckPageRev10(reply.bytes))
            failedPage();
        return reply.bytes;
    };
    if (m_family == LockFamily::Two) {
        for (int p = 0; p < users::Family2Pages; ++p) {
            m_host.setProgress(locklink::ProgressUnit::Page, p, users::Family2Pages);
            m_d.userPages[p] = read(p);
        }
        m_host.setProgress(locklink::ProgressUnit::Page, users::Family2Pages, users::Family2Pages);
        return;
    }
    const int total = users::Family3Groups * 3;
    int done = 0;
    for (int g = 0; g < users::Family3Groups; ++g) {
        QByteArray group;
        for (int base : {0, 400, 600}) {
            m_host.setProgress(locklink::ProgressUnit::Page, done++, total);
            group += read(base + g).mid(1, 250);
        }
        m_d.userPages[g] = group;
    }
    m_host.setProgress(locklink::ProgressUnit::Page, total, total);
}

void Reader::eventLog()
{
    if (m_family == LockFamily::One) {
        const QByteArray data =
            blockPart({QByteArrayLiteral("\x01\x0C\x67"), 12, 0, 1434, 1350, 1351, 4});
        const int fw = locklink::LeadingNumber(
            QString::number(data.size() >= 94 ? static_cast<uint8_t>(data.at(93)) : 0, 16)
                .toUpper());
        locklink::current().FirmwareVersion = (fw < 23 || fw > 27) ? 27 : fw;
        m_d.lockImage.replace(1504, 4832, data.mid(96, 4832).leftJustified(4832, '\0'));
        m_d.lockImage.replace(8192, 4848, data.mid(6784, 4848).leftJustified(4848, '\0'));
        return;
    }
    status(m_host, 1346);
    m_host.setStatusText(2, locklink::stepCaption(11));
    m_d.clockReply = page(locklink::ClockPage, 1469);
    // The pointer page must come back whole too: a pointer read from a broken reply could name any
    // page, and a missing one would lose the log silently.
    const QByteArray pointerReply = page(LogPointerPage, 1470);
    const LogPointer pointer = ScanLogPointer(pointerReply);
    m_d.logPointerFound = pointer.found;
    m_d.logPages = QVector<QByteArray>(1);
    if (!pointer.found) {
        status(m_host, 1470);
        return;
    }
    const QList<int> pages = LogPagesToRead(pointer.page, LogPageBudget(maxLogLength()));
    for (int k = 0; k < pages.size(); ++k) {
        status(m_host, 1346);
        // The progress bar counts the pages; reading one names it in panel 2.
        m_host.setProgress(locklink::ProgressUnit::LogPage, k, static_cast<int>(pages.size()));
        yield();
        const QByteArray reply = page(pages[k], 1471);
        if (k == 0)
            m_d.logPages.append(pointer.offset > 250 ? reply.mid(1, 5)
                                                     : NewestLogPagePart(reply, pointer.offset));
        else
            m_d.logPages.append(reply.mid(1, LogPageBytes));
    }
    m_host.setProgress(locklink::ProgressUnit::LogPage, static_cast<int>(pages.size()),
                       static_cast<int>(pages.size()));
}

void Reader::schedule()
{
    if (m_family == LockFamily::One) {
        const QByteArray data =
            blockPart({QByteArrayLiteral("\x01\x32\x40"), 50, 0, 1464, 1401, 1351, 2});
        m_d.lockImage.replace(6352, 1500, data.mid(80, 1500).leftJustified(1500, '\0'));
        return;
    }
    QByteArray text;
    for (int p = 832; p <= 851; ++p) {
        status(m_host, 1346);
        m_host.setProgress(locklink::ProgressUnit::Page, p - 832, 20);
        text += page(p, 1463).mid(1, 250);
    }
    m_host.setProgress(locklink::ProgressUnit::Page, 20, 20);
    m_d.scheduleText = text.mid(60);
}

void Reader::features()
{
    if (m_family == LockFamily::One) {
        const QByteArray data =
            blockPart({QByteArrayLiteral("\x01\x0C\x0D"), 12, 18, 1466, 1401, 1351, 8});
        m_d.lockImage.replace(1504, 32, data.mid(96, 32).leftJustified(32, '\0'));
        return;
    }
    status(m_host, 1346);
    m_host.setStatusText(2, locklink::stepCaption(1));
    m_d.featureReply = page(locklink::FeaturePage, 1465);
}

void Reader::end()
{
    const bool ok = m_family == LockFamily::One ? locklink::EndCommand(m_host, true)
                                                : locklink::EndCommandRev10(m_host);
    m_host.setProgress(locklink::ProgressUnit::Page, 0, 0);
    // "Receive completed." waits until the decoding has finished as well: the window says it.
    if (ok)
        m_d.endAcknowledged = true;
    cancelTest();
}

// ---- decoding
// ------------------------------------------------------------------------------------

// Decodes everything that was read and writes it all in one transaction on one connection: the
// lock's users, group status, event log, features and schedule view change together or not at all
// (a failed step, an error or the program killed half way leave every table as it was). The lock
// changes and the messages about the decoded data come only once the transaction has committed.
class Decoder {
public:
    Decoder(LinkHost& host, const ReceivedData& d, const ReceiveSelection& sel, DecodeHooks& hooks)
        : m_host(host), m_d(d), m_sel(sel), m_hooks(hooks),
          m_family(datastore::current().ModelFamily)
    {
    }
    bool run(bool result);

private:
    struct Failure {}; // the step has said what went wrong

    void users(platform::Database& db);
    void groupStatus(platform::Database& db);
    void eventLog(platform::Database& db);
    void features(platform::Database& db);
    void schedule(platform::Database& db);

    LinkHost& m_host;
    const ReceivedData& m_d;
    ReceiveSelection m_sel;
    DecodeHooks& m_hooks;
    LockFamily m_family;
    QVector<users::ReadBack> m_readBacks;
    bool m_scheduleStored = false;
};

bool Decoder::run(bool result)
{
    if (m_family == LockFamily::One && m_d.lastReadData.isEmpty()) {
        platform::tell(texts::LangText(1690), platform::MsgIcon::Exclamation);
        return result;
    }
    current().LockImage = m_d.lockImage + QByteArray(1, static_cast<char>(current().ImageParts));
    try {
        if (m_sel.users) {
            if (cancelled()) {
                cancelEnding(m_host);
                return false;
            }
            if (m_sel.saveAsNewLock) {
                current().SaveAsNewLock = true;
                // Nothing is decoded unless the new lock exists and is current: the lock that was
                // open is never written by mistake.
                if (!m_hooks.makeNewLock || !m_hooks.makeNewLock())
                    throw Failure{};
            }
        }
        std::optional<platform::Database> db;
        try {
            db.emplace(datastore::openAccountDb());
        } catch (const platform::DbError& e) {
            texts::ShowDbFailure(e);
            throw Failure{};
        }
        {
            platform::Transaction tx(*db);
            if (m_sel.users)
                users(*db);
            if (m_sel.groupStatus)
                groupStatus(*db);
            if (m_sel.eventLog)
                eventLog(*db);
            if (m_sel.features)
                features(*db);
            if (m_sel.schedule)
                schedule(*db);
            tx.commit();
        }
    } catch (const Failure&) {
        m_host.transferFailed();
        return false;
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("ReceiveCommand"));
        m_host.transferFailed();
        locklink::current().CommCancel = -1;
        return false;
    } catch (const std::exception& e) {
        texts::ShowErrorBox(9, QStringLiteral("ReceiveCommand"), QString::fromLocal8Bit(e.what()));
        m_host.transferFailed();
        locklink::current().CommCancel = -1;
        return false;
    }
    // Committed: now the lock changes and what the user is told about the new data.
    if (m_sel.users) {
        for (const users::ReadBack& rb : std::as_const(m_readBacks))
            users::publishReadBack(rb);
        if (m_hooks.listUserChanges)
            m_hooks.listUserChanges();
    }
    if (m_scheduleStored && m_hooks.refreshScheduleView)
        m_hooks.refreshScheduleView();
    if (m_scheduleStored)
        platform::tell(texts::LangText(1509) + QLatin1Char('\r') + texts::LangText(1510) +
                           QLatin1Char('\r') + texts::LangText(1511) + texts::LangText(1512),
                       platform::MsgIcon::Exclamation);
    datastore::current().RetryTotal = 0;
    if (m_sel.features && m_hooks.featuresStored)
        m_hooks.featuresStored();
    if (m_sel.eventLog && m_hooks.eventLogStored)
        m_hooks.eventLogStored();
    if (current().SaveAsNewLock)
        return result;
    m_host.transferFailed(); // Start back, Close captioned Close
    users::tellDuplicatePins(
        QStringLiteral("Duplicate Pin Numbers found in the following locations: "));
    return result;
}

void Decoder::users(platform::Database& db)
{
    const QString table = datastore::current().CurLockFile;
    switch (m_family) {
    case LockFamily::One:
        users::dimLockChanges(6);
        m_readBacks = {users::SaveReceivedImage(db, current().LockImage, table)};
        return;
    case LockFamily::Two:
        users::dimLockChanges(users::Family2Pages);
        m_readBacks = users::SaveReceivedPages4(db, m_d.userPages, table);
        return;
    case LockFamily::Three:
        users::dimLockChanges(users::Family3Groups);
        m_readBacks = users::SaveReceivedPagesVK(db, m_d.userPages, table);
        return;
    case LockFamily::None:
        break;
    }
    throw Failure{}; // a lock of no known family has no users to decode
}

void Decoder::groupStatus(platform::Database& db)
{
    if (m_d.featureReply.size() < 263) {
        status(m_host, 1472);
        return;
    }
    const int g = static_cast<uint8_t>(m_d.featureReply.at(8));
    const auto flag = [g](int bit) { return QVariant((g & bit) != 0 ? -1 : 0); };
    db.execute(
        QStringLiteral("UPDATE ") +
            platform::Database::quoteIdentifier(
                accounts::featureTableName(datastore::current().CurLockNo)) +
            QStringLiteral(
                " SET GroupMaster1 = ?, GroupMaster2 = ?, GroupMaster3 = ?, GroupMaster4 = ?"),
        {flag(0x10), flag(0x20), flag(0x40), flag(0x80)});
}

void Decoder::eventLog(platform::Database& db)
{
    if (datastore::pagedFamily(m_family) &&
        (!m_d.logPointerFound || m_d.logPages.size() < 2 || m_d.logPages[1].isEmpty())) {
        platform::tell(texts::LangText(1691), platform::MsgIcon::Exclamation);
        return;
    }
    status(m_host, 1473);
    yield();
    const QString outcome = m_family == LockFamily::One
                                ? eventlog::LoadEventLog(db, current().LockImage, QByteArray())
                                : eventlog::LoadEventLog4(db, m_d.logPages.mid(1), m_d.clockReply);
    if (outcome == QLatin1String("Error")) {
        locklink::current().CommCancel = -1;
        throw Failure{};
    }
}

void Decoder::features(platform::Database& db)
{
    const features::FeatureReadResult r =
        m_family == LockFamily::One
            ? features::GetFeaturesToDb(db, current().LockImage.mid(1408, 128))
            : features::GetFeaturesToDb4(db, m_d.featureReply, false, current().SaveAsNewLock);
    // A row that could not be stored is a failed receive, not a successful one.
    if (r == features::FeatureReadResult::DatabaseFailure ||
        r == features::FeatureReadResult::BadInput)
        throw Failure{};
}

void Decoder::schedule(platform::Database& db)
{
    const QByteArray data = m_family == LockFamily::One ? current().LockImage : m_d.scheduleText;
    // A decode that fails leaves the schedule view as it was and fails the receive.
    if (schedules::DecodeScheduleToView(db, data) == QLatin1String("Error"))
        throw Failure{};
    m_scheduleStored = true;
}

} // namespace

ReceivedData ReadLock(LinkHost& host, const ReceiveSelection& selection)
{
    Reader reader(host, selection);
    return reader.run();
}

bool DecodeReceived(LinkHost& host, const ReceivedData& data, const ReceiveSelection& selection,
                    bool result, DecodeHooks& hooks)
{
    Decoder decoder(host, data, selection, hooks);
    return decoder.run(result);
}

ReceiveOutcome ReceiveCommand(LinkHost& host, const ReceiveSelection& selection, DecodeHooks& hooks)
{
    ReceiveOutcome out;
    const ReceivedData data = ReadLock(host, selection);
    out.result = data.endAcknowledged;
    if (data.complete)
        out.result = DecodeReceived(host, data, selection, out.result, hooks);
    out.savedAsNewLock = current().SaveAsNewLock;
    current().SaveAsNewLock = false;
    accounts::state().NewLockFromReceive = false;
    return out;
}

} // namespace transfer
