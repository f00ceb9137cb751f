#pragma once

#include <QString>

// The English wordings the system itself fixes for the users subsystem. They are part of what the
// program does and are shown exactly as written here: they are not in the text table and are
// never translated. The program's own messages, which a language can replace, are read through
// texts::LangText (data/language/English.tsv).
namespace users::fixed {

// The door grid's add on a VS2 lock (warning boxes, both titled VS2LockTitle).
inline const QString VS2LockTitle = QStringLiteral("VS2 Lock");
inline const QString VS2NeedsProxCard =
    QStringLiteral("This User must have a PROX Card to be added to the VS2 Lock.");
inline const QString VS2NoSupervisorLevels =
    QStringLiteral("The VS2 Lock does not support supervisor levels.");

// The slot chooser of the door grid's add and of the bulk add: its caption, and the door grid's
// prompt, built as DoorGridPromptStart, the lock's description, DoorGridPromptDoor, the door
// number and DoorGridPromptEnd (one sentence over four lines).
inline const QString AddUserCaption = QStringLiteral("Add User");
inline const QString DoorGridPromptStart = QStringLiteral("Select the user number in\nLock: ");
inline const QString DoorGridPromptDoor = QStringLiteral("\nDoor Number: ");
inline const QString DoorGridPromptEnd = QStringLiteral("\nthat this user will be added to.");

// The door chooser of the bulk add (%1 and %2: the first and last selected user).
inline const QString SelectDoorCaption = QStringLiteral("Select Door Number");
inline const QString AddSelectedUsersPrompt =
    QStringLiteral("Add Selected Users %1 through %2 to which Door?");

// The door grid's hidden typed word.
inline const QString HiddenWordNotice =
    QStringLiteral("Glfgsi how come you didn't find this one! ");

} // namespace users::fixed
