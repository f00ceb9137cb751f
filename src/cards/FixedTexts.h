#pragma once

#include <QString>

// The English wordings the system itself fixes for the cards subsystem. They are part of what the
// program does and are shown exactly as written here: they are not in the text table and are
// never translated. The program's own messages, which a language can replace, are read through
// texts::LangText (data/language/English.tsv).
namespace cards::fixed {

// The card enrolment window.
inline const QString EnrolmentCaption = QStringLiteral("Prox Card Enrolling");
inline const QString CountPrompt = QStringLiteral("How many Cards?");
inline const QString CountPromptFromReader = QStringLiteral("How many Cards?\r\n\r\n100 Maximum");
inline const QString CountTitle = QStringLiteral("Number of Cards");
inline const QString CardOrFacilityBlank =
    QStringLiteral("Card No. and/or Facility can not be blank");
inline const QString SaveNewCardType = QStringLiteral("Do you want to save this new card type?");
inline const QString NewCardTypeTitle = QStringLiteral("New Card Type");
inline const QString UnknownNotSequential =
    QStringLiteral("Unknown card types can not be sequentially added.");

// A user-defined layout whose lengths do not add up.
inline const QString LayoutLengthsDiffer = QStringLiteral("Paramaters do not match");

// The registration of a card driver file (boxes titled RegisterTitle; the file follows each text,
// FileMissingEnd after the file).
inline const QString RegisterTitle = QStringLiteral("DLL/OCX Register");
inline const QString FileMissingStart = QStringLiteral("The file ");
inline const QString FileMissingEnd = QStringLiteral(" doesn't exist");
inline const QString LoadFailed = QStringLiteral("An error occured while loading the file ");
inline const QString EntryPointMissing =
    QStringLiteral("An error occured while locating the entery point for the file : \n");
inline const QString RegisterFailed =
    QStringLiteral("An error occured while attempting to register/unregister the file : \n");
inline const QString CannotRegister = QStringLiteral("Cannot Register ");

} // namespace cards::fixed
