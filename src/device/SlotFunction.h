#pragma once

#include <QString>
#include <QVariant>

namespace device {

// The three slot functions under the names the pop-up commands store.
inline const QString ReceiveProgramName = QStringLiteral("Receive Program from Lock");
inline const QString SendProgramName = QStringLiteral("Send Program to Lock");
inline const QString ReceiveLogName = QStringLiteral("Receive Log");

enum SlotFunctionNo { NoFunction = 0, ReceiveProgram = 1, SendProgram = 2, ReceiveLog = 3 };
// The highest function number a slot may carry (the device's function byte keeps 4 bits for it).
constexpr int MaxSlotFunction = 15;
// What slotFunction() gives for a stored value that names no function it knows.
constexpr int UnreadableFunction = -1;

// The function number of a slot's stored Command: 1, 2 or 3 for the number, the English name or
// the language's text 1440, 1437 or 1441; 0 for Null, empty (blanks only) or "0"; another whole
// number up to 15 is that function; anything else is UnreadableFunction. Every reader of Command
// goes through this one function.
int slotFunction(const QVariant& command);

// True when the stored Command gives the slot a function (1 to 15).
inline bool hasFunction(const QVariant& command)
{
    return slotFunction(command) > 0;
}

// The text the grid shows for a stored Command: the language's text of functions 1 to 3, empty for
// none, the stored text as it is otherwise.
QString functionDisplayText(const QVariant& command);

} // namespace device
