#pragma once

#include "support/TempFolders.h"
#include "users/UserRow.h"

#include <QString>
#include <QVector>

#include <memory>

namespace userstest {

// An account database with one lock's user table, made by the lock provisioning code with the
// default rows of the model family, and the current-lock state pointing at it.
class LockTableFixture {
public:
    // family 1, 2 or 3; lockNo is the table's number.
    explicit LockTableFixture(int family, int lockNo = 3,
                              const QString& password = QStringLiteral("pw"));
    ~LockTableFixture();

    QString table() const { return m_table; }
    QString dbPath() const;
    int slotCount() const { return m_family == 3 ? 2000 : 300; }

    QVector<users::UserRow> rows() const;
    users::UserRow row(int userNumber) const;
    void write(const users::UserRow& row) const;
    // Runs a statement on the account database (test set-up only).
    void exec(const QString& sql, const QVariantList& params = {}) const;

private:
    int m_family;
    QString m_table;
    std::unique_ptr<testsupport::TempFolders> m_folders;
};

// Plain rows for the codec tests: users first to last, every column as a freshly created empty
// slot.
QVector<users::UserRow> blankRows(int first, int last);

} // namespace userstest
