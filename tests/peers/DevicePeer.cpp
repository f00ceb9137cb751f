/*
 * Plays the device end of a serial line on the master side of a pseudo-terminal, so that a PC
 * program can be run against it. One thread, started by the constructor, sends what is queued in
 * m_out, polls for input and hands usable bytes to onByte. That collects 132-byte blocks for
 * onBlock, which leads on to onSpeedBlock or onHeader; answers go back through queue and leave on
 * a later turn of the loop. Read images, written blocks, faults and hooks are shared with the
 * calling threads under m_mutex. Static helpers turn a LockPeer's content into read images, and
 * the program functions carry written blocks back into a lock.
 */
#include "DevicePeer.h"

#include "LockPeer.h"
#include "Pty.h"

#include <algorithm>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace peers {

namespace {

constexpr char SOH = 0x01;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;
constexpr int BlockLength = 132;
constexpr int StartBaud = 9600;
constexpr int SpeedDoor = 254; // the speed block reads page 0 for this door
constexpr int Generation2Doors = 96;
constexpr int Generation1Doors = 48;
constexpr int FormatMarkPos = 8182; // positions from 1
constexpr int FirmwarePos = 8183;

// The sum is kept modulo 256: 128 bytes of 0xFF add up to 32640, which is 0x7F80, and give 0x80.
uint8_t sum8(const QByteArray& bytes)
{
    unsigned s = 0;
    for (char c : bytes)
        s += static_cast<uint8_t>(c);
    return static_cast<uint8_t>(s & 0xFF);
}

// Builds one frame: SOH, the number, its complement, 128 data bytes and their sum, 1 + 1 + 1 + 128
// + 1 = 132 bytes. Number 5 is followed by 0xFA. Shorter data is filled with zeros and longer data
// is cut.
QByteArray block(int n, const QByteArray& data)
{
    QByteArray b;
    b.append(SOH);
    b.append(static_cast<char>(n & 0xFF));
    b.append(static_cast<char>(~n & 0xFF));
    b.append(data.leftJustified(128, '\0', true));
    // The sum covers the data alone, not SOH or the two number bytes, and has to come after the
    // padding because the filler is part of it.
    b.append(static_cast<char>(sum8(b.mid(3, 128))));
    return b;
}

// Positions count from 1 like the constants above, so position 8182 is index 8181. The image must
// already reach that far.
void setAt(QByteArray& image, int position, uint8_t value)
{
    image[position - 1] = static_cast<char>(value);
}

// Returns 0 for a code that is not known, 3 included; onSpeedBlock turns that into a NAK.
int baudOfCode(int code)
{
    switch (code) {
    case 0:
        return 9600;
    case 1:
        return 19200;
    case 2:
        return 28800;
    case 4:
        return 57600;
    default:
        return 0;
    }
}

// Where the ten "G"s of a speed answer lie in the answer block: reply positions 200 to 209 counted
// from 1 behind the 132-byte echo and the ACK.
constexpr int SpeedMarkIndex = 199 - BlockLength - 1;

} // namespace

DevicePeer::DevicePeer() : DevicePeer(Options{}) {}

DevicePeer::DevicePeer(Options options) : m_opt(options)
{
    // The descriptor is made non-blocking so that a full pseudo-terminal buffer cannot hold up the
    // line thread; run leaves the rest queued and tries again.
    m_pty = std::make_unique<Pty>();
    ::fcntl(m_pty->master(), F_SETFL, ::fcntl(m_pty->master(), F_GETFL) | O_NONBLOCK);
    const auto now = Clock::now();
    // All timers start from now, so the first hello or NAK comes only after its full quiet
    // interval.
    m_lastByteAt = m_lastNakAt = m_lineFreeAt = m_lastActivityAt = now;
    m_refuseSpeed = m_opt.refuseSpeed;
    // The thread is started last because run uses the terminal, the timers and the options at
    // once.
    m_thread = std::thread([this] { run(); });
}

// The loop looks at m_stop once per turn and polls for at most 2 ms, so the join is short unless a
// hook blocks. It must come before the members the thread uses are destroyed.
DevicePeer::~DevicePeer()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

QString DevicePeer::devicePath() const
{
    return QString::fromStdString(m_pty->slavePath());
}

int DevicePeer::lineBaud() const
{
    return m_pty->baud();
}

// Returns a copy made under the mutex, so the caller can go through it while the line thread takes
// further blocks.
std::map<std::pair<int, int>, DevicePeer::WrittenSlot> DevicePeer::writtenSlots() const
{
    std::lock_guard lock(m_mutex);
    return m_written;
}

// Area 0 lies in blocks and the other areas in areaBlocks. The function is the masked one that
// onHeader stores: on the second generation, function byte 6 is found under 2. A slot, area or
// block that was never written gives an empty array.
QByteArray DevicePeer::writtenBlock(int door, int function, int n, int area) const
{
    std::lock_guard lock(m_mutex);
    const auto slot = m_written.find({door, function});
    if (slot == m_written.end())
        return {};
    if (area != 0) {
        const auto a = slot->second.areaBlocks.find(area);
        if (a == slot->second.areaBlocks.end())
            return {};
        const auto b = a->second.find(n);
        return b == a->second.end() ? QByteArray() : b->second;
    }
    const auto b = slot->second.blocks.find(n);
    return b == slot->second.blocks.end() ? QByteArray() : b->second;
}

QList<int> DevicePeer::speedCodes() const
{
    std::lock_guard lock(m_mutex);
    return m_speedCodes;
}

QList<int> DevicePeer::confirmedLineBauds() const
{
    std::lock_guard lock(m_mutex);
    return m_confirmedBauds;
}

QList<QByteArray> DevicePeer::headers() const
{
    std::lock_guard lock(m_mutex);
    return m_headers;
}

std::map<int, QByteArray> DevicePeer::clockRegisters() const
{
    std::lock_guard lock(m_mutex);
    return m_clock;
}

int DevicePeer::signOffCount() const
{
    std::lock_guard lock(m_mutex);
    return m_signOffs;
}

int DevicePeer::readCount() const
{
    std::lock_guard lock(m_mutex);
    return m_reads;
}

