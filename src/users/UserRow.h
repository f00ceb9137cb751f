#pragma once

#include <QString>
#include <QVector>

#include <array>
#include <exception>
#include <optional>

namespace users {

// One row of a lock's user table (`User Data` n) as the user images see it. A column that holds
// Null is an empty optional, so the codecs can tell Null from a zero-length text or False.
struct UserRow {
    int userNumber = 0;
    std::optional<QString> name;
    std::optional<QString> code;
    std::array<std::optional<bool>, 4> level{};
    std::array<std::optional<bool>, 4> group{};
    std::optional<bool> status1;
    std::optional<QString> proxType;
    std::optional<QString> rawCardData;
    std::optional<QString> proxLength;
    std::optional<QString> cardType;
    std::optional<QString> cardId;
    std::optional<QString> facility;

    bool operator==(const UserRow&) const = default;
};

// Null, or nothing but blanks.
inline bool isBlank(const std::optional<QString>& v)
{
    return !v || v->trimmed().isEmpty();
}
// Null, or a zero-length text.
inline bool isNullOrEmpty(const std::optional<QString>& v)
{
    return !v || v->isEmpty();
}
// A Boolean column as the builders read it: Null counts as False.
inline bool isTrue(const std::optional<bool>& v)
{
    return v.value_or(false);
}

// A builder that cannot make its image: the number and text the error box shows.
class ImageError : public std::exception {
public:
    ImageError(int number, QString description)
        : m_number(number), m_description(std::move(description))
    {
    }
    int number() const noexcept { return m_number; }
    const QString& description() const noexcept { return m_description; }
    const char* what() const noexcept override { return "user image error"; }

private:
    int m_number;
    QString m_description;
};

// The rows of user numbers first to last, one per slot in slot order, from rows in any order.
// Slots and rows are paired by `User Number`, never by position: a range that lacks a row is
// refused with the engine's "No current record." (3021), before anything is built or written.
QVector<UserRow> rowsOfRange(const QVector<UserRow>& rows, int first, int last);

} // namespace users
