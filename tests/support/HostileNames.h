#pragma once

// Names that hide or fake what they show, and ordinary names that must pass, for the tables that
// try the name rule on every way a name comes in. Each name carries what the rule says of it.

#include "datastore/Descriptions.h"

#include <QString>
#include <QVector>

namespace testsupport {

struct TestName {
    const char* tag;
    QString name;
    datastore::DescriptionFault fault = datastore::DescriptionFault::None;
};

// One character of the given code point (two UTF-16 units above U+FFFF). Not fromUcs4, which
// takes a leading U+FEFF for a byte-order mark and drops it.
inline QString codePoint(char32_t c)
{
    if (QChar::requiresSurrogates(c))
        return QString(QChar(QChar::highSurrogate(c))) + QChar(QChar::lowSurrogate(c));
    return QString(QChar(char16_t(c)));
}

// The code points one after the other.
inline QString codePoints(std::initializer_list<char32_t> cs)
{
    QString out;
    for (char32_t c : cs)
        out += codePoint(c);
    return out;
}

// "Sh", the character, "op": the name shows as "Shop" (or nearly).
inline QString around(const QString& middle)
{
    return QStringLiteral("Sh") + middle + QStringLiteral("op");
}

// Samples of writing that needs an invisible character in its place.
inline QString persianBookshop() // "ketab-forushi": the non-joiner keeps BEH from joining FEH
{
    return codePoints(
        {0x06A9, 0x062A, 0x0627, 0x0628, 0x200C, 0x0641, 0x0631, 0x0648, 0x0634, 0x06CC});
}
inline QString persianBook()
{
    return codePoints({0x06A9, 0x062A, 0x0627, 0x0628});
}
inline QString devanagariRaksha(char32_t joiner) // "raksha": KA, virama, joiner, SSA
{
    return codePoints({0x0930, 0x0915, 0x094D, joiner, 0x0937, 0x093E});
}
inline QString familyEmoji() // man, ZWJ, woman, ZWJ, girl
{
    return codePoints({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467});
}
inline QString englandFlag() // black flag, the tags g b e n g, cancel tag
{
    return codePoints({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F});
}
// The text in tag characters (each ASCII character moved to its tag), and the cancel tag.
inline QString inTags(const char* text)
{
    QString out;
    for (const char* c = text; *c; ++c)
        out += codePoint(0xE0000 + char32_t(*c));
    return out + codePoint(0xE007F);
}

// Names the rule refuses: a hidden character inside an ordinary name, a joiner or tag where no
// writing needs it, or no visible character.
inline QVector<TestName> hostileNames()
{
    using datastore::DescriptionFault;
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
        {"word joiner", 0x2060},
        {"byte-order mark", 0xFEFF},
        {"U+206F", 0x206F},
    };
    for (const auto& [tag, c] : hidden)
        names.append({tag, around(codePoint(c)), DescriptionFault::HiddenCharacter});
    names.append({"lone high surrogate", around(QChar(char16_t(0xD83D))),
                  DescriptionFault::HiddenCharacter});
    names.append(
        {"lone low surrogate", around(QChar(char16_t(0xDD11))), DescriptionFault::HiddenCharacter});
    // Between two Latin letters a joiner joins nothing: "Shop" and "Sh<ZWJ>op" look the same.
    names.append(
        {"zero-width joiner", around(codePoint(0x200D)), DescriptionFault::MisplacedCharacter});
    names.append(
        {"tag letter A", around(codePoint(0xE0041)), DescriptionFault::MisplacedCharacter});
    // Tags after an emoji that is no black flag hide a text that nothing shows.
    names.append({"a command in tags after an emoji",
                  QStringLiteral("Front") + codePoint(0x1F600) + inTags("rm -rf"),
                  DescriptionFault::MisplacedCharacter});
    names.append({"tags after a black flag that spell no subdivision",
                  QStringLiteral("Pub") + codePoint(0x1F3F4) + inTags("rmrfall"),
                  DescriptionFault::MisplacedCharacter});
    const std::pair<const char*, QString> blank[] = {
        {"Hangul filler only", codePoint(0x3164)},
        {"Braille blank only", codePoint(0x2800)},
        {"Hangul jamo fillers", codePoint(0x115F) + codePoint(0x1160)},
        {"halfwidth Hangul fillers", codePoint(0xFFA0) + codePoint(0xFFA0)},
        {"fillers between blanks", codePoint(0x3164) + QStringLiteral(" ") + codePoint(0x2800)},
        {"combining mark only", codePoint(0x0301)},
    };
    for (const auto& [tag, name] : blank)
        names.append({tag, name, DescriptionFault::NothingVisible});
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
        {"soft hyphen", QStringLiteral("Haupt") + codePoint(0x00AD) + QStringLiteral("eingang")},
    };
}