// Sets what a read of this door, function and area returns, filled with zeros or cut to the size
// the device keeps. Pages written earlier to the same door and area stop showing through, whatever
// function they were written under.
void DevicePeer::setReadImage(int door, int function, const QByteArray& image, int area)
{
    std::lock_guard lock(m_mutex);
    // A family-1/2 program or log fills 64 pages of area 0; anything longer is a family-3 area,
    // and areas 1 and 2 hold at least what a family-3 slot uses of them.
    int size = SlotSize;
    if (m_opt.generation == 2) {
        const int least = area >= 1 && area <= 2 ? AreaPages[area] * PageSize : SlotSize;
        // The lower bound keeps an area from being too short for its reads; the upper one is the
        // highest page onHeader accepts.
        size = std::clamp(static_cast<int>(image.size()), least, PagesPerArea * PageSize);
    }
    m_readImages[{door, function, area}] = image.leftJustified(size, '\0', true);
    // What the device collected at the door replaces what the PC wrote into that memory.
    m_memory.erase({door, area});
}

// Stands for carrying the device to a lock and back: program and log are both replaced for the
// door. The lock's family, and for family 3 also the device generation, decides the layout.
void DevicePeer::collectFrom(int door, const LockPeer& lock)
{
    constexpr int ProgramFunction = 1, LogFunction = 3, FeaturePage = 1022;
    const QList<int> schedulePages{832, 833, 834, 835, 836, 837};
    const int family = lock.family();
    if (family == 3 && m_opt.generation == 2) {
        // The second generation keeps a family-3 slot in its three memory areas.
        setFamily3ReadAreas(door, ProgramFunction, family3ProgramAreasOf(lock));
        setFamily3ReadAreas(door, LogFunction, family3LogAreasOf(lock));
    } else if (family == 1) {
        setReadImage(door, ProgramFunction, programImageOf(lock));
        setReadImage(door, LogFunction, logImageOf(lock));
    } else {
        // This branch also serves a family-3 lock on a first-generation device, where only the
        // first two pages of each of its three user groups fit into the six user units.
        const QList<int> userPages =
            family == 2 ? QList<int>{0, 1, 2, 3, 4, 5} : QList<int>{0, 1, 400, 401, 600, 601};
        setReadImage(door, ProgramFunction,
                     pageProgramImageOf(lock, userPages, schedulePages, FeaturePage));
        setReadImage(door, LogFunction, pageLogImageOf(lock));
    }
}

// Shows the area as collected with later writes laid over it. An area never collected starts out
// empty here, and gaps before a written page are filled with zeros.
QByteArray DevicePeer::readImage(int door, int function, int area) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_readImages.find({door, function, area});
    QByteArray image = it == m_readImages.end() ? QByteArray() : it->second;
    overlayWrittenPages(image, door, area);
    return image;
}

// Takes no lock itself, so the caller must hold m_mutex. Pages count from 1: page 3 of 128 bytes
// goes to offset 256. The image grows when a written page lies beyond its end.
void DevicePeer::overlayWrittenPages(QByteArray& image, int door, int area) const
{
    const auto memory = m_memory.find({door, area});
    if (memory == m_memory.end())
        return;
    for (const auto& [page, data] : memory->second) {
        const qsizetype at = static_cast<qsizetype>(page - 1) * PageSize;
        if (image.size() < at + PageSize)
            image = image.leftJustified(at + PageSize, '\0');
        image.replace(at, PageSize, data.leftJustified(PageSize, '\0', true));
    }
}

void DevicePeer::setFamily3ReadAreas(int door, int function, const Family3Areas& areas)
{
    // Area 0 is brought to its full size here, because setReadImage would only guarantee it
    // SlotSize. The log, for one, fills just 117 * 256 = 29952 bytes of it.
    setReadImage(door, function, areas.area0.leftJustified(AreaPages[0] * PageSize, '\0', true), 0);
    setReadImage(door, function, areas.area1, 1);
    setReadImage(door, function, areas.slotHeader, 2);
}

// Copies blocks 1 to 64 one after another. The two marks are set afterwards because they lie over
// bytes of block 64, positions 8065 to 8192.
QByteArray DevicePeer::programImageOf(const LockPeer& lock)
{
    QByteArray image;
    for (int n = 1; n <= 64; ++n)
        image.append(lock.block(n).leftJustified(PageSize, '\0', true));
    // The device notes the firmware it found in the lock's registers (block 12, byte 94).
    setAt(image, FirmwarePos, static_cast<uint8_t>(lock.block(12).at(93)));
    setAt(image, FormatMarkPos, 0x76);
    return image;
}

// Lays lock pages out in units of 256 bytes: six user units from 0, six schedule units from 6336,
// which end at 6336 + 1536 = 7872, and there the feature page begins. Page lists longer than six
// are cut, and unused space stays zero.
QByteArray DevicePeer::pageProgramImageOf(const LockPeer& lock, const QList<int>& userPages,
                                          const QList<int>& schedulePages, int featurePage)
{
    QByteArray image(SlotSize, '\0');
    // One unit is a zero lead byte, 250 page bytes and five 0xFF, together 256. programPageLock
    // skips the same lead byte on the way back.
    const auto unit = [&](int page) {
        QByteArray u(1, '\0');
        u.append(lock.page(page).left(250).leftJustified(250, '\xFF'));
        u.append(QByteArray(5, '\xFF'));
        return u;
    };
    for (int k = 0; k < userPages.size() && k < 6; ++k)
        image.replace(256 * k, 256, unit(userPages[k]));
    for (int k = 0; k < schedulePages.size() && k < 6; ++k)
        image.replace(6336 + 256 * k, 256, unit(schedulePages[k]));
    // The feature page as the lock sends it: its lead byte, then the page.
    QByteArray feature(1, '\0');
    feature.append(lock.page(featurePage).left(262));
    // One lead byte and 262 page bytes make 263, exactly what is replaced; a shorter lock page
    // would shrink the image and move the marks behind it.
    image.replace(7872, 263, feature);
    setAt(image, FormatMarkPos, 0x76);
    return image;
}

