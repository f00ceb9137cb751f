#pragma once

// Names that hide or fake what they show, and ordinary names that must pass, for the tables that
// try the name rule on every way a name comes in.

#include <QString>
#include <QVector>

namespace testsupport {

struct TestName {
    const char* tag;
    QString name;
    bool hidden = false; // refused for a hidden character (else for showing nothing)
};

// One character of the given code point (two UTF-16 units above U+FFFF). Not fromUcs4, which
// takes a leading U+FEFF for a byte-order mark and drops it.
inline QString codePoint(char32_t c)
{
    if (QChar::requiresSurrogates(c))
        return QString(QChar(QChar::highSurrogate(c))) + QChar(QChar::lowSurrogate(c));
    return QString(QChar(char16_t(c)));
}

// "Sh", the character, "op": the name shows as "Shop" (or nearly).
inline QString around(const QString& middle)
{
    return QStringLiteral("Sh") + middle + QStringLiteral("op");
}

// Names the rule refuses: a hidden character inside an ordinary name, or no visible character.
inline QVector<TestName> hostileNames()
{
    QVector<TestName> names;
    const std::pair<const char*, char32_t> hidden[] = {
        {"NUL", 0x0000},
        {"CR", 0x000D},
        {"LF", 0x000A},
        {"tab", 0x0009},
        {"escape", 0x001B},
        {"delete", 0x007F},
        {"next line", 0x0085},
        {"line separator", 0x2028},
        {"paragraph separator", 0x2029},
        {"LRM", 0x200E},
        {"RLM", 0x200F},
        {"ALM", 0x061C},
        {"LRE", 0x202A},
        {"RLE", 0x202B},
        {"PDF", 0x202C},
        {"LRO", 0x202D},
        {"RLO", 0x202E},
        {"LRI", 0x2066},
        {"RLI", 0x2067},
        {"FSI", 0x2068},
        {"PDI", 0x2069},
        {"zero-width space", 0x200B},
        {"zero-width joiner", 0x200D},
        {"word joiner", 0x2060},
        {"byte-order mark", 0xFEFF},
        {"soft hyphen", 0x00AD},
        {"U+206F", 0x206F},
        {"tag letter A", 0xE0041},
    };
    for (const auto& [tag, c] : hidden)
        names.append({tag, around(codePoint(c)), true});
    names.append({"lone high surrogate", around(QChar(char16_t(0xD83D))), true});
    names.append({"lone low surrogate", around(QChar(char16_t(0xDD11))), true});
    const std::pair<const char*, QString> blank[] = {
        {"Hangul filler only", codePoint(0x3164)},
        {"Braille blank only", codePoint(0x2800)},
        {"Hangul jamo fillers", codePoint(0x115F) + codePoint(0x1160)},
        {"halfwidth Hangul fillers", codePoint(0xFFA0) + codePoint(0xFFA0)},
        {"fillers between blanks", codePoint(0x3164) + QStringLiteral(" ") + codePoint(0x2800)},
        {"combining mark only", codePoint(0x0301)},
    };
    for (const auto& [tag, name] : blank)
        names.append({tag, name, false});
    return names;
}

// Names every way in takes as they are.
inline QVector<TestName> ordinaryNames()
{
    return {
        {"accented letters", QString::fromUtf8("Caf\u00E9 Zo\u00EB \u00C5s")},
        {"accent as a combining mark", QStringLiteral("Cafe") + codePoint(0x0301)},
        {"CJK", QString::fromUtf8("\u6771\u4EAC \u672C\u5E97")},
        {"apostrophe", QStringLiteral("O'Brien's")},
        {"hyphen", QStringLiteral("North-East")},
        {"digits", QStringLiteral("Door 42")},
        {"emoji", QStringLiteral("Key ") + codePoint(0x1F511)},
    };
}

// 29 letters and an emoji: 31 UTF-16 units. Where a name is cut to 30, the emoji goes whole.
inline QString twentyNineAndEmoji()
{
    return QString(29, QLatin1Char('L')) + codePoint(0x1F511);
}

} // namespace testsupport
