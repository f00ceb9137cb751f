#include "maintenance/UserListImport.h"

#include "accounts/LockCommands.h"
#include "datastore/AccountDb.h"
#include "datastore/Descriptions.h"
#include "datastore/IndexDb.h"
#include "datastore/Models.h"
#include "datastore/State.h"
#include "maintenance/UserListExport.h"
#include "platform/Database.h"
#include "platform/Prompt.h"
#include "platform/TextCodec.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace maintenance {

using platform::Database;
using platform::DbError;
using texts::LangText;

QVariant Substring(const QString& Buff, int Arg, QString& Delim, bool bTrim, bool StripQuotes)
{
    if (!StripQuotes)
        Delim = QStringLiteral("\",\"");
    else if (Delim.isEmpty())
        Delim = QStringLiteral("|");
    if (Arg == -1) {
        qint16 count = Buff.isEmpty() ? 0 : 1;
        for (qsizetype q = Buff.indexOf(Delim); q >= 0; q = Buff.indexOf(Delim, q + 1))
            ++count;
        return QVariant::fromValue(count);
    }
    if (Arg == 0 || Buff.isEmpty())
        return QString();
    const qsizetype L = Buff.size();
    qsizetype s = 1; // positions counted from 1
    for (int i = 1; i < Arg; ++i) {
        const qsizetype found = Buff.indexOf(Delim, s - 1);
        if (found < 0)
            return QVariant();
        if (s < L)
            s = found + 1 + Delim.size();
    }
    const qsizetype found = s - 1 <= L ? Buff.indexOf(Delim, s - 1) : -1;
    const qsizetype q = found < 0 ? L + 1 : found + 1;
    QString field = q > s ? Buff.mid(s - 1, q - s) : QString();
    if (StripQuotes && field.size() >= 2) {
        if (field.startsWith(QLatin1Char('"')))
            field.remove(0, 1);
        if (field.endsWith(QLatin1Char('"')))
            field.chop(1);
    }
    if (bTrim) {
        qsizetype a = 0;
        qsizetype b = field.size();
        while (a < b && field[a] == QLatin1Char(' '))
            ++a;
        while (b > a && field[b - 1] == QLatin1Char(' '))
            --b;
        field = field.mid(a, b - a);
    }
    return field;
}

namespace {

QStringList splitLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QStringList readTextLines(const QByteArray& bytes)
{
    return splitLines(platform::decodeTextFile(bytes));
}

std::optional<QStringList> readUserListLines(const QByteArray& bytes)
{
    std::optional<QString> text = platform::decodePlainTextFile(bytes);
    if (!text)
        return std::nullopt;
    return splitLines(*text);
}

namespace {

QString field(const QString& line, int n, bool trim)
{
    QString delim = QStringLiteral(",");
    return Substring(line, n, delim, trim, true).toString();
}

int fieldCount(const QString& line)
{
    QString delim = QStringLiteral(",");
    return Substring(line, -1, delim, false, true).toInt();
}

bool validCode(const QString& code)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    return code.isEmpty() || digits.match(code).hasMatch();
}

bool validCard(const QString& card)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{1,14}$"));
    return card.isEmpty() || hex.match(card).hasMatch();
}

