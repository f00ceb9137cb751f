#include "LinkFixture.h"
#include "datastore/Models.h"

#include <QTest>

using namespace locklink;
using namespace linktest;

class TestIdentify : public QObject {
    Q_OBJECT
private slots:
    void pageLocks_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("firmware");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("linkReady");
        QTest::addColumn<bool>("vrx");
        QTest::addColumn<QString>("firmwareText");
        QTest::newRow("VR5 firmware 09") << "VR5" << 0x09 << "2" << 0 << false << "09";
        QTest::newRow("VR5 firmware 10") << "VR5" << 0x10 << "2" << -1 << false << "10";
        QTest::newRow("VK6") << "VK6" << 0x12 << "3" << -1 << true << "12";
        QTest::newRow("VQ1") << "VQ1" << 0x05 << "3" << -1 << false << "05";
        QTest::newRow("VK4") << "VK4" << 0x21 << "3" << -1 << false << "21";
    }
    void pageLocks()
    {
        QFETCH(QString, model);
        QFETCH(int, firmware);
        QFETCH(QString, result);
        QFETCH(int, linkReady);
        QFETCH(bool, vrx);
        QFETCH(QString, firmwareText);
        peers::LockPeer::Options opt;
        opt.firmware = firmware;
        opt.nakIntervalMs = 20; // identification starts at the lock's first NAK
        Session s(model, 3, opt);
        QVERIFY(s.open());
        QCOMPARE(IdentifyLock(s.host), result);
        QCOMPARE(current().IdentifiedModel, model);
        QCOMPARE(current().LinkReady, linkReady);
        QCOMPARE(datastore::current().ModelIsVRX, vrx);
        QCOMPARE(datastore::current().ModelFamily, datastore::LockFamily::Three);
        QCOMPARE(s.host.label(LinkLabel::Model), T(1320) + QLatin1Char(' ') + model);
        QCOMPARE(s.host.label(LinkLabel::Firmware), T(1321) + QLatin1Char(' ') + firmwareText);
        QVERIFY(s.host.labelVisible(LinkLabel::Firmware));
        QCOMPARE(s.host.panel1(), T(1324) + QLatin1Char(' ') + model);
        QCOMPARE(s.host.Comm1().settings(), QStringLiteral("28800,n,8,1"));
        // The page link goes on from here.
        QVERIFY(ReceivePage(s.host, 4).isData());
    }

    // Every row of the model table: its code names it and nothing else, the simulated lock of
    // that name answers as that model, and identifying it over the cable gives the row back.
    void everyModelIdentifies_data()
    {
        QTest::addColumn<int>("row");
        const QVector<datastore::ModelInfo>& table = datastore::modelTable();
        for (int i = 0; i < table.size(); ++i)
            QTest::newRow(table[i].name) << i;
    }
    void everyModelIdentifies()
    {
        QFETCH(int, row);
        const datastore::ModelInfo& m = datastore::modelTable().at(row);
        const QString name = QString::fromLatin1(m.name);
        QCOMPARE(datastore::findModel(name), &m);
        peers::LockPeer::Options opt;
        opt.nakIntervalMs = 20; // identification starts at the lock's first NAK
        Session s(name, 0, opt);
        QCOMPARE(s.lock->family(), datastore::familyNumber(m.family));
        QCOMPARE(s.lock->modelCode(), m.code);
        if (m.family == datastore::LockFamily::One) {
            // A family-1 lock reports no code: the model in use says which of the two it is.
            QCOMPARE(m.code, 0);
            datastore::current().CurModel = name;
            datastore::SetModelFlags();
            QVERIFY(s.open());
            QCOMPARE(IdentifyLock(s.host), QStringLiteral("1"));
        } else {
            QVERIFY(m.code > 0);
            QCOMPARE(datastore::modelOfCode(m.code), &m);
            QCOMPARE(ModelOfCode(m.code), name);
            QVERIFY(s.open());
            QCOMPARE(IdentifyLock(s.host), QString::number(datastore::familyNumber(m.family)));
            QCOMPARE(datastore::current().ModelIsVRX, m.isVrx());
        }
        QCOMPARE(current().IdentifiedModel, name);
        QCOMPARE(datastore::current().ModelFamily, m.family);
    }

    // Only the VR5 below firmware 10 sends its NAK again after the feature page, so only there
    // does identification leave LinkReady clear; every other page model, at any firmware, is
    // ready at once.
    void naksAgainOnlyForOldVr5_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("firmware");
        QTest::addColumn<int>("linkReady");
        for (const datastore::ModelInfo& m : datastore::modelTable()) {
            if (m.family == datastore::LockFamily::One)
                continue;
            const QString name = QString::fromLatin1(m.name);
            const bool vr5 = name == QLatin1String("VR5");
            // Firmware 00 is below any limit a model might be given.
            for (int firmware : vr5 ? QList<int>{0x00, 0x09, 0x10} : QList<int>{0x00}) {
                const bool naksAgain = vr5 && firmware < 0x10;
                QTest::addRow("%s firmware %02X", m.name, firmware)
                    << name << firmware << (naksAgain ? 0 : -1);
            }
        }
    }
    void naksAgainOnlyForOldVr5()
    {
        QFETCH(QString, model);
        QFETCH(int, firmware);
        QFETCH(int, linkReady);
        peers::LockPeer::Options opt;
        opt.firmware = firmware;
        opt.nakIntervalMs = 20;
        Session s(model, 3, opt);
        QVERIFY(s.open());
        QVERIFY(IdentifyLock(s.host) != QLatin1String("False"));
        QCOMPARE(current().IdentifiedModel, model);
        QCOMPARE(current().LinkReady, linkReady);
    }

    void familyOneLockAt9600()
    {
        Session s(QStringLiteral("VR2"), 1);
        datastore::current().ModelIsVR1 = true;
        QVERIFY(s.open());
        QCOMPARE(IdentifyLock(s.host), QStringLiteral("1"));
        QCOMPARE(current().IdentifiedModel, QStringLiteral("VR1"));
        QCOMPARE(s.host.label(LinkLabel::Firmware), T(1321) + QLatin1Char(' '));
        QCOMPARE(s.host.panel1(), T(1450));
        QCOMPARE(s.lock->lineBaud(), 9600);
        QCOMPARE(current().LinkReady, -1);
        QCOMPARE(current().PacketLength, 128);
        // The door-number read follows on the same connection.
        QCOMPARE(GetLockDoorNo(s.host), 1);
    }

    // Plugged in after the first period at 9600: the speeds alternate and the lock is still found
    // as a family-1 lock.
    void familyOneLockPluggedInLate()
    {
        Session s(QStringLiteral("VR2"), 1);
        s.lock->plugInAfter(2500);
        QVERIFY(s.open());
        QCOMPARE(IdentifyLock(s.host), QStringLiteral("1"));
        QCOMPARE(datastore::current().ModelFamily, datastore::LockFamily::One);
        QVERIFY(s.host.panel1History().contains(T(1447)));
        QCOMPARE(s.lock->lineBaud(), 9600);
    }

    void pageLockFoundAfterListeningAt9600()
    {
        Session s(QStringLiteral("VK5"), 2);
        // The lock appears well after the listening at 28800 has given up (with the port's opening
        // pauses the two were 50 ms apart, which a loaded machine could close).
        current().timings.identifyAt28800Ms = 600;
        s.lock->plugInAfter(1500);
        QVERIFY(s.open());
        QCOMPARE(IdentifyLock(s.host), QStringLiteral("3"));
        QVERIFY(s.host.panel1History().contains(T(1448)));
        QCOMPARE(datastore::current().ModelFamily, datastore::LockFamily::Two);
    }

    void unknownModelCode()
    {
        Session s(QStringLiteral("XX9"), 3);
        QVERIFY(s.open());
        QCOMPARE(IdentifyLock(s.host), QString());
        QVERIFY(current().IdentifiedModel.isEmpty());
        QCOMPARE(s.host.panel1(), T(1324) + QLatin1Char(' '));
        QVERIFY(!s.host.labelVisible(LinkLabel::Firmware));
    }

    // A lock of another family answers at 9600 but never gives a page: identification fails within
    // its limit and puts everything back.
    void lockOfAnotherFamily()
    {
        Session s(QStringLiteral("VR2"), 3);
        QVERIFY(s.open());
        QCOMPARE(IdentifyLock(s.host), QStringLiteral("False"));
        QVERIFY(s.host.panel1History().contains(T(1323)));
        QCOMPARE(datastore::current().ModelFamily, datastore::LockFamily::Three);
        QVERIFY(!s.host.Comm1().portOpen());
        QCOMPARE(s.host.Comm1().settings(), QStringLiteral("28800,n,8,1"));
        QCOMPARE(s.host.failures(), 1);
    }

    void nothingOnTheCableUntilCancel()
    {
        Session s(QStringLiteral("VR5"), 2);
        s.lock->setSilent(true);
        QVERIFY(s.open());
        cancelWhen(&s.watches, [&s] {
            const QStringList h = s.host.panel1History();
            return h.count(T(1447)) >= 2 && h.count(T(1448)) >= 1;
        });
        QCOMPARE(IdentifyLock(s.host), QStringLiteral("False"));
        const QStringList h = s.host.panel1History();
        QVERIFY(h.count(T(1447)) >= 2);
        QVERIFY(h.count(T(1448)) >= 1);
        QVERIFY(!s.host.Comm1().portOpen());
        QCOMPARE(s.host.Comm1().settings(), QStringLiteral("28800,n,8,1"));
        QCOMPARE(datastore::current().ModelFamily, datastore::LockFamily::Two);
    }

    void cancelledOnEntry()
    {
        Session s(QStringLiteral("VR5"));
        QVERIFY(s.open());
        current().CommCancel = -1;
        QCOMPARE(IdentifyLock(s.host), QStringLiteral("False"));
        QCOMPARE(GetLockDoorNo(s.host), 0);
    }

    void noFamilyReadsNoDoor()
    {
        Session s(QStringLiteral("VR5"), -1);
        QVERIFY(s.open());
        datastore::current().ModelFamily = datastore::LockFamily::None;
        QCOMPARE(GetLockDoorNo(s.host), 0);
        QCOMPARE(s.lock->bytesReceived(), 0);
    }
};

QTEST_GUILESS_MAIN(TestIdentify)
#include "tst_identify.moc"
