/*
 * Turns a lock's user slots into a text report on disk or into tables ready for printing. For the
 * file, LockDataFile takes the open lock from the shared datastore state, lockDataFileLines reads
 * and filters the user table, and lockDataSlotLine lays out each remaining row. The printing side
 * needs no database: lockDataPrintout and lockChangesPrintout build a PrintedTable from cells
 * already in memory, and its pages method then splits the rows. An empty list of lines stands for
 * an empty user table, and LockDataFile relies on that.
 */
#include "users/LockDataReport.h"

#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "platform/Prompt.h"
#include "platform/TextFile.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "users/LockDataState.h"

#include <QFile>

namespace users {

using platform::Database;
using platform::tabTo;

namespace {

QString flags(const bool set[4])
{
    QString out;
    for (int i = 0; i < 4; ++i)
        out += set[i] ? QString::number(i + 1) : QStringLiteral(".");
    return out;
}

// Any nonzero number counts as set, so -1 and 1 both pass, while Null, an invalid value and text
// that is no number read as false.
bool isTrue(const QVariant& v)
{
    return v.isValid() && !v.isNull() && v.toLongLong() != 0;
}

} // namespace

QString trimRight(const QString& text)
{
    int end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.left(end);
}

QString lockDataSlotLine(const QVariant& name, const QVariant& userNumber, const QString& code,
                         const bool levels[4], const bool groups[4], bool enabled)
{
    QString line;
    if (name.isValid() && !name.isNull())
        line += name.toString();
    // The tab to 50 below runs with or without a number, so the code keeps its column. The leading
    // blank takes column 40 and the digits start at 41.
    if (userNumber.isValid() && !userNumber.isNull()) {
        tabTo(line, 40);
        line += QLatin1Char(' ') + QString::number(userNumber.toLongLong()) + QLatin1Char(' ');
    }
    tabTo(line, 50);
    line += code;
    tabTo(line, 64);
    line += flags(levels);
    tabTo(line, 80);
    line += flags(groups);
    tabTo(line, 93);
    line += enabled ? QLatin1Char('Y') : QLatin1Char('N');
    return line;
}

QStringList lockDataFileLines(Database& db, int lockNo, const QString& acctDesc,
                              const QString& lockDesc, bool hideMasters)
{
    platform::Recordset rs =
        db.query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid")
                     .arg(Database::quoteIdentifier(accounts::userTableName(lockNo))));
    // Returning before the title is added keeps the result empty. Once there is a row, the heading
    // lines are present even if every slot is then left out.
    if (rs.isEOF())
        return {};
    QStringList lines;
    QString title;
    tabTo(title, 25);
    title += QStringLiteral("Users Data (") + trimRight(acctDesc) + QStringLiteral(")-") +
             lockDesc + QStringLiteral(")");
    lines << title << QString();
    QString heading = QStringLiteral("USER NAME");
    tabTo(heading, 40);
    heading += QStringLiteral("USER ID");
    tabTo(heading, 50);
    heading += QStringLiteral("CODE");
    // The labels are placed so that their digits stand over the flags: LEVEL= fills columns 58 to
    // 63, which puts 1234 at 64, and GROUP= from 74 puts its digits at 80. These tabs must change
    // together with those in lockDataSlotLine.
    tabTo(heading, 58);
    heading += QStringLiteral("LEVEL=1234");
    tabTo(heading, 74);
    heading += QStringLiteral("GROUP=1234");
    tabTo(heading, 90);
    heading += QStringLiteral("ENABLED");
    lines << heading;
    for (; !rs.isEOF(); rs.moveNext()) {
        const QVariant code = rs.value(QStringLiteral("Code"));
        if (code.isNull() || code.toString().isEmpty())
            continue;
        const QVariant userNo = rs.value(QStringLiteral("User Number"));
        // A slot whose user number is Null can't be placed in the master range, so it stays in the
        // list even when masters are hidden.
        if (hideMasters && !userNo.isNull() && userNo.toLongLong() <= 11)
            continue;
        bool levels[4], groups[4];
        for (int i = 0; i < 4; ++i) {
            levels[i] = isTrue(rs.value(QStringLiteral("Level%1").arg(i + 1)));
            groups[i] = isTrue(rs.value(QStringLiteral("Group%1").arg(i + 1)));
        }
        lines << lockDataSlotLine(rs.value(QStringLiteral("Name")), userNo, code.toString(), levels,
                                  groups, isTrue(rs.value(QStringLiteral("Status1"))));
    }
    return lines;
}

