// The settings file reader: any bytes as a profile file. Every section and key it lists can be
// read; a file that decodes as no text is left exactly as it was. A write either leaves the bytes
// exactly as they were (refused) or gives a file that reads back the value written and every
// other value as before: the program never writes a settings file it would refuse or read
// differently.
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    const QString path = dir.filePath(QStringLiteral("Quillon.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const auto allValues = [&path] {
        QStringList values;
        for (const QString& section : platform::ProfileFile::sectionNames(path)) {
            for (const QString& key : platform::ProfileFile::keyNames(path, section)) {
                if (section.compare(QStringLiteral("fuzz"), Qt::CaseInsensitive) == 0 &&
                    key.compare(QStringLiteral("datadir"), Qt::CaseInsensitive) == 0)
                    continue;
                values << section << key
                       << platform::ProfileFile::read(path, section, key, QString());
            }
        }
        return values;
    };
    const QStringList before = allValues();
    const QString value = QStringLiteral("C:\\Quillon\\Data\\");
    // A file that holds no text the reader can decode is never rewritten: the write is refused
    // and the bytes stay as they were.
    if (!platform::ProfileFile::isReadable(path)) {
        if (platform::ProfileFile::write(path, QStringLiteral("Fuzz"), QStringLiteral("DataDir"),
                                         value))
            std::abort();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) ||
            f.readAll() !=
                QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)))
            std::abort();
        return 0;
    }
    if (!platform::ProfileFile::write(path, QStringLiteral("Fuzz"), QStringLiteral("DataDir"),
                                      value)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) ||
            f.readAll() !=
                QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)))
            std::abort();
        return 0;
    }
    if (!platform::ProfileFile::isReadable(path))
        std::abort();
    if (platform::ProfileFile::read(path, QStringLiteral("fuzz"), QStringLiteral("datadir"),
                                    QString()) != value)
        std::abort();
    // Every other section and key reads as before.
    if (allValues() != before)
        std::abort();
    return 0;
}
