#include "platform/SiteClaim.h"

#include "platform/Paths.h"
#include "platform/Prompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const QString kLockFileName = QStringLiteral(".site-lock");
const QByteArray kHolderHeader = QByteArrayLiteral("Quillon site lock 1");
// The byte that is locked lies well past what the holder writes at the start of the file: where
// byte-range locks are binding (as on some network shares), a waiting program can still read who
// holds the folder.
constexpr off_t kLockedByte = 1 << 20;
constexpr qsizetype kHolderBytes = 4096;

// One line of the holder's description: no line breaks or other control characters, and short.
QByteArray holderField(const QString& text)
{
    QString field = text.left(200);
    for (QChar& c : field)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    return field.toUtf8();
}

QString thisProgram()
{
    if (QCoreApplication::instance() && !QCoreApplication::applicationName().isEmpty())
        return QCoreApplication::applicationName();
    return QFileInfo(QStringLiteral("/proc/self/exe"))
        .symLinkTarget()
        .section(QLatin1Char('/'), -1);
}

QString englishWaitText(const QString& folder, const FolderHolder& holder)
{
    QString who = QStringLiteral("another program");
    if (holder.known())
        who =
            QStringLiteral("%1, process %2 on %3, for: %4")
                .arg(holder.program, QString::number(holder.pid), holder.host,
                     holder.activity.isEmpty() ? QStringLiteral("its start-up") : holder.activity);
    return QStringLiteral(
               "This program waits for the data folder %1, which another program has to "
               "itself (%2). It goes on as soon as that program is done with the folder.")
        .arg(QDir::toNativeSeparators(folder), who);
}

// The claim of this process.
std::unique_ptr<SiteLockFile> g_claim;
QString g_claimed;
bool g_claimExclusive = false;
// A folder held to itself without a claim (FolderToItself), and the lock file it holds.
QString g_heldWithoutClaim;
const SiteLockFile* g_heldWithoutClaimLock = nullptr;
// Why the last claim is not a usable one.
LockFileProblem g_claimProblem;
// The claim a FolderSwitch set aside, and whether one is under way.
std::unique_ptr<SiteLockFile> g_setAside;
QString g_setAsideFolder;
bool g_setAsideExclusive = false;
bool g_switching = false;
// The lock call in place of the system's (tests).
LockCall g_lockCall = nullptr;

} // namespace

SiteLockFile::~SiteLockFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void SiteLockFile::fail(LockFileFault fault, const QString& description, const QString& systemError)
{
    m_problem.fault = fault;
    m_problem.path = m_path;
    m_problem.systemError = systemError;
    m_problem.description = description.arg(QDir::toNativeSeparators(m_path));
}

