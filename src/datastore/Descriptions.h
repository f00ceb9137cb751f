#pragma once

#include <QString>

namespace datastore {

// Account and lock descriptions are what the New Account and New Lock dialogs let a user type: at
// most this many characters, none of them hidden. The same rule holds for every way a name comes
// in (the dialogs, Rename, imports, Restore, user lists, the upgrade), so the tree and the lists
// never show text that hides or fakes what it shows.
constexpr int DescriptionMaxLength = 30;
// An account's description in the index may be longer: an account brought in from another site's
// index keeps its description with " Imported" after it.
constexpr int IndexDescriptionMaxLength = 40;
// A user's name in a lock's user table.
constexpr int UserNameMaxLength = 30;

enum class DescriptionFault { None, Empty, TooLong, HiddenCharacter, NothingVisible };

// A character that shows nothing of itself or changes how the text around it shows: control
// characters (NUL, CR, LF, ...), format characters (zero-width space and joiner, word joiner,
// byte-order mark, soft hyphen, tag characters, the marks that embed, override or isolate the
// direction of text), and line and paragraph separators.
bool isHiddenCharacter(char32_t c);

// A character that draws nothing a reader can see: blanks, combining marks (which only change
// the character before them), hidden characters, and the letters and signs that are drawn blank
// (the Hangul fillers, the blank Braille pattern).
bool looksBlank(char32_t c);

// What is wrong with a name as it would be stored (callers trim it first): empty, a hidden
// character or half of a character (a lone surrogate), nothing visible, or longer than maxLength
// UTF-16 units.
DescriptionFault descriptionFault(const QString& description, int maxLength = DescriptionMaxLength);

// The text cut to at most maxLength UTF-16 units, at the end of a whole character as the user
// sees it: never between the halves of a surrogate pair nor between a letter and its combining
// marks. So 29 letters and an emoji cut to 30 keep the 29 letters.
QString cutAtCharacter(const QString& text, int maxLength = DescriptionMaxLength);

// The message for a fault; empty for None and Empty, whose messages differ between the ways in.
QString descriptionFaultText(DescriptionFault fault, int maxLength = DescriptionMaxLength);

// The text with every hidden character shown as a visible sign (a NUL as U+2400, a line feed as
// U+240A, a format character, half a character or a letter drawn blank as its code point), for
// messages that quote a value from outside.
QString withHiddenCharactersShown(const QString& text);

// The ways a name comes in, as messages name them.
enum class NameWay {
    NewAccount,
    NewLock,
    Rename,
    ImportAccountFile,
    ImportFromIndex,
    Restore,
    ImportCsv,
    ImportLockFile,
};
QString nameWayText(NameWay way);

// Where a refused name was found: for a name from a file, the file's name and the line (of a text
// file) or row (of a database table) that holds it; nothing for a typed name.
struct NamePlace {
    QString file;
    int line = 0;
    bool databaseRow = false;
};

// The message for a name refused on a way in: the way, the file and line when it came from a
// file, the name with its hidden characters shown, and what is wrong with it.
QString nameRefusal(NameWay way, DescriptionFault fault, const QString& name,
                    int maxLength = DescriptionMaxLength, const NamePlace& place = {});

} // namespace datastore
