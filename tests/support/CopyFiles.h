#pragma once

#include <QString>

namespace testsupport {

// A new file to holding from's bytes with from's permissions, as QFile::copy makes it, but not
// flushed to disk: Qt's copy flushes every file, which a test's set-up copies never need and which
// costs most of their time on a slow disk. False when from cannot be read or to exists or cannot
// be written.
bool copyFile(const QString& from, const QString& to);

// Copies the plain files of folder from (not its sub-folders) into folder to; both end in '/'.
// False when one of them cannot be copied.
bool copyFolderFiles(const QString& from, const QString& to);

} // namespace testsupport
