#pragma once

// A database left in write-ahead-log mode by another tool that ended without closing it: part of
// what it holds is only in the "-wal" file beside it, and the main file alone lacks it.

#include "platform/Database.h"
#include "support/CopyFiles.h"

#include <QFile>
#include <QString>
#include <QTest>

#include <functional>

namespace testsupport {

// Switches the database at path (keyed with password) to write-ahead logging, runs write on it
// with the log never folded into the file, and leaves the file and its "-wal" as they stood then
// (as a tool killed at that moment leaves them; closing would have folded the log in).
inline void leaveWithLog(const QString& path, const QString& password,
                         const std::function<void(platform::Database&)>& write)
{
    const QString held = path + QStringLiteral(".held");
    {
        platform::Database db = platform::Database::open(path, password);
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA journal_mode = WAL")).toString(),
                 QStringLiteral("wal"));
        db.scalar(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
        write(db);
        QVERIFY(copyFile(path, held));
        QVERIFY(copyFile(path + QStringLiteral("-wal"), held + QStringLiteral("-wal")));
    }
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(held, path));
    QFile::remove(path + QStringLiteral("-shm"));
    QVERIFY(QFile::rename(held + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
    QVERIFY(QFile(path + QStringLiteral("-wal")).size() > 0);
}

} // namespace testsupport
