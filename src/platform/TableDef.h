#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace platform {

// Column types of the stored tables. Integer-like types and Boolean are stored as SQLite
// integers (a True Boolean as -1), Text and Memo as text, DateTime as ISO text, Binary as a blob.
enum class FieldType {
    Text,
    Memo,
    Byte,
    Integer,
    Long,
    Boolean,
    Single,
    Double,
    Currency,
    DateTime,
    Binary
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;                // Text only: the longest value; 0 = 255
    bool allowZeroLength = true; // Text only
    bool required = false;
};

struct IndexDef {
    QString name;
    QStringList fields;
    bool primary = false;
    bool unique = false;
    bool ignoreNulls = false;
};

// A table definition built field by field, created in one step by Database::createTable.
struct TableDef {
    QString name;
    QVector<FieldDef> fields;
    QVector<IndexDef> indexes;

    TableDef& text(const QString& field, int size, bool allowZeroLength = true)
    {
        fields.append({field, FieldType::Text, size, allowZeroLength, false});
        return *this;
    }
    TableDef& add(const QString& field, FieldType type)
    {
        fields.append({field, type, 0, true, false});
        return *this;
    }
    TableDef& index(const QString& indexName, const QStringList& on, bool primary = false,
                    bool unique = false)
    {
        indexes.append({indexName, on, primary, unique || primary, false});
        return *this;
    }
};

// The SQL column type that carries a field's type and size, and back.
QString sqlTypeOf(const FieldDef& field);
FieldType fieldTypeOf(const QString& sqlType, int* size = nullptr);

} // namespace platform
