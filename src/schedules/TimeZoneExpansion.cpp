#include "schedules/TimeZoneExpansion.h"

#include <QDate>

namespace schedules {
namespace {

enum Weekday { Sun = 1, Mon, Tue, Wed, Thu, Fri, Sat };
constexpr int EveryDay = 10;
constexpr int MonToFri = 8;
constexpr int SatSun = 9;
constexpr quint8 EveryDayOfMonth = 0x0A;
constexpr int EveryMonth = 15;

// What a head is compared by when weekdays are folded: the weekday is left out so that rows of
// different weekdays opening at the same moment compare equal.
struct Key {
    quint8 day = 0;
    int month = 0;
    quint8 hour = 0;
    quint8 minute = 0;
    bool operator==(const Key&) const = default;
};

// The values of one side (opening or closing) of every day slot of the zone.
struct Side {
    std::array<quint8, ZoneDaySlots + 1> day{};
    std::array<int, ZoneDaySlots + 1> month{};
    std::array<int, ZoneDaySlots + 1> weekday{};
    std::array<quint8, ZoneDaySlots + 1> hour{};
    std::array<quint8, ZoneDaySlots + 1> minute{};
    std::array<std::optional<Key>, ZoneDaySlots + 1> key{};
    std::array<std::optional<RecordHead>, ZoneDaySlots + 1>* heads = nullptr;
    // Slot of the row whose window opens (closes) on each weekday, 0 for none; index 1..7.
    std::array<int, 8> slotOf{};

