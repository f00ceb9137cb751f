// The user-image read-backs of all three families: a received image (family 1), user page
// (family 2) or page group (family 3) compared with a table's rows. The first input byte picks the
// family and the page; the rest is what the lock sent. Any bytes give a decision for every slot or
// the image error of a short image, never a read out of range.
#include "users/UserImageFamily1.h"
#include "users/UserImageFamily2.h"
#include "users/UserImageFamily3.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Users 1 to 2000 (a family-3 lock holds that many); every seventh has a code, every eleventh a
// card, some are in groups.
QVector<users::UserRow> tableRows()
{
    QVector<users::UserRow> rows;
    for (int k = 1; k <= 2000; ++k) {
        users::UserRow r;
        r.userNumber = k;
        r.name = QStringLiteral("User %1").arg(k);
        if (k % 7 == 0)
            r.code = QString::number(1000 + k);
        if (k % 11 == 0) {
            r.rawCardData = QStringLiteral("0000%1").arg(k, 8, 16, QLatin1Char('0')).toUpper();
            r.proxType = QStringLiteral("2");
            r.proxLength = QStringLiteral("26");
        }
        r.status1 = k % 7 == 0;
        for (int g = 0; g < 4; ++g) {
            r.group[static_cast<std::size_t>(g)] = (k >> g) & 1;
            r.level[static_cast<std::size_t>(g)] = ((k >> (g + 1)) & 1) != 0;
        }
        rows.append(r);
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const QVector<users::UserRow> rows = tableRows();
    const int family = data[0] % 3 + 1;
    const int page = (data[0] >> 2) % (family == 2 ? users::Family2Pages : users::Family3Groups);
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1),
                           static_cast<qsizetype>(size - 1));
    users::ReadBackTexts texts{QStringLiteral("New"), QStringLiteral("Card"),
                               QStringLiteral("None"), QStringLiteral("0")};
    users::CodeIndex codes = users::codeIndexOf(rows);
    const int first = family == 1 ? 1 : page * 50 + 1;
    const int last = family == 1 ? users::Family1Slots : first + 49;
    const QVector<users::UserRow> slotRows = users::rowsOfRange(rows, first, last);
    try {
        const users::ReadBack rb =
            family == 1   ? users::readBackFamily1(bytes, slotRows, codes, {}, texts)
            : family == 2 ? users::readBackFamily2(bytes, page, slotRows, codes, {}, texts)
                          : users::readBackFamily3(bytes, page, slotRows, codes, {}, texts);
        if (rb.entries.size() != slotRows.size())
            std::abort();
        for (int i = 0; i < rb.entries.size(); ++i) {
            if (rb.entries[i].row.userNumber != slotRows[i].userNumber)
                std::abort();
        }
    } catch (const users::ImageError&) {
        // A short family-1 image is refused before anything is decided.
        if (family != 1)
            std::abort();
    }
    return 0;
}
