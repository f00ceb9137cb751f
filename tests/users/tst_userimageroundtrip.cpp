#include "LockTableFixture.h"
#include "TestHelpers.h"

#include "users/UserImageFamily1.h"
#include "users/UserImageFamily2.h"
#include "users/UserImageFamily3.h"

#include <QTest>

using namespace users;
using namespace userstest;

// Every family's read-back takes what its builder makes: the lock's data as the builder lays it
// out, read back against the same rows, decides nothing and keeps every slot. A read-back that
// wanted something more in front of the data (a reply's lead byte) would read each slot from the
// next slot's bytes: a code would move one slot down and be listed as removed from its own slot.
class TestUserImageRoundTrip : public QObject {
    Q_OBJECT

    // Users first to last; every seventh holds a code (a keypad user, enabled, in groups), the
    // others are named but empty. Family 1's master slot holds every level.
    static QVector<UserRow> rows(int first, int last, int family)
    {
        QVector<UserRow> out = blankRows(first, last);
        for (UserRow& r : out) {
            const int k = r.userNumber;
            r.name = QStringLiteral("User %1").arg(k);
            if (k % 7 != 0 && k != 1)
                continue;
            r.code = QString::number(1000 + k);
            r.status1 = k % 14 != 0;
            r.proxType = QStringLiteral("1");
            r.group = flags(k % 2 ? QStringLiteral("1010") : QStringLiteral("0101"));
            if (family == 1)
                r.level = flags(k == 1 ? QStringLiteral("1111") : QStringLiteral("1100"));
        }
        return out;
    }

private slots:
    void readBackTakesWhatTheBuilderMakes_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("page"); // page or page group; family 1 has one image
        QTest::newRow("family 1 (VR1, VR2), whole image") << 1 << 0;
        QTest::newRow("family 2 (VR5), first page") << 2 << 0;
        QTest::newRow("family 2 (VR5), last page") << 2 << 5;
        QTest::newRow("family 3, first page group") << 3 << 0;
        QTest::newRow("family 3, last page group") << 3 << 39;
    }
    void readBackTakesWhatTheBuilderMakes()
    {
        QFETCH(int, family);
        QFETCH(int, page);
        const int first = family == 1 ? 1 : page * 50 + 1;
        const int last = family == 1 ? Family1Slots : first + 49;
        const QVector<UserRow> before = rows(first, last, family);
        CodeIndex codes = codeIndexOf(before);
        const ReadBackTexts texts{QStringLiteral("New User"), QStringLiteral("Lock Card"),
                                  QStringLiteral("None"), QStringLiteral("Unknown")};
        ReadBack rb;
        if (family == 1)
            rb = readBackFamily1(buildFamily1Image(before), before, codes, QString(), texts);
        else if (family == 2)
            rb = readBackFamily2(buildFamily2Page(before, page), page, before, codes, QString(),
                                 texts);
        else
            rb = readBackFamily3(buildFamily3Group(before, page), page, before, codes, QString(),
                                 texts);
        QCOMPARE(rb.entries.size(), before.size());
        for (int i = 0; i < before.size(); ++i) {
            const UserRow& was = before[i];
            const SlotReadBack& slot = rb.entries[i];
            const QString where = QStringLiteral("user %1").arg(was.userNumber);
            QVERIFY2(!slot.change.listed(),
                     qPrintable(where + QLatin1Char(' ') + describe(slot.change)));
            QVERIFY2(var(slot.row.code).toString() == var(was.code).toString(), qPrintable(where));
            if (!was.code)
                continue;
            QVERIFY2(slot.row.status1 == was.status1, qPrintable(where));
            QVERIFY2(bitsOf(slot.row.group) == bitsOf(was.group), qPrintable(where));
            if (family == 1)
                QVERIFY2(bitsOf(slot.row.level) == bitsOf(was.level), qPrintable(where));
        }
        QCOMPARE(rb.duplicatePins, QString());
    }

    // The lock's page reply carries a lead byte before the page; the receive takes it off.
    void aFamily2ReplyGivesItsPage()
    {
        const QByteArray page = buildFamily2Page(rows(1, 50, 2), 0);
        QCOMPARE(pageOfReply(QByteArray(1, '\x02') + page), page);
        QCOMPARE(pageOfReply(QByteArray()), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestUserImageRoundTrip)
#include "tst_userimageroundtrip.moc"
