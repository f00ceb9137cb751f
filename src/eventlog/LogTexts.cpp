/*
 * Maps event codes and feature numbers to entries of the text table and keeps copies of those
 * texts in one shared set of tables. LoadLogTexts fills the tables through the two number
 * functions, and logTexts hands out a reference to them, so a later load shows through references
 * already held.
 */
#include "eventlog/LogTexts.h"

#include "texts/TextTable.h"

namespace eventlog {
namespace {
LogTextTables g_tables;
}

LogTextTables& logTexts()
{
    return g_tables;
}

int eventTextNumber(int code)
{
    if (code < 0 || code >= LogTextTables::EventCodes)
        return 0;
    // Code 0x09 gives 1736 and 0x10 gives 1743; 0x0A has no text, while 0x0F gives 1742.
    const bool decimalDigits = (code >> 4) <= 9 && (code & 0x0F) <= 9;
    if (decimalDigits || code == 0x0F)
        return 1727 + code;
    return 0;
}

int featureTextNumber(int kind, int feature)
{
    // The offsets close the gaps in the feature numbers: for kind 0, feature 19 is text 1900 and
    // feature 26 is 1901. Kind 0 ends at 1961, kind 1 runs from 1962 to 2060, and kind 2 starts at
    // 2061.
    switch (kind) {
    case 2:
        return feature >= 1 && feature <= 99 ? 2060 + feature : 0;
    case 1:
        return feature >= 1 && feature <= 99 ? 1961 + feature : 0;
    case 0:
        if (feature >= 1 && feature <= 19)
            return 1881 + feature;
        if (feature >= 26 && feature <= 31)
            return 1875 + feature;
        if (feature >= 33 && feature <= 64)
            return 1874 + feature;
        // Texts 1939 to 1956 belong to the eighteen features 74 to 91.
        if (feature >= 74 && feature <= 91)
            return 1865 + feature;
        if (feature >= 94 && feature <= 98)
            return 1863 + feature;
        return 0;
    default:
        return 0;
    }
}

void LoadLogTexts()
{
    for (int code = 0; code < LogTextTables::EventCodes; ++code) {
        if (const int n = eventTextNumber(code))
            g_tables.LogEventText[code] = texts::LangText(n);
    }
    for (int kind = 0; kind < 3; ++kind) {
        for (int feature = 0; feature < LogTextTables::FeatureNumbers; ++feature) {
            if (const int n = featureTextNumber(kind, feature))
                g_tables.FeatureText[kind][feature] = texts::LangText(n);
        }
    }
}

} // namespace eventlog