// Packs the lock's log into one slot. The lock keeps 6 bytes per record and the device 5, so all
// 1608 records take 8040 bytes, which are split into 7936 at the start and 104 near the end.
QByteArray DevicePeer::logImageOf(const LockPeer& lock)
{
    QByteArray memory;
    for (int n = 1; n <= 103; ++n)
        memory.append(lock.block(n).leftJustified(PageSize, '\0', true));
    const auto at = [&](int pos) { return static_cast<uint8_t>(memory.at(pos - 1)); };
    QByteArray records;
    // Drops the third byte of each 6-byte record: bytes 1, 2, 4, 5 and 6 remain.
    const auto cut = [&](int from, int count) {
        for (int r = 0; r < count; ++r) {
            const QByteArray rec = memory.mid(from - 1 + 6 * r, 6);
            records.append(rec.left(2));
            records.append(rec.mid(3, 3));
        }
    };
    // The two record areas, positions from 1, are joined in this order; the second ends at 8193 +
    // 808 * 6 - 1 = 13040, inside the 103 blocks read above.
    cut(1537, 800);
    cut(8193, 808);
    QByteArray image(SlotSize, '\0');
    image.replace(0, 7936, records.left(7936));
    // The last 104 record bytes go to offset 8069 and end at 8172, just short of the pointer bytes
    // at positions 8175 and 8176.
    image.replace(8069, 104, records.mid(7936, 104));
    // Log pointer: in the first area (bit 5 of 1514 clear) the device keeps the lock's high byte
    // raised by 64, in the second area the lock's high byte as it is.
    setAt(image, 8175, static_cast<uint8_t>((at(1514) & 0x20) ? at(1509) : at(1509) + 64));
    setAt(image, 8176, at(1510));
    // The first two of these three change places: 1522 goes before 1521.
    setAt(image, 8190, at(1522));
    setAt(image, 8191, at(1521));
    setAt(image, 8192, at(1523));
    setAt(image, FirmwarePos, static_cast<uint8_t>(lock.block(12).at(93)));
    setAt(image, FormatMarkPos, 0x76);
    return image;
}

// Builds the log of a page-organised lock: 30 units, newest page first and then backwards through
// the ring of pages 1024 to 1973, followed by the clock and the format mark.
QByteArray DevicePeer::pageLogImageOf(const LockPeer& lock)
{
    constexpr int FirstLogPage = 1024, LastLogPage = 1973, PointerPage = 1975, ClockPage = 1021;
    QByteArray image(SlotSize, '\0');
    const QByteArray pointer = lock.page(PointerPage);
    // The pointer is stored high byte first: 0x04 0x05 means page 1029. A value outside the ring
    // falls back to its first page, so that the walk below stays inside it.
    int page = (static_cast<uint8_t>(pointer.at(5)) << 8) | static_cast<uint8_t>(pointer.at(6));
    if (page < FirstLogPage || page > LastLogPage)
        page = FirstLogPage;
    QByteArray newest = lock.page(page).left(255);
    // The newest page is kept up to and including its first 0xFF; what follows stays zero in the
    // image. Without any 0xFF the 255 bytes are taken whole.
    const qsizetype ff = newest.indexOf('\xFF');
    if (ff >= 0)
        newest.truncate(ff + 1);
    image.replace(1, static_cast<int>(newest.size()), newest);
    for (int k = 2; k <= 30; ++k) {
        // Going back from page 1024 leads to 1973, the other end of the ring.
        page = page == FirstLogPage ? LastLogPage : page - 1;
        // An older page brings 256 bytes from offset 1 of its unit, so its last byte lands on the
        // lead byte of the next unit. The page must have that many bytes, or the image would
        // shrink.
        image.replace(256 * (k - 1) + 1, 256, lock.page(page).left(256));
    }
    const QByteArray clock = lock.page(ClockPage);
    // The clock is stored as two runs of three bytes, 0 to 2 and 4 to 6; byte 3 of the page is
    // left out.
    image.replace(7922, 3, clock.left(3));
    image.replace(7925, 3, clock.mid(4, 3));
    setAt(image, FormatMarkPos, 0x76);
    return image;
}

// Carries the blocks written for function 2 of this door into the lock. Returns false and leaves
// the lock as it is when no such slot was ever announced.
bool DevicePeer::programFamily1Lock(int door, LockPeer& lock) const
{
    std::lock_guard guard(m_mutex);
    const auto slot = m_written.find({door, 2});
    if (slot == m_written.end())
        return false;
    for (const auto& [n, data] : slot->second.blocks) {
        if (n == 12) {
            // The lock keeps what identifies it: its firmware (byte 94) and door number (109).
            QByteArray registers = data;
            const QByteArray own = lock.block(12);
            registers[93] = own.at(93);
            registers[108] = own.at(108);
            lock.setBlock(12, registers);
        } else if ((n >= 1 && n <= 11) || (n >= 50 && n <= 62)) {
            // Blocks outside these ranges, 13 to 49 and from 63 on, do not change the lock even
            // when they were written.
            lock.setBlock(n, data);
        }
    }
    return true;
}

// The way back from pageProgramImageOf: rebuilds the slot from the written blocks and sets the
// lock's pages from its units. Returns false without touching the lock when the door has no slot
// for function 2.
bool DevicePeer::programPageLock(int door, LockPeer& lock, const QList<int>& userPages,
                                 const QList<int>& schedulePages, int featurePage) const
{
    QByteArray image;
    {
        std::lock_guard guard(m_mutex);
        const auto slot = m_written.find({door, 2});
        if (slot == m_written.end())
            return false;
        // Blocks that were not written count as zeros, so that every later offset still fits. 63
        // blocks give 8064 bytes.
        for (int n = 1; n <= 63; ++n) {
            const auto b = slot->second.blocks.find(n);
            image.append(b == slot->second.blocks.end() ? QByteArray(PageSize, '\0') : b->second);
        }
    }
    // Leaves out the unit's lead byte and fills the 250 data bytes up to a lock page of 263.
    const auto unitData = [&](int offset) {
        return image.mid(offset + 1, 250) + QByteArray(13, '\xFF');
    };
    for (int k = 0; k < userPages.size() && k < 6; ++k)
        lock.setPage(userPages[k], unitData(256 * k));
    for (int k = 0; k < schedulePages.size() && k < 6; ++k)
        lock.setPage(schedulePages[k], unitData(6337 + 256 * k - 1));
    // The feature unit is the page without its lead byte, from slot byte 7873 (the schedule units
    // end there); bytes 191 onward never reach the device, so the lock keeps its own there.
    QByteArray feature = lock.page(featurePage);
    // 7873 + 191 = 8064 is the end of the 63 blocks, so nothing beyond them is asked for. Starting
    // from the lock's own page keeps its remaining bytes.
    feature.replace(0, 191, image.mid(7873, 191));
    lock.setPage(featurePage, feature);
    return true;
}

