#include "support/FolderSteps.h"
#include "support/CopyFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>

namespace testsupport {

namespace {

struct Saved {
    QString dir;       // a copy of each folder, in sub-folders 0, 1, ...
    QString result;    // what the step gave back
    QByteArray digest; // the folders as the step left them
};

// Kept until the test program ends.
QTemporaryDir& store()
{
    static QTemporaryDir dir;
    return dir;
}

QHash<QString, Saved>& savedSteps()
{
    static QHash<QString, Saved> saved;
    return saved;
}

constexpr QDir::Filters Everything =
    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// What the folders hold: every name under them, whether a file or a folder, its mode and a file's
// bytes. Empty when something cannot be read or is neither a file nor a folder.
QByteArray digestOf(const QStringList& folders)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString& folder : folders) {
        hash.addData(QByteArrayView("\x01", 1));
        QStringList paths;
        for (QDirIterator it(folder, Everything, QDirIterator::Subdirectories); it.hasNext();)
            paths.append(it.next());
        std::sort(paths.begin(), paths.end());
        for (const QString& path : paths) {
            const QFileInfo info(path);
            if (info.isSymLink())
                return {};
            hash.addData(QDir(folder).relativeFilePath(path).toUtf8());
            hash.addData(QByteArray::number(static_cast<int>(info.permissions())) + '\0');
            if (info.isDir()) {
                hash.addData(QByteArrayView("d", 1));
            } else if (info.isFile()) {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
                    return {};
            } else {
                return {};
            }
        }
    }
    return hash.result();
}

// Empties folder and fills it with a copy of what from holds.
bool replaceFolder(const QString& from, const QString& folder)
{
    QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(Everything)) {
        const bool removed = entry.isDir() && !entry.isSymLink()
                                 ? QDir(entry.filePath()).removeRecursively()
                                 : QFile::remove(entry.filePath());
        if (!removed)
            return false;
    }
    return copyFolderTree(from, folder);
}

} // namespace

bool copyFolderTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& entry : QDir(from).entryInfoList(Everything, QDir::Name)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isSymLink())
            return false;
        if (entry.isDir()) {
            if (!copyFolderTree(entry.filePath(), target) ||
                !QFile::setPermissions(target, entry.permissions()))
                return false;
        } else if (!entry.isFile() || !copyFile(entry.filePath(), target) ||
                   !QFile::setPermissions(target, entry.permissions())) {
            return false;
        }
    }
    return true;
}

FolderSteps::FolderSteps(QStringList folders) : m_folders(std::move(folders))
{
    // The steps start from what the folders hold now, so that only the same start is copied.
    m_left = digestOf(m_folders);
    m_onOwn = m_left.isEmpty() || !store().isValid();
    m_steps = QString::fromLatin1(m_left.toHex()) + QLatin1Char('\n');
}

QString FolderSteps::take(const QString& step, const std::function<QString()>& make)
{
    m_copied = false;
    if (!m_onOwn && digestOf(m_folders) != m_left)
        m_onOwn = true;
    m_steps += step + QLatin1Char('\n');
    if (!m_onOwn) {
        const auto it = savedSteps().constFind(m_steps);
        if (it != savedSteps().constEnd()) {
            for (int i = 0; i < m_folders.size(); ++i)
                if (!replaceFolder(it->dir + QLatin1Char('/') + QString::number(i), m_folders[i]))
                    qFatal("Could not copy the saved files of a fixture into %s",
                           qPrintable(m_folders[i]));
            m_left = it->digest;
            m_copied = true;
            return it->result;
        }
    }
    const QString result = make();
    if (m_onOwn)
        return result;
    Saved saved;
    saved.dir = store().path() + QLatin1Char('/') + QString::number(savedSteps().size());
    saved.result = result;
    saved.digest = digestOf(m_folders);
    bool kept = !result.isEmpty() && !saved.digest.isEmpty();
    for (int i = 0; kept && i < m_folders.size(); ++i)
        kept = copyFolderTree(m_folders[i], saved.dir + QLatin1Char('/') + QString::number(i));
    if (!kept) {
        QDir(saved.dir).removeRecursively();
        m_onOwn = true;
        return result;
    }
    m_left = saved.digest;
    savedSteps().insert(m_steps, saved);
    return result;
}

} // namespace testsupport