// The writing of scripts and emoji that needs a joiner, a tag, a selector or a sign where it
// stands: every way in keeps them.
inline QVector<TestName> scriptNames()
{
    return {
        {"Persian with a non-joiner", persianBookshop()},
        {"Devanagari conjunct with a joiner", devanagariRaksha(0x200D)},
        {"Devanagari with a non-joiner after the virama", devanagariRaksha(0x200C)},
        {"family emoji", QStringLiteral("Family ") + familyEmoji()},
        {"emoji with a skin tone in a sequence",
         QStringLiteral("Desk ") + codePoints({0x1F469, 0x1F3FD, 0x200D, 0x1F4BB})},
        {"rainbow flag", QStringLiteral("Club ") + codePoints({0x1F3F3, 0xFE0F, 0x200D, 0x1F308})},
        {"flag of tags", QStringLiteral("Pub ") + englandFlag()},
        {"flag of regional indicators", QStringLiteral("Haus ") + codePoints({0x1F1E9, 0x1F1EA})},
        {"emoji with a variation selector", QStringLiteral("Love ") + codePoints({0x2764, 0xFE0F})},
        {"Arabic number sign and digits",
         QStringLiteral("Room ") + codePoints({0x0600, 0x0661, 0x0662, 0x0663})},
        {"Vietnamese with two marks on a letter",
         codePoints({0x0056, 0x0069, 0x0065, 0x0323, 0x0302, 0x0074})},
        {"Tibetan stack", codePoints({0x0F56, 0x0F66, 0x0F92, 0x0FB2, 0x0F74, 0x0F56, 0x0F66})},
        // Ra, joiner, virama, ya: the ya-phala below the ra, not the reph above the ya.
        {"Bengali ra with ya-phala", codePoints({0x09B0, 0x200D, 0x09CD, 0x09AF, 0x09BE, 0x09AC})},
        // A virama and a joiner at the end of a word: the older spelling of the chillu n.
        {"Malayalam chillu with a joiner", codePoints({0x0D1C, 0x0D2F, 0x0D28, 0x0D4D, 0x200D})},
        // A joiner before the al-lakuna: the touching conjunct.
        {"Sinhala conjunct with a joiner", codePoints({0x0D9A, 0x200D, 0x0DCA, 0x0DC0})},
    };
}

// Joiners, tags, selectors and signs that no writing needs where they stand, the invisible
// characters that are not plain format characters, and marks stacked on one letter: every way in
// refuses them.
inline QVector<TestName> misplacedNames()
{
    using datastore::DescriptionFault;
    const DescriptionFault misplaced = DescriptionFault::MisplacedCharacter;
    const DescriptionFault hidden = DescriptionFault::HiddenCharacter;
    const QString key = codePoint(0x1F511);
    return {
        {"non-joiner between Latin letters", around(codePoint(0x200C)), misplaced},
        {"non-joiner at the start", codePoint(0x200C) + persianBook(), misplaced},
        {"non-joiner at the end", persianBook() + codePoint(0x200C), misplaced},
        {"non-joiner doubled", persianBook() + codePoints({0x200C, 0x200C, 0x0641}), misplaced},
        {"non-joiner after a letter that does not join",
         codePoints({0x0628, 0x0631, 0x200C, 0x0641}), DescriptionFault::NeedlessNonJoiner},
        // "ahu-ha": waw never joins the heh after it, so the non-joiner shows nothing.
        {"Persian non-joiner that changes nothing",
         codePoints({0x0622, 0x0647, 0x0648, 0x200C, 0x0647, 0x0627}),
         DescriptionFault::NeedlessNonJoiner},
        {"joiner at the start", codePoint(0x200D) + key, misplaced},
        {"joiner at the end", QStringLiteral("Key ") + key + codePoint(0x200D), misplaced},
        {"joiner doubled", codePoints({0x1F468, 0x200D, 0x200D, 0x1F469}), misplaced},
        {"joiner after a virama at the end", codePoints({0x0930, 0x0915, 0x094D, 0x200D}),
         misplaced},
        {"joiner alone", codePoint(0x200D), misplaced},
        {"tags without an emoji", QStringLiteral("Pub") + codePoints({0xE0067, 0xE0062, 0xE007F}),
         misplaced},
        {"tags without the cancel tag",
         QStringLiteral("Pub ") + codePoints({0x1F3F4, 0xE0067, 0xE0062}), misplaced},
        {"cancel tag alone", QStringLiteral("Pub") + codePoint(0xE007F), misplaced},
        {"cancel tag doubled",
         QStringLiteral("Pub ") + codePoints({0x1F3F4, 0xE0067, 0xE007F, 0xE007F}), misplaced},
        {"variation selector first", codePoint(0xFE0F) + QStringLiteral("Shop"), misplaced},
        {"variation selector doubled",
         QStringLiteral("Love ") + codePoints({0x2764, 0xFE0F, 0xFE0F}), misplaced},
        {"number sign without digits", codePoint(0x0600) + QStringLiteral("Shop"), misplaced},
        {"number sign at the end", QStringLiteral("Room ") + codePoint(0x0600), misplaced},
        {"combining grapheme joiner", around(codePoint(0x034F)), hidden},
        {"language tag", around(codePoint(0xE0001)), hidden},
        {"invisible times", around(codePoint(0x2062)), hidden},
        {"interlinear annotation", around(codePoint(0xFFF9)), hidden},
        {"Mongolian vowel separator", around(codePoint(0x180E)), hidden},
        {"Khmer inherent vowel", around(codePoint(0x17B4)), hidden},
        {"shorthand format control", around(codePoint(0x1BCA0)), hidden},
        {"five marks on one letter",
         QStringLiteral("Cafe") + codePoints({0x0301, 0x0300, 0x0302, 0x0303, 0x0308}),
         DescriptionFault::StackedMarks},
        {"a mark doubled", QStringLiteral("Cafe") + codePoints({0x0301, 0x0301}),
         DescriptionFault::StackedMarks},
    };
}

// One letter carrying 40 combining marks: one character of 41 UTF-16 units, so no cut to 30 (or
// 40) leaves any of it.
inline QString letterWithFortyMarks()
{
    return QStringLiteral("e") + QString(40, QChar(0x0301));
}

// 29 letters and an emoji: 31 UTF-16 units. Where a name is cut to 30, the emoji goes whole.
inline QString twentyNineAndEmoji()
{
    return QString(29, QLatin1Char('L')) + codePoint(0x1F511);
}

} // namespace testsupport
