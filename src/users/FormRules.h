#pragma once

#include <QChar>
#include <QString>

// The typing rules of the Global Users record form and search box, the patterns its social
// security and telephone boxes take on leaving, and the name search's matching. All are functions
// of the box's text, its selection and the typed character, so that typing and pasting obey them
// alike.
namespace users {

enum class TypingRule {
    Free,      // anything up to the box's limit
    FirstName, // any character; nothing but backspace once the box holds its limit
    LastName,  // as FirstName
    State,     // letters; 2 at most
    Zip,       // digits; 5 at most
    Social,    // digits; 9 at most
    Phone,     // digits; 10 at most
    Pin,       // digits; 6 at most (trimmed), a selection of all 6 may be typed over
    Search,    // anything but | [ ] and '
};

inline constexpr QChar kBackspace = QChar(8);

// Whether key (a typed character, kBackspace for backspace) may be typed into a box of that rule
// and character limit (0: none) holding text with selectionLength characters selected.
bool keyAccepted(TypingRule rule, int maxLength, const QString& text, int selectionLength,
                 QChar key);

// How many characters a box of that rule and character limit holds at most; 0 for no limit.
int boxCapacity(TypingRule rule, int maxLength);

// Whether typing puts the code point into a text box: a printable character, a format character
// (the joiners of Persian or Devanagari, but also a direction mark, which the name rule judges
// later), a private-use character, any character beyond the first 65536. Not a control character,
// a line or paragraph separator, or half of a character.
bool typeable(char32_t c);

// Text pasted (or typed) into a box of that rule and limit holding text with selectionLength
// characters selected, taken as typing takes it: up to the first line end, one whole character
// as the user sees it at a time (a letter with its marks, an emoji sequence, a flag), each going
// in only when typing takes every code point of it. A character the rule refuses is left out and
// the next tried; once one is refused for want of room, it and the rest are left out.
struct PasteOutcome {
    QString kept;    // what goes in, in place of the selection
    QString leftOut; // everything not put in, in order: refused and then noRoom
    QString refused; // the characters the rule does not take; from the first line end on when
                     // there is one and the box did not fill before it
    QString noRoom;  // from the first character the box had no more room for, to the end
};
PasteOutcome pasteByRules(TypingRule rule, int maxLength, const QString& text, int selectionLength,
                          const QString& pasted);

// On leaving the box: a text of digits alone is written through the pattern, its digits filling
// the # places from the right as typed (a leading 0 included); # places without a digit show
// nothing, every other character of the pattern always shows, and digits beyond the pattern's
// places go before its first place. Any other text stays as it is.
QString fillPattern(const QString& text, const QString& pattern);
inline QString formatSocial(const QString& text)
{
    return fillPattern(text, QStringLiteral("###-##-####"));
}
inline QString formatPhone(const QString& text)
{
    return fillPattern(text, QStringLiteral("(###) ###-####"));
}

// Pattern matching as the database engine's LIKE: * any run of characters, ? any one character,
// # any one digit; letters compare without regard to case; every other character stands for
// itself.
bool likeMatch(const QString& pattern, const QString& text);

// The name search's pattern: the box's text anywhere in the name.
inline QString nameSearchPattern(const QString& boxText)
{
    return QLatin1Char('*') + boxText + QLatin1Char('*');
}

} // namespace users
