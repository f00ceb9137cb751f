#pragma once

#include "cards/Enrolment.h"
#include "platform/Database.h"

#include <QString>
#include <QVariant>

#include <optional>

// Writing enrolled cards to global users and the lock slots they hold, taking a user's card away,
// and finding the user who holds a card.
namespace users {

// The credential kind of a slot that receives a card of typeName: the PIN part kept, the card
// part "HID26bit" (exactly) or another type. An empty kind is first taken from the slot's code;
// any other value that is not 0 to 5 stays (nothing is returned).
std::optional<int> proxTypeAfterCard(const QVariant& stored, const QString& slotCode,
                                     const QString& typeName);
// The kind of a slot whose card is taken away: 1, 3, 5 become 1; 2, 4 become 0; an empty kind
// becomes 1 with a code, else 0; any other value stays (nothing is returned).
std::optional<int> proxTypeAfterRemoval(const QVariant& stored, const QString& slotCode);

struct AssignOutcome {
    enum Kind {
        Cancelled,    // the enrolment was cancelled: nothing shown, nothing written
        NoCard,       // text 2440
        Incomplete,   // card 1 lacks a field and is not "Unknown": nothing shown
        HeldByOther,  // text 2407 naming holder
        MasterSlot,   // text 2387: a receiving user holds slot 1 of a lock
        PastLastUser, // fewer users follow the selected one than cards were enrolled
        Assigned,
    };
    Kind kind = Assigned;
    int holder = 0;    // HeldByOther: the user holding the card
    int available = 0; // PastLastUser: receiving users there are
};

// Card k goes to user firstUserId + k; each receiving user's held slots get it too. Every check
// runs before anything is written and the writes are one transaction. On success each card's
// userNumber is set and its fields but the bit length are blanked; the list stays otherwise.
AssignOutcome assignCards(platform::Database& db, int firstUserId,
                          QVector<cards::EnrolledCard>& cards, bool cancelled);

// Takes the card away from the user and every slot the user holds; a slot left with no
// credential is given up. withSlots false touches only the Users row (the record form showed
// no raw card data).
void removeCard(platform::Database& db, int userId, bool withSlots);

// The Remove Card question: text 2445 naming the user (name and number) and the card (its type
// with the facility and card number, or with its raw data when it has none; a user without a card
// is said to have none), a line break, 31 blanks and text 2443. A text 2445 without places for
// them gets them after it.
struct ShownCard {
    QString typeName;
    QString facility;
    QString cardNumber;
    QString rawCardData;
};
QString removeCardQuestion(int userId, const QString& userName, const ShownCard& card);

struct CardHolder {
    int userId = 0;
    QString name;
    QString code;
};
// The first user (in table order) whose RawCardData is rawCardData.
std::optional<CardHolder> findUserByCard(platform::Database& db, const QString& rawCardData);

} // namespace users
