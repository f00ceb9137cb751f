#pragma once

// A data folder with one account and one lock of the family under test, a simulated lock of that
// family on a pseudo-terminal configured as COM1, numbered texts ("T1356" for text 1356), short
// link waits and a scripted prompt.

#include "LockPeer.h"
#include "accounts/LockCommands.h"
#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "link/LinkState.h"
#include "platform/Database.h"
#include "platform/ProfileFile.h"
#include "support/QuickPauses.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"
#include "transfer/TransferState.h"
#include "transfer/ui/CommunicationsWindow.h"
#include "users/LockChanges.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <memory>

namespace transfertest {

inline QString T(int n)
{
    return QStringLiteral("T%1").arg(n);
}

struct Fixture {
    std::unique_ptr<testsupport::TempFolders> folders =
        std::make_unique<testsupport::TempFolders>();
    testsupport::ScriptedPrompt prompt;
    std::unique_ptr<peers::LockPeer> lock;

    explicit Fixture(const QString& openModel, const QString& lockModel = {})
    {
        datastore::reset();
        locklink::reset();
        testsupport::shortenDesignedPauses();
        transfer::reset();
        users::reset();
        accounts::resetState();
        texts::resetTextTable();
        for (int n = 1000; n <= 3000; ++n)
            texts::setLangText(n, T(n));
        texts::setLangText(3182, T(3182));
        platform::setPrompt(&prompt);
        auto& s = datastore::current();
        s.ProgramDir = folders->programDir();
        s.DataDir = folders->dataDir();
        datastore::CreateIndexDb(s.DataDir);
        datastore::NewAccountFile(QStringLiteral("Site"));
        accounts::NewLockRequest r;
        r.description = QStringLiteral("Front");
        r.model = openModel;
        if (accounts::CreateNewLock(r) != accounts::NewLockOutcome::Created)
            qFatal("no lock");
        peers::LockPeer::Options opt;
        opt.model = lockModel.isEmpty() ? openModel : lockModel;
        opt.doorNo = s.CurDoorNo;
        opt.nakIntervalMs = 50;
        lock = std::make_unique<peers::LockPeer>(opt);
        s.CommPortNo = 1;
        platform::ProfileFile::write(datastore::settingsPath(), QStringLiteral("Ports"),
                                     QStringLiteral("Com1"), lock->devicePath());
        auto& t = locklink::current().timings;
        t.blockOpeningWaitMs = 1500;
        t.blockNakAfterBadMs = 1500;
        t.blockDownloadMs = 1500;
        t.pageNakWaitMs = 1500;
        t.identifyAt28800Ms = 1000;
        t.identifyAt9600Ms = 1000;
        t.identifyPageMs = 3000;
        t.identifyRetryMs = 1500;
        t.pageLimitMs = 3000;
        transfer::current().registerUpdateWaitMs = 50;
    }
    ~Fixture()
    {
        lock.reset();
        platform::setPrompt(nullptr);
    }

    platform::Database db() const
    {
        return platform::Database::open(datastore::accountDbPath(),
                                        datastore::current().CurPassword);
    }
    QString userTable() const
    {
        return platform::Database::quoteIdentifier(datastore::current().CurLockFile);
    }
    // Every row of a table as text, in key order: a whole-table comparison.
    QStringList dump(const QString& table, const QString& order) const
    {
        QStringList rows;
        platform::Database d = db();
        // Read through a prepared statement: a log table holds 40000 rows.
        platform::PreparedStatement st = d.prepare(QStringLiteral("SELECT * FROM ") +
                                                   platform::Database::quoteIdentifier(table) +
                                                   QStringLiteral(" ORDER BY ") + order);
        QStringList cells;
        while (st.next()) {
            cells.clear();
            for (int c = 0; c < st.columnCount(); ++c)
                cells << st.value(c).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    // A digest of every row of every table of the account database (the lock's users, features,
    // log, schedule view and the rest), by table: compared before and after a fault, the whole
    // database.
    QMap<QString, QByteArray> tableDigests() const
    {
        QMap<QString, QByteArray> digests;
        platform::Database d = db();
        for (const QString& table : d.tableNames())
            digests.insert(
                table, QCryptographicHash::hash(
                           dump(table, QStringLiteral("rowid")).join(QLatin1Char('\n')).toUtf8(),
                           QCryptographicHash::Sha256));
        return digests;
    }
    QStringList users() const
    {
        return dump(datastore::current().CurLockFile, QStringLiteral("[User Number]"));
    }
    QString featureTable() const
    {
        return accounts::featureTableName(datastore::current().CurLockNo);
    }
    // Rows of the Log table that hold an event.
    int logEvents() const
    {
        platform::Database d = db();
        return d
            .scalar(QStringLiteral("SELECT COUNT(*) FROM ") +
                        platform::Database::quoteIdentifier(
                            accounts::logTableName(datastore::current().CurLockNo)) +
                        QStringLiteral(" WHERE Event <> ?"),
                    {QString()})
            .toInt();
    }
    QStringList scheduleView() const
    {
        return dump(accounts::scheduleViewTableName(datastore::current().CurLockNo),
                    QStringLiteral("SchedNo"));
    }
    QStringList feature() const { return dump(featureTable(), QStringLiteral("1")); }
    void setCode(int slot, const QString& code)
    {
        platform::Database d = db();
        d.execute(
            QStringLiteral("UPDATE ") + userTable() +
                QStringLiteral(" SET Code = ?, Status1 = -1, ProxType = ? WHERE [User Number] = ?"),
            {code, QStringLiteral("1"), slot}); // a keypad user
    }
};

// Event-log records 1 to n, oldest first: record k at k seconds after midnight (BCD time), event
// 1, user k.
inline QList<QByteArray> numberedLog(int n)
{
    const auto bcd = [](int v) { return static_cast<char>(((v / 10) << 4) | (v % 10)); };
    QList<QByteArray> log;
    for (int k = 1; k <= n; ++k) {
        QByteArray r;
        r += bcd(k / 3600);
        r += bcd(k / 60 % 60);
        r += bcd(k % 60);
        r += char(1);
        r += static_cast<char>(k >> 8);
        r += static_cast<char>(k & 0xFF);
        log << r;
    }
    return log;
}

// Ticks exactly the given boxes (by clicking, so the window's rules run) of a fresh window.
inline void choose(transfer::ui::CommunicationsWindow& w, std::initializer_list<int> boxes)
{
    QCheckBox* all[] = {nullptr,
                        w.m_allBox,
                        w.m_usersBox,
                        w.m_scheduleBox,
                        w.m_featuresOrEventLogBox,
                        w.m_timeOrFeaturesBox,
                        w.m_groupStatusBox};
    if (w.m_allBox->isChecked())
        QTest::mouseClick(w.m_allBox, Qt::LeftButton);
    for (int b : boxes)
        QTest::mouseClick(all[b], Qt::LeftButton);
}

// Clicks Start and waits until the transfer has returned.
inline bool runTransfer(transfer::ui::CommunicationsWindow& w, int timeoutMs = 60000)
{
    QTimer::singleShot(0, w.m_startButton, [&w] { w.m_startButton->click(); });
    QTest::qWait(1);
    QElapsedTimer t;
    t.start();
    while (!w.m_startButton->isEnabled() || w.busy()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (t.elapsed() > timeoutMs)
            return false;
    }
    return true;
}

} // namespace transfertest