// #TRUE# -> true; the inner text TRUE or FALSE in any case, or a number (0 is false).
std::optional<bool> readFlag(const QString& f)
{
    if (f.size() < 3)
        return std::nullopt;
    const QString inner = f.mid(1, f.size() - 2).trimmed();
    if (inner.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
        return true;
    if (inner.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double n = inner.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return n != 0;
}

bool noCardData(const QVariant& card)
{
    if (card.isNull())
        return true;
    const QString text = card.toString().trimmed();
    bool ok = false;
    const double n = text.toDouble(&ok);
    return text.isEmpty() || (ok && n == 0);
}

struct Slot {
    int number = 0;
    QString name;
    QString code;
    QVariant card;
    bool status = false;
};

class SlotTable {
public:
    SlotTable(Database& db, const QString& table)
        : m_db(db), m_table(Database::quoteIdentifier(table))
    {
        platform::Recordset rs =
            db.query(QStringLiteral("SELECT [User Number], Name, Code, RawCardData, Status1 FROM "
                                    "%1 ORDER BY [User Number]")
                         .arg(m_table));
        for (; !rs.isEOF(); rs.moveNext())
            m_slots.append({static_cast<int>(rs.number(QStringLiteral("User Number"))),
                            rs.text(QStringLiteral("Name")), rs.text(QStringLiteral("Code")),
                            rs.value(QStringLiteral("RawCardData")),
                            rs.flag(QStringLiteral("Status1"))});
    }
    // The next free slot from the current position; nullptr when none is left.
    Slot* nextFree()
    {
        while (m_pos < m_slots.size() && !m_slots[m_pos].name.isEmpty())
            ++m_pos;
        return m_pos < m_slots.size() ? &m_slots[m_pos] : nullptr;
    }
    Slot* byNumber(int number)
    {
        for (Slot& s : m_slots)
            if (s.number == number)
                return &s;
        return nullptr;
    }
    void write(const Slot& slot, const QStringList& columns, const QVariantList& values)
    {
        QStringList sets;
        for (const QString& c : columns)
            sets.append(Database::quoteIdentifier(c) + QStringLiteral(" = ?"));
        QVariantList params = values;
        params.append(slot.number);
        m_db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE [User Number] = ?")
                         .arg(m_table, sets.join(QStringLiteral(", "))),
                     params);
    }

private:
    Database& m_db;
    QString m_table;
    QVector<Slot> m_slots;
    qsizetype m_pos = 0;
};

QString lineNo(int i)
{
    return QStringLiteral("%1 %2: ").arg(QStringLiteral("line")).arg(i + 1);
}

// Whether the name rule takes a user's name from line i of a list (already cut to 30); when it
// does not, the line is noted in skipped with the name and why.
bool usableName(const QString& name, int i, QStringList& skipped)
{
    const datastore::DescriptionFault fault =
        datastore::descriptionFault(name, datastore::UserNameMaxLength);
    if (fault == datastore::DescriptionFault::None)
        return true;
    skipped.append(lineNo(i) +
                   QStringLiteral("\"%1\": %2")
                       .arg(datastore::withHiddenCharactersShown(name),
                            datastore::descriptionFaultText(fault, datastore::UserNameMaxLength)));
    return false;
}

// Opens LastAcctFile and the user table of LastLockDesc; throws when either is not there.
QString lockTable(Database& db, int* family)
{
    const datastore::State& s = datastore::current();
    platform::Recordset lock =
        db.query(QStringLiteral("SELECT * FROM Accounts WHERE Description = ?"), {s.LastLockDesc});
    if (lock.isEOF())
        throw DbError(platform::DbErrorNo::NoCurrentRecord, QStringLiteral("No current record."));
    const QString table = lock.text(QStringLiteral("File"));
    if (datastore::lockNumberOfUserTable(table) == 0)
        throw DbError(platform::DbErrorNo::TableNotFound,
                      QStringLiteral("Item not found in this collection."));
    if (family)
        *family = lock.hasField(QStringLiteral("Model"))
                      ? datastore::familyOfModel(lock.text(QStringLiteral("Model")))
                      : 0;
    return table;
}

enum class Kind { Csv, LockFile };

bool runImport(Host& host, Kind kind)
{
    datastore::State& s = datastore::current();
    s.TextImportMode = false;
    if (kind == Kind::Csv) {
        s.CurAcctFile.clear();
        s.CurAcctDesc.clear();
    }
    if (!platform::askYesNo(LangText(1636)))
        return false;
    const QString csv = QStringLiteral("Csv FIles (%1)").arg(anyCase(QStringLiteral("*.csv")));
    const QString txt = QStringLiteral("TxT FIles (%1)").arg(anyCase(QStringLiteral("*.txt")));
    const QString all = QStringLiteral("All Files (*)");
    const QString path = platform::prompt().openFileName(
        LangText(1305), importFolder(),
        (kind == Kind::Csv ? QStringList{csv, txt, all} : QStringList{txt, csv, all})
            .join(QStringLiteral(";;")));
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        texts::ShowErrorBox(platform::DbError(53, QStringLiteral("Cannot read '%1'.").arg(path)),
                            kind == Kind::Csv ? QStringLiteral("Import CSV")
                                              : QStringLiteral("Import Lock File"));
        return false;
    }
    const std::optional<QStringList> read = readUserListLines(file.readAll());
    file.close();
    const datastore::NameWay way =
        kind == Kind::Csv ? datastore::NameWay::ImportCsv : datastore::NameWay::ImportLockFile;
    const QString fileName = QFileInfo(path).fileName();
    // Bytes that are not text would only make users with names of junk.
    if (!read) {
        platform::tell(LangText(3172).arg(datastore::nameWayText(way), fileName),
                       platform::MsgIcon::Exclamation);
        return false;
    }
    const QStringList& lines = *read;

    const platform::MsgAnswer target =
        platform::prompt().message(LangText(1637), platform::MsgButtons::YesNoCancel,
                                   platform::MsgIcon::Question, texts::ProgramTitle);
    if (target == platform::MsgAnswer::Cancel)
        return false;
    s.TextImportMode = true;
    bool chosen = false;
    if (target == platform::MsgAnswer::Yes) {
        chosen = host.chooseImportLock(true);
    } else {
        if (!datastore::FileExists(datastore::indexDbPath())) {
            const QString kept = s.CurPassword;
            datastore::CreateIndexDb(s.DataDir);
            s.CurPassword = kept;
        }
        bool anyAccount = false;
        try {
            anyAccount = !indexRows(datastore::indexDbPath()).isEmpty();
        } catch (const DbError&) {
        }
        if (!anyAccount)
            platform::tell(LangText(1506));
        chosen = host.chooseImportLock(!anyAccount);
    }
    s.TextImportMode = false;
    accounts::state().DlgCancelled = false;
    accounts::state().NewLockFailed = false;
    if (!chosen || s.LastLockDesc.isEmpty() ||
        datastore::accountNumberOfIndexFile(s.LastAcctFile) == 0)
        return false;

    platform::BusyPointer busy;
    UserListImportResult result;
    try {
        Database db = Database::open(s.DataDir + s.LastAcctFile, s.CurPassword);
        int family = 0;
        const QString table = lockTable(db, &family);
        platform::Transaction tx(db);
        result = kind == Kind::Csv ? importCsvLines(db, table, lines)
                                   : importLockFileLines(db, table, family, lines);
        tx.commit();
    } catch (const DbError& e) {
        texts::ShowErrorBox(e, kind == Kind::Csv ? QStringLiteral("Import CSV")
                                                 : QStringLiteral("Import Lock File"));
        return false;
    }
    const QString count = QString::number(result.imported) + LangText(1253);
    if (result.ranOut)
        platform::tell(LangText(1638) + QStringLiteral("\r\n") + count);
    if (!result.skipped.isEmpty())
        platform::tell(
            withList(count,
                     LangText(3173).arg(datastore::nameWayText(way),
                                        QString::number(result.skipped.size()), fileName),
                     result.skipped),
            platform::MsgIcon::Exclamation);
    host.status(QString::number(result.imported) + QLatin1Char(' ') + LangText(1253).trimmed());
    return result.imported > 0;
}

} // namespace

