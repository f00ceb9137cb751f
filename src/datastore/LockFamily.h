#pragma once

// The model family of a lock, and what the locks of each family hold.
//
// Code that chooses by family switches over every value, without a default: the build treats a
// switch that leaves a value out as an error (-Werror=switch), so a family added here does not
// build until every such place has said what it does for it.

#include <initializer_list>

namespace datastore {

// Family One speaks the block protocol at 9600 baud; Two and Three speak the page protocol at
// 28800. None is no lock, or a model the program does not know.
enum class LockFamily { None, One, Two, Three };

// The family's number as texts and the identification give it (0 for None).
constexpr int familyNumber(LockFamily f)
{
    switch (f) {
    case LockFamily::None:
        return 0;
    case LockFamily::One:
        return 1;
    case LockFamily::Two:
        return 2;
    case LockFamily::Three:
        return 3;
    }
    return 0;
}

// The family of a number 1 to 3; None for any other.
constexpr LockFamily familyOfNumber(int n)
{
    for (LockFamily f : {LockFamily::One, LockFamily::Two, LockFamily::Three}) {
        if (familyNumber(f) == n)
            return f;
    }
    return LockFamily::None;
}

// The families whose locks speak the page protocol (page commands and 263-byte page frames), hold
// the group bits on their feature page and keep their log in pages.
constexpr bool pagedFamily(LockFamily f)
{
    switch (f) {
    case LockFamily::None:
    case LockFamily::One:
        return false;
    case LockFamily::Two:
    case LockFamily::Three:
        return true;
    }
    return false;
}

// What a lock of the family holds, and so how many rows its tables get.
struct FamilyFigures {
    int userSlots = 0;        // user slots, numbered from 1; also the highest user number
    int scheduleEntries = 0;  // rows of the schedule (time zone entries) table
    int scheduleViewRows = 0; // rows of the schedule view table
    int logRows = 0;          // rows of the event log table
};

constexpr FamilyFigures familyFigures(LockFamily f)
{
    switch (f) {
    case LockFamily::None:
        return {};
    case LockFamily::One:
        return {.userSlots = 300, .scheduleEntries = 255, .scheduleViewRows = 144, .logRows = 1608};
    case LockFamily::Two:
        return {
            .userSlots = 300, .scheduleEntries = 500, .scheduleViewRows = 494, .logRows = 40000};
    case LockFamily::Three:
        return {
            .userSlots = 2000, .scheduleEntries = 500, .scheduleViewRows = 494, .logRows = 40000};
    }
    return {};
}

} // namespace datastore
