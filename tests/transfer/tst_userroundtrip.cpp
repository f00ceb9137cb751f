// A whole user table through the Communications window and back, for every model family: each slot
// of the first 296 given a code of its own (one to six digits, zeros included), a random status and
// random groups (and, family 1, levels), sent to the simulated lock and received again. Every slot
// must come back as it went.

#include "TransferFixture.h"
#include "users/ui/LockChangesWindow.h"

#include <QRandomGenerator>
#include <QSet>

using namespace transfertest;
using transfer::Direction;
using transfer::ui::CommunicationsWindow;

class TestUserRoundTrip : public QObject {
    Q_OBJECT
private slots:
    void everySlotComesBack_data();
    void everySlotComesBack();
    void manySharedCodesAreListedInDetails();
};

namespace {

// Columns of a user row as Fixture::users() gives them.
enum UserColumn { Code = 4, Level1 = 5, Group1 = 9, Status1 = 13 };
constexpr int FilledSlots = 296; // 297 to 300 keep the codes a new lock is given

// A code no other slot holds (the factory and special-slot codes included).
QString freshCode(QRandomGenerator& rng, QSet<QString>& used)
{
    QString code;
    do {
        code.clear();
        const int length = 1 + rng.bounded(6);
        for (int k = 0; k < length; ++k)
            code += QChar(u'0' + rng.bounded(10));
    } while (used.contains(code));
    used.insert(code);
    return code;
}

QVariant randomFlag(QRandomGenerator& rng)
{
    return rng.bounded(2) ? -1 : 0;
}

} // namespace

void TestUserRoundTrip::everySlotComesBack_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("family 1, VR1") << "VR1" << 11u;
    QTest::newRow("family 1, VR2") << "VR2" << 12u;
    QTest::newRow("family 2, VR5") << "VR5" << 13u;
    QTest::newRow("family 3, VS2 (no master slot)") << "VS2" << 14u;
    QTest::newRow("family 3, VK6") << "VK6" << 15u;
    QTest::newRow("family 3, VK4") << "VK4" << 16u;
}

void TestUserRoundTrip::everySlotComesBack()
{
    QFETCH(QString, model);
    QFETCH(quint32, seed);
    Fixture f(model);
    const int family = f.lock->family();
    QRandomGenerator rng(seed);
    QSet<QString> used{QStringLiteral("407182"), QStringLiteral("614"), QStringLiteral("625"),
                       QStringLiteral("638"), QStringLiteral("647")};
    {
        platform::Database d = f.db();
        platform::Transaction tx(d);
        for (int slot = 1; slot <= FilledSlots; ++slot) {
            QVariantList values{freshCode(rng, used), randomFlag(rng)};
            for (int k = 0; k < 4; ++k)
                values << randomFlag(rng);
            for (int k = 0; k < 4; ++k) // the master slot holds every level
                values << (slot == 1 ? QVariant(-1) : randomFlag(rng));
            values << slot;
            d.execute(QStringLiteral("UPDATE ") + f.userTable() +
                          QStringLiteral(" SET Code = ?, Status1 = ?, ProxType = '1', Group1 = ?, "
                                         "Group2 = ?, Group3 = ?, Group4 = ?, Level1 = ?, "
                                         "Level2 = ?, Level3 = ?, Level4 = ? "
                                         "WHERE [User Number] = ?"),
                      values);
        }
        tx.commit();
    }
    const QStringList before = f.users();
    {
        CommunicationsWindow w(Direction::Send);
        choose(w, {2});
        QVERIFY(runTransfer(w));
        QVERIFY(w.lastResult());
    }
    {
        CommunicationsWindow w(Direction::Receive);
        choose(w, {2});
        QVERIFY(runTransfer(w));
        QVERIFY(w.lastResult());
        // Nothing differs, so nothing is listed.
        QVERIFY(!w.lockChangesWindow());
    }
    const QStringList after = f.users();
    QCOMPARE(after.size(), before.size());
    QList<int> columns{Code, Status1};
    for (int k = 0; k < 4; ++k) {
        columns << Group1 + k;
        if (family == 1) // only family-1 locks hold levels
            columns << Level1 + k;
    }
    QStringList lost;
    for (int i = 0; i < FilledSlots; ++i) {
        const QStringList was = before[i].split(QLatin1Char('|'));
        const QStringList is = after[i].split(QLatin1Char('|'));
        for (int c : std::as_const(columns)) {
            if (was[c] != is[c])
                lost << QStringLiteral("slot %1 column %2: %3 -> %4")
                            .arg(i + 1)
                            .arg(c)
                            .arg(was[c], is[c]);
        }
    }
    QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QStringLiteral("; "))));
    QVERIFY2(f.prompt.allAnswered(), qPrintable(f.prompt.unexpected().join(QLatin1Char(';'))));
}

// A received lock whose 400 slots share one code: the closing message names the pairs one a line
// as its scrollable details, under a short summary with their number, instead of one line of
// 399 pairs that makes the box taller than the screen.
void TestUserRoundTrip::manySharedCodesAreListedInDetails()
{
    Fixture f(QStringLiteral("VK6"));
    texts::setLangText(3600, QStringLiteral("%1 pairs share codes."));
    f.db().execute(QStringLiteral("UPDATE ") + f.userTable() +
                   QStringLiteral(" SET Code = '2468', Status1 = -1, ProxType = '1' "
                                  "WHERE [User Number] BETWEEN 200 AND 599"));
    {
        CommunicationsWindow w(Direction::Send);
        choose(w, {2});
        QVERIFY(runTransfer(w));
        QVERIFY(w.lastResult());
    }
    f.prompt.expectMessage(QStringLiteral("Duplicate Pin Numbers"));
    {
        CommunicationsWindow w(Direction::Receive);
        choose(w, {2});
        QVERIFY(runTransfer(w));
    }
    QVERIFY2(f.prompt.allAnswered(), qPrintable(f.prompt.unexpected().join(QLatin1Char(';'))));
    const QStringList lines = f.prompt.shown().constLast().split(QStringLiteral("\r\n"));
    QVERIFY2(lines.contains(QStringLiteral("399 pairs share codes.")), qPrintable(lines.join('/')));
    QVERIFY(lines.contains(QStringLiteral("200 , 599")));
    QVERIFY(lines.contains(QStringLiteral("200 , 201")));
    QVERIFY2(lines.size() < 410, qPrintable(QString::number(lines.size())));
}

QTEST_MAIN(TestUserRoundTrip)
#include "tst_userroundtrip.moc"
