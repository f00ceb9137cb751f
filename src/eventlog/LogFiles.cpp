/*
 * Reads a lock's stored log rows and turns them into lines for a column report or for a
 * comma-separated save file, which it can also parse back into records. Null fields stay distinct
 * from empty texts throughout: they are invalid variants in the stored rows, the bare word #NULL#
 * in the save file, and bits of nullFields in the parsed records. Both writers leave out rows
 * whose isEvent is false. The parser hands back the records gathered so far together with an error
 * text when it has to give up.
 */
#include "eventlog/LogFiles.h"

#include "accounts/LockTables.h"
#include "platform/TextCodec.h"
#include "platform/TextFile.h"

namespace eventlog {

using platform::placeAt;

namespace {

QString trimmedRight(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// Quotes inside the text are doubled, so a"b is saved as "a""b". A text that itself reads #NULL#
// is saved in quotes, which keeps the parser from taking it for a Null.
QString savedField(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("#NULL#");
    QString text = v.toString();
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QVector<StoredLogRow> readLogTable(platform::Database& db, int lockNo)
{
    QVector<StoredLogRow> rows;
    // A table name cannot be a bound parameter, so it is quoted as an identifier. Ordering by
    // LogNo makes the row sequence certain, which SQL does not promise otherwise.
    platform::PreparedStatement read = db.prepare(
        QStringLiteral("SELECT [Date], [Time], [UserID], [User], [Event] FROM %1 ORDER BY [LogNo]")
            .arg(platform::Database::quoteIdentifier(accounts::logTableName(lockNo))));
    read.bind({});
    while (read.next()) {
        auto field = [&read](int c) { return read.isNull(c) ? QVariant() : read.value(c); };
        rows.append({field(0), field(1), field(2), field(3), field(4)});
    }
    return rows;
}

QStringList eventLogReportLines(const QVector<StoredLogRow>& rows, const QString& acctDesc,
                                const QString& lockDesc)
{
    QStringList lines;
    QString line;
    placeAt(lines, line, 20,
            QStringLiteral("Event Log (") + trimmedRight(acctDesc) + QLatin1Char('-') + lockDesc +
                QLatin1Char(')'));
    lines << line << QString();
    line.clear();
    placeAt(lines, line, 1, QStringLiteral("Date"));
    placeAt(lines, line, 15, QStringLiteral("Time"));
    placeAt(lines, line, 30, QStringLiteral("ID"));
    placeAt(lines, line, 37, QStringLiteral("User"));
    placeAt(lines, line, 57, QStringLiteral("Event"));
    lines << line;
    for (const StoredLogRow& r : rows) {
        if (!r.isEvent())
            continue;
        line.clear();
        // These columns repeat those of the heading line and have to change together with them.
        const std::pair<int, const QVariant*> cells[] = {
            {1, &r.Date}, {15, &r.Time}, {30, &r.UserID}, {37, &r.User}, {57, &r.Event}};
        for (const auto& [column, value] : cells) {
            if (value->isValid() && !value->isNull()) // a Null field writes nothing
                placeAt(lines, line, column, value->toString());
        }
        lines << line;
    }
    return lines;
}

QStringList saveFileLines(const QVector<StoredLogRow>& rows)
{
    QStringList lines;
    for (const StoredLogRow& r : rows) {
        if (!r.isEvent())
            continue;
        lines << QStringList{savedField(r.Date), savedField(r.Time), savedField(r.UserID),
                             savedField(r.User), savedField(r.Event)}
                     .join(QLatin1Char(','));
    }
    return lines;
}

// Fields are counted in fives, not by line: a record may run over several lines, and one line may
// hold several records. Text beyond maxRecords records is not looked at and raises no error.
SaveFileContent readSaveFile(const QByteArray& bytes, int maxRecords)
{
    SaveFileContent out;
    const QString text = platform::decodeTextFile(bytes);
    const qsizetype end = text.size();
    qsizetype pos = 0;
    // Remembers that a comma has just been passed, so one more field is due even if nothing
    // follows it: "a,b," at the end of the text holds three fields.
    bool afterComma = false;
    QVector<std::optional<QString>> fields;
    const int widths[] = {LogFieldWidth::Date, LogFieldWidth::Time, LogFieldWidth::UserID,
                          LogFieldWidth::User, LogFieldWidth::Event};

    auto isLineEnd = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    auto addField = [&](std::optional<QString> value) -> bool {
        // The list is emptied at the fifth field, so the index stays between 0 and 4 and within
        // widths, whose order must match targets below.
        const int index = static_cast<int>(fields.size());
        if (value && value->size() > widths[index]) {
            out.error = QStringLiteral("A value in record %1 is longer than its field.")
                            .arg(out.records.size() + 1);
            return false;
        }
        fields.append(std::move(value));
        if (fields.size() == 5) {
            LogRow row;
            QString* targets[] = {&row.Date, &row.Time, &row.UserID, &row.User, &row.Event};
            for (int i = 0; i < 5; ++i) {
                // A Null leaves its text empty and sets its bit: a Null UserID, at index 2, adds 4
                // to nullFields.
                if (fields[i])
                    *targets[i] = *fields[i];
                else
                    row.nullFields |= static_cast<quint8>(1u << i);
            }
            out.records.append(row);
            fields.clear();
        }
        return true;
    };

    // Checked before each field, but the count grows only with a fifth field, so a record once
    // begun is read to its end.
    while (static_cast<int>(out.records.size()) < maxRecords) {
        while (pos < end && (text[pos] == QLatin1Char(' ') || text[pos] == QLatin1Char('\t')))
            ++pos;
        if (pos >= end) {
            if (afterComma && !addField(QString()))
                return out;
            break;
        }
        if (isLineEnd(text[pos])) {
            // A comma right before a line end closes an empty field; blank lines hold none.
            if (afterComma && !addField(QString()))
                return out;
            afterComma = false;
            // Takes a carriage return and line feed pair, and blank lines after it, in one go.
            while (pos < end && isLineEnd(text[pos]))
                ++pos;
            continue;
        }
        std::optional<QString> value;
        if (text[pos] == QLatin1Char('"')) {
            // A quoted text up to its closing quote; a doubled quote inside stands for one.
            QString v;
            ++pos;
            // Commas and line ends inside the quotes belong to the text. Without a closing quote
            // the value runs to the end of the file.
            while (pos < end) {
                if (text[pos] == QLatin1Char('"')) {
                    if (pos + 1 < end && text[pos + 1] == QLatin1Char('"')) {
                        v += QLatin1Char('"');
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                v += text[pos++];
            }
            // Whatever stands between the closing quote and the field's end is passed over.
            while (pos < end && text[pos] != QLatin1Char(',') && !isLineEnd(text[pos]))
                ++pos;
            value = v;
        } else {
            const qsizetype start = pos;
            while (pos < end && text[pos] != QLatin1Char(',') && !isLineEnd(text[pos]))
                ++pos;
            // Only the unquoted word stands for Null. Nothing between two commas gives an empty
            // text instead.
            const QString raw = text.mid(start, pos - start).trimmed();
            if (raw != QLatin1String("#NULL#"))
                value = raw;
        }
        // The comma is consumed here, while a line end is left for the next round, which needs to
        // see it.
        afterComma = pos < end && text[pos] == QLatin1Char(',');
        if (afterComma)
            ++pos;
        if (!addField(std::move(value)))
            return out;
    }
    // One to four fields are left over when the text ends inside a record. The complete records
    // before it remain in the result beside the error.
    if (!fields.isEmpty())
        out.error = QStringLiteral("The last record of the file is cut short.");
    return out;
}

} // namespace eventlog
