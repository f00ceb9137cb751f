#include "datastore/Descriptions.h"

#include "texts/TextTable.h"

#include <QTextBoundaryFinder>
#include <QVector>

#include <algorithm>
#include <iterator>
#include <optional>

namespace datastore {

namespace {

constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kSoftHyphen = 0x00AD;
constexpr char32_t kEmojiPresentation = 0xFE0F;
constexpr char32_t kCancelTag = 0xE007F;

struct CodePoint {
    char32_t c = 0;
    bool loneSurrogate = false;
};

QVector<CodePoint> codePointsOf(const QString& text)
{
    QVector<CodePoint> out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.append({QChar::surrogateToUcs4(c, text[i + 1]), false});
            ++i;
        } else {
            out.append({char32_t(c.unicode()), c.isSurrogate()});
        }
    }
    return out;
}

struct Range {
    char32_t first;
    char32_t last;
};

// Extended_Pictographic of the Unicode 15.0 emoji data: the characters an emoji ZWJ sequence and
// an emoji tag sequence are built from (the ranges include code points kept for future emoji).
constexpr Range kExtendedPictographic[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C},   {0x2049, 0x2049},
    {0x2122, 0x2122},   {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},
    {0x231A, 0x231B},   {0x2328, 0x2328},   {0x2388, 0x2388},   {0x23CF, 0x23CF},
    {0x23E9, 0x23F3},   {0x23F8, 0x23FA},   {0x24C2, 0x24C2},   {0x25AA, 0x25AB},
    {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FE},   {0x2600, 0x2605},
    {0x2607, 0x2612},   {0x2614, 0x2685},   {0x2690, 0x2705},   {0x2708, 0x2712},
    {0x2714, 0x2714},   {0x2716, 0x2716},   {0x271D, 0x271D},   {0x2721, 0x2721},
    {0x2728, 0x2728},   {0x2733, 0x2734},   {0x2744, 0x2744},   {0x2747, 0x2747},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},
    {0x2763, 0x2767},   {0x2795, 0x2797},   {0x27A1, 0x27A1},   {0x27B0, 0x27B0},
    {0x27BF, 0x27BF},   {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x2B1B, 0x2B1C},
    {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x3030, 0x3030},   {0x303D, 0x303D},
    {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F000, 0x1F0FF}, {0x1F10D, 0x1F10F},
    {0x1F12F, 0x1F12F}, {0x1F16C, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F1AD, 0x1F1E5}, {0x1F201, 0x1F20F}, {0x1F21A, 0x1F21A},
    {0x1F22F, 0x1F22F}, {0x1F232, 0x1F23A}, {0x1F23C, 0x1F23F}, {0x1F249, 0x1F3FA},
    {0x1F400, 0x1F53D}, {0x1F546, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F774, 0x1F77F},
    {0x1F7D5, 0x1F7FF}, {0x1F80C, 0x1F80F}, {0x1F848, 0x1F84F}, {0x1F85A, 0x1F85F},
    {0x1F888, 0x1F88F}, {0x1F8AE, 0x1F8FF}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945},
    {0x1F947, 0x1FAFF}, {0x1FC00, 0x1FFFD},
};

bool inRanges(char32_t c, const Range* first, const Range* last)
{
    const Range* after =
        std::upper_bound(first, last, c, [](char32_t v, const Range& r) { return v < r.first; });
    return after != first && c <= std::prev(after)->last;
}

bool isExtendedPictographic(char32_t c)
{
    return inRanges(c, std::begin(kExtendedPictographic), std::end(kExtendedPictographic));
}

// The five skin tones that may follow an emoji.
bool isEmojiModifier(char32_t c)
{
    return c >= 0x1F3FB && c <= 0x1F3FF;
}

// The selectors that choose a form of the character before them (text or emoji presentation,
// a standardized or an ideographic variant, a Mongolian letter form).
bool isVariationSelector(char32_t c)
{
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
           (c >= 0x180B && c <= 0x180D) || c == 0x180F;
}

// The tag characters: the tag letters, digits and signs, and the cancel tag.
bool isTag(char32_t c)
{
    return c >= 0xE0020 && c <= kCancelTag;
}

constexpr char32_t kBlackFlag = 0x1F3F4;

bool isTagLetter(char32_t c) // the tag forms of a to z
{
    return c >= 0xE0061 && c <= 0xE007A;
}

