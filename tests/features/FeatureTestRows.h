#pragma once

#include "features/FeatureRow.h"

#include <QByteArray>
#include <QTest>
#include <QVariant>

// Rows and byte strings shared by the feature codec tests.
namespace featuretest {

using features::FeatureRow;

// The row a new lock of the family starts with (lock number lockNo).
inline FeatureRow newLockRow(int family, int lockNo)
{
    FeatureRow r;
    r.LockID = lockNo;
    r.Feature1 = false;
    r.Feature2 = family == 1;
    r.Feature3 = false;
    r.Feature4 = 6;
    r.Feature5 = 20;
    for (auto m : {&FeatureRow::Feature6,    &FeatureRow::Feature7,   &FeatureRow::Feature8,
                   &FeatureRow::Feature9,    &FeatureRow::Feature10,  &FeatureRow::Feature11,
                   &FeatureRow::Feature12,   &FeatureRow::Feature13,  &FeatureRow::Feature14,
                   &FeatureRow::Feature15,   &FeatureRow::Feature17,  &FeatureRow::PassOn,
                   &FeatureRow::SounderOff,  &FeatureRow::PassToggle, &FeatureRow::StatusRelay,
                   &FeatureRow::DisableUnit, &FeatureRow::CommMode,   &FeatureRow::ForceUnlock,
                   &FeatureRow::ForceLock,   &FeatureRow::Doorbell,   &FeatureRow::EntrySound,
                   &FeatureRow::AjarSound,   &FeatureRow::G2Pass,     &FeatureRow::Grp3Once})
        r.*m = false;
    r.Feature16 = family == 1 ? 5 : 3;
    r.Ambush = QStringLiteral("73");
    r.EntryDelay = 0;
    r.DoorNo = lockNo;
    r.DayLight = 12;
    r.LockBit = true;
    r.GroupMaster1 = r.GroupMaster2 = r.GroupMaster3 = r.GroupMaster4 = true;
    r.MaxLogLength = QStringLiteral("50");
    r.PRVDur = QStringLiteral("10");
    r.DoorAjarDur = QStringLiteral("20");
    // G23Pass, LogMaxSize, SendDoor, EntPass, ExtPass, PrvEnbl, DoorAjar, RelayOnAjar: no value.
    return r;
}

// A row with every field holding a value, for round trips.
inline FeatureRow filledRow()
{
    FeatureRow r = newLockRow(3, 7);
    r.G23Pass = false;
    r.EntPass = r.ExtPass = r.PrvEnbl = false;
    r.RelayOnAjar = false;
    r.DoorAjar = false;
    r.SendDoor = false;
    r.LogMaxSize = QString();
    return r;
}

// Sets the field called name from a QVariant (an invalid QVariant gives Null).
inline void setField(FeatureRow& row, const QString& name, const QVariant& value)
{
    for (const features::FeatureColumn& c : features::featureColumns()) {
        if (name != QLatin1String(c.name))
            continue;
        std::visit(
            [&](auto member) {
                using T = std::decay_t<decltype(row.*member)>;
                if (!value.isValid())
                    row.*member = std::nullopt;
                else if constexpr (std::is_same_v<T, FeatureRow::Flag>)
                    row.*member = value.toBool();
                else if constexpr (std::is_same_v<T, FeatureRow::Number>)
                    row.*member = value.toInt();
                else
                    row.*member = value.toString();
            },
            c.member);
        return;
    }
    QFAIL(qPrintable(QStringLiteral("no column ") + name));
}

inline QVariant fieldValue(const FeatureRow& row, const QString& name)
{
    for (const features::FeatureColumn& c : features::featureColumns()) {
        if (name != QLatin1String(c.name))
            continue;
        return std::visit(
            [&](auto member) -> QVariant {
                const auto& v = row.*member;
                return v ? QVariant(*v) : QVariant();
            },
            c.member);
    }
    return {};
}

// n bytes of a fixed, irregular pattern, so that kept bytes are told apart from written ones.
inline QByteArray patternBytes(int n, int seed = 0)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<char>((i * 73 + seed * 31 + 0x5B) & 0xFF);
    return b;
}

inline uint8_t byteAt(const QByteArray& b, int position)
{
    return static_cast<uint8_t>(b[position - 1]);
}

} // namespace featuretest
