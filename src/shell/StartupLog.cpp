/*
 * Builds the text of the start-up log and writes it to disk. logRecovery turns a recovery result
 * into lines of a table text plus a path, and appendToStartupLog stamps them and appends them to
 * the file startupLogPath names. No failure to open, empty or write the log is reported to the
 * caller, so logging never stops a start.
 */
#include "shell/StartupLog.h"

#include "datastore/State.h"
#include "platform/Clock.h"
#include "platform/DatabaseRepair.h"
#include "platform/Paths.h"
#include "platform/SiteFiles.h"
#include "texts/TextTable.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

namespace {

// In bytes, 1048576. The size is tested before a write, so the file may pass this by one batch
// before the next call empties it.
constexpr off_t kLogLimit = 1 << 20;

} // namespace

QString startupLogPath()
{
    const QString folder = datastore::current().ProgramDir.isEmpty()
                               ? platform::programFolder()
                               : datastore::current().ProgramDir;
    return platform::withTrailingSlash(folder) + QStringLiteral("Startup.log");
}

void appendToStartupLog(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    // Taken once, so all lines of one call carry the same time.
    const QString stamp =
        platform::clock().currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += (stamp + QStringLiteral("  ") + line).toUtf8() + "\r\n";
    // O_NOFOLLOW makes the open fail if the log's name is a symbolic link, and O_NONBLOCK keeps it
    // from hanging on a pipe without a reader. Mode 0600 counts only when the file is created
    // here.
    const int fd =
        ::open(QFile::encodeName(startupLogPath()).constData(),
               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (st.st_size > kLogLimit && ::ftruncate(fd, 0) != 0) {
            ::close(fd);
            return;
        }
        qsizetype done = 0;
        // A write may take only part of the bytes: if 100 of 300 go out, the next round starts at
        // byte 100.
        while (done < bytes.size()) {
            const ssize_t w =
                ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (w <= 0)
                break;
            done += w;
        }
    }
    ::close(fd);
}

void logRecovery(const platform::SiteRecovery& r)
{
    QStringList lines;
    if (r.outcome == platform::SiteRecovery::Finished)
        lines.append(texts::LangText(3140));
    for (const QString& path : r.accountsNamed)
        lines.append(texts::LangText(3724) + QLatin1Char(' ') + QDir::toNativeSeparators(path));
    for (const QString& path : r.removed) {
        const QString name = QFileInfo(path).fileName();
        // Staging folders are recognised first; of the rest, a name with a damaged-copy base gets
        // 3671 and any other 3141.
        const int text = platform::sitefiles::isStagingFolderName(name) ? 3142
                         : platform::damagedCopyBase(name).isEmpty()    ? 3141
                                                                        : 3671;
        lines.append(texts::LangText(text) + QLatin1Char(' ') + QDir::toNativeSeparators(path));
    }
    for (const QString& path : r.restored)
        lines.append(texts::LangText(3670) + QLatin1Char(' ') + QDir::toNativeSeparators(path));
    appendToStartupLog(lines);
}

} // namespace shell
