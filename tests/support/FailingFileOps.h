#pragma once

#include "platform/FileOps.h"

#include <QString>
#include <QStringList>

namespace testsupport {

// The file operations with one chosen step made to fail: the n-th call (counted from 1) of one kind
// ("copy", "rename" (also a rename that never replaces or leaves the folder unflushed), "remove"
// (also one that leaves the folder unflushed), "flush", "folder", "write",
// "syncdir": the flush of a folder's entries, also the one after each rename and remove, which is
// then made) throws a disk error, or with corruptCopy the n-th copy writes a shortened file.
// Installs itself for its lifetime; every call is recorded in calls().
class FailingFileOps final : public platform::FileOps {
public:
    explicit FailingFileOps(QString kind = {}, int nth = 0, bool corruptCopy = false);
    ~FailingFileOps() override;
    FailingFileOps(const FailingFileOps&) = delete;
    FailingFileOps& operator=(const FailingFileOps&) = delete;

    platform::FileDigest copyFile(const QString& from, const QString& to) override;
    void rename(const QString& from, const QString& to) override;
    void renameNoReplace(const QString& from, const QString& to) override;
    void flushFolder(const QString& folder) override;
    void remove(const QString& path) override;
    void renameUnflushed(const QString& from, const QString& to) override;
    void removeUnflushed(const QString& path) override;
    void makeFolder(const QString& path) override;
    void flush(const QString& path) override;
    void writeFile(const QString& path, const QByteArray& bytes) override;

    // How many calls of a kind were made.
    int count(const QString& kind) const { return m_calls.filter(kind + QLatin1Char(' ')).size(); }
    bool fired() const { return m_fired; }
    const QStringList& calls() const { return m_calls; }

private:
    bool failNow(const QString& kind, const QString& path);
    QString m_kind;
    int m_nth;
    bool m_corrupt;
    bool m_fired = false;
    QStringList m_calls;
};

} // namespace testsupport
