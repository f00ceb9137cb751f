#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// What the TimeZones window's source files share (TimeZonesWindow, TimeZonesWindowZones,
// TimeZonesWindowEntries); nothing else includes it.
namespace schedules::ui::timezones {

enum ZoneColumn { DayCol, StartCol, EndCol, MonthCol, DayOfMonthCol, StatusCol };
enum EntryColumn { EventNoCol, DescriptionCol, IdCol, EventCol, TzoneCol };

inline std::optional<int> optionalInt(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace schedules::ui::timezones