bool SiteLockFile::open(const QString& folder)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_readOnly = false;
    m_problem = {};
    m_path = siteLockPath(folder);
    const QByteArray native = QFile::encodeName(m_path);
    // Readable and writable by whoever may use the folder (as the umask allows): every program on
    // the folder must be able to lock it. Never through a link; never waiting on a FIFO; never
    // truncated on opening (what it is is checked first).
    int fd =
        ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    // Why it could not be opened for writing: the cause the user is told, also when the read-only
    // retry below fails for a reason of its own (there is no file to read).
    const int writeError = fd < 0 ? errno : 0;
    if (fd < 0 && (writeError == EACCES || writeError == EROFS)) {
        fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        m_readOnly = fd >= 0;
    }
    const int readError = fd < 0 ? errno : 0;
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) {
        m_fd = fd;
        if (m_readOnly && writeError == EROFS) {
            fail(LockFileFault::ReadOnlyFileSystem,
                 QStringLiteral("The lock file '%1' lies on a file system mounted read-only."));
        } else if (m_readOnly) {
            const struct passwd* owner = ::getpwuid(st.st_uid);
            m_problem.owner =
                owner ? QString::fromLocal8Bit(owner->pw_name) : QString::number(st.st_uid);
            m_problem.mode = st.st_mode & 07777;
            fail(LockFileFault::NotWritable,
                 QStringLiteral("The lock file '%1' belongs to %2 (mode %3), and this user may not "
                                "write it.")
                     .arg(QStringLiteral("%1"), m_problem.owner,
                          QString::number(m_problem.mode, 8).rightJustified(4, QLatin1Char('0'))));
        }
        return true;
    }
    if (fd >= 0)
        ::close(fd);
    m_readOnly = false;
    // Say what stands under the name, as the user would find it.
    struct stat named {};
    const bool exists = ::lstat(native.constData(), &named) == 0;
    const QString writeWords =
        QString::fromLocal8Bit(std::strerror(writeError != 0 ? writeError : readError));
    if (exists && S_ISLNK(named.st_mode))
        fail(LockFileFault::Link, QStringLiteral("The lock file '%1' is a symbolic link."));
    else if (exists && S_ISDIR(named.st_mode))
        fail(LockFileFault::Folder, QStringLiteral("The lock file '%1' is a folder."));
    else if (exists && !S_ISREG(named.st_mode))
        fail(LockFileFault::Special, QStringLiteral("The lock file '%1' is not a regular file."));
    else if (fd >= 0 && S_ISREG(st.st_mode))
        fail(LockFileFault::HardLinked,
             QStringLiteral("The lock file '%1' has more than one name (a hard link)."));
    else if (writeError == EROFS)
        fail(LockFileFault::ReadOnlyFileSystem,
             QStringLiteral("The lock file '%1' cannot be made: the folder lies on a file system "
                            "mounted read-only."));
    else if (writeError == EACCES && !exists)
        fail(LockFileFault::FolderNotWritable,
             QStringLiteral("The lock file '%1' cannot be made: this user may not write in the "
                            "folder (") +
                 writeWords + QStringLiteral(")."),
             writeWords);
    else
        fail(LockFileFault::Unopenable,
             QStringLiteral("The lock file '%1' cannot be opened: ") + writeWords, writeWords);
    return false;
}

SiteLockFile::Take SiteLockFile::take(bool exclusive)
{
    if (m_fd < 0)
        return Take::Failed;
    // A file opened read-only takes no exclusive lock; problem() says whose file it is.
    if (exclusive && m_readOnly)
        return Take::Failed;
    struct flock request {};
    request.l_type = exclusive ? F_WRLCK : F_RDLCK;
    request.l_whence = SEEK_SET;
    request.l_start = kLockedByte;
    request.l_len = 1;
    int rc = 0;
    do
        rc = g_lockCall ? g_lockCall(m_fd, &request) : ::fcntl(m_fd, F_OFD_SETLK, &request);
    while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return Take::Taken;
    if (errno == EAGAIN || errno == EACCES)
        return Take::Held;
    const QString error = QString::fromLocal8Bit(std::strerror(errno));
    fail(LockFileFault::NoLocks, QStringLiteral("The lock file '%1' cannot be locked: ") + error,
         error);
    return Take::Failed;
}

