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

#include <algorithm>
#include <limits>
#include <memory>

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

// Text number with its %1 filled in; as it stands when it has none (or the table has no texts).
QString textWith(int number, const QString& value)
{
    const QString text = LangText(number);
    return text.contains(QLatin1String("%1")) ? text.arg(value) : text;
}

QString lineNo(int i)
{
    return textWith(3450, QString::number(qint64(i) + 1)) + QLatin1Char(' ');
}

// The index (from 0) of line number (from 1), as the name rule's message takes it.
int lineIndex(qint64 number)
{
    return static_cast<int>(std::clamp<qint64>(number - 1, 0, std::numeric_limits<int>::max() - 1));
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
QString lockTable(Database& db, datastore::LockFamily* family)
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
                      : datastore::LockFamily::None;
    return table;
}

QString faultReason(platform::TextLineReader::LineFault fault)
{
    return fault == platform::TextLineReader::LineFault::TooLong
               ? textWith(3459, QString::number(MaxListLineBytes))
               : LangText(3460);
}

// A line of nothing but double quotes (and blanks): an opened quote never closed, or quotes around
// nothing.
bool onlyQuotes(const QString& line)
{
    bool quote = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"'))
            quote = true;
        else if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    return quote;
}

// Field n as the line holds it: cut at commas, with its quotes and blanks.
QString rawField(const QString& line, int n)
{
    return line.section(QLatin1Char(','), n - 1, n - 1);
}

// A field with a double quote at one end and none at the other: a quote opened and not closed
// (often a comma inside a quoted name, which cuts the name), or closed and never opened.
bool quoteUnpaired(const QString& raw)
{
    const bool opens = raw.startsWith(QLatin1Char('"'));
    const bool closes = raw.endsWith(QLatin1Char('"'));
    return (opens != closes) || raw == QLatin1String("\"");
}

struct Record {
    QString name;
    QString code;
    QString card;
};

// NameRefused: a record in every other way, whose name the name rule refuses.
enum class LineRead { Record, Blank, Skipped, NameRefused };

// Reads line number as a record of the kind: Blank when it holds no name (nothing to write),
// Skipped or NameRefused when it is not to be written, with "line n: why" appended to why (for
// Skipped only when explain is set: a list already full of reasons needs no more of them).
LineRead readRecord(ListKind kind, const QString& line, qint64 number, Record& record,
                    QStringList& why, bool explain = true)
{
    const int i = lineIndex(number);
    auto skipped = [&](const QString& reason) {
        if (explain)
            why.append(lineNo(i) + reason);
        return LineRead::Skipped;
    };
    const bool lockFile = kind == ListKind::LockFile;
    if (lockFile && line.trimmed().isEmpty())
        return LineRead::Blank;
    if (onlyQuotes(line))
        return skipped(LangText(3458));
    if (lockFile) {
        const int fields = fieldCount(line);
        if (fields != 9)
            return skipped(explain ? textWith(3453, QString::number(fields)) : QString());
    }
    for (int n = 1; n <= (lockFile ? 3 : 2); ++n)
        if (quoteUnpaired(rawField(line, n)))
            return skipped(LangText(3457));
    record.name = datastore::cutName(field(line, 1, lockFile), datastore::UserNameMaxLength);
    record.code = field(line, 2, true);
    record.card = lockFile ? field(line, 3, true) : QString();
    if (record.name.isEmpty())
        return LineRead::Blank;
    if (!usableName(record.name, i, why))
        return validCode(record.code) && validCard(record.card) ? LineRead::NameRefused
                                                                : LineRead::Skipped;
    if (!validCode(record.code))
        return skipped(explain ? textWith(3454, datastore::withHiddenCharactersShown(record.code))
                               : QString());
    if (!validCard(record.card))
        return skipped(explain ? textWith(3455, datastore::withHiddenCharactersShown(record.card))
                               : QString());
    return LineRead::Record;
}

// The special slot (297 to 300) a lock file record's name marks; 0 for an ordinary record.
int specialMarker(const QString& name)
{
    bool ok = false;
    const int marker = name.toInt(&ok);
    return ok && marker >= 297 && marker <= 300 && QString::number(marker) == name ? marker : 0;
}