bool isTagDigit(char32_t c) // the tag forms of 0 to 9
{
    return c >= 0xE0030 && c <= 0xE0039;
}

// The prepended concatenation marks: signs drawn over or around the number that follows them
// (the Arabic number sign U+0600, the end of ayah U+06DD, the Kaithi number sign); the Syriac
// abbreviation mark U+070F spans the letters after it.
bool isNumberSign(char32_t c)
{
    return (c >= 0x0600 && c <= 0x0605) || c == 0x06DD || c == 0x070F || c == 0x0890 ||
           c == 0x0891 || c == 0x08E2 || c == 0x110BD || c == 0x110CD;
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

// Code points that Unicode reserves to be drawn as nothing and that are no format characters:
// the combining grapheme joiner, the Khmer inherent vowels, and the unassigned default-ignorable
// code points (which a later Unicode may fill with more invisible characters).
bool isInvisibleOtherwise(char32_t c)
{
    return c == 0x034F || c == 0x17B4 || c == 0x17B5 || c == 0x2065 ||
           (c >= 0xFFF0 && c <= 0xFFF8) || c == 0xE0000 || (c >= 0xE0002 && c <= 0xE001F) ||
           (c >= 0xE0080 && c <= 0xE00FF) || (c >= 0xE01F0 && c <= 0xE0FFF);
}

bool isLetter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
        return true;
    default:
        return false;
    }
}

