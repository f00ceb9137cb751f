#include "platform/ProfileFile.h"

#include "platform/TextCodec.h"
#include "platform/TextFile.h"

#include <QFile>

#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::ProfileFile {
namespace {

struct Lines {
    QStringList lines;
    bool exists = false;
    // False for a file that is there but holds no text we can read: it reads as empty and is
    // never rewritten, which would lose what it holds.
    bool decodes = true;
};

// The bytes of a settings file. Only a regular file is read: anything else named so (a FIFO, a
// device) is refused without being opened, as reading it could wait for ever or never end; it
// counts as there but unreadable, so it is never written over either.
std::optional<QByteArray> readRegularFile(const QString& path, bool& exists)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    exists = ::stat(native.constData(), &st) == 0;
    if (!exists || !S_ISREG(st.st_mode))
        return std::nullopt;
    // Opened without waiting and checked again: the name may have changed since.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        exists = false;
        return std::nullopt;
    }
    QFile file;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return file.readAll();
}

// The lines of a file's bytes; nothing when they hold no text we read.
std::optional<QStringList> linesOf(const QByteArray& bytes)
{
    const std::optional<QString> decoded = decodeTextFileStrictly(bytes);
    if (!decoded)
        return std::nullopt;
    QStringList lines = decoded->split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    // A final line end leaves one empty element behind; it is not a line of the file.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

Lines load(const QString& path)
{
    Lines result;
    const std::optional<QByteArray> bytes = readRegularFile(path, result.exists);
    if (!result.exists)
        return result;
    if (!bytes) {
        result.decodes = false;
        return result;
    }
    std::optional<QStringList> lines = linesOf(*bytes);
    if (!lines) {
        result.decodes = false;
        return result;
    }
    result.lines = std::move(*lines);
    return result;
}

// Profile files hold settings (folders, security levels): a new one is its owner's alone.
// A file is written only when its bytes read back as the very lines meant. Text that was read
// with NUL characters in it (a stray NUL byte is taken as part of the text) can, once saved as
// UTF-8, show the NUL pattern of UTF-16 and read as something else or as no text at all; such a
// write is refused and the file stays as it was, so it still reads as before.
bool save(const QString& path, const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    if (linesOf(bytes) != lines)
        return false;
    return saveFileAtomically(path, bytes, FileAccess::OwnerOnly).isEmpty();
}

// "[Name]" gives Name (trimmed); anything else gives nothing.
std::optional<QString> sectionOf(const QString& line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    return t.mid(1, close - 1).trimmed();
}

// A line break inside a name or value would split the line and add lines of its own.
bool fitsOnOneLine(const QString& text)
{
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Splits "Key=Value" into its trimmed parts; lines without '=' and comment lines give nothing.
std::optional<std::pair<QString, QString>> entryOf(const QString& line)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
        return std::nullopt;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    return std::make_pair(t.left(eq).trimmed(), t.mid(eq + 1).trimmed());
}

// Line range [first, last) of a section's body, or nothing when the section is missing.
std::optional<std::pair<qsizetype, qsizetype>> findSection(const QStringList& lines,
                                                           const QString& section)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = sectionOf(lines[i]);
        if (!name || !sameName(*name, section))
            continue;
        qsizetype end = i + 1;
        while (end < lines.size() && !sectionOf(lines[end]))
            ++end;
        return std::make_pair(i + 1, end);
    }
    return std::nullopt;
}

} // namespace

QString read(const QString& path, const QString& section, const QString& key,
             const QString& defaultValue, int maxChars)
{
    QString value = defaultValue;
    const Lines file = load(path);
    if (file.exists) {
        if (const auto range = findSection(file.lines, section)) {
            for (qsizetype i = range->first; i < range->second; ++i) {
                const auto entry = entryOf(file.lines[i]);
                if (entry && sameName(entry->first, key)) {
                    value = entry->second;
                    break;
                }
            }
        }
    }
    if (maxChars > 0 && value.size() > maxChars)
        value.truncate(maxChars);
    return value;
}

bool write(const QString& path, const QString& section, const QString& key, const QString& value)
{
    if (!fitsOnOneLine(section) || !fitsOnOneLine(key) || !fitsOnOneLine(value))
        return false;
    Lines file = load(path);
    if (!file.decodes)
        return false;
    // The value goes in as given: some files carry meaning in blanks at a value's ends (a card
    // layout's "Odd " or a four-blank field), which only a read drops.
    const QString newLine = key.trimmed() + QLatin1Char('=') + value;
    if (const auto range = findSection(file.lines, section)) {
        qsizetype insertAt = range->second;
        for (qsizetype i = range->first; i < range->second; ++i) {
            const auto entry = entryOf(file.lines[i]);
            if (entry && sameName(entry->first, key)) {
                file.lines[i] = newLine;
                return save(path, file.lines);
            }
        }
        // New keys go after the section's last non-blank line.
        while (insertAt > range->first && file.lines[insertAt - 1].trimmed().isEmpty())
            --insertAt;
        file.lines.insert(insertAt, newLine);
    } else {
        if (!file.lines.isEmpty() && !file.lines.last().trimmed().isEmpty())
            file.lines.append(QString());
        file.lines.append(QLatin1Char('[') + section.trimmed() + QLatin1Char(']'));
        file.lines.append(newLine);
    }
    return save(path, file.lines);
}

bool removeKey(const QString& path, const QString& section, const QString& key)
{
    Lines file = load(path);
    if (!file.exists)
        return true;
    if (!file.decodes)
        return false;
    const auto range = findSection(file.lines, section);
    if (!range)
        return true;
    for (qsizetype i = range->first; i < range->second; ++i) {
        const auto entry = entryOf(file.lines[i]);
        if (entry && sameName(entry->first, key)) {
            file.lines.removeAt(i);
            return save(path, file.lines);
        }
    }
    return true;
}

bool isReadable(const QString& path)
{
    return load(path).decodes;
}

QStringList sectionNames(const QString& path)
{
    QStringList names;
    for (const QString& line : load(path).lines) {
        if (const auto name = sectionOf(line))
            names.append(*name);
    }
    return names;
}

QStringList keyNames(const QString& path, const QString& section)
{
    QStringList names;
    const Lines file = load(path);
    if (const auto range = findSection(file.lines, section)) {
        for (qsizetype i = range->first; i < range->second; ++i) {
            if (const auto entry = entryOf(file.lines[i]))
                names.append(entry->first);
        }
    }
    return names;
}

} // namespace platform::ProfileFile
