#pragma once

#include <QString>

#include <optional>

// Requests to a card driver plug-in and the checks its answers pass before use.
namespace cards {

// "False|type|facility|card|issue|": encode typed card data.
QString encodeRequest(const QString& typeName, const QString& facility, const QString& cardNumber,
                      const QString& issueCode);
// "True|raw": decode a reader read.
QString decodeRequest(const QString& rawCardData);

// Raw card data as a driver may give it: 12 to 48 upper-case hex digits.
bool validRawCardData(const QString& raw);

struct DecodedCard {
    QString typeName;
    QString facility;
    QString cardNumber;
    QString rawCardData;
    QString issueCode;
};

// The answer to a decode request: type|facility|card|raw|issue[|...]. Nothing when it has fewer
// than four "|", or a field fails its check (a printable type name without "|", decimal facility,
// card number and issue code (the issue may be empty), valid raw card data).
std::optional<DecodedCard> parseDecodeAnswer(const QString& answer);

} // namespace cards