bool isMark(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// The canonical combining class of a virama (a killer of the inherent vowel).
constexpr unsigned char kViramaClass = 9;

// What a code point is in its place in a name.
enum class Place {
    Visible,   // draws something of its own
    Blank,     // draws a blank or only changes the character before it
    Kept,      // draws nothing, but the writing needs it where it stands
    Hidden,    // hides or changes what the text shows, wherever it stands
    Misplaced, // needed in one place only, and not standing there
    Needless,  // a non-joiner after a letter that never joins the next: a twin of the name without
    Stacked,   // a combining mark past the fourth on one character, or the mark before it again
};

// The most combining marks one character may carry: enough for every script's stacks (Tibetan,
// Hebrew with its points and accents); more pile up over the lines around the name.
constexpr int kMostMarks = 4;

// The name rule applied to each code point of a name in its context. The contexts for the
// joiners follow Unicode's identifier rules (UTS #31): a non-joiner between two letters that
// join (Arabic, Syriac, N'Ko, Mongolian, ...) or, like a joiner, after a virama (Devanagari and
// the other Brahmic scripts); a joiner also between the emoji of one ZWJ sequence (UTS #51).
class NameScan {
public:
    explicit NameScan(const QString& text) : m_points(codePointsOf(text))
    {
        m_places.resize(m_points.size());
        markTagSequences();
        for (qsizetype i = 0; i < m_points.size(); ++i) {
            if (!isTag(at(i)))
                m_places[i] = classify(i);
        }
        markStackedMarks();
    }

    qsizetype size() const { return m_points.size(); }
    const CodePoint& point(qsizetype i) const { return m_points[i]; }
    Place place(qsizetype i) const { return m_places[i]; }
    bool has(Place p) const { return m_places.contains(p); }

private:
    char32_t at(qsizetype i) const { return m_points[i].c; }

    // Each run of tag characters is kept whole when it is a subdivision flag (the black flag, a
    // subdivision code in tag characters, the cancel tag): the code is a region of two tag
    // letters or three tag digits and one to four tag letters or digits, so that no other text
    // can hide in tags after an emoji.
    void markTagSequences()
    {
        for (qsizetype s = 0; s < size();) {
            if (!isTag(at(s))) {
                ++s;
                continue;
            }
            qsizetype e = s;
            while (e + 1 < size() && isTag(at(e + 1)))
                ++e;
            const bool flag =
                s > 0 && at(s - 1) == kBlackFlag && at(e) == kCancelTag && isSubdivisionCode(s, e);
            for (qsizetype k = s; k <= e; ++k)
                m_places[k] = flag ? Place::Kept : Place::Misplaced;
            s = e + 1;
        }
    }

    // The tags from first up to (not including) end spell a subdivision code.
    bool isSubdivisionCode(qsizetype first, qsizetype end) const
    {
        const qsizetype length = end - first;
        qsizetype region = 0;
        if (length >= 3 && isTagLetter(at(first)) && isTagLetter(at(first + 1)))
            region = 2;
        else if (length >= 4 && isTagDigit(at(first)) && isTagDigit(at(first + 1)) &&
                 isTagDigit(at(first + 2)))
            region = 3;
        if (region == 0 || length - region > 4)
            return false;
        for (qsizetype k = first + region; k < end; ++k)
            if (!isTagLetter(at(k)) && !isTagDigit(at(k)))
                return false;
        return true;
    }

    // After Unicode's security guidance (UTS #39): no character carries more than four
    // nonspacing or enclosing marks, nor the same mark twice in a row (which shows as one).
    void markStackedMarks()
    {
        int inRow = 0;
        for (qsizetype i = 0; i < size(); ++i) {
            const QChar::Category category = QChar::category(at(i));
            if (m_places[i] != Place::Blank || m_points[i].loneSurrogate ||
                (category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing)) {
                inRow = 0;
                continue;
            }
            ++inRow;
            if (inRow > kMostMarks || (inRow > 1 && at(i) == at(i - 1)))
                m_places[i] = Place::Stacked;
        }
    }

    Place classify(qsizetype i) const
    {
        if (m_points[i].loneSurrogate)
            return Place::Hidden;
        const char32_t c = at(i);
        if (c == kZeroWidthNonJoiner) {
            if (betweenJoiningLetters(i) || afterVirama(i))
                return Place::Kept;
            return afterLetterThatDoesNotJoin(i) ? Place::Needless : Place::Misplaced;
        }
        if (c == kZeroWidthJoiner)
            return inEmojiSequence(i) || afterVirama(i) || beforeVirama(i) || endsChillu(i)
                       ? Place::Kept
                       : Place::Misplaced;
        if (isVariationSelector(c))
            return i > 0 && m_places[i - 1] == Place::Visible ? Place::Kept : Place::Misplaced;
        if (c == kSoftHyphen)
            return Place::Kept;
        if (isNumberSign(c))
            return beforeDigits(i) ? Place::Kept : Place::Misplaced;
        if (isInvisibleOtherwise(c))
            return Place::Hidden;
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Surrogate:
            return Place::Hidden;
        case QChar::Separator_Space:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_Enclosing:
            return Place::Blank;
        default:
            return isBlankLetter(c) ? Place::Blank : Place::Visible;
        }
    }

    // The characters on either side of the (non-)joiner at i, past the marks between (which are
    // transparent to joining), and whether they are of one script; nothing at the start or end.
    struct JoiningSides {
        char32_t before;
        char32_t after;
        bool oneScript;
    };
    std::optional<JoiningSides> joiningSides(qsizetype i) const
    {
        qsizetype before = i - 1;
        while (before >= 0 && QChar::joiningType(at(before)) == QChar::Joining_Transparent)
            --before;
        qsizetype after = i + 1;
        while (after < size() && QChar::joiningType(at(after)) == QChar::Joining_Transparent)
            ++after;
        if (before < 0 || after >= size())
            return std::nullopt;
        return JoiningSides{at(before), at(after),
                            QChar::script(at(before)) == QChar::script(at(after))};
    }

    static bool joinsBefore(char32_t c) // joins the letter before it
    {
        const QChar::JoiningType type = QChar::joiningType(c);
        return type == QChar::Joining_Dual || type == QChar::Joining_Right;
    }

    // A non-joiner between a letter that joins the one after it and a letter that joins the one
    // before it, of one script, with only marks (transparent to joining) between.
    bool betweenJoiningLetters(qsizetype i) const
    {
        const std::optional<JoiningSides> sides = joiningSides(i);
        if (!sides)
            return false;
        const QChar::JoiningType left = QChar::joiningType(sides->before);
        return (left == QChar::Joining_Dual || left == QChar::Joining_Left) &&
               joinsBefore(sides->after) && sides->oneScript;
    }

    // A non-joiner between a letter that never joins the one after it (a right-joining or a
    // non-joining letter) and a letter of the same script that joins the one before it: the two
    // are drawn apart anyway, so the name shows exactly as it does without the non-joiner.
    bool afterLetterThatDoesNotJoin(qsizetype i) const
    {
        const std::optional<JoiningSides> sides = joiningSides(i);
        if (!sides || !isLetter(sides->before))
            return false;
        const QChar::JoiningType left = QChar::joiningType(sides->before);
        return (left == QChar::Joining_Right || left == QChar::Joining_None) &&
               joinsBefore(sides->after) && sides->oneScript;
    }

    // A joiner between a consonant and the virama after it, before the next consonant: in Bengali
    // ra, joiner, virama, ya is ra with the ya-phala below (not the reph above the ya); in Sinhala
    // it makes the touching conjunct of the two consonants.
    bool beforeVirama(qsizetype i) const
    {
        if (i < 1 || i + 2 >= size())
            return false;
        const char32_t letter = at(i - 1);
        const char32_t virama = at(i + 1);
        const char32_t next = at(i + 2);
        if (!isLetter(letter) || !isLetter(next) || QChar::combiningClass(virama) != kViramaClass)
            return false;
        const QChar::Script script = QChar::script(letter);
        if (QChar::script(virama) != script || QChar::script(next) != script)
            return false;
        if (script == QChar::Script_Bengali)
            return letter == 0x09B0 && next == 0x09AF;
        return script == QChar::Script_Sinhala;
    }

    // A joiner after the virama of a Malayalam consonant that has a chillu form, at the end of a
    // word: the older spelling of the chillu letters (n, nn, r, l, ll, k standing alone).
    bool endsChillu(qsizetype i) const
    {
        if (i < 2 || at(i - 1) != 0x0D4D)
            return false;
        switch (at(i - 2)) {
        case 0x0D15:
        case 0x0D23:
        case 0x0D28:
        case 0x0D30:
        case 0x0D32:
        case 0x0D33:
            break;
        default:
            return false;
        }
        return i + 1 >= size() || (!isLetter(at(i + 1)) && !isMark(at(i + 1)));
    }

    // A joiner or non-joiner after a letter's virama (and the marks after it), followed by a
    // letter of the same script or a mark: it chooses how the consonants around it are drawn
    // (a conjunct, a half form, or the two apart).
    bool afterVirama(qsizetype i) const
    {
        qsizetype v = i - 1;
        while (v >= 0 && isMark(at(v)) && QChar::combiningClass(at(v)) != 0 &&
               QChar::combiningClass(at(v)) != kViramaClass)
            --v;
        if (v < 0 || QChar::combiningClass(at(v)) != kViramaClass)
            return false;
        qsizetype letter = v - 1;
        while (letter >= 0 && isMark(at(letter)))
            --letter;
        if (letter < 0 || !isLetter(at(letter)) || i + 1 >= size())
            return false;
        const char32_t next = at(i + 1);
        return isMark(next) || (isLetter(next) && QChar::script(next) == QChar::script(at(letter)));
    }

    // A joiner between two emoji of a ZWJ sequence (the one before may carry its presentation
    // selector, a skin tone or tags).
    bool inEmojiSequence(qsizetype i) const
    {
        qsizetype before = i - 1;
        while (before >= 0 && (at(before) == kEmojiPresentation || isEmojiModifier(at(before)) ||
                               isTag(at(before))))
            --before;
        return before >= 0 && isExtendedPictographic(at(before)) && i + 1 < size() &&
               isExtendedPictographic(at(i + 1));
    }

    // A number sign followed by the digits it is drawn over (the Syriac abbreviation mark also
    // by letters).
    bool beforeDigits(qsizetype i) const
    {
        if (i + 1 >= size())
            return false;
        const char32_t next = at(i + 1);
        return QChar::category(next) == QChar::Number_DecimalDigit ||
               (at(i) == 0x070F && isLetter(next));
    }

    QVector<CodePoint> m_points;
    QVector<Place> m_places;
};

