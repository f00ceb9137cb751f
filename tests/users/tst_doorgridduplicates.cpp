// The question about a credential already in the lock when a user is added to a door: asked for
// any slot holding the same code, except the four slots 297 to 300, which carry codes of their
// own and never count as a duplicate.

#include "GlobalUsersFixture.h"

#include "users/DoorGrid.h"

#include <QTest>

using namespace users;
using platform::MsgAnswer;

class TestDoorGridDuplicates : public QObject {
    Q_OBJECT
    std::unique_ptr<GlobalUsersFixture> fx;

private slots:
    void init()
    {
        fx = std::make_unique<GlobalUsersFixture>();
        texts::setLangText(2422, QStringLiteral("Slot"));
        texts::setLangText(2423, QStringLiteral("holds the same code."));
        texts::setLangText(2424, QStringLiteral("Add anyway?"));
    }
    void cleanup()
    {
        QVERIFY(fx->prompt->allAnswered());
        fx.reset();
    }

    void sameCodeInAnotherSlot_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<bool>("asked");
        QTest::newRow("slot 13") << 13 << true;
        QTest::newRow("slot 296") << 296 << true;
        QTest::newRow("slot 297") << 297 << false;
        QTest::newRow("slot 298") << 298 << false;
        QTest::newRow("slot 299") << 299 << false;
        QTest::newRow("slot 300") << 300 << false;
    }
    void sameCodeInAnotherSlot()
    {
        QFETCH(int, slot);
        QFETCH(bool, asked);
        fx->addLock(1, 4);
        fx->setSlot(1, slot, QStringLiteral("Code"), QStringLiteral("4321"));
        QCOMPARE(fx->slot(1, slot, "Code").toString(), QStringLiteral("4321"));
        DoorGridUser u;
        u.userId = 7;
        u.name = QStringLiteral("Cy");
        u.pin = QStringLiteral("4321");
        DoorGridOptions o;
        o.firstEmptySlot = true;
        // Declining the question leaves the user out of the door.
        if (asked)
            fx->prompt->expectMessage(QStringLiteral("Slot %1\nholds the same code.").arg(slot),
                                      MsgAnswer::No);
        addToDoors(fx->db(), u, 4, o, [](const QString&, const QString&, const QStringList&) {
            QTest::qFail("unexpected chooser", __FILE__, __LINE__);
            return std::optional<int>();
        });
        QCOMPARE(fx->doorBit(7, 4, "UserInLock"), !asked);
        QCOMPARE(fx->slot(1, 12, "GblUsNo").toInt(), asked ? 0 : 7);
    }
};

QTEST_MAIN(TestDoorGridDuplicates)
#include "tst_doorgridduplicates.moc"
