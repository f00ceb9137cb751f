// The two user-list readers over any file bytes, read a line at a time, into a small lock table:
// they never write a name longer than 30 characters, a code that is not 1 to 6 digits or card data
// that is not hex, and never touch a named slot. The lines come in order, without line ends or
// NULs, and the closing message lists at most its share of the skipped lines.
#include "maintenance/UserListImport.h"
#include "platform/Database.h"
#include "platform/TextLineReader.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

platform::Database& database()
{
    static QTemporaryDir dir;
    static platform::Database db = [] {
        platform::Database d = platform::Database::create(dir.path() + QStringLiteral("/fuzz.mdb"),
                                                          QStringLiteral("k"));
        d.execute(QStringLiteral(
            "CREATE TABLE [User Data 1] ([User Number] INTEGER PRIMARY KEY, Name TEXT, Code TEXT, "
            "RawCardData TEXT, ProxType TEXT, Status1 INTEGER, Group1 INTEGER, Group2 INTEGER, "
            "Group3 INTEGER, Group4 INTEGER)"));
        for (int n = 1; n <= 300; ++n)
            d.execute(
                QStringLiteral("INSERT INTO [User Data 1] ([User Number], Name) VALUES (?, ?)"),
                {n, n % 3 == 0 ? QVariant(QStringLiteral("Kept")) : QVariant()});
        return d;
    }();
    return db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const auto kind = data[0] & 1 ? maintenance::ListKind::Csv : maintenance::ListKind::LockFile;

    // The lines as the reader gives them.
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        platform::TextLineReader reader(buffer, 64);
        platform::TextLineReader::Line line;
        qint64 last = 0;
        while (reader.next(line)) {
            if (line.number <= last || line.text.contains(QLatin1Char('\r')) ||
                line.text.contains(QLatin1Char('\n')) || line.text.contains(QChar(0)) ||
                (line.fault != platform::TextLineReader::LineFault::None && !line.text.isEmpty()))
                std::abort();
            last = line.number;
        }
        if (reader.linesPassed() < last)
            std::abort();
        buffer.seek(0);
        platform::TextLineReader start(buffer, maintenance::MaxListLineBytes);
        maintenance::userListStartProblem(start, kind);
    }

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    platform::TextLineReader reader(buffer, maintenance::MaxListLineBytes);
    platform::Database& db = database();
    platform::Transaction tx(db);
    const maintenance::UserListImportResult result =
        maintenance::importUserList(db, QStringLiteral("User Data 1"), kind,
                                    datastore::familyOfNumber((data[0] >> 1) % 4), reader);
    if (result.skipped.size() > maintenance::ListedSkippedLines ||
        result.skippedCount < result.skipped.size())
        std::abort();
    static const QRegularExpression code(QStringLiteral("^[0-9]{0,6}$"));
    static const QRegularExpression card(QStringLiteral("^[0-9A-F]{0,14}$"));
    platform::Recordset rs = db.query(QStringLiteral("SELECT * FROM [User Data 1]"));
    for (; !rs.isEOF(); rs.moveNext()) {
        const int n = static_cast<int>(rs.number(QStringLiteral("User Number")));
        const QString name = rs.text(QStringLiteral("Name"));
        if (name.size() > 30 || (n % 3 == 0 && n < 297 && name != QLatin1String("Kept")) ||
            name.contains(QChar(0)))
            std::abort();
        if (!code.match(rs.text(QStringLiteral("Code"))).hasMatch() ||
            !card.match(rs.text(QStringLiteral("RawCardData"))).hasMatch())
            std::abort();
    }
    return 0; // the transaction rolls back: every input starts from the same table
}