bool SiteLockFile::stillInPlace() const
{
    struct stat opened {};
    struct stat named {};
    return m_fd >= 0 && ::fstat(m_fd, &opened) == 0 &&
           ::lstat(QFile::encodeName(m_path).constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

void SiteLockFile::closeRemovingIfUnused()
{
    if (m_fd >= 0 && take(true) == Take::Taken && stillInPlace())
        ::unlink(QFile::encodeName(m_path).constData());
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool SiteLockFile::sameFileAs(const SiteLockFile& other) const
{
    struct stat mine {};
    struct stat theirs {};
    return m_fd >= 0 && other.m_fd >= 0 && ::fstat(m_fd, &mine) == 0 &&
           ::fstat(other.m_fd, &theirs) == 0 && mine.st_dev == theirs.st_dev &&
           mine.st_ino == theirs.st_ino;
}

bool SiteLockFile::identityChecked() const
{
    struct stat st {};
    return m_fd >= 0 && !m_readOnly && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_nlink == 1 && stillInPlace();
}

void SiteLockFile::writeHolder(const QString& activity)
{
    if (!identityChecked())
        return;
    const QByteArray text = kHolderHeader + '\n' + holderField(thisProgram()) + '\n' +
                            QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                            holderField(QSysInfo::machineHostName()) + '\n' +
                            holderField(activity) + '\n';
    // Only what a waiting program reads: a failure here changes nothing about the lock.
    if (::ftruncate(m_fd, 0) != 0)
        return;
    [[maybe_unused]] const ssize_t written =
        ::pwrite(m_fd, text.constData(), static_cast<size_t>(text.size()), 0);
}

void SiteLockFile::clearHolder()
{
    if (!identityChecked())
        return;
    [[maybe_unused]] const int rc = ::ftruncate(m_fd, 0);
}

FolderHolder SiteLockFile::holder() const
{
    FolderHolder h;
    if (m_fd < 0)
        return h;
    QByteArray bytes(kHolderBytes, '\0');
    const ssize_t got = ::pread(m_fd, bytes.data(), static_cast<size_t>(bytes.size()), 0);
    if (got <= 0)
        return h;
    bytes.truncate(got);
    const QList<QByteArray> lines = bytes.split('\n');
    bool pidOk = false;
    if (lines.size() < 5 || lines[0] != kHolderHeader)
        return h;
    const qint64 pid = lines[2].toLongLong(&pidOk);
    if (!pidOk || pid <= 0)
        return h;
    // Shown to the user: whatever another program wrote goes through the same cleaning.
    h.program = QString::fromUtf8(holderField(QString::fromUtf8(lines[1])));
    h.pid = pid;
    h.host = QString::fromUtf8(holderField(QString::fromUtf8(lines[3])));
    h.activity = QString::fromUtf8(holderField(QString::fromUtf8(lines[4])));
    return h;
}

QString siteLockPath(const QString& folder)
{
    return cleanAbsolutePath(folder) + QLatin1Char('/') + kLockFileName;
}

QString siteLockFileName()
{
    return kLockFileName;
}

FolderClaim claimSiteFolder(const QString& dataFolder, const FolderWait& wait)
{
    const QString folder = cleanAbsolutePath(dataFolder);
    g_claimProblem = {};
    // The lock of this folder: the claim held already, or a new opening that becomes the claim only
    // once it is had, so that a claim on another folder stays until then.
    std::unique_ptr<SiteLockFile> opened;
    if (!g_claim || g_claimed != folder) {
        opened = std::make_unique<SiteLockFile>();
        if (!opened->open(folder)) {
            g_claimProblem = opened->fault();
            return FolderClaim::Failed;
        }
        // The folder held already, under another path (through a link): its claim is this one,
        // and a second lock on its file would wait for this very process.
        if (g_claim && opened->sameFileAs(*g_claim)) {
            opened.reset();
            if (g_switching && !g_setAside && g_setAsideFolder.isEmpty())
                g_setAsideFolder = g_claimed; // the name to go back to
            g_claimed = folder;
        }
    }
    SiteLockFile* const lock = opened ? opened.get() : g_claim.get();
    // One turn: exclusive when no other program holds the folder, else shared when nobody has it
    // to itself. A lock file removed or replaced between its opening and the lock is opened again,
    // so the claim is always on the file other programs find.
    FolderClaim got = FolderClaim::Failed;
    auto attempt = [&]() {
        for (int reopened = 0; reopened < 3; ++reopened) {
            SiteLockFile::Take t = SiteLockFile::Take::Failed;
            if (lock->readOnly()) {
                // Another user's file: held shared, so that programs that can write it see this
                // one, but this one cannot know whether it is alone.
                t = lock->take(false);
                if (t == SiteLockFile::Take::Held)
                    return false;
                got = t == SiteLockFile::Take::Taken ? FolderClaim::ReadOnly : FolderClaim::Failed;
            } else if ((t = lock->take(true)) == SiteLockFile::Take::Taken) {
                got = FolderClaim::Alone;
            } else if (t == SiteLockFile::Take::Failed) {
                got = FolderClaim::Failed; // no locks at all (problem() says why)
            } else {
                // Another program holds the folder: shared with it, unless it has it to itself.
                t = lock->take(false);
                if (t == SiteLockFile::Take::Held)
                    return false;
                got = t == SiteLockFile::Take::Taken ? FolderClaim::Shared : FolderClaim::Failed;
            }
            if (got == FolderClaim::Failed || lock->stillInPlace())
                return true;
            if (!lock->open(folder)) {
                got = FolderClaim::Failed;
                return true;
            }
        }
        got = FolderClaim::Failed;
        return true;
    };
    const auto noteProblem = [&]() {
        g_claimProblem = lock->fault();
        if (g_claimProblem.fault == LockFileFault::None) {
            g_claimProblem.fault = LockFileFault::Unopenable;
            g_claimProblem.path = siteLockPath(folder);
            g_claimProblem.description =
                QStringLiteral("The lock file '%1' was replaced again and again while it was "
                               "being locked.")
                    .arg(QDir::toNativeSeparators(g_claimProblem.path));
        }
    };
    if (!attempt()) {
        const QString title = wait.title.isEmpty() ? QStringLiteral("Quillon") : wait.title;
        const auto text = [&]() {
            const FolderHolder h = lock->holder();
            return wait.text ? wait.text(h) : englishWaitText(folder, h);
        };
        if (!prompt().waitUntil(title, text, attempt))
            got = FolderClaim::Cancelled;
    }
    if (got == FolderClaim::Failed)
        noteProblem();
    if (got == FolderClaim::Failed || got == FolderClaim::Cancelled) {
        // A claim of this folder held before goes; one of another folder stays.
        if (!opened)
            releaseSiteClaim();
        return got;
    }
    if (opened) {
        // Had: the claim of another folder is given up now, or set aside by a folder switch.
        if (g_switching && !g_setAside && g_claim) {
            g_setAside = std::move(g_claim);
            g_setAsideFolder = g_claimed;
            g_setAsideExclusive = g_claimExclusive;
        } else {
            releaseSiteClaim();
        }
        g_claim = std::move(opened);
        g_claimed = folder;
    }
    switch (got) {
    case FolderClaim::Alone:
        g_claimExclusive = true;
        g_claim->writeHolder(QString());
        break;
    case FolderClaim::Shared:
        g_claimExclusive = false;
        break;
    case FolderClaim::ReadOnly:
        g_claimExclusive = false;
        noteProblem();
        break;
    case FolderClaim::Failed:
    case FolderClaim::Cancelled:
        break;
    }
    return got;
}

const LockFileProblem& siteClaimProblem()
{
    return g_claimProblem;
}

bool siteClaimInPlace(const QString& dataFolder)
{
    const QString folder = cleanAbsolutePath(dataFolder);
    if (g_claim && g_claimed == folder && !g_claim->stillInPlace())
        return false;
    return !(g_heldWithoutClaimLock && g_heldWithoutClaim == folder &&
             !g_heldWithoutClaimLock->stillInPlace());
}

QString siteClaimLostText(const QString& folder)
{
    return QStringLiteral("The lock file '%1' was removed or replaced while this program used the "
                          "folder, so this program cannot tell whether another one uses it.")
        .arg(QDir::toNativeSeparators(siteLockPath(folder)));
}

void shareSiteClaim()
{
    if (!g_claim || !g_claimExclusive)
        return;
    g_claim->clearHolder();
    // A lock the process holds exclusively is turned shared in one step: no other program can
    // take the folder in between.
    g_claim->take(false);
    g_claimExclusive = false;
}

QString claimedSiteFolder()
{
    return g_claim ? g_claimed : QString();
}

bool siteHeldAlone(const QString& dataFolder)
{
    const QString folder = cleanAbsolutePath(dataFolder);
    return (g_claim && g_claimExclusive && g_claimed == folder) ||
           (!g_heldWithoutClaim.isEmpty() && g_heldWithoutClaim == folder);
}

void releaseSiteClaim()
{
    if (g_claim)
        g_claim->closeRemovingIfUnused();
    g_claim.reset();
    g_claimed.clear();
    g_claimExclusive = false;
}

FolderSwitch::FolderSwitch() : m_before(claimedSiteFolder())
{
    g_switching = true;
}

void FolderSwitch::keep()
{
    m_kept = true;
}

FolderSwitch::~FolderSwitch()
{
    g_switching = false;
    std::unique_ptr<SiteLockFile> setAside = std::move(g_setAside);
    const QString setAsideFolder = g_setAsideFolder;
    g_setAsideFolder.clear();
    if (m_kept) {
        if (setAside)
            setAside->closeRemovingIfUnused();
        return;
    }
    // Back to the folder held before: the claim taken meanwhile goes, the one set aside stays
    // held as it was all along.
    if (setAside) {
        releaseSiteClaim();
        g_claim = std::move(setAside);
        g_claimed = setAsideFolder;
        g_claimExclusive = g_setAsideExclusive;
    } else if (!setAsideFolder.isEmpty() && g_claim) {
        g_claimed = setAsideFolder; // the same folder, claimed under another name meanwhile
    } else if (claimedSiteFolder() != m_before) {
        releaseSiteClaim();
    }
}

void setLockCall(LockCall call)
{
    g_lockCall = call;
}

FolderToItself::FolderToItself(const QString& dataFolder, const QString& activity)
    : m_folder(cleanAbsolutePath(dataFolder))
{
    if (siteHeldAlone(m_folder)) {
        // Inside a hold of its own (a compaction that offers the backup): one hold.
        m_outcome = Outcome::Held;
        return;
    }
    SiteLockFile* lock = nullptr;
    if (g_claim && g_claimed == m_folder) {
        lock = g_claim.get();
    } else {
        m_own = std::make_unique<SiteLockFile>();
        if (!m_own->open(m_folder)) {
            m_problem = m_own->problem();
            m_own.reset();
            return;
        }
        lock = m_own.get();
    }
    switch (lock->take(true)) {
    case SiteLockFile::Take::Held:
        m_outcome = Outcome::InUse;
        m_own.reset();
        return;
    case SiteLockFile::Take::Failed:
        m_problem = lock->problem();
        m_own.reset();
        return;
    case SiteLockFile::Take::Taken:
        break;
    }
    if (!lock->stillInPlace()) {
        // Other programs lock the file now under that name, and would not see this hold.
        m_problem = siteClaimLostText(m_folder);
        if (m_own)
            m_own.reset();
        else
            lock->take(false);
        return;
    }
    lock->writeHolder(activity);
    if (m_own) {
        g_heldWithoutClaim = m_folder;
        g_heldWithoutClaimLock = m_own.get();
    } else {
        g_claimExclusive = true;
        m_converted = lock;
    }
    m_outcome = Outcome::Held;
}

FolderToItself::~FolderToItself()
{
    if (m_outcome != Outcome::Held)
        return;
    if (!m_own && !m_converted)
        return; // nested in another hold
    if (m_own) {
        m_own->closeRemovingIfUnused();
        g_heldWithoutClaimLock = nullptr;
        m_own.reset();
        g_heldWithoutClaim.clear();
        return;
    }
    // The claim goes back to shared, unless it was given up or moved meanwhile.
    if (g_claim.get() == m_converted && g_claimExclusive)
        shareSiteClaim();
}

} // namespace platform
