#pragma once

#include <QString>

namespace datastore {

// Account and lock descriptions are what the New Account and New Lock dialogs let a user type: at
// most this many characters, none of them hiding or faking what the name shows. The same rule
// holds for every way a name comes in (the dialogs, Rename, imports, Restore, user lists, the
// upgrade's user import), so the tree and the lists never show text that hides or fakes what it
// shows, while the writing of every script (Persian with its non-joiner, Devanagari conjuncts,
// emoji sequences and flags) comes through as it was typed.
constexpr int DescriptionMaxLength = 30;
// An account's description in the index may be longer: an account brought in from another site's
// index keeps its description with " Imported" after it.
constexpr int IndexDescriptionMaxLength = 40;
// A user's name in a lock's user table.
constexpr int UserNameMaxLength = 30;

enum class DescriptionFault {
    None,
    Empty,
    TooLong,
    // A character that hides or changes what the text around it shows, wherever it stands:
    // control characters, line and paragraph separators, the marks that embed, override or
    // isolate the direction of text and the direction marks, zero-width space, word joiner,
    // byte-order mark and the other invisible format characters, half of a character.
    HiddenCharacter,
    NothingVisible,
    // A character that writing needs in one place only, found elsewhere: a zero-width joiner or
    // non-joiner not between the letters of a script that joins them or builds a conjunct, nor
    // (the joiner) between the emoji of one sequence; a tag character outside a subdivision
    // flag; a variation selector not after a visible character; an Arabic number sign not
    // before digits. At the start or the end, doubled, or alone.
    MisplacedCharacter,
    // Longer than the way allows, and not even the first character fits (a letter carrying
    // dozens of combining marks): a cut would leave nothing.
    CutToNothing,
    // A character carrying more than four combining marks, or the same mark twice in a row: the
    // marks pile up over the text around the name, or a doubled mark shows as one.
    StackedMarks,
    // A zero-width non-joiner after a letter that never joins the next one (Persian waw before
    // heh): it changes nothing shown, so the name is a look-alike twin of the name without it.
    NeedlessNonJoiner,
};

// What is wrong with a name as it would be stored (callers trim it first): empty, a hidden or
// misplaced character, half of a character (a lone surrogate), nothing visible, longer than
// maxLength UTF-16 units, or marks stacked on one character; the first of these that holds.
DescriptionFault descriptionFault(const QString& description, int maxLength = DescriptionMaxLength);

// The text cut to at most maxLength UTF-16 units, at the end of a whole character as the user
// sees it: never between the halves of a surrogate pair, between a letter and its combining marks
// or inside an emoji sequence. A joiner left at the end by the cut goes too (it joins nothing
// there). So 29 letters and an emoji cut to 30 keep the 29 letters. The result may be empty.
QString cutAtCharacter(const QString& text, int maxLength = DescriptionMaxLength);

// A name cut as a way in cuts it (cutAtCharacter); but when no whole character of a text that is
// not empty fits, nothing is cut: the name then keeps its length, and descriptionFault refuses it
// as CutToNothing instead of the way taking an empty name for one that was never given.
QString cutName(const QString& text, int maxLength = DescriptionMaxLength);

// The message for a fault; empty for None and Empty, whose messages differ between the ways in.
QString descriptionFaultText(DescriptionFault fault, int maxLength = DescriptionMaxLength);

// The text with every character the name rule refuses shown as a visible sign (a NUL as U+2400, a
// line feed as U+240A, a format character, a misplaced joiner or tag, half a character or a letter
// drawn blank as its code point, marks stacked past the fourth as "<U+0301 x36>"), for messages
// and labels that show a value from outside. What the rule keeps (a non-joiner between Persian
// letters, the tags of a flag) is shown as it is.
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
    GlobalUsersFirstName,
    GlobalUsersLastName,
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