UserListImportResult importCsvLines(Database& db, const QString& userTable,
                                    const QStringList& lines)
{
    UserListImportResult result;
    SlotTable userSlots(db, userTable);
    for (int i = 0; i < lines.size(); ++i) {
        const QString name =
            datastore::cutName(field(lines[i], 1, false), datastore::UserNameMaxLength);
        const QString code = field(lines[i], 2, true);
        if (name.isEmpty())
            continue;
        if (!usableName(name, i, result.skipped))
            continue;
        if (!validCode(code)) {
            result.skipped.append(lineNo(i) + QStringLiteral("code"));
            continue;
        }
        Slot* slot = userSlots.nextFree();
        if (!slot) {
            result.ranOut = true;
            break;
        }
        QStringList columns{QStringLiteral("Name"), QStringLiteral("ProxType")};
        QVariantList values{name, QStringLiteral("0")};
        if (slot->code.isEmpty()) {
            columns.append(QStringLiteral("Code"));
            values.append(code);
            slot->code = code;
        }
        userSlots.write(*slot, columns, values);
        slot->name = name;
        ++result.imported;
    }
    return result;
}

UserListImportResult importLockFileLines(Database& db, const QString& userTable, int family,
                                         const QStringList& lines)
{
    static const int specialText[] = {2259, 2253, 2257, 2258}; // slots 297 to 300
    UserListImportResult result;
    SlotTable userSlots(db, userTable);
    int kind = 0; // the credential kind carries from one record to the next
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.trimmed().isEmpty())
            continue;
        if (fieldCount(line) != 9) {
            result.skipped.append(lineNo(i) + QStringLiteral("fields"));
            continue;
        }
        const QString name = datastore::cutName(field(line, 1, true), datastore::UserNameMaxLength);
        const QString code = field(line, 2, true);
        const QString card = field(line, 3, true);
        if (name.isEmpty())
            continue;
        if (!usableName(name, i, result.skipped))
            continue;
        if (!validCode(code)) {
            result.skipped.append(lineNo(i) + QStringLiteral("code"));
            continue;
        }
        if (!validCard(card)) {
            result.skipped.append(lineNo(i) + QStringLiteral("card data"));
            continue;
        }
        bool markerOk = false;
        const int marker = name.toInt(&markerOk);
        const bool special =
            markerOk && marker >= 297 && marker <= 300 && QString::number(marker) == name;
        if (special && !isSpecialSlot(marker, family)) {
            result.skipped.append(lineNo(i) + name);
            continue;
        }
        Slot* slot = special ? userSlots.byNumber(marker) : userSlots.nextFree();
        if (!slot) {
            if (special) {
                result.skipped.append(lineNo(i) + name);
                continue;
            }
            result.ranOut = true;
            break;
        }
        QStringList columns{QStringLiteral("Name")};
        QVariantList values{special ? LangText(specialText[marker - 297]) : name};
        if (slot->code.isEmpty() && !code.isEmpty()) {
            columns.append(QStringLiteral("Code"));
            values.append(code);
            slot->code = code;
        }
        if (const auto status = readFlag(field(line, 5, true))) {
            columns.append(QStringLiteral("Status1"));
            values.append(*status);
            slot->status = *status;
            if (special && *status)
                kind = 1;
        }
        if (noCardData(slot->card)) {
            if (!special && !card.isEmpty()) {
                columns.append(QStringLiteral("RawCardData"));
                values.append(card.toUpper());
                slot->card = card;
            }
            const QString kindField = field(line, 4, true);
            if (!kindField.isEmpty() && kindField[0].isDigit())
                kind = kindField[0].digitValue();
            const int proxType =
                kind >= 1 && kind <= 5 ? kind : (slot->status && !slot->code.isEmpty() ? 1 : 0);
            columns.append(QStringLiteral("ProxType"));
            values.append(QString::number(proxType));
        }
        for (int g = 0; g < 4; ++g)
            if (const auto group = readFlag(field(line, 6 + g, true))) {
                columns.append(QStringLiteral("Group%1").arg(g + 1));
                values.append(*group);
            }
        userSlots.write(*slot, columns, values);
        slot->name = values.first().toString();
        ++result.imported;
    }
    return result;
}

bool ImportCsv(Host& host)
{
    return runImport(host, Kind::Csv);
}

bool ImportLockFile(Host& host)
{
    return runImport(host, Kind::LockFile);
}

} // namespace maintenance