    void rebuild(int slot)
    {
        (*heads)[slot] =
            RecordHead{day[slot], static_cast<quint8>(16 * month[slot] + weekday[slot]), hour[slot],
                       minute[slot]};
    }
    bool hasHead(int slot) const { return (*heads)[slot].has_value(); }
    void clearHead(int slot) { (*heads)[slot].reset(); }
    // Keys of two slots; an empty key never equals a key that is not empty.
    bool sameKey(int a, int b) const
    {
        return key[a].has_value() && key[b].has_value() && *key[a] == *key[b];
    }
    bool sameKeyChain(std::initializer_list<int> weekdays) const
    {
        const int* w = weekdays.begin();
        for (size_t i = 1; i < weekdays.size(); ++i) {
            if (!sameKey(slotOf[w[i - 1]], slotOf[w[i]]))
                return false;
        }
        return true;
    }
};

bool present(const std::optional<QString>& text)
{
    return text.has_value() && !text->isEmpty();
}

// Saturday and Sunday, then Monday to Friday, fold into one head each when they share their
// key; the two folded heads fold again into one every-day head.
void foldWeekend(Side& s)
{
    const int sun = s.slotOf[Sun], sat = s.slotOf[Sat];
    if (s.hasHead(sun) && s.sameKey(sun, sat)) {
        s.weekday[sun] = SatSun;
        s.rebuild(sun);
        s.clearHead(sat);
    }
}

bool foldWorkdays(Side& s)
{
    const int mon = s.slotOf[Mon];
    if (!s.hasHead(mon) || !s.sameKeyChain({Mon, Tue, Wed, Thu, Fri}))
        return false;
    s.weekday[mon] = MonToFri;
    s.rebuild(mon);
    return true;
}

void foldEveryDay(Side& s)
{
    const int sun = s.slotOf[Sun], mon = s.slotOf[Mon];
    if (s.hasHead(sun) && s.hasHead(mon) && s.weekday[sun] == SatSun &&
        s.weekday[mon] == MonToFri && s.sameKey(sun, mon)) {
        s.weekday[sun] = EveryDay;
        s.rebuild(sun);
        s.weekday[mon] = 0;
        for (int w = Mon; w <= Sat; ++w)
            s.clearHead(s.slotOf[w]);
    }
}

} // namespace

int weekdayCode(const std::optional<QString>& day)
{
    static const char* const names[] = {"Sun", "Mon", "Tues", "Wed", "Thurs", "Fri", "Sat"};
    if (!day)
        return EveryDay;
    for (int i = 0; i < 7; ++i) {
        if (*day == QLatin1String(names[i]))
            return i + 1;
    }
    return EveryDay; // "All", "Holiday" and anything else
}

ExpandResult ExpandTimeZone(const std::vector<TimeZoneDayRow>& rows, int year)
{
    ExpandResult result;
    if (rows.empty())
        return result;
    if (rows.size() > static_cast<size_t>(ZoneDaySlots)) {
        result.error = ExpandError::TooManyRows;
        result.detail = QString::number(rows.size());
        return result;
    }

    Side open, close;
    open.heads = &result.heads.start;
    close.heads = &result.heads.end;
    // Per slot: the row is a one-day window, or an ordinary one (Start and End present and
    // different). The weekday folds use these to decide which closing heads a fold makes redundant.
    std::array<bool, ZoneDaySlots + 1> oneDay{}, ordinary{};

    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        const TimeZoneDayRow& row = rows[i];

        const int dom = row.dayOfMonth.value_or(0);
        open.day[r] = dom >= 1 && dom <= 31 ? toBcd(dom) : EveryDayOfMonth;
        const int m = row.month.value_or(0);
        open.month[r] = m >= 1 && m <= 12 ? m : EveryMonth;
        open.weekday[r] = weekdayCode(row.day);
        if (open.weekday[r] <= Sat)
            open.slotOf[open.weekday[r]] = r;

        bool endAbsent = false;
        const bool sameTexts =
            row.start.has_value() && row.end.has_value() && *row.start == *row.end;
        if (sameTexts) {
            if (open.day[r] == EveryDayOfMonth && open.month[r] == EveryMonth &&
                open.weekday[r] == EveryDay) {
                // Open every day of every month from Start on: there is nothing to close.
                endAbsent = true;
            } else {
                // One-day window: it closes at the same time on the following day.
                if (open.month[r] == EveryMonth) {
                    close.month[r] = EveryMonth;
                } else {
                    const QDate date(year, open.month[r], dom == 0 ? 1 : dom);
                    if (!date.isValid()) {
                        result.error = ExpandError::DateError;
                        return result;
                    }
                    close.month[r] = date.addDays(1).month();
                    if (open.day[r] == EveryDayOfMonth && open.weekday[r] == EveryDay)
                        close.month[r] = open.month[r] % 12 +
                                         1; // the whole month: closes on the 1st of the next
                }
                if (open.day[r] == EveryDayOfMonth) {
                    close.day[r] = EveryDayOfMonth;
                    if (open.weekday[r] == EveryDay)
                        close.day[r] = 0x01;
                } else {
                    // A given day closes on the day after it, whatever its weekday code says.
                    const QDate date(year, open.month[r] == EveryMonth ? 1 : open.month[r], dom);
                    if (!date.isValid()) {
                        result.error = ExpandError::DateError;
                        return result;
                    }
                    close.day[r] = toBcd(date.addDays(1).day());
                }
                if (open.weekday[r] == EveryDay) {
                    close.weekday[r] = EveryDay;
                } else {
                    close.weekday[r] = open.weekday[r] == Sat ? Sun : open.weekday[r] + 1;
                    close.slotOf[close.weekday[r]] = r;
                }
            }
        } else {
            close.day[r] = open.day[r];
            close.month[r] = open.month[r];
            close.weekday[r] = open.weekday[r];
            // Only this row's own weekday closes here; the closing days that one-day windows of
            // other rows have set stay as they are.
            if (open.weekday[r] <= Sat)
                close.slotOf[open.weekday[r]] = r;
        }

        const bool hasStart = present(row.start);
        const bool hasEnd = !endAbsent && present(row.end);
        if (hasStart) {
            const std::optional<TimeOfDay> t = parseTimeOfDay(*row.start);
            if (!t) {
                result.error = ExpandError::BadTime;
                result.detail = *row.start;
                return result;
            }
            open.hour[r] = toBcd(t->hour);
            open.minute[r] = toBcd(t->minute);
            open.rebuild(r);
            open.key[r] = Key{open.day[r], open.month[r], open.hour[r], open.minute[r]};
        }
        if (hasEnd) {
            const std::optional<TimeOfDay> t = parseTimeOfDay(*row.end);
            if (!t) {
                result.error = ExpandError::BadTime;
                result.detail = *row.end;
                return result;
            }
            close.hour[r] = toBcd(t->hour);
            close.minute[r] = toBcd(t->minute);
            close.rebuild(r);
            close.key[r] = Key{close.day[r], close.month[r], close.hour[r], close.minute[r]};
        }
        oneDay[r] = hasStart && hasEnd && sameTexts;
        ordinary[r] = hasStart && hasEnd && !sameTexts;
    }

    foldWeekend(open);
    foldWeekend(close);

    const auto all = [](const std::array<bool, ZoneDaySlots + 1>& flag,
                        const std::array<int, 8>& slotOf) {
        for (int w = Mon; w <= Fri; ++w) {
            if (!flag[slotOf[w]])
                return false;
        }
        return true;
    };
    if (foldWorkdays(open)) {
        for (int w = Tue; w <= Fri; ++w)
            open.clearHead(open.slotOf[w]);
        // A chain of one-day windows from Monday to Friday is one window from Monday to Saturday:
        // the closings in between go.
        if (all(oneDay, open.slotOf)) {
            for (int w = Tue; w <= Fri; ++w)
                close.clearHead(close.slotOf[w]);
        }
    }
    if (foldWorkdays(close)) {
        // Ordinary windows now close through the one Monday-to-Friday head.
        if (all(ordinary, close.slotOf)) {
            for (int w = Tue; w <= Fri; ++w)
                close.clearHead(close.slotOf[w]);
        }
    }

    foldEveryDay(open);
    foldEveryDay(close);
    return result;
}

} // namespace schedules
