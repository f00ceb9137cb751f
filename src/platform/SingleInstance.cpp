#include "platform/SingleInstance.h"

#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace platform {
namespace {

QString instanceBase(const QString& prefix)
{
    const QByteArray id =
        QCryptographicHash::hash(platform::programFolder().toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return QDir::tempPath() + QLatin1Char('/') + prefix + QLatin1Char('-') + QString::fromLatin1(id);
}

void touch(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write("raise\n");
}

} // namespace

SingleInstance::SingleInstance(const QString& prefix, QObject* parent)
    : QObject(parent), m_base(instanceBase(prefix))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire()
{
    m_lock = std::make_unique<QLockFile>(m_base + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        touch(m_base + QStringLiteral(".raise"));
        m_lock.reset();
        return false;
    }
    const QString raise = m_base + QStringLiteral(".raise");
    QFile::remove(raise);
    touch(raise);
    m_watcher = std::make_unique<QFileSystemWatcher>(QStringList{raise});
    connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, this, [this](const QString& path) {
        emit raiseRequested();
        if (!m_watcher->files().contains(path))
            m_watcher->addPath(path);
    });
    return true;
}

} // namespace platform
