// A card driver's answer to a decode request, whatever it holds: an accepted answer has a
// printable type name without "|", decimal facility, card number and issue code, and raw card
// data of 12 to 48 upper-case hex digits.
#include "cards/DriverAnswer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool decimal(const QString& s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto card = cards::parseDecodeAnswer(answer);
    if (!card)
        return 0;
    if (answer.count(QLatin1Char('|')) < 4 || card->typeName.isEmpty() ||
        card->typeName.contains(QLatin1Char('|')) || card->facility.isEmpty() ||
        card->cardNumber.isEmpty() || !decimal(card->facility) || !decimal(card->cardNumber) ||
        !decimal(card->issueCode) || !cards::validRawCardData(card->rawCardData))
        std::abort();
    for (QChar c : card->typeName)
        if (!c.isPrint())
            std::abort();
    return 0;
}
