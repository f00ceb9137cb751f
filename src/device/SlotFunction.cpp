/*
 * Reads a slot's stored command as a function number and turns it back into grid text.
 * functionDisplayText does no parsing of its own: it switches on slotFunction's result, so both
 * agree on what a value means. Nothing is kept between calls.
 */
#include "device/SlotFunction.h"

#include "texts/TextTable.h"

namespace device {

int slotFunction(const QVariant& command)
{
    if (!command.isValid() || command.isNull())
        return NoFunction;
    const QString text = command.toString().trimmed();
    if (text.isEmpty())
        return NoFunction;
    bool number = false;
    const int n = text.toInt(&number);
    // Text that parses as an integer is settled here and never compared with the names: "12" gives
    // 12, while "16" and "-3" give UnreadableFunction.
    if (number)
        return n >= 0 && n <= MaxSlotFunction ? n : UnreadableFunction;
    struct Name {
        int function;
        const QString& english;
        int textNo;
    };
    const Name names[] = {{ReceiveProgram, ReceiveProgramName, 1440},
                          {SendProgram, SendProgramName, 1437},
                          {ReceiveLog, ReceiveLogName, 1441}};
    for (const Name& name : names) {
        if (text == name.english)
            return name.function;
    }
    for (const Name& name : names) {
        const QString translated = texts::LangText(name.textNo).trimmed();
        if (!translated.isEmpty() && text == translated)
            return name.function;
    }
    return UnreadableFunction;
}

QString functionDisplayText(const QVariant& command)
{
    switch (slotFunction(command)) {
    case NoFunction:
        return QString();
    case ReceiveProgram:
        return texts::LangText(1440).isEmpty() ? ReceiveProgramName : texts::LangText(1440);
    case SendProgram:
        return texts::LangText(1437).isEmpty() ? SendProgramName : texts::LangText(1437);
    case ReceiveLog:
        return texts::LangText(1441).isEmpty() ? ReceiveLogName : texts::LangText(1441);
    // Functions 4 to 15 and UnreadableFunction land here and show the stored text untrimmed.
    default:
        return command.toString();
    }
}

} // namespace device
