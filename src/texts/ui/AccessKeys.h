#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace texts {

// The access key (the character after a single '&') of a caption, in lower case; a null character
// for a caption without one. "&&" is a plain ampersand.
QChar accessKey(const QString& caption);

// One group of captions whose access keys work together: the controls of a window with its menu
// bars' titles, or the items of one of its menus. Only what is not hidden counts.
struct AccessKeyScope {
    QString name;
    QStringList captions;
    QStringList owners; // the object name of each caption's control, label, box, tab or item
};
// The scopes of a window: its own controls (not those of its windows of their own or of the child
// windows in its work area) with the titles of its menu bars, and each of its menus.
QList<AccessKeyScope> accessKeyScopes(QWidget* window);

// Gives every caption of each scope of the window an access key of its own. Where two share one,
// the one whose key begins its caption, else a word of it, keeps it; the other takes the first
// free character of its own caption (the first letters of its words first), or none when every
// one is taken. Only the '&' moves: the words stay as the language gives them.
void uniqueAccessKeys(QWidget* window);

} // namespace texts
