#include "datastore/Descriptions.h"

#include "texts/TextTable.h"

#include <QTextBoundaryFinder>

namespace datastore {

namespace {

// Calls f(code point, is a lone surrogate) for each character of text.
template <typename F> void forEachCodePoint(const QString& text, F f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text[i + 1]), false);
            ++i;
        } else {
            f(char32_t(c.unicode()), c.isSurrogate());
        }
    }
}

// Letters and signs that are drawn blank.
bool isBlankLetter(char32_t c)
{
    switch (c) {
    case 0x115F: // Hangul choseong filler
    case 0x1160: // Hangul jungseong filler
    case 0x3164: // Hangul filler
    case 0xFFA0: // halfwidth Hangul filler
    case 0x2800: // Braille pattern blank
        return true;
    default:
        return false;
    }
}

QString codePointText(char32_t c)
{
    return QStringLiteral("<U+%1>").arg(
        QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

} // namespace

bool isHiddenCharacter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Surrogate:
        return true;
    default:
        return false;
    }
}

bool looksBlank(char32_t c)
{
    if (isBlankLetter(c))
        return true;
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return isHiddenCharacter(c);
    }
}

DescriptionFault descriptionFault(const QString& description, int maxLength)
{
    if (description.isEmpty())
        return DescriptionFault::Empty;
    bool hidden = false;
    bool visible = false;
    forEachCodePoint(description, [&](char32_t c, bool loneSurrogate) {
        if (loneSurrogate || isHiddenCharacter(c))
            hidden = true;
        else if (!looksBlank(c))
            visible = true;
    });
    if (hidden)
        return DescriptionFault::HiddenCharacter;
    if (!visible)
        return DescriptionFault::NothingVisible;
    if (description.size() > maxLength)
        return DescriptionFault::TooLong;
    return DescriptionFault::None;
}

QString cutAtCharacter(const QString& text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    if (maxLength <= 0)
        return {};
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(maxLength);
    qsizetype end = maxLength;
    if (!characters.isAtBoundary())
        end = qMax<qsizetype>(0, characters.toPreviousBoundary());
    return text.left(end);
}

QString descriptionFaultText(DescriptionFault fault, int maxLength)
{
    switch (fault) {
    case DescriptionFault::TooLong:
        return texts::LangText(2991).arg(maxLength);
    case DescriptionFault::HiddenCharacter:
        return texts::LangText(2992);
    case DescriptionFault::NothingVisible:
        return texts::LangText(3163);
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
    forEachCodePoint(text, [&out](char32_t c, bool loneSurrogate) {
        if (!loneSurrogate && !isHiddenCharacter(c) && !isBlankLetter(c)) {
            if (QChar::requiresSurrogates(c)) {
                out.append(QChar(QChar::highSurrogate(c)));
                out.append(QChar(QChar::lowSurrogate(c)));
            } else {
                out.append(QChar(char16_t(c)));
            }
        } else if (c < 0x20)
            out.append(QChar(static_cast<char16_t>(0x2400 + c))); // the control pictures
        else if (c == 0x7F)
            out.append(QChar(u'\u2421'));
        else
            out.append(codePointText(c));
    });
    return out;
}

QString nameWayText(NameWay way)
{
    switch (way) {
    case NameWay::NewAccount:
        return texts::LangText(3164);
    case NameWay::NewLock:
        return texts::LangText(3165);
    case NameWay::Rename:
        return texts::LangText(3166);
    case NameWay::ImportAccountFile:
        return texts::LangText(3167);
    case NameWay::ImportFromIndex:
        return texts::LangText(3168);
    case NameWay::Restore:
        return texts::LangText(3169);
    case NameWay::ImportCsv:
        return texts::LangText(3170);
    case NameWay::ImportLockFile:
        return texts::LangText(3171);
    }
    return {};
}

QString nameRefusal(NameWay way, DescriptionFault fault, const QString& name, int maxLength,
                    const NamePlace& place)
{
    const QString shown = withHiddenCharactersShown(name);
    const QString why = descriptionFaultText(fault, maxLength);
    if (place.file.isEmpty())
        return texts::LangText(3160).arg(nameWayText(way), shown, why);
    return texts::LangText(place.databaseRow ? 3162 : 3161)
        .arg(nameWayText(way), place.file, QString::number(place.line), shown, why);
}

} // namespace datastore
