// Card layouts built from any values: Cypher and cParity never fail, and a build the layout check
// accepts gives upper-case hex of at least 12 digits holding exactly the layout's bits.
#include "cards/CardLayout.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 19)
        return 0;
    cards::CardLayout l;
    auto n = [&](int i) { return static_cast<int>(data[i] % 100); };
    l.BitLength = n(0);
    l.CNoOf = n(1);
    l.CNoLn = n(2);
    l.CFacOf = n(3);
    l.CFacLn = n(4);
    l.CIsOf = n(5);
    l.CIsLn = n(6);
    static const char* kinds[] = {"Even", "Odd", "", "0", "odd "};
    l.LPar = QString::fromLatin1(kinds[data[7] % 5]);
    l.LParOf = n(8);
    l.LParLn = n(9);
    l.RPar = QString::fromLatin1(kinds[data[10] % 5]);
    l.RParOf = n(11);
    l.RParLn = n(12);
    uint32_t card = 0, fac = 0;
    std::memcpy(&card, data + 13, 4);
    fac = data[17] | (data[18] << 8);
    const qint64 cardNo = card & 0x7FFFFFFF;

    // The plain functions take whatever the layout says.
    const QString any =
        cards::Cypher(cards::numberBits(cardNo), cards::numberBits(fac), QStringLiteral("0"), l);
    if (any.size() < 12)
        std::abort();

    const cards::BuildResult r = cards::buildGenCard(l, cardNo, fac, 0);
    if (r.rawCardData.has_value() != (cards::checkLayout(l) == cards::LayoutProblem::None))
        std::abort();
    if (!r.rawCardData)
        return 0;
    const QString& hex = *r.rawCardData;
    if (hex.size() < 12)
        std::abort();
    for (QChar c : hex)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            std::abort();
    // No bit beyond the layout's length is set.
    const QString bits = cards::H2B(hex);
    if (bits.left(bits.size() - l.BitLength).contains(QLatin1Char('1')))
        std::abort();
    return 0;
}
