// Substring over any text, field number and flags: it never reads outside the text, a field is
// never longer than the text, and the field count agrees with the fields that exist.
#include "maintenance/UserListImport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int arg = static_cast<int8_t>(data[0]);
    const bool trim = data[1] & 1;
    const bool strip = data[1] & 2;
    QString delim = (data[1] & 4) ? QStringLiteral(",") : QString();
    const QString buff = QString::fromUtf8(reinterpret_cast<const char*>(data + 2),
                                           static_cast<qsizetype>(size - 2));
    const QVariant field = maintenance::Substring(buff, arg, delim, trim, strip);
    if (arg != -1 && field.toString().size() > buff.size())
        std::abort();
    QString countDelim = delim;
    const int count = maintenance::Substring(buff, -1, countDelim, trim, strip).toInt();
    if (count < 0 || count > buff.size() + 1)
        std::abort();
    // With a one-character delimiter every field up to the count exists (possibly empty). (A longer
    // delimiter is counted with overlapping matches, so the count may pass the fields.)
    if (count > 0 && count < 64 && delim.size() == 1) {
        QString d = delim;
        if (!maintenance::Substring(buff, count, d, false, strip).isValid())
            std::abort();
    }
    return 0;
}
