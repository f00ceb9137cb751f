#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace testsupport {

// The files a fixture makes step by step (an index, keyed accounts, lock tables of hundreds of
// rows, a backup of them), kept for the rest of the test program under the steps that made them,
// so that the next case taking the same steps copies the files instead of making them again. A copy
// keeps each database's salt: the key the program derived for the first one is found in its key
// cache for every copy, and the site is made once per program instead of once per case.
//
// A step is copied only while the folders hold exactly what the steps before left (the same names,
// modes and bytes); once anything else has written there, every later step of that fixture is made
// for real. Only files travel: what a step sets in the process (the current account, say) the
// fixture sets again itself, from the text the step gives back.
class FolderSteps {
public:
    // folders: the folders the steps write (each ends in '/'; they exist and are empty).
    explicit FolderSteps(QStringList folders);

    // Takes one step: copies what the same steps left when a case took them before, or else runs
    // make() and keeps what it left. make() gives back a text (an account's file name, say) that
    // is kept with the files and given back again by every copy; an empty text keeps nothing, for a
    // step that failed.
    QString take(const QString& step, const std::function<QString()>& make);

    // Whether the last step was a copy.
    bool copied() const { return m_copied; }

private:
    QStringList m_folders;
    QString m_steps;      // the steps taken so far, one per line
    QByteArray m_left;    // the folders' digest as the last step left them
    bool m_onOwn = false; // something else wrote there: no more copies
    bool m_copied = false;
};

// Makes to hold a copy of every file and folder under from (to is made when missing), file modes
// kept. False when something could not be copied or is neither a plain file nor a folder.
bool copyFolderTree(const QString& from, const QString& to);

} // namespace testsupport