namespace {

// The family-3 lock's memory as the second-generation device keeps it for a slot.
constexpr int Family3Groups = 40;
// Each group has 40 pages, so the user pages are 0 to 39, 400 to 439 and 600 to 639.
constexpr int Family3GroupBases[3] = {0, 400, 600};
constexpr int Family3ScheduleChunks = 20;
constexpr int Family3SchedulePage = 832;
constexpr int FeatureLockPage = 1022;
constexpr int ClockLockPage = 1021;
constexpr int FirstLogPage = 1024, LastLogPage = 1973, LogPointerPage = 1975;
constexpr int Family3LogChunks = 117;
constexpr int ChunkSize = 256;
// These offsets follow from the chunks: 3 * 40 * 256 = 30720, then 20 schedule chunks of 256 lead
// to 35840, and one feature chunk ends at 36096. A change to one count has to be carried through
// all three.
constexpr int Family3ScheduleAt = 30720; // from 0
constexpr int Family3FeatureAt = 35840;
constexpr int Family3SentBytes = 36096;
// The lock's own bytes of its feature page (door number, firmware, model code), which a program
// does not change.
constexpr int FeatureOwnBytes[] = {3, 10, 11};

// Fills position and date up to their full width first, so that each replace keeps the page length
// and the later offsets stay right. Empty arguments become zeros.
QByteArray slotHeaderPage(const QByteArray& position, const QByteArray& date)
{
    QByteArray page(DevicePeer::PageSize, '\0');
    page.replace(16, 2, position.leftJustified(2, '\0', true));
    page.replace(18, 6, date.leftJustified(6, '\0', true));
    page.replace(32, 3, "VVV");
    return page;
}

} // namespace

// Builds the program as one run of 36096 bytes and cuts it only at the end, because the border
// between area 0 and area 1 is set by AreaPages and not by the chunks.
DevicePeer::Family3Areas DevicePeer::family3ProgramAreasOf(const LockPeer& lock)
{
    QByteArray image(Family3SentBytes, static_cast<char>(0xFF));
    for (int third = 0; third < 3; ++third) {
        for (int p = 0; p < Family3Groups; ++p) {
            // Group 1, page 2 lies in chunk 42, at offset 10752, and comes from lock page 402.
            const int at = ChunkSize * (third * Family3Groups + p);
            image[at] = '\0';
            image.replace(
                at + 1, 250,
                lock.page(Family3GroupBases[third] + p).left(250).leftJustified(250, '\xFF'));
        }
    }
    // Only the bytes behind the lead byte are set, so a schedule chunk starts with the 0xFF of the
    // fill, unlike the user chunks, which start with zero. The feature chunk does the same.
    for (int j = 0; j < Family3ScheduleChunks; ++j)
        image.replace(Family3ScheduleAt + ChunkSize * j + 1, 250,
                      lock.page(Family3SchedulePage + j).left(250).leftJustified(250, '\xFF'));
    image.replace(Family3FeatureAt + 1, 255,
                  lock.page(FeatureLockPage).left(255).leftJustified(255, '\xFF'));
    Family3Areas areas;
    areas.area0 = image.left(AreaPages[0] * PageSize);
    areas.area1 = image.mid(AreaPages[0] * PageSize);
    areas.slotHeader = slotHeaderPage({}, lock.page(ClockLockPage).left(6));
    return areas;
}

// Collects 117 chunks, newest first. Area 1 stays empty here and is filled up with zeros by
// setReadImage.
DevicePeer::Family3Areas DevicePeer::family3LogAreasOf(const LockPeer& lock)
{
    const QByteArray pointer = lock.page(LogPointerPage);
    int newest = (static_cast<uint8_t>(pointer.at(5)) << 8) | static_cast<uint8_t>(pointer.at(6));
    if (newest < FirstLogPage || newest > LastLogPage)
        newest = FirstLogPage;
    QByteArray log;
    int page = newest;
    for (int k = 0; k < Family3LogChunks; ++k) {
        log.append('\0');
        log.append(lock.page(page).left(ChunkSize - 1).leftJustified(ChunkSize - 1, '\xFF'));
        // With the pointer at 1025 the pages run 1025, 1024, 1973, 1972 and so on.
        page = page == FirstLogPage ? LastLogPage : page - 1;
    }
    Family3Areas areas;
    areas.area0 = log;
    // Bytes 7 and 8 of the pointer page, right behind the page number, are kept in the slot
    // header.
    areas.slotHeader = slotHeaderPage(pointer.mid(7, 2), lock.page(ClockLockPage).left(6));
    return areas;
}

// The way back from family3ProgramAreasOf: joins areas 0 and 1 of the written slot and sets the
// lock's user, schedule and feature pages. The mutex is released before the lock is changed.
// Returns false when nothing was announced for function 2.
bool DevicePeer::programFamily3Lock(int door, LockPeer& lock) const
{
    QByteArray image;
    {
        std::lock_guard guard(m_mutex);
        const auto slot = m_written.find({door, 2});
        if (slot == m_written.end())
            return false;
        // A page never written reads as 0xFF here, where programPageLock takes zeros, so user and
        // schedule pages the PC left out reach the lock as 0xFF.
        const auto page = [](const std::map<int, QByteArray>& blocks, int n) {
            const auto b = blocks.find(n);
            return b == blocks.end() ? QByteArray(PageSize, '\xFF') : b->second;
        };
        for (int n = 1; n <= AreaPages[0]; ++n)
            image.append(page(slot->second.blocks, n));
        const auto area1 = slot->second.areaBlocks.find(1);
        // Takes the place of area 1 when no block was written there, so that the image still gets
        // its full length.
        const std::map<int, QByteArray> none;
        for (int n = 1; n <= AreaPages[1]; ++n)
            image.append(page(area1 == slot->second.areaBlocks.end() ? none : area1->second, n));
    }
    const auto unit = [&](int at) { return image.mid(at + 1, 250) + QByteArray(13, '\xFF'); };
    for (int third = 0; third < 3; ++third)
        for (int p = 0; p < Family3Groups; ++p)
            lock.setPage(Family3GroupBases[third] + p,
                         unit(ChunkSize * (third * Family3Groups + p)));
    for (int j = 0; j < Family3ScheduleChunks; ++j)
        lock.setPage(Family3SchedulePage + j, unit(Family3ScheduleAt + ChunkSize * j));
    // Brought to 263 bytes so that the replacement and the indexes below stay inside the page.
    QByteArray feature = lock.page(FeatureLockPage).leftJustified(263, '\xFF');
    // The copy has to be taken before the replacement, which overwrites the very bytes that are
    // put back afterwards.
    const QByteArray own = feature;
    feature.replace(0, 255, image.mid(Family3FeatureAt + 1, 255));
    for (int i : FeatureOwnBytes)
        feature[i] = own.at(i);
    lock.setPage(FeatureLockPage, feature);
    return true;
}

