/*
 * Keeps the program's numbered texts in one table shared by the whole process. LoadLang fills it
 * from one column of the language database, and LangText returns just what it holds, which is
 * empty for a number not yet set. MessageText adds two fallbacks for words that must appear: the
 * built-in English list, then a placeholder with the number.
 */
#include "texts/TextTable.h"

#include "platform/Database.h"
#include "platform/Prompt.h"
#include "texts/LanguageDb.h"
#include "texts/TextList.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QVariant>

namespace texts {
namespace {
// textTable() hands out a reference to this object; resetTextTable assigns into it, so such
// references stay valid.
TextTableState g_table;
}

TextTableState& textTable()
{
    return g_table;
}

QString LangText(int number)
{
    if (!isTextNumber(number))
        return QString();
    // The array starts at FirstTextNumber, so that number has index 0; the test above keeps the
    // index in range.
    return g_table.texts[number - FirstTextNumber];
}

QString BuiltInEnglish(int number)
{
    // Read once, from the copy of data/language/English.tsv the build puts into the program.
    static const QMap<int, QString> english = [] {
        QFile list(QStringLiteral(":/texts/English.tsv"));
        // A list that cannot be opened or parsed gives an empty map, and every lookup then returns
        // an empty string.
        return list.open(QIODevice::ReadOnly) ? parseTextList(list.readAll(), nullptr)
                                              : QMap<int, QString>();
    }();
    return english.value(number);
}

// The result is never empty. If the cell for 1303 was blank, the table holds "1303 Undefined",
// which is passed over for the English text; without that either, the result is "Text 1303".
QString MessageText(int number)
{
    const QString text = LangText(number);
    // A row whose cell is empty reads as "<n> Undefined": no more a text than a missing row.
    if (!text.isEmpty() && text != textForCell(number, QVariant()))
        return text;
    const QString english = BuiltInEnglish(number);
    return english.isEmpty() ? QStringLiteral("Text %1").arg(number) : english;
}

// With value "A" and separator " ", "Open %1" and "Open" both give "Open A"; an empty text gives
// "A" without the separator.
QString LangTextWith(int number, const QString& value, const QString& separator)
{
    const QString text = LangText(number);
    if (text.contains(QLatin1String("%1")))
        return text.arg(value);
    return text.isEmpty() ? value : text + separator + value;
}

void setLangText(int number, const QString& text)
{
    if (isTextNumber(number))
        g_table.texts[number - FirstTextNumber] = text;
}

void resetTextTable()
{
    g_table = TextTableState();
}

QString textForCell(int number, const QVariant& cell)
{
    // A cell of blanks alone counts as empty, but any other cell is returned untrimmed.
    if (cell.isNull() || cell.toString().trimmed().isEmpty())
        return QString::number(number) + QStringLiteral(" Undefined");
    return cell.toString();
}

bool LoadLang(const QString& programDir, const QString& languageName)
{
    // Both flags are cleared first, so each early return leaves loaded false. The texts are not
    // cleared: numbers the new language lacks keep their earlier text unless resetTextTable is
    // called before.
    g_table.noLanguage = false;
    g_table.loaded = false;
    g_table.languageName = languageName;
    // The parts are joined without adding a separator, so one of them must supply it.
    const QString path = programDir + LanguageDbName;
    if (!QFileInfo::exists(path)) {
        // Set only for a missing file; the other failures leave noLanguage false.
        g_table.noLanguage = true;
        platform::prompt().message(
            QStringLiteral("Language.mdb not Found, Continuing using the English default"),
            platform::MsgButtons::Ok, platform::MsgIcon::Critical, QString());
        return false;
    }
    int errorNumber = 0;
    QString errorText;
    try {
        platform::Database db = platform::Database::open(path, QString(), {false, true, true});
        // The language name comes from the settings file: it is used only when it names an
        // existing column, and then in the table's own spelling.
        const std::optional<QString> column = LanguageDb::findLanguage(db, languageName);
        if (!column) {
            errorNumber = platform::DbErrorNo::ItemNotFound;
            errorText = QStringLiteral("Item not found in this collection.");
        } else {
            platform::Recordset rs =
                db.query(QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1")
                             .arg(platform::Database::quoteIdentifier(LanguageDb::NumberColumn),
                                  platform::Database::quoteIdentifier(*column),
                                  platform::Database::quoteIdentifier(LanguageDb::TableName)));
            // Rows are stored as they are read, so a failure midway leaves the earlier ones in the
            // table. As the rows ascend, a number above the range turns up only after the valid
            // ones are stored.
            for (; !rs.isEOF(); rs.moveNext()) {
                bool ok = false;
                const qint64 n = rs.value(0).toLongLong(&ok);
                if (!ok || !texts::isTextNumber(n)) {
                    errorNumber = 9; // subscript out of range
                    errorText = QStringLiteral("Subscript out of range");
                    break;
                }
                setLangText(static_cast<int>(n), textForCell(static_cast<int>(n), rs.value(1)));
            }
        }
    } catch (const platform::DbError& e) {
        errorNumber = e.number();
        errorText = e.description();
    }
    // A missing column, a bad number and a DbError all meet here; 0 means that none occurred.
    if (errorNumber != 0) {
        const QString text = LangText(1488) + QStringLiteral("  ") + QString::number(errorNumber) +
                             QLatin1Char(' ') + LangText(1489) + QStringLiteral(" LoadLang\r\n") +
                             errorText;
        platform::prompt().message(text, platform::MsgButtons::Ok, platform::MsgIcon::Exclamation,
                                   LangText(1303));
        return false;
    }
    g_table.loaded = true;
    return true;
}

} // namespace texts
