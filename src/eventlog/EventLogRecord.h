#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

#include <optional>

namespace eventlog {

// One row of a lock's Log table as the decoders fill it (LogNo and LockID never change).
struct LogRow {
    QString Date;
    QString Time;
    QString UserID;
    QString User;
    QString Event;
    // Fields stored without a value (a saved log's #NULL#): bit 0 Date to bit 4 Event. The decoders
    // never set it; their rows always hold texts.
    quint8 nullFields = 0;
    bool operator==(const LogRow&) const = default;
};

// The widths of the Log table's text fields; a decoded text longer than its field is cut to it.
namespace LogFieldWidth {
constexpr int Date = 10;
constexpr int Time = 14;
constexpr int UserID = 4;
constexpr int User = 30;
constexpr int Event = 50;
} // namespace LogFieldWidth

constexpr int RecordSize = 6;
constexpr int EndOfLogCode = 0; // family 1 only
constexpr int DateRecordCode = 70;

// Family 1 keeps a 16-bit user number and an end-of-log code; families 2 and 3 a 12-bit user
// number, more codes without a user and a check of the time of day.
enum class RecordFamily { One, TwoThree };

// The texts that decoded rows can hold, taken once per decode from the event and feature tables
// and the text table.
struct RecordTexts {
    QVector<QString> eventText;   // by event code 0 to 153
    QVector<QString> featureText; // the third feature text, by feature number 0 to 100
    QString oneGroup;             // 1381
    QString allGroups;            // 1234
    QString groups;               // 2247
    QString noUser;               // 2248
    QString dateRecordTime;       // 2249
    QString userNotFound;         // 2250
    QString eventWithoutUser;     // 2251
    QString codeWithoutText;      // 2252
    QString event34Vr7;           // 2498
    QString event34Vr6;           // 2499
    QString userAbove2000;        // 2504

    // From LogEventText, FeatureText and the text table as they are now.
    static RecordTexts fromTextTables();
};

// A lock's user names by user number; a user whose Name is Null maps to no value.
using UserNames = QHash<int, std::optional<QString>>;

struct DecoderSetup {
    RecordFamily family = RecordFamily::One;
    QString model;     // the lock's model; chooses the text of event 34 in families 2 and 3
    QString startDate; // the lock's clock date, "MM/DD/YY": the date of rows before any date record
    // Family 1 through the transfer device: the device's year as two digits, which replaces the
    // year of every date record (the device keeps none of its own in them).
    std::optional<QString> deviceYear;
    int currentYear = 2000; // the PC's year: places two-digit years in their century
};

// Decodes the records of one log in the order the rows are written (newest first), carrying the
// running date and the device year from record to record.
class RecordDecoder {
public:
    RecordDecoder(DecoderSetup setup, const RecordTexts& texts, const UserNames& users);

    // Decodes one record of RecordSize bytes; no row for family 1's end-of-log record.
    std::optional<LogRow> decode(const unsigned char* record);
    std::optional<LogRow> decode(const QByteArray& record);

    const QString& runningDate() const { return m_date; }
    RecordFamily family() const { return m_setup.family; }

private:
    QString dateRecordDate(const unsigned char* record);
    QString lookUpUser(QString& userId) const;

    DecoderSetup m_setup;
    const RecordTexts& m_texts;
    const UserNames& m_users;
    QString m_date;
    QString m_year; // device year text
};

// Family 1: run holds records oldest first; decodes from its end towards its start and stops at the
// end-of-log record, after maxRows rows, or at the run's start (a partial record there is skipped).
QVector<LogRow> decodeOldestFirst(const QByteArray& run, RecordDecoder& decoder, int maxRows);
// Families 2 and 3: run holds records newest first; decodes from its start, stopping after maxRows
// rows or at the run's end.
QVector<LogRow> decodeNewestFirst(const QByteArray& run, RecordDecoder& decoder, int maxRows);

// Two upper-case hex digits of a byte (a BCD byte gives its two decimal digits).
QString hexDigits(unsigned char byte);

} // namespace eventlog
