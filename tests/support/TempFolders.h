#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A fresh program folder and data folder for one test, removed afterwards. Installs the program
// folder as the process's (platform::programFolder) for its lifetime.
class TempFolders {
public:
    TempFolders();
    ~TempFolders();
    QString programDir() const; // ends in '/'
    QString dataDir() const;    // ends in '/'
    QString root() const;

private:
    QTemporaryDir m_root;
};

} // namespace testsupport
