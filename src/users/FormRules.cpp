/*
 * Decides which typed or pasted characters a form box takes, how digits are laid into a pattern,
 * and whether a name matches a search pattern. One table of limits per rule serves both the
 * capacity query and the key check. Pasting replays each whole character through that same key
 * check on a copy of the box, and so tells a character the rule rejects from one that only finds
 * the box full. Nothing is kept between calls: each result rests on the arguments alone.
 */
#include "users/FormRules.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace users {

namespace {

// ASCII only, so an accented letter is refused by the State rule.
bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// QChar::isDigit would also accept the digits of other scripts; this does not.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Digits only, at most count of them unless at least count characters are selected.
bool digitsUpTo(int count, const QString& text, int selectionLength, QChar key)
{
    if (key == kBackspace)
        return true;
    if (!isAsciiDigit(key))
        return false;
    // Only a selection covering the whole count lifts the limit: with 5 digits in a Zip box and 2
    // of them selected another digit is refused, with all 5 selected it is taken.
    return !(selectionLength < count && text.size() >= count);
}

// likeMatch deals with * before it calls this, so a * never acts as a wildcard here.
bool charMatches(QChar p, QChar c)
{
    if (p == QLatin1Char('?'))
        return true;
    if (p == QLatin1Char('#'))
        return isAsciiDigit(c);
    return p.toCaseFolded() == c.toCaseFolded();
}

// The most characters a rule lets into a box; 0 for none.
int ruleLimit(TypingRule rule)
{
    switch (rule) {
    case TypingRule::Free:
    case TypingRule::Search:
        return 0;
    case TypingRule::FirstName:
        return 14;
    case TypingRule::LastName:
        return 15;
    case TypingRule::State:
        return 2;
    case TypingRule::Zip:
        return 5;
    case TypingRule::Social:
        return 9;
    case TypingRule::Phone:
        return 10;
    case TypingRule::Pin:
        return 6;
    }
    return 0;
}

} // namespace

int boxCapacity(TypingRule rule, int maxLength)
{
    const int own = ruleLimit(rule);
    // Where both limits exist the tighter one wins: a FirstName box limited to 10 holds 10, one
    // limited to 20 holds 14.
    if (own > 0 && maxLength > 0)
        return std::min(own, maxLength);
    return own > 0 ? own : std::max(maxLength, 0);
}

bool keyAccepted(TypingRule rule, int maxLength, const QString& text, int selectionLength,
                 QChar key)
{
    // The key replaces the selection, so the selected characters are deducted first: a box of
    // limit 10 holding 10 with 1 selected comes to 10 - 1 + 1 = 10 and passes. Backspace adds
    // nothing and skips the check.
    if (key != kBackspace && maxLength > 0 && text.size() - selectionLength + 1 > maxLength)
        return false;
    const int limit = ruleLimit(rule);
    switch (rule) {
    case TypingRule::Free:
        return true;
    case TypingRule::FirstName:
    case TypingRule::LastName:
        // The selection plays no part here: a box holding 14 characters refuses a further first
        // name key even when some of them are selected.
        return key == kBackspace || text.size() < limit;
    case TypingRule::State:
        if (key == kBackspace)
            return true;
        return isAsciiLetter(key) && !(selectionLength < limit && text.size() >= limit);
    case TypingRule::Zip:
    case TypingRule::Social:
    case TypingRule::Phone:
        return digitsUpTo(limit, text, selectionLength, key);
    case TypingRule::Pin:
        if (key == kBackspace)
            return true;
        // Outer spaces do not count towards the six, and a full PIN can be typed over only when
        // exactly 6 characters are selected.
        if (text.trimmed().size() < limit || selectionLength == limit)
            return isAsciiDigit(key);
        return false;
    case TypingRule::Search:
        // Backspace needs no case of its own, being none of these four.
        return key != QLatin1Char('|') && key != QLatin1Char('[') && key != QLatin1Char(']') &&
               key != QLatin1Char('\'');
    }
    return false;
}

bool typeable(char32_t c)
{
    if (QChar::requiresSurrogates(c))
        return true;
    if (QChar::isSurrogate(c))
        return false;
    const QChar::Category category = QChar::category(c);
    return QChar::isPrint(c) || category == QChar::Other_Format ||
           category == QChar::Other_PrivateUse;
}

