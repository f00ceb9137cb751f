#pragma once

#include <QString>
#include <QVector>

// The cards of one enrolment, handed from the enrolment window to the card assignment.
namespace cards {

struct EnrolledCard {
    QString typeName;    // driver type name, "Unknown", or a user-defined layout's name
    QString facility;    // decimal digits
    QString cardNumber;  // decimal digits
    QString issueCode;   // may be empty
    QString userNumber;  // the UserID that received the card; empty until assigned
    QString rawCardData; // upper-case hex, at least 12 digits
    QString bitLength;   // decimal digits
};

// Process-wide enrolment values; entries of EnrolledCards are numbered from 0 here (card 1 is
// entry 0).
struct EnrolmentState {
    QVector<EnrolledCard> EnrolledCards;
    QString EnrolCount = QStringLiteral("1");
    bool SeqAddOn = false;
    bool EnrolCancelled = false;
    QString CardRawData;

    void reset();
};

EnrolmentState& enrolment();

// The count asked for as a whole number: an empty or unreadable count gives 1.
int enrolCountNumber(const QString& count);

} // namespace cards
