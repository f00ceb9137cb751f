#pragma once

#include <QString>

#include <optional>

// The values a card type can hold, where the program knows its format. A driver refuses a value
// its card cannot hold without saying which one, so the enrolment checks these first and names
// the field at fault.
namespace cards {

struct FieldRanges {
    qint64 facilityMax = 0;   // facility codes 0 to facilityMax
    qint64 cardNumberMax = 0; // card numbers 0 to cardNumberMax
};

// The 26-bit card ("HID26bit", compared exactly) holds an 8-bit facility code and a 16-bit card
// number. Nothing for every other type: its driver alone knows.
std::optional<FieldRanges> knownFieldRanges(const QString& typeName);

// Why count cards of typeName with the facility code and the consecutive card numbers from
// firstCard cannot be built: the field at fault, its value and the ranges the type holds. Empty
// when they fit, or when the type's ranges are not known.
QString fieldRangeProblem(const QString& typeName, qint64 facility, qint64 firstCard, int count);

} // namespace cards