// The length in UTF-16 units of the first character as the user sees it.
qsizetype firstCharacterLength(const QString& text)
{
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = characters.toNextBoundary();
    return end < 0 ? text.size() : end;
}

QString codePointText(char32_t c)
{
    return QStringLiteral("<U+%1>").arg(
        QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

} // namespace

DescriptionFault descriptionFault(const QString& description, int maxLength)
{
    if (description.isEmpty())
        return DescriptionFault::Empty;
    const NameScan scan(description);
    if (scan.has(Place::Hidden))
        return DescriptionFault::HiddenCharacter;
    if (scan.has(Place::Misplaced))
        return DescriptionFault::MisplacedCharacter;
    if (scan.has(Place::Needless))
        return DescriptionFault::NeedlessNonJoiner;
    if (!scan.has(Place::Visible))
        return DescriptionFault::NothingVisible;
    if (description.size() > maxLength)
        return firstCharacterLength(description) > maxLength ? DescriptionFault::CutToNothing
                                                             : DescriptionFault::TooLong;
    if (scan.has(Place::Stacked))
        return DescriptionFault::StackedMarks;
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
    // A joiner or non-joiner belongs to the character before it, but stands for the one after.
    while (end > 0 && (text[end - 1] == QChar(char16_t(kZeroWidthJoiner)) ||
                       text[end - 1] == QChar(char16_t(kZeroWidthNonJoiner))))
        --end;
    return text.left(end);
}

QString cutName(const QString& text, int maxLength)
{
    const QString cut = cutAtCharacter(text, maxLength);
    return cut.isEmpty() ? text : cut;
}

QString descriptionFaultText(DescriptionFault fault, int maxLength)
{
    switch (fault) {
    case DescriptionFault::TooLong:
        return texts::MessageText(2991).arg(maxLength);
    case DescriptionFault::HiddenCharacter:
        return texts::MessageText(2992);
    case DescriptionFault::NothingVisible:
        return texts::MessageText(3163);
    case DescriptionFault::MisplacedCharacter:
        return texts::MessageText(3421);
    case DescriptionFault::CutToNothing:
        return texts::MessageText(3420).arg(maxLength);
    case DescriptionFault::StackedMarks:
        return texts::MessageText(3425).arg(kMostMarks);
    case DescriptionFault::NeedlessNonJoiner:
        return texts::MessageText(3580);
    case DescriptionFault::None:
    case DescriptionFault::Empty:
        break;
    }
    return {};
}

QString withHiddenCharactersShown(const QString& text)
{
    const NameScan scan(text);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < scan.size(); ++i) {
        const char32_t c = scan.point(i).c;
        const Place place = scan.place(i);
        if (place == Place::Stacked) {
            // One sign for the same mark many times over, so that the message stays readable.
            qsizetype n = 1;
            while (i + n < scan.size() && scan.place(i + n) == Place::Stacked &&
                   scan.point(i + n).c == c)
                ++n;
            out.append(n == 1 ? codePointText(c)
                              : codePointText(c).chopped(1) + QStringLiteral(" x%1>").arg(n));
            i += n - 1;
        } else if (place != Place::Hidden && place != Place::Misplaced &&
                   place != Place::Needless && !isBlankLetter(c)) {
            if (QChar::requiresSurrogates(c)) {
                out.append(QChar(QChar::highSurrogate(c)));
                out.append(QChar(QChar::lowSurrogate(c)));
            } else {
                out.append(QChar(char16_t(c)));
            }
        } else if (c < 0x20) {
            out.append(QChar(static_cast<char16_t>(0x2400 + c))); // the control pictures
        } else if (c == 0x7F) {
            out.append(QChar(u'\u2421'));
        } else {
            out.append(codePointText(c));
        }
    }
    return out;
}