PasteOutcome pasteByRules(TypingRule rule, int maxLength, const QString& text, int selectionLength,
                          const QString& pasted)
{
    PasteOutcome out;
    qsizetype lineEnd = pasted.indexOf(QLatin1Char('\r'));
    const qsizetype lf = pasted.indexOf(QLatin1Char('\n'));
    // The earlier of CR and LF ends the line; for a CR LF pair that is the CR, so both go into the
    // rest.
    if (lineEnd < 0 || (lf >= 0 && lf < lineEnd))
        lineEnd = lf;
    const QString line = lineEnd < 0 ? pasted : pasted.left(lineEnd);

    // The keys of one character against the box as it would then be; the units of a character
    // count one after another, so that none goes in by half.
    auto takes = [rule, maxLength](const QString& character, QString box, int selected) {
        QString units;
        for (qsizetype k = 0; k < character.size(); ++k) {
            const char32_t c = character.at(k).isHighSurrogate() && k + 1 < character.size()
                                   ? QChar::surrogateToUcs4(character.at(k), character.at(k + 1))
                                   : char32_t(character.at(k).unicode());
            if (!typeable(c))
                return false;
            if (QChar::requiresSurrogates(c))
                ++k;
        }
        for (QChar unit : character) {
            if (!keyAccepted(rule, maxLength, box, selected, unit))
                return false;
            // Only the length of the selection is known, not its place, so that many characters
            // come off the end of the copy. The first unit uses the selection up and later units
            // find none.
            box.chop(selected);
            box.append(unit);
            selected = 0;
        }
        return true;
    };

    QString box = text;
    int selected = selectionLength;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line);
    qsizetype start = 0;
    // toNextBoundary gives -1 once the line is used up, which ends the loop.
    for (qsizetype end = characters.toNextBoundary(); end > start;
         start = end, end = characters.toNextBoundary()) {
        const QString character = line.mid(start, end - start);
        // A character refused here but accepted by an empty box lacks only room. Pasting 12a3456
        // into an empty Zip box without a further limit keeps 12345, with a in refused and 6 in
        // noRoom.
        if (takes(character, box, selected)) {
            box.chop(selected);
            box.append(character);
            selected = 0;
            out.kept.append(character);
        } else if (takes(character, QString(), 0)) {
            // No room for it, nor for what follows, the lines after this one too.
            out.noRoom = pasted.mid(start);
            out.leftOut.append(out.noRoom);
            return out;
        } else {
            out.refused.append(character);
            out.leftOut.append(character);
        }
    }
    if (lineEnd >= 0) {
        out.refused.append(pasted.mid(lineEnd));
        out.leftOut.append(pasted.mid(lineEnd));
    }
    return out;
}

QString fillPattern(const QString& text, const QString& pattern)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return text;
    for (QChar c : digits)
        if (!isAsciiDigit(c))
            return text;
    QString out = pattern;
    int next = static_cast<int>(digits.size()) - 1;
    int firstPlace = -1;
    for (int i = static_cast<int>(out.size()) - 1; i >= 0; --i) {
        if (out[i] != QLatin1Char('#'))
            continue;
        firstPlace = i;
        if (next >= 0)
            out[i] = digits[next--];
        else
            out[i] = QChar(); // marked for removal
    }
    // firstPlace is by now the leftmost #. The digits 12345678901 first give (234) 567-8901 in the
    // telephone pattern, and the spare 1 inserted there makes it (1234) 567-8901.
    if (next >= 0 && firstPlace >= 0)
        out.insert(firstPlace, digits.left(next + 1));
    // Unfilled places are taken out only now, so the loop's indexes stay valid; 1234 in the social
    // security pattern becomes --1234. A pattern must hold no null character of its own, as it
    // would vanish too.
    out.remove(QChar());
    return out;
}

bool likeMatch(const QString& pattern, const QString& text)
{
    // Greedy matching with one backtrack point: the last * seen.
    qsizetype p = 0;
    qsizetype t = 0;
    qsizetype starP = -1;
    qsizetype starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && charMatches(pattern[p], text[t])) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            // Lets the last * swallow one more character and tries again behind it. With *ab*
            // against xaab the * grows over x, then over the first a, and ab matches the rest.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    // The text is used up: trailing stars may stand for nothing, but any other pattern character
    // left over means no match.
    return p == pattern.size();
}

} // namespace users
