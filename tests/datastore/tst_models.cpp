#include "datastore/Models.h"
#include "datastore/State.h"

#include <QTest>

using namespace datastore;

class TestModels : public QObject {
    Q_OBJECT
private slots:
    void init() { reset(); }

    void flagsPerModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("flags"); // VRX VR1 KeypadOnly VK4 VS2
        QTest::newRow("VR1") << "VR1" << 1 << "01000";
        QTest::newRow("VR2") << "VR2" << 1 << "00000";
        QTest::newRow("VR5") << "VR5" << 2 << "00000";
        QTest::newRow("VR6") << "VR6" << 3 << "10100";
        QTest::newRow("VR7") << "VR7" << 3 << "10100";
        QTest::newRow("VK6") << "VK6" << 3 << "10000";
        QTest::newRow("VQ1") << "VQ1" << 3 << "00100";
        QTest::newRow("VK4") << "VK4" << 3 << "00010";
        QTest::newRow("VS2") << "VS2" << 3 << "00001";
        QTest::newRow("VN2") << "VN2" << 3 << "00000";
    }
    void flagsPerModel()
    {
        QFETCH(QString, model);
        QFETCH(int, family);
        QFETCH(QString, flags);
        State& s = current();
        s.CurModel = model;
        SetModelFlags();
        QCOMPARE(s.ModelFamily, family);
        const QString got = QString("%1%2%3%4%5")
                                .arg(int(s.ModelIsVRX))
                                .arg(int(s.ModelIsVR1))
                                .arg(int(s.KeypadOnlyModel))
                                .arg(int(s.ModelIsVK4))
                                .arg(int(s.ModelIsVS2));
        QCOMPARE(got, flags);
    }

    void unknownNamesKeepFamilyAndClearFlags_data()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("lower case") << "vr6";
        QTest::newRow("trailing blank") << "VR6 ";
        QTest::newRow("empty") << "";
    }
    void unknownNamesKeepFamilyAndClearFlags()
    {
        QFETCH(QString, model);
        State& s = current();
        s.CurModel = "VR6";
        SetModelFlags();
        s.CurModel = model;
        SetModelFlags();
        QCOMPARE(s.ModelFamily, 3);
        QVERIFY(s.ModelIsVRX);
        QVERIFY(!s.KeypadOnlyModel && !s.ModelIsVR1 && !s.ModelIsVK4 && !s.ModelIsVS2);
    }

    void keepModelFlagsTouchesOnlyFamilyAndVrx()
    {
        State& s = current();
        s.CurModel = "VR1";
        SetModelFlags();
        s.KeepModelFlags = true;
        s.CurModel = "VS2";
        SetModelFlags();
        QCOMPARE(s.ModelFamily, 3);
        QVERIFY(!s.ModelIsVRX);
        QVERIFY(s.ModelIsVR1);
        QVERIFY(!s.ModelIsVS2);
    }
};

QTEST_GUILESS_MAIN(TestModels)
#include "tst_models.moc"
