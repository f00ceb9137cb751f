#pragma once

#include <QString>

namespace datastore {

// Account and lock descriptions are what the New Account and New Lock dialogs let a user type: at
// most this many characters, none of them hidden. The same rule holds for every way a description
// comes in (the dialogs, imports, the upgrade), so the tree never shows text it cannot show as is.
constexpr int DescriptionMaxLength = 30;
// An account's description in the index may be longer: an account brought in from another site's
// index keeps its description with " Imported" after it.
constexpr int IndexDescriptionMaxLength = 40;

enum class DescriptionFault { None, Empty, TooLong, HiddenCharacter };

// A character that shows nothing of itself or changes how the text around it shows: control
// characters (NUL, CR, LF, ...), line and paragraph separators, and the marks that embed,
// override or isolate the direction of text.
bool isHiddenCharacter(QChar c);

// What is wrong with a description as it would be stored (callers trim it first).
DescriptionFault descriptionFault(const QString& description,
                                  int maxLength = DescriptionMaxLength);

// The message for a fault, as the dialogs give it; empty for None and Empty, whose messages
// differ between the account and the lock dialog.
QString descriptionFaultText(DescriptionFault fault, int maxLength = DescriptionMaxLength);

// The text with every hidden character shown as a visible sign (a NUL as U+2400, a line feed as
// U+240A, a direction mark as its code point), for messages that quote a value from outside.
QString withHiddenCharactersShown(const QString& text);

} // namespace datastore