// The closing message of an import that skipped lines: how many, and the first of them. A few
// stand in the message itself; more go into its scrollable details.
void tellSkipped(const QString& count, datastore::NameWay way, const QString& fileName,
                 const UserListImportResult& result)
{
    if (result.skippedCount == 0)
        return;
    const QString heading = LangText(3173).arg(datastore::nameWayText(way),
                                               QString::number(result.skippedCount), fileName);
    QStringList lines = result.skipped;
    if (result.skippedCount > lines.size())
        lines.append(textWith(3463, QString::number(result.skippedCount - lines.size())));
    constexpr int kMostLinesInOneBox = 10;
    if (lines.size() <= kMostLinesInOneBox)
        platform::tell(withList(count, heading, lines), platform::MsgIcon::Exclamation);
    else
        platform::tellWithDetails(count + QStringLiteral("\r\n\r\n") + heading,
                                  lines.join(QStringLiteral("\r\n")),
                                  platform::MsgIcon::Exclamation);
}

bool runImport(Host& host, ListKind kind)
{
    datastore::State& s = datastore::current();
    s.TextImportMode = false;
    if (kind == ListKind::Csv) {
        s.CurAcctFile.clear();
        s.CurAcctDesc.clear();
    }
    if (!platform::askYesNo(LangText(1636)))
        return false;
    // The file dialog matches without regard to case, as the design's file system does.
    const QString csv = QStringLiteral("Csv FIles (*.csv)");
    const QString txt = QStringLiteral("TxT FIles (*.txt)");
    const QString all = QStringLiteral("All Files (*)");
    const QString path = platform::prompt().openFileName(
        LangText(1305), importFolder(),
        (kind == ListKind::Csv ? QStringList{csv, txt, all} : QStringList{txt, csv, all})
            .join(QStringLiteral(";;")));
    if (path.isEmpty())
        return false;
    const QString command =
        kind == ListKind::Csv ? QStringLiteral("Import CSV") : QStringLiteral("Import Lock File");
    const datastore::NameWay way =
        kind == ListKind::Csv ? datastore::NameWay::ImportCsv : datastore::NameWay::ImportLockFile;
    const QString fileName = QFileInfo(path).fileName();
    const QString notText = LangText(3172).arg(datastore::nameWayText(way), fileName);
    // A pipe or a device is no list: it could hold the window for ever, or never end.
    if (!QFileInfo(path).isFile()) {
        platform::tell(notText, platform::MsgIcon::Exclamation);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        texts::ShowErrorBox(platform::DbError(53, QStringLiteral("Cannot read '%1'.").arg(path)),
                            command);
        return false;
    }
    const platform::DbError readError(57, QStringLiteral("Cannot read '%1'.").arg(path));
    {
        // The file's start decides before anything else is read or asked: bytes that are not
        // text, or lines none of which is a record, would only make users of junk or a long list
        // of skipped lines.
        platform::TextLineReader start(file, MaxListLineBytes);
        if (start.form() == platform::TextForm::NotText) {
            platform::tell(notText, platform::MsgIcon::Exclamation);
            return false;
        }
        const ListStartProblem problem = userListStartProblem(start, kind);
        if (start.failed()) {
            texts::ShowErrorBox(readError, command);
            return false;
        }
        if (!problem.isEmpty()) {
            const QString wayText = datastore::nameWayText(way);
            platform::tell(
                problem.why.isEmpty()
                    ? LangText(3452).arg(wayText, fileName, QString::number(problem.emptyLines))
                    : LangText(3451).arg(wayText, fileName, problem.why),
                platform::MsgIcon::Exclamation);
            return false;
        }
    }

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

    if (!file.seek(0)) {
        texts::ShowErrorBox(readError, command);
        return false;
    }
    platform::TextLineReader reader(file, MaxListLineBytes);
    const qint64 total = file.size();
    std::unique_ptr<Progress> progress;
    // The window comes up only when reading goes past the first block: an import that ends within
    // it (the lock's free slots are taken) is over before a window would be seen.
    reader.setBlockHook([&](qint64 done) {
        if (!progress && total >= ProgressFromBytes)
            progress = host.startProgress(textWith(3461, fileName));
        return progress && progress->step(done, total);
    });
    platform::BusyPointer busy;
    UserListImportResult result;
    try {
        Database db = datastore::openAccountDb(s.LastAcctFile);
        datastore::LockFamily family = datastore::LockFamily::None;
        const QString table = lockTable(db, &family);
        // One transaction: a cancel or a failure leaves the lock as it was.
        platform::Transaction tx(db);
        result = importUserList(db, table, kind, family, reader);
        if (reader.failed())
            throw readError;
        if (!reader.stopped())
            tx.commit();
    } catch (const DbError& e) {
        progress.reset();
        texts::ShowErrorBox(e, command);
        return false;
    }
    progress.reset();
    if (reader.stopped()) {
        host.status(LangText(3462));
        return false;
    }
    const QString count = QString::number(result.imported) + LangText(1253);
    if (result.ranOut)
        platform::tell(LangText(1638) + QStringLiteral("\r\n") + count);
    tellSkipped(count, way, fileName, result);
    host.status(QString::number(result.imported) + QLatin1Char(' ') + LangText(1253).trimmed());
    return result.imported > 0;
}

