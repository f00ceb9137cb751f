#pragma once

#include "platform/FileOps.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>

namespace testsupport {

// The file operations with one chosen step made to fail: the n-th call (counted from 1) of one kind
// ("copy", "rename" (also a rename that never replaces or leaves the folder unflushed), "remove"
// (also one that leaves the folder unflushed), "flush", "folder", "write", "link",
// "syncdir": the flush of a folder's entries, also the one after each rename and remove, which is
// then made) throws a disk error, or with corruptCopy the n-th copy writes a shortened file.
// With a name, only calls whose path (the copy's target) holds it are counted: commands copy
// files side by side, and the n-th call of a file keeps its place whichever thread makes it, where
// the n-th call of all may be another file's in each run.
// Installs itself for its lifetime; every call is recorded in calls(). Calls may come from several
// threads at once.
class FailingFileOps final : public platform::FileOps {
public:
    explicit FailingFileOps(QString kind = {}, int nth = 0, bool corruptCopy = false,
                            QString name = {});
    ~FailingFileOps() override;
    FailingFileOps(const FailingFileOps&) = delete;
    FailingFileOps& operator=(const FailingFileOps&) = delete;

    platform::FileDigest copyFile(const QString& from, const QString& to,
                                  platform::CopyFlush flush) override;
    void rename(const QString& from, const QString& to) override;
    void renameNoReplace(const QString& from, const QString& to) override;
    void link(const QString& from, const QString& to) override;
    void flushFolder(const QString& folder) override;
    void remove(const QString& path) override;
    void renameUnflushed(const QString& from, const QString& to) override;
    void removeUnflushed(const QString& path) override;
    void makeFolder(const QString& path) override;
    void flush(const QString& path) override;
    void writeFile(const QString& path, const QByteArray& bytes) override;

    // From now on every link is refused, as a file system without hard links refuses it (apart
    // from the one chosen failure, and not counted as it).
    void refuseLinks() { m_refuseLinks = true; }

    // How many calls of a kind were made.
    int count(const QString& kind) const;
    bool fired() const;
    QStringList calls() const;

private:
    bool failNow(const QString& kind, const QString& path);
    const QString m_kind;
    const int m_nth;
    const bool m_corrupt;
    const QString m_name;
    std::atomic<bool> m_refuseLinks{false};
    mutable std::mutex m_mutex; // guards what follows
    int m_counted = 0;          // calls of m_kind (holding m_name) so far
    bool m_fired = false;
    QStringList m_calls;
};

} // namespace testsupport
