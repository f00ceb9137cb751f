#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace datastore {

struct TreeAccount {
    QString key;              // "A" + position in the index
    QString text;             // Index.Description
    QStringList locks;        // "<DoorNo> : <Description>" in door-number order
    QString duplicateWarning; // the message to show for this account, empty when none
    QString error;            // why this account's locks could not be read, empty when fine
};

struct TreeContent {
    QVector<TreeAccount> accounts;
    bool noAccounts = false;
    QString error; // the index database could not be read
};

// Reads the index and every account database into the tree's content (the widget is the shell's).
TreeContent ReadAccountTree();

} // namespace datastore