// Writes the records of a user list into a lock's user table, one line at a time, as
// importCsvLines and importLockFileLines describe.
class UserListWriter {
public:
    UserListWriter(Database& db, const QString& userTable, ListKind kind,
                   datastore::LockFamily family)
        : m_slots(db, userTable), m_kind(kind), m_family(family)
    {
    }

    // Writes the record of line number (counted from 1) into its slot, or notes why the line is
    // skipped. False when no free slot was left for it: the lines after it are not wanted.
    bool take(qint64 number, const QString& line);
    // Notes that line number is skipped for a reason found before its text was read.
    void skip(qint64 number, platform::TextLineReader::LineFault fault);
    const UserListImportResult& result() const { return m_result; }

private:
    void noteSkipped(const QString& entry);

    SlotTable m_slots;
    ListKind m_kind;
    datastore::LockFamily m_family;
    int m_credentialKind = 0; // carries from one record to the next
    UserListImportResult m_result;
};

void UserListWriter::noteSkipped(const QString& entry)
{
    ++m_result.skippedCount;
    if (m_result.skipped.size() < ListedSkippedLines)
        m_result.skipped.append(entry);
}

void UserListWriter::skip(qint64 number, platform::TextLineReader::LineFault fault)
{
    noteSkipped(m_result.skipped.size() < ListedSkippedLines
                    ? lineNo(lineIndex(number)) + faultReason(fault)
                    : QString());
}

