#pragma once

#include <QString>

#include <exception>

namespace platform {

// Error numbers in the style of the database engine the program was designed around, so that
// callers and messages can tell the cases apart.
namespace DbErrorNo {
constexpr int Generic = 3000;
constexpr int NoCurrentRecord = 3021;
constexpr int DuplicateKey = 3022;
constexpr int FileNotFound = 3024;
constexpr int ReadOnly = 3027;
constexpr int InvalidPassword = 3031;
constexpr int FileInUse = 3045;
constexpr int CannotOpen = 3049;
constexpr int NoPermission = 3051;
constexpr int TableExists = 3010;
constexpr int TableNotFound = 3078;
constexpr int FieldTooSmall = 3163;
constexpr int DatabaseExists = 3204;
constexpr int ItemNotFound = 3265;
constexpr int ZeroLengthString = 3315;
constexpr int UnrecognizedFormat = 3343;
constexpr int ObjectClosed = 3420;
constexpr int NotUpdatable = 3251;
constexpr int NotInEditMode = 3020;
} // namespace DbErrorNo

class DbError : public std::exception {
public:
    DbError(int number, QString description)
        : m_number(number), m_description(std::move(description))
    {
    }
    int number() const noexcept { return m_number; }
    const QString& description() const noexcept { return m_description; }
    const char* what() const noexcept override;

private:
    int m_number;
    QString m_description;
    mutable QByteArray m_what;
};

} // namespace platform