QString nameWayText(NameWay way)
{
    switch (way) {
    case NameWay::NewAccount:
        return texts::MessageText(3164);
    case NameWay::NewLock:
        return texts::MessageText(3165);
    case NameWay::Rename:
        return texts::MessageText(3166);
    case NameWay::ImportAccountFile:
        return texts::MessageText(3167);
    case NameWay::ImportFromIndex:
        return texts::MessageText(3168);
    case NameWay::Restore:
        return texts::MessageText(3169);
    case NameWay::ImportCsv:
        return texts::MessageText(3170);
    case NameWay::ImportLockFile:
        return texts::MessageText(3171);
    case NameWay::GlobalUsersFirstName:
        return texts::MessageText(3581);
    case NameWay::GlobalUsersLastName:
        return texts::MessageText(3582);
    }
    return {};
}

QString nameRefusal(NameWay way, DescriptionFault fault, const QString& name, int maxLength,
                    const NamePlace& place)
{
    const QString shown = withHiddenCharactersShown(name);
    const QString why = descriptionFaultText(fault, maxLength);
    if (place.file.isEmpty())
        return texts::MessageText(3160).arg(nameWayText(way), shown, why);
    return texts::MessageText(place.databaseRow ? 3162 : 3161)
        .arg(nameWayText(way), place.file, QString::number(place.line), shown, why);
}

} // namespace datastore
