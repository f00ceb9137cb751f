#pragma once

#include "users/LockChanges.h"
#include "users/UserRow.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace userstest {

// A nullable text column from a test table: an invalid QVariant stands for Null.
inline std::optional<QString> opt(const QVariant& v)
{
    return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
}
inline QVariant var(const std::optional<QString>& v)
{
    return v ? QVariant(*v) : QVariant();
}
inline QVariant null()
{
    return QVariant();
}

// Four Boolean columns as "1010" (first column first).
inline std::array<std::optional<bool>, 4> flags(const QString& bits)
{
    return {bits[0] == QLatin1Char('1'), bits[1] == QLatin1Char('1'), bits[2] == QLatin1Char('1'),
            bits[3] == QLatin1Char('1')};
}
inline QString bitsOf(const std::array<std::optional<bool>, 4>& f)
{
    QString s;
    for (const auto& v : f)
        s += !v ? QLatin1Char('N') : (*v ? QLatin1Char('1') : QLatin1Char('0'));
    return s;
}

// The fields of a lock-change record that are set, in record order ("" when nothing is set).
inline QString describe(const users::LockChangeRecord& r)
{
    QStringList parts;
    if (r.Changed)
        parts << QStringLiteral("Changed");
    if (r.Removed)
        parts << QStringLiteral("Removed");
    const auto add = [&](const char* name, const QString& v) {
        if (!v.isEmpty())
            parts << QString::fromLatin1(name) + QLatin1Char('=') + v;
    };
    add("UserNo", r.UserNo);
    add("UserStatus", r.UserStatus);
    add("LockCode", r.LockCode);
    add("PcCode", r.PcCode);
    add("ProxCard", r.ProxCard);
    for (int k = 0; k < 4; ++k)
        add(QStringLiteral("Group%1").arg(k + 1).toLatin1().constData(), r.Group[k]);
    for (int k = 0; k < 4; ++k)
        add(QStringLiteral("Level%1").arg(k + 1).toLatin1().constData(), r.Level[k]);
    return parts.join(QLatin1Char(' '));
}

inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace userstest