// Counts add up: injecting 2 and then 1 makes the fault strike three times, each takeFault that
// finds it using up one.
void DevicePeer::inject(DeviceFault fault, int count)
{
    std::lock_guard lock(m_mutex);
    m_faults[fault] += count;
}

// While silent, the thread still reads and counts what arrives but does not act on it, and sends
// no hello or ready NAK of its own. What is already queued still goes out.
void DevicePeer::setSilent(bool silent)
{
    m_silent = silent;
}

// Only sets a flag; the line thread hangs up at its next turn and then ends, so the peer does not
// come back afterwards.
void DevicePeer::pullCable()
{
    m_pullCable = true;
}

// Counts from the pages sent so far, with at least one more page. After 10 pages, a value of 3
// pulls the cable once the 13th has left the queue.
void DevicePeer::pullCableAfterPages(int pages)
{
    m_pullAtPages = m_pagesSent + std::max(pages, 1);
}

// Tells whether the fault is due and uses up one of its count. It locks m_mutex itself, so it must
// be called without it.
bool DevicePeer::takeFault(DeviceFault f)
{
    std::lock_guard lock(m_mutex);
    auto it = m_faults.find(f);
    if (it == m_faults.end() || it->second <= 0)
        return false;
    --it->second;
    return true;
}

// Bytes with a time still ahead get a chunk of their own. All others join the last waiting chunk,
// even a delayed one, so a page queued behind a late ACK waits with it and the order holds.
void DevicePeer::queue(const QByteArray& bytes, Clock::time_point notBefore)
{
    if (notBefore > Clock::now()) {
        m_out.push_back({notBefore, bytes});
        return;
    }
    // The line is one stream: what follows goes out behind what is already waiting.
    if (!m_out.empty())
        m_out.back().bytes.append(bytes);
    else
        m_out.push_back({Clock::now(), bytes});
}

// ---- the line ----------------------------------------------------------------------------------

