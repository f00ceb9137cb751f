/*
 * Turns the slots of one configuration into a text report or into records for the printed grid.
 * For the text file, writeCarrelLog reads the rows, carrelLogLines lays them out in fixed columns
 * through put, and the platform writes the lines. The printed records come from rows the caller
 * has already read. The two outputs choose their rows by different rules.
 */
#include "device/DeviceReport.h"

#include "device/SlotFunction.h"
#include "platform/TextFile.h"
#include "texts/TextTable.h"
#include "users/LockDataReport.h"

namespace device {
namespace {

QString text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// Writes item at column of lines.last(); when the line already reaches past the column, the item
// starts a new line at that column.
void put(QStringList& lines, int column, const QString& item)
{
    QString& line = lines.last();
    // A lock name of 40 characters starting at column 14 fills the line to column 53, so the
    // master code meant for column 47 drops to a new line, and the items after it follow there.
    if (line.size() >= column) {
        lines.append(QString());
        platform::tabTo(lines.last(), column);
        lines.last() += item;
        return;
    }
    platform::tabTo(line, column);
    line += item;
}

} // namespace

QStringList carrelLogLines(const SlotRows& rows, int vormId, const QString& acctDesc,
                           bool hideCodes)
{
    QStringList lines;
    QString title;
    platform::tabTo(title, 25);
    title += QStringLiteral("Carrel Support ") + QString::number(vormId) + QStringLiteral(" (") +
             users::trimRight(acctDesc) + QStringLiteral(") ");
    // The second empty string is the line the header is written on, since put works on the last
    // line.
    lines << title << QString() << QString();
    put(lines, 1, QStringLiteral("Door Number"));
    put(lines, 14, QStringLiteral("Lock Name"));
    put(lines, 47, QStringLiteral("Master Code"));
    put(lines, 60, QStringLiteral("Carrel Function"));
    put(lines, 86, QStringLiteral("Selected"));
    for (const SlotRow& row : rows) {
        if (text(row.description).isEmpty() || slotFunction(row.command) == NoFunction)
            continue;
        // Opens the row's own line; without it put would go on writing on the previous row's line.
        lines.append(QString());
        put(lines, 1, QLatin1Char(' ') + QString::number(row.doorNo) + QLatin1Char(' '));
        put(lines, 14, text(row.description));
        // A hidden code is still put as an empty item.
        put(lines, 47, hideCodes ? QString() : text(row.code));
        // The text report shows the stored function value, while the printed records show
        // functionDisplayText of it.
        put(lines, 60, text(row.command));
        put(lines, 89, row.selected() ? QStringLiteral("Y") : QStringLiteral("N"));
    }
    return lines;
}

QString writeCarrelLog(platform::Database& db, const QString& path, int vormId,
                       const QString& acctDesc, bool hideCodes)
{
    const SlotRows rows = readSlots(db, vormId, 0);
    // Only a configuration without rows is refused. If rows exist but none has both lock and
    // function, the file holds just the title and the header.
    if (rows.isEmpty())
        return NoRowsToReport;
    // The site's doors and lock names (and the master codes, unless hidden) are for the owner's
    // eyes only.
    return platform::writeTextLines(path, carrelLogLines(rows, vormId, acctDesc, hideCodes),
                                    platform::FileAccess::SiteData);
}

QList<QVariantMap> printedSlotRecords(const SlotRows& rows, bool hideCodes)
{
    QList<QVariantMap> records;
    for (const SlotRow& row : rows) {
        // Unlike the text report, a row needs no lock name here: a function alone is enough.
        if (slotFunction(row.command) == NoFunction)
            continue;
        records.append({{QStringLiteral("DoorNo"), row.doorNo},
                        {QStringLiteral("Description"), row.description},
                        {QStringLiteral("Code"), hideCodes ? QVariant() : row.code},
                        {QStringLiteral("Command"), functionDisplayText(row.command)},
                        {QStringLiteral("Enabled"), row.selected()}});
    }
    return records;
}

QString printedTitle(const QString& acctDesc, const QString& lockDesc)
{
    return QString(6, QLatin1Char(' ')) + texts::LangText(1249).left(3) + QStringLiteral(" (") +
           users::trimRight(acctDesc) + QStringLiteral(")-") + lockDesc + QLatin1Char(')') +
           QString(5, QLatin1Char(' '));
}

QString carrelDocumentName(int vormId, const QString& acctDesc)
{
    QString name = texts::LangText(1387) + QLatin1Char(' ') + QString::number(vormId);
    // An account description of blanks only counts as none.
    if (const QString account = acctDesc.trimmed(); !account.isEmpty())
        name += QStringLiteral(" - ") + account;
    return name;
}

} // namespace device
