#include "datastore/Descriptions.h"

#include "texts/TextTable.h"

namespace datastore {

bool isHiddenCharacter(QChar c)
{
    const char16_t u = c.unicode();
    switch (u) {
    case 0x061C: // arabic letter mark
    case 0x200E: // left-to-right mark
    case 0x200F: // right-to-left mark
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        break;
    }
    // Embeddings and overrides (U+202A-U+202E) and isolates (U+2066-U+2069).
    if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
        return true;
    return c.category() == QChar::Other_Control;
}

DescriptionFault descriptionFault(const QString& description, int maxLength)
{
    if (description.isEmpty())
        return DescriptionFault::Empty;
    for (QChar c : description) {
        if (isHiddenCharacter(c))
            return DescriptionFault::HiddenCharacter;
    }
    if (description.size() > maxLength)
        return DescriptionFault::TooLong;
    return DescriptionFault::None;
}

QString descriptionFaultText(DescriptionFault fault, int maxLength)
{
    switch (fault) {
    case DescriptionFault::TooLong:
        return texts::LangText(2991).arg(maxLength);
    case DescriptionFault::HiddenCharacter:
        return texts::LangText(2992);
    case DescriptionFault::None:
    case DescriptionFault::Empty:
        break;
    }
    return {};
}

QString withHiddenCharactersShown(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!isHiddenCharacter(c))
            out.append(c);
        else if (u < 0x20)
            out.append(QChar(static_cast<char16_t>(0x2400 + u))); // the control pictures
        else if (u == 0x7F)
            out.append(QChar(u'\u2421'));
        else
            out.append(QStringLiteral("<U+%1>").arg(QString::number(uint(u), 16).toUpper().rightJustified(4, QLatin1Char('0'))));
    }
    return out;
}

} // namespace datastore