void DevicePeer::run()
{
    const int fd = m_pty->master();
    while (!m_stop) {
        if (m_pullCable) {
            m_pty->hangUp();
            return;
        }
        const auto now = Clock::now();
        const bool atOwnSpeed = lineAtOwnSpeed();
        // Answers stay queued until the PC has set the line to the device's speed. Only the front
        // chunk is looked at, so a delayed one holds back all behind it.
        while (atOwnSpeed && !m_out.empty() && m_out.front().notBefore <= now) {
            // m_lineFreeAt is when the bytes sent so far would have left a real line. After a
            // longer pause it is moved up to now, so that idle time is not made up for by a burst;
            // a lag of up to 5 ms is kept to hold the average rate.
            if (m_opt.paced && m_lineFreeAt < now - 5ms)
                m_lineFreeAt = now;
            if (m_opt.paced && m_lineFreeAt > now)
                break;
            Chunk& c = m_out.front();
            // A paced line sends at most 8 bytes at a time, so the data arrives in small pieces as
            // from a real line.
            const int n = m_opt.paced ? std::min<int>(8, static_cast<int>(c.bytes.size()))
                                      : static_cast<int>(c.bytes.size());
            const ssize_t w = ::write(fd, c.bytes.constData(), static_cast<size_t>(n));
            // Nothing could be written; the chunk stays at the front for the next turn.
            if (w <= 0)
                break;
            m_bytesSent += w;
            // A byte costs ten bit times on the line: 8 bytes at 9600 baud take 8333 microseconds.
            // The sum is kept even when the line is not paced.
            m_wireMicros += w * 10 * 1000000LL / m_deviceBaud;
            if (m_opt.paced)
                m_lineFreeAt += std::chrono::microseconds(w * 10 * 1000000LL / m_deviceBaud);
            m_lastActivityAt = Clock::now();
            c.bytes.remove(0, w);
            if (c.bytes.isEmpty())
                m_out.pop_front();
        }
        // A pull set for a page count comes as soon as that page has gone out on the line, before
        // the program can answer it.
        if (m_pullAtPages > 0 && m_pagesSent >= m_pullAtPages && m_out.empty()) {
            m_pty->hangUp();
            return;
        }

        pollfd p{fd, POLLIN, 0};
        // With output waiting the poll is short, 0.2 ms, so that pacing and delays are met;
        // otherwise it is 2 ms.
        timespec ts{0, m_out.empty() ? 2'000'000 : 200'000};
        // Taken before the poll: when the poll then finds nothing waiting, whatever comes later
        // was written after this reading of the line's speed.
        const int baudBeforePoll = m_opt.generation == 2 ? m_pty->baud() : 0;
        const int r = ::ppoll(&p, 1, &ts, nullptr);
        // A poll that ran out without input proves that no byte was waiting at this speed;
        // heardAtOwnSpeed builds on that.
        if (r == 0)
            m_quietBaud = baudBeforePoll;
        if (r > 0 && (p.revents & POLLIN)) {
            char buf[512];
            const ssize_t got = ::read(fd, buf, sizeof buf);
            if (got > 0) {
                m_bytesReceived += got;
                m_lastByteAt = Clock::now();
                // Bytes sent at another speed than the device's own arrive as nothing it can use.
                if (!m_silent && heardAtOwnSpeed()) {
                    m_lastActivityAt = m_lastByteAt;
                    for (ssize_t i = 0; i < got; ++i)
                        onByte(buf[i]);
                }
            }
        }
        if (m_opt.generation == 2) {
            const auto t = Clock::now();
            // The return to the start speed waits until the NAK has gone out. Done earlier, it
            // would make the line count as being at the wrong speed and hold the NAK back.
            if (m_out.empty() && m_startSpeedAfterSend) {
                m_startSpeedAfterSend = false;
                m_deviceBaud = StartBaud;
            }
            // endConversation empties m_out, so it has to wait until the sign-off's answer has
            // been sent.
            if (m_out.empty() && m_endAfterSend) {
                m_endAfterSend = false;
                endConversation();
            }
            if (m_out.empty() && m_readyNakDue) {
                // The delay starts when the output has run empty, not when the header came in; the
                // zero time means it has not started yet.
                if (m_readyNakAt == Clock::time_point{})
                    m_readyNakAt = t + std::chrono::milliseconds(m_opt.readyNakDelayMs);
                if (t >= m_readyNakAt) {
                    m_readyNakDue = false;
                    m_readyNakAt = {};
                    m_lastNakAt = t;
                    queue(QByteArray(1, NAK));
                }
            }
            if (!m_greeting && !m_silent &&
                t - m_lastActivityAt >= std::chrono::milliseconds(m_opt.conversationIdleMs))
                endConversation();
            // Greeting: a hello now and then while the line is quiet and at the device's speed.
            if (m_greeting && !m_silent && lineAtOwnSpeed() && m_out.empty() && m_in.isEmpty() &&
                t - m_lastByteAt >= std::chrono::milliseconds(m_opt.helloIntervalMs) &&
                t - m_lastNakAt >= std::chrono::milliseconds(m_opt.helloIntervalMs)) {
                m_lastNakAt = t;
                ++m_hellos;
                queue(QByteArray(1, static_cast<char>(Hello)));
            }
            // In these two states the device must not send the ordinary ready NAK below: it is
            // either still sending hellos or has its own NAK coming.
            if (m_greeting || m_readyNakDue)
                continue;
        }
        // Idle and the line quiet: announce that the device is ready.
        const auto t = Clock::now();
        if (!m_silent && m_mode == Mode::Idle && m_out.empty() && m_in.isEmpty() &&
            t - m_lastByteAt >= std::chrono::milliseconds(m_opt.quietBeforeNakMs) &&
            t - m_lastNakAt >= std::chrono::milliseconds(m_opt.nakIntervalMs)) {
            m_lastNakAt = t;
            queue(QByteArray(1, NAK));
        }
    }
}

// A first-generation device has no speed of its own to compare, so its line always fits.
bool DevicePeer::lineAtOwnSpeed() const
{
    return m_opt.generation != 2 || m_pty->baud() == m_deviceBaud;
}

// Whether the bytes just read came at the device's speed. Bytes read after the line changed speed
// may have been written before the change or after it: when the line has changed since it was last
// seen quiet, they count as heard at either of the two speeds. Judged only by the speed at the
// moment of reading, a block written just before a change and read late on a busy machine would
// be lost.
bool DevicePeer::heardAtOwnSpeed() const
{
    if (m_opt.generation != 2)
        return true;
    return m_pty->baud() == m_deviceBaud || m_quietBaud == m_deviceBaud;
}

// Returns to sending hellos at 9600 baud and drops half a block received as well as unsent output.
// What was written and collected stays.
void DevicePeer::endConversation()
{
    m_greeting = true;
    m_mode = Mode::Idle;
    m_in.clear();
    m_out.clear();
    m_readyNakDue = false;
    m_readyNakAt = {};
    m_startSpeedAfterSend = false;
    m_speedAnswered = false;
    m_deviceBaud = StartBaud;
    m_lastActivityAt = Clock::now();
}

void DevicePeer::onByte(char b)
{
    // The second generation's line gives a block's echo back once the block is complete, so that
    // the echo of a speed block comes at the speed the device answers at.
    const bool blockEcho = m_opt.generation == 2;
    // The first byte after a speed answer decides: an ACK is noted with the line's present speed,
    // echoed and used up here. Anything else is handled like an ordinary byte.
    if (m_speedAnswered && m_in.isEmpty()) {
        m_speedAnswered = false;
        if (b == ACK) {
            {
                std::lock_guard lock(m_mutex);
                m_confirmedBauds.append(m_pty->baud());
            }
            queue(QByteArray(1, b),
                  m_opt.echoLatencyMs > 0
                      ? Clock::now() + std::chrono::milliseconds(m_opt.echoLatencyMs)
                      : Clock::time_point{});
            return;
        }
    }
    // The first generation echoes each byte as it comes. The second echoes at once only what
    // stands outside a block. The latency applies to such single control bytes, not to the bytes
    // of a block.
    if (!blockEcho || !(m_in.size() > 0 || b == SOH)) {
        const bool control = m_in.isEmpty() && b != SOH;
        queue(QByteArray(1, b), control && m_opt.echoLatencyMs > 0
                                    ? Clock::now() + std::chrono::milliseconds(m_opt.echoLatencyMs)
                                    : Clock::time_point{}); // the echo
    }
    if (m_mode == Mode::ReadPages && m_in.isEmpty() && b != SOH) {
        onReadAnswer(b);
        return;
    }
    if (m_in.isEmpty() && b != SOH)
        return; // a stray byte outside a block
    m_in.append(b);
    if (m_in.size() == BlockLength) {
        // The buffer is cleared before the block is handled, so the next byte starts afresh
        // whatever onBlock does.
        const QByteArray got = m_in;
        m_in.clear();
        // A speed block is left out because onSpeedBlock sends its echo itself after changing the
        // speed, or sends none when it refuses.
        if (blockEcho && !isSpeedBlock(got))
            queue(got);
        onBlock(got);
    }
}

// Data starts at index 3 of the block. A speed request is a read header, operation 1, with first
// and last page 0 and door 254; onHeader would refuse page 0, so it has to be told apart before.
bool DevicePeer::isSpeedBlock(const QByteArray& block) const
{
    return m_opt.generation == 2 && block.size() == BlockLength && block.at(1) == 0 &&
           block.at(3 + 3) == 1 && block.at(3 + 4) == 0 && block.at(3 + 5) == 0 &&
           static_cast<uint8_t>(block.at(3 + 6)) == SpeedDoor;
}

void DevicePeer::onSpeedBlock(const QByteArray& speedBlock)
{
    // The code is noted before it is judged, so speedCodes also holds refused and unknown ones.
    const int code = static_cast<uint8_t>(speedBlock.at(3 + 1));
    {
        std::lock_guard lock(m_mutex);
        m_speedCodes.append(code);
    }
    if (m_refuseSpeed)
        return; // heard, and never answered
    const int baud = baudOfCode(code);
    // The speed has not changed at this point, so echo and NAK go out at the old one.
    if (baud == 0) {
        queue(speedBlock);
        queue(QByteArray(1, NAK));
        return;
    }
    m_greeting = false;
    m_readyNakDue = false;
    m_mode = Mode::Idle;
    // Set before the answer is queued: run then holds echo and ACK back until the PC has switched
    // the line to the new speed.
    m_deviceBaud = baud;
    if (takeFault(DeviceFault::SpeedNak)) {
        queue(speedBlock + QByteArray(1, NAK));
        m_startSpeedAfterSend = true;
        return;
    }
    m_speedAnswered = true;
    QByteArray data(128, '\0');
    // The offset turns a block index into a data index: 66 - 3 = 63. Echo, ACK and 66 bytes make
    // 132 + 1 + 66 = 199, so the first mark is the 200th byte of the reply.
    if (!takeFault(DeviceFault::GarbledSpeedAnswer))
        data.replace(SpeedMarkIndex - 3, 10, QByteArray(10, 'G'));
    else
        data.replace(SpeedMarkIndex - 3, 10, QByteArray(10, 'g'));
    queue(speedBlock + QByteArray(1, ACK) + block(0, data));
}

// Checks a complete block and sends it on: speed blocks first, then number 0 as a header, then
// numbers inside the announced range as data.
void DevicePeer::onBlock(const QByteArray& b)
{
    const int n = static_cast<uint8_t>(b.at(1));
    const QByteArray data = b.mid(3, 128);
    // The second number byte must be the complement of the first, for number 5 that is 250, and
    // the sum must fit the data.
    const bool intact = static_cast<uint8_t>(b.at(2)) == (~n & 0xFF) &&
                        sum8(data) == static_cast<uint8_t>(b.at(131));
    // While greeting, a damaged or unexpected block gets no NAK; the device simply goes on with
    // its hellos.
    if (m_opt.generation == 2 && m_greeting && !isSpeedBlock(b)) {
        // The header the PC answers a hello with: the device is ready once it has been heard.
        if (intact && n == 0) {
            std::lock_guard lock(m_mutex);
            m_headers.append(data);
            m_greeting = false;
            m_readyNakDue = true;
        }
        return;
    }
    if (!intact) {
        queue(QByteArray(1, NAK));
        return;
    }
    if (isSpeedBlock(b)) {
        onSpeedBlock(b);
        return;
    }
    if (n == 0) {
        // The end of a transfer is reported only when the next header arrives. The exchange puts
        // the count back to -1, so each is reported once and not again for a repeated header.
        if (m_countDone >= 0)
            beforeAnswer(std::exchange(m_countDone, -1));
        onHeader(data);
        return;
    }
    if (m_mode != Mode::WriteBlocks || n < m_first || n > m_last) {
        queue(QByteArray(1, NAK));
        return;
    }
    // The hook gets the number of blocks before this one: in a range from 5 to 8, block 6 gives 1.
    // It runs before the block is stored.
    beforeAnswer(n - m_first);
    if (n == m_last)
        m_countDone = m_last - m_first + 1;
    {
        std::lock_guard lock(m_mutex);
        if (m_area == 0)
            m_written[m_slot].blocks[n] = data;
        else
            m_written[m_slot].areaBlocks[m_area][n] = data;
        // The memory is kept by door and area without the function, so a read under another
        // function also sees the block.
        m_memory[{m_slot.first, m_area}][n] = data;
    }
    if (m_opt.generation == 2) {
        // A block sent again (its ACK was lost) is taken again, so the device stays ready for
        // the range until the next header.
        queue(QByteArray(1, takeFault(DeviceFault::StrayHello) ? static_cast<char>(Hello) : ACK));
        return;
    }
    const auto late = takeFault(DeviceFault::LateAck)
                          ? Clock::now() + std::chrono::milliseconds(m_opt.lateAckMs)
                          : Clock::time_point{};
    queue(QByteArray(1, ACK), late);
    // The first generation takes each range once: after the last block a repeated one is answered
    // with NAK.
    if (n == m_last)
        m_mode = Mode::Idle;
}

// Acts on the operation in data byte 3: 1 reads, 2 writes, 3 sets a clock register and 4 signs
// off; anything else gets a NAK. The header is recorded first, even when it is then refused.
void DevicePeer::onHeader(const QByteArray& data)
{
    {
        std::lock_guard lock(m_mutex);
        m_headers.append(data);
    }
    if (takeFault(DeviceFault::NakHeader)) {
        queue(QByteArray(1, NAK));
        return;
    }
    const bool gen2 = m_opt.generation == 2;
    const int op = static_cast<uint8_t>(data.at(3));
    const auto byte = [&](int i) { return static_cast<int>(static_cast<uint8_t>(data.at(i))); };
    const char ack = gen2 && takeFault(DeviceFault::StrayHello) ? static_cast<char>(Hello) : ACK;
    switch (op) {
    case 1:
    case 2: {
        const int first = byte(4), last = byte(5), door = byte(6), function = byte(7);
        const int area = gen2 ? byte(2) : 0;
        // An area that does not exist gets 0 as its last page, so the range check below refuses
        // every request for it.
        const int lastPage = !gen2 ? 64 : (area < AreaCount ? PagesPerArea : 0);
        const int doors = gen2 ? Generation2Doors : Generation1Doors;
        if (first < 1 || last < first || last > lastPage || door < 1 || door > doors) {
            queue(QByteArray(1, NAK));
            return;
        }
        m_first = first;
        m_last = last;
        m_area = area;
        // The second generation marks a family-3 lock's slot with bit 2 of the function byte.
        m_slot = {door, function & (gen2 ? 0x03 : 0x0F)};
        if (op == 2) {
            {
                std::lock_guard lock(m_mutex);
                // An existing slot is kept and its blocks stay; only the header fields are
                // renewed, so a range can be sent in several parts.
                WrittenSlot& s = m_written[m_slot];
                s.doorNo = door;
                s.functionByte = function;
                if (area == 0) {
                    s.headerFirst = first;
                    s.headerLast = last;
                } else {
                    s.areaHeaders[area] = {first, last};
                }
            }
            m_mode = Mode::WriteBlocks;
            queue(QByteArray(1, ack));
            return;
        }
        // The chosen area answers neither ACK nor page, and the device goes back to idle.
        if (gen2 && area == m_silentArea) {
            m_mode = Mode::Idle;
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            ++m_reads;
            const auto it = m_readImages.find({m_slot.first, m_slot.second, area});
            // The image is copied for this read, so a later setReadImage does not change pages
            // still to be sent.
            m_image = it != m_readImages.end() ? it->second : uncollectedArea();
            // The door's memory holds what the PC wrote into it since, under any function byte.
            overlayWrittenPages(m_image, m_slot.first, area);
        }
        // Placed behind the locked block because takeFault locks the mutex itself.
        if (takeFault(DeviceFault::BadFormatMark))
            m_image[FormatMarkPos - 1] = 0x57;
        m_mode = Mode::ReadPages;
        m_repeatPending = false;
        m_page = first;
        // A hello in place of the ACK ends the read at once; no page follows until the PC sends a
        // new header.
        if (ack != ACK) {
            queue(QByteArray(1, ack));
            m_mode = Mode::Idle;
            return;
        }
        queue(QByteArray(1, ACK));
        // The first page follows the ACK without waiting for the PC; each later one waits for its
        // answer.
        sendPage(m_page);
        return;
    }
    case 3: {
        // Registers are kept by the number in data byte 4, and a later value replaces the earlier
        // one. A first-generation length of 6 gives 6 - 2 = 4 value bytes.
        std::lock_guard lock(m_mutex);
        // The first generation's header starts with its length; the second's registers take four
        // value bytes (time, date) or five (weekday).
        m_clock[byte(4)] = data.mid(5, gen2 ? (byte(4) == 75 ? 5 : 4) : byte(0) - 2);
        queue(QByteArray(1, ack));
        m_mode = Mode::Idle;
        return;
    }
    case 4: {
        std::lock_guard lock(m_mutex);
        ++m_signOffs;
        m_mode = Mode::Idle;
        if (!gen2) {
            queue(QByteArray(1, ACK));
            return;
        }
        // Counted down by hand because the mutex is already held here and takeFault would lock it
        // again.
        if (m_faults[DeviceFault::NoSignOffAck] > 0)
            --m_faults[DeviceFault::NoSignOffAck];
        else
            queue(QByteArray(1, ACK));
        // The conversation is over once the answer has gone out.
        m_endAfterSend = true;
        return;
    }
    default:
        queue(QByteArray(1, NAK));
    }
}

QByteArray DevicePeer::uncollectedArea() const
{
    // Memory no send wrote into is erased; the pages a send wrote are laid over it by
    // overlayWrittenPages. No format mark, no slot header, no log: the device writes those at the
    // door.
    const int pages = m_opt.generation == 2 ? PagesPerArea : SlotSize / PageSize;
    return QByteArray(pages * PageSize, static_cast<char>(0xFF));
}

// Drives a read page by page: NAK sends the current page again, ACK moves on, and other bytes are
// ignored. m_page is the page the PC should take next.
void DevicePeer::onReadAnswer(char b)
{
    if (b == NAK) {
        sendPage(m_page);
        return;
    }
    if (b != ACK)
        return;
    if (m_repeatPending) {
        // The ACK of a repeated page: the page expected goes out now.
        m_repeatPending = false;
        sendPage(m_page);
        return;
    }
    // The ACK of the last page ends the read. For pages 3 to 6 it leaves a count of 4, which
    // onBlock reports at the next header.
    if (m_page >= m_last) {
        m_mode = Mode::Idle;
        m_countDone = m_last - m_first + 1;
        return;
    }
    ++m_page;
    // m_page has already moved on, so the page just acknowledged goes out a second time, and the
    // flag makes its ACK send m_page instead of skipping it.
    if (takeFault(DeviceFault::RepeatPage)) {
        m_repeatPending = true;
        sendPage(m_page - 1);
        return;
    }
    sendPage(m_page);
}

// The hook runs on the line thread before each page and gets the number of pages sent so far,
// repeats included. A hook that waits holds up the whole line.
void DevicePeer::setBeforePage(std::function<void(int)> hook)
{
    std::lock_guard lock(m_mutex);
    m_beforePage = std::move(hook);
}

void DevicePeer::setBeforeAnswer(std::function<void(int)> hook)
{
    std::lock_guard lock(m_mutex);
    m_beforeAnswer = std::move(hook);
}

// The hook is copied under the mutex and called without it, so it may itself call methods that
// lock, such as inject or readCount.
void DevicePeer::beforeAnswer(int countBefore)
{
    std::function<void(int)> hook;
    {
        std::lock_guard lock(m_mutex);
        hook = m_beforeAnswer;
    }
    if (hook)
        hook(countBefore);
}

// Both hooks run before the frame is built and the faults are looked up, so a fault injected by a
// hook already strikes this page.
void DevicePeer::sendPage(int page)
{
    std::function<void(int)> beforePage;
    {
        std::lock_guard lock(m_mutex);
        beforePage = m_beforePage;
    }
    if (beforePage)
        beforePage(m_pagesSent);
    beforeAnswer(page - m_first);
    QByteArray frame = block(
        page, m_image.mid((page - 1) * PageSize, PageSize).leftJustified(PageSize, '\0', true));
    // The faults change the finished frame, so only the intended part is wrong. Flipping bits of
    // byte 131 makes the sum differ from the data in every case.
    if (takeFault(DeviceFault::BadSum))
        frame[131] = static_cast<char>(frame[131] ^ 0x5A);
    // The complement is changed along with the number, so page 2 arrives as a well-formed page 9
    // and only its number gives it away.
    if (takeFault(DeviceFault::WrongPage)) {
        frame[1] = static_cast<char>(page + 7);
        frame[2] = static_cast<char>(~(page + 7) & 0xFF);
    }
    if (takeFault(DeviceFault::ShortReply))
        frame.chop(1);
    queue(frame);
    ++m_pagesSent;
    // This page still goes out because it is already queued; the PC's answer to it is no longer
    // heard.
    if (takeFault(DeviceFault::FallSilent))
        m_silent = true;
}

} // namespace peers
