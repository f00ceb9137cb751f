#pragma once

#include <QString>
#include <QVector>

#include <array>

namespace eventlog {

// The event and feature texts of the event log, copied from the text table so that the decoders can
// give every record its text in the user's language.
struct LogTextTables {
    static constexpr int EventCodes = 154;     // event codes 0 to 153
    static constexpr int FeatureNumbers = 101; // feature numbers 0 to 100

    // LogEventText[c]: the text of event code c; codes without a text number stay empty.
    QVector<QString> LogEventText = QVector<QString>(EventCodes);
    // FeatureText[k][n]: text kind k (0 first, 1 second, 2 third) of feature n. Only the third
    // text is shown in log rows; 0 and 100 never have a text.
    std::array<QVector<QString>, 3> FeatureText = {QVector<QString>(FeatureNumbers),
                                                   QVector<QString>(FeatureNumbers),
                                                   QVector<QString>(FeatureNumbers)};
};

LogTextTables& logTexts();

// The text number of an event code's text, or 0 when the code has none. A code has a text when
// both of its hex digits are decimal digits, and code 15 (hex 0F) besides.
int eventTextNumber(int code);
// The text number of text kind k of feature n, or 0 when there is none.
int featureTextNumber(int kind, int feature);

// Copies every entry that has a text number from the text table, overwriting what it held: first
// the event texts, then the first, second and third feature texts, each in ascending order. Entries
// without a text number are never touched.
void LoadLogTexts();

} // namespace eventlog