bool LockDataFile(const QString& path)
{
    const datastore::State& s = datastore::current();
    platform::BusyPointer busy;
    if (path.isEmpty())
        return false; // AskSaveFileName has told the user already
    Database db;
    try {
        db = datastore::openAccountDb();
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
        return false;
    }
    QStringList lines;
    try {
        lines = lockDataFileLines(db, s.CurLockNo, s.CurAcctDesc, s.CurLockDesc,
                                  mastersHidden(s.MasterSecurityLevel));
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("LockDataFile"));
        return false;
    }
    db.close();
    if (lines.isEmpty()) {
        platform::tell(texts::LangText(1578), platform::MsgIcon::Exclamation, texts::ProgramTitle);
        return false;
    }
    const QString failure = platform::writeTextLines(path, lines, platform::FileAccess::SiteData);
    if (!failure.isEmpty()) {
        texts::ShowErrorBox(75, QStringLiteral("LockDataFile"), failure);
        return false;
    }
    return true;
}

// ---- Printed tables -------------------------------------------------------------------------

QVector<QVector<int>> PrintedTable::pages(int rowsPerPage) const
{
    QVector<QVector<int>> out;
    // A page size of zero or less is raised to 1; otherwise the loop's step would never move r
    // forward. Seven rows at 3 a page give 0 1 2, 3 4 5 and 6.
    const int per = qMax(1, rowsPerPage);
    for (int r = 0; r < rows.size(); r += per) {
        QVector<int> page;
        for (int i = r; i < qMin(r + per, static_cast<int>(rows.size())); ++i)
            page.append(i);
        out.append(page);
    }
    // A table without rows still gets one page, so its headings can be printed.
    if (out.isEmpty())
        out.append(QVector<int>());
    return out;
}

QString PrintedTable::pageHeaderOf(int pageNo) const
{
    if (!numberPages)
        return pageHeader;
    return pageHeader + QStringLiteral(" (Page ") + QString::number(pageNo) + QLatin1Char(')');
}

PrintedTable lockDataPrintout(const SlotRows& grid, const QVector<GridColumn>& columns,
                              const QVector<int>& rows, const QString& windowCaption,
                              const QString& acctDesc, const QString& lockDesc)
{
    PrintedTable t;
    t.title = QString(6, QLatin1Char(' ')) + texts::LangText(1389) + QStringLiteral(" (") +
              trimRight(acctDesc) + QStringLiteral(")-") + lockDesc + QLatin1Char(')') +
              QString(5, QLatin1Char(' '));
    t.pageHeader = windowCaption;
    QVector<int> fields;
    int left = 0;
    for (const GridColumn& c : columns) {
        if (!c.visible)
            continue;
        t.headings.append(c.heading);
        t.columnLeft.append(left);
        t.textOffset.append(50);
        fields.append(grid.column(c.field));
        // Each column starts where the one before it ended, and a width of zero or less counts as
        // 900. Widths 1200, 0 and 600 give left edges 0, 1200 and 2100 and a right edge of 2700.
        left += c.width > 0 ? c.width : 900;
    }
    t.rightEdge = left;
    QVector<int> chosen = rows;
    // Only an empty request means the whole grid. A list holding nothing but out-of-range numbers
    // isn't empty, so it prints no rows.
    if (chosen.isEmpty()) {
        for (int r = 0; r < grid.rows.size(); ++r)
            chosen.append(r);
    }
    // Filtered by the same visible test as fields, which keeps tick[i] and fields[i] on the same
    // column.
    QVector<bool> tick;
    for (const GridColumn& c : columns) {
        if (c.visible)
            tick.append(c.tick);
    }
    for (const int r : chosen) {
        if (r < 0 || r >= grid.rows.size())
            continue;
        QStringList cells;
        for (int i = 0; i < fields.size(); ++i) {
            const QVariant v = fields[i] >= 0 ? grid.rows[r][fields[i]] : QVariant();
            if (tick[i])
                cells.append(isTrue(v) ? QStringLiteral("X") : QString());
            else
                cells.append(v.isNull() ? QString() : v.toString());
        }
        t.rows.append(cells);
    }
    return t;
}

// Uses fixed positions instead of adding up widths. Column 3 has the smaller text offset, so its
// text starts at 3525, and the last column runs from 14100 to 14880.
PrintedTable lockChangesPrintout(const QVector<QStringList>& cells, const QString& lockDesc,
                                 const QString& acctDesc)
{
    PrintedTable t;
    t.title = QStringLiteral("Changes made at Lock: ") + lockDesc +
              QStringLiteral("  In Account :  ") + trimRight(acctDesc);
    t.pageHeader = t.title;
    t.columnLeft = {0,    800,  2300,  3500,  4900,  5900,  7100,
                    8100, 9100, 10100, 11100, 12100, 13100, 14100};
    t.textOffset = QVector<int>(14, 50);
    t.textOffset[3] = 25;
    t.rightEdge = 14880;
    if (!cells.isEmpty()) {
        t.headings = cells.first();
        for (int r = 1; r < cells.size(); ++r)
            t.rows.append(cells[r]);
    }
    // Headings are padded to match the fourteen positions above, also when cells is empty; data
    // rows keep the length they came with.
    while (t.headings.size() < 14)
        t.headings.append(QString());
    return t;
}

} // namespace users