bool UserListWriter::take(qint64 number, const QString& line)
{
    Record record;
    QStringList why;
    const bool explain = m_result.skipped.size() < ListedSkippedLines;
    switch (readRecord(m_kind, line, number, record, why, explain)) {
    case LineRead::Blank:
        return true;
    case LineRead::Skipped:
    case LineRead::NameRefused:
        noteSkipped(why.value(0));
        return true;
    case LineRead::Record:
        break;
    }
    SlotTable& userSlots = m_slots;
    if (m_kind == ListKind::Csv) {
        Slot* slot = userSlots.nextFree();
        if (!slot) {
            m_result.ranOut = true;
            return false;
        }
        QStringList columns{QStringLiteral("Name"), QStringLiteral("ProxType")};
        QVariantList values{record.name, QStringLiteral("0")};
        if (slot->code.isEmpty()) {
            columns.append(QStringLiteral("Code"));
            values.append(record.code);
            slot->code = record.code;
        }
        userSlots.write(*slot, columns, values);
        slot->name = record.name;
        ++m_result.imported;
        return true;
    }

    static const int specialText[] = {2259, 2253, 2257, 2258}; // slots 297 to 300
    const int marker = specialMarker(record.name);
    const bool special = marker != 0;
    const QString noSlot = lineNo(lineIndex(number)) + textWith(3456, QString::number(marker));
    if (special && !isSpecialSlot(marker, m_family)) {
        noteSkipped(noSlot);
        return true;
    }
    Slot* slot = special ? userSlots.byNumber(marker) : userSlots.nextFree();
    if (!slot) {
        if (special) {
            noteSkipped(noSlot);
            return true;
        }
        m_result.ranOut = true;
        return false;
    }
    QStringList columns{QStringLiteral("Name")};
    QVariantList values{special ? LangText(specialText[marker - 297]) : record.name};
    if (slot->code.isEmpty() && !record.code.isEmpty()) {
        columns.append(QStringLiteral("Code"));
        values.append(record.code);
        slot->code = record.code;
    }
    if (const auto status = readFlag(field(line, 5, true))) {
        columns.append(QStringLiteral("Status1"));
        values.append(*status);
        slot->status = *status;
        if (special && *status)
            m_credentialKind = 1;
    }
    if (noCardData(slot->card)) {
        if (!special && !record.card.isEmpty()) {
            columns.append(QStringLiteral("RawCardData"));
            values.append(record.card.toUpper());
            slot->card = record.card;
        }
        const QString kindField = field(line, 4, true);
        if (!kindField.isEmpty() && kindField[0].isDigit())
            m_credentialKind = kindField[0].digitValue();
        const int proxType = m_credentialKind >= 1 && m_credentialKind <= 5
                                 ? m_credentialKind
                                 : (slot->status && !slot->code.isEmpty() ? 1 : 0);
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
    ++m_result.imported;
    return true;
}

UserListImportResult importLines(Database& db, const QString& userTable, ListKind kind,
                                 datastore::LockFamily family, const QStringList& lines)
{
    UserListWriter writer(db, userTable, kind, family);
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (!writer.take(i + 1, lines[i]))
            break;
    return writer.result();
}

} // namespace

UserListImportResult importCsvLines(Database& db, const QString& userTable,
                                    const QStringList& lines)
{
    return importLines(db, userTable, ListKind::Csv, datastore::LockFamily::None, lines);
}

UserListImportResult importLockFileLines(Database& db, const QString& userTable,
                                         datastore::LockFamily family, const QStringList& lines)
{
    return importLines(db, userTable, ListKind::LockFile, family, lines);
}

UserListImportResult importUserList(Database& db, const QString& userTable, ListKind kind,
                                    datastore::LockFamily family, platform::TextLineReader& reader)
{
    UserListWriter writer(db, userTable, kind, family);
    platform::TextLineReader::Line line;
    while (reader.next(line)) {
        if (line.fault != platform::TextLineReader::LineFault::None)
            writer.skip(line.number, line.fault);
        else if (!writer.take(line.number, line.text))
            break;
    }
    return writer.result();
}

ListStartProblem userListStartProblem(platform::TextLineReader& reader, ListKind kind)
{
    reader.setBlockHook([](qint64 read) { return read > CheckedFirstBytes; });
    QString firstWhy;
    int looked = 0;
    platform::TextLineReader::Line line;
    while (looked < CheckedFirstLines && reader.next(line)) {
        QStringList why;
        if (line.fault != platform::TextLineReader::LineFault::None) {
            why.append(lineNo(lineIndex(line.number)) + faultReason(line.fault));
        } else {
            Record record;
            const LineRead read = readRecord(kind, line.text, line.number, record, why);
            if (read == LineRead::Blank)
                continue;
            // A refused name says who is in the list, not that the file is no list.
            if (read == LineRead::Record || read == LineRead::NameRefused)
                return {};
        }
        if (looked++ == 0)
            firstWhy = why.value(0);
    }
    if (looked > 0)
        return {firstWhy, 0};
    if (reader.stopped()) {
        // The checked bytes held no whole line at all: the first is longer than any record.
        if (reader.linesPassed() == 0)
            return {lineNo(0) + faultReason(platform::TextLineReader::LineFault::TooLong), 0};
        return {QString(), reader.linesPassed()};
    }
    return {};
}

bool ImportCsv(Host& host)
{
    return runImport(host, ListKind::Csv);
}

bool ImportLockFile(Host& host)
{
    return runImport(host, ListKind::LockFile);
}

} // namespace maintenance
