#include "datastore/Models.h"
#include "datastore/State.h"

#include <QTest>
#include <QVector>

using namespace datastore;

namespace {

struct DesignedModel {
    const char* name;
    int family;
    int code;           // the feature page's model code; 0 for family 1
    QString flags;      // VRX VR1 KeypadOnly VK4 VS2
    int naksAgainBelow; // firmware below which the lock sends its NAK again; 0 for none
};

const QVector<DesignedModel>& designedModels()
{
    static const QVector<DesignedModel> models = {
        {"VR1", 1, 0, "01000", 0}, {"VR2", 1, 0, "00000", 0},  {"VR5", 2, 1, "00000", 10},
        {"VQ1", 3, 2, "00100", 0}, {"VQ2", 3, 6, "00000", 0},  {"VK2", 3, 3, "00000", 0},
        {"VK5", 3, 5, "00000", 0}, {"VR7", 3, 11, "10100", 0}, {"VK7", 3, 12, "10000", 0},
        {"VR6", 3, 9, "10100", 0}, {"VK6", 3, 10, "10000", 0}, {"VM2", 3, 7, "00100", 0},
        {"VN2", 3, 8, "00000", 0}, {"VR3", 3, 13, "00100", 0}, {"VK4", 3, 14, "00010", 0},
        {"VS2", 3, 4, "00001", 0},
    };
    return models;
}

} // namespace

class TestModels : public QObject {
    Q_OBJECT
private slots:
    void init() { reset(); }

    // Every model as the design lists them, in the New Lock dialog's order: its family, the model
    // code its feature page reports, the flags SetModelFlags gives it, and the firmware below
    // which it sends its NAK again after the feature page (only the VR5 below 10 does). Written
    // out here from the design, not from the code's table, so a wrong row there shows.
    void flagsPerModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("flags"); // VRX VR1 KeypadOnly VK4 VS2
        QTest::addColumn<int>("naksAgainBelow");
        for (const DesignedModel& m : designedModels())
            QTest::newRow(m.name) << QString::fromLatin1(m.name) << m.family << m.code << m.flags
                                  << m.naksAgainBelow;
    }
    void flagsPerModel()
    {
        QFETCH(QString, model);
        QFETCH(int, family);
        QFETCH(int, code);
        QFETCH(QString, flags);
        QFETCH(int, naksAgainBelow);
        State& s = current();
        s.CurModel = model;
        SetModelFlags();
        QCOMPARE(s.ModelFamily, datastore::familyOfNumber(family));
        const QString got = QString("%1%2%3%4%5")
                                .arg(int(s.ModelIsVRX))
                                .arg(int(s.ModelIsVR1))
                                .arg(int(s.KeypadOnlyModel))
                                .arg(int(s.ModelIsVK4))
                                .arg(int(s.ModelIsVS2));
        QCOMPARE(got, flags);

        const ModelInfo* row = findModel(model);
        QVERIFY(row);
        QCOMPARE(datastore::familyNumber(row->family), family);
        QCOMPARE(row->code, code);
        QCOMPARE(row->isVrx(), flags.at(0) == QLatin1Char('1'));
        QCOMPARE(row->naksAgainBelowFirmware, naksAgainBelow);
        QCOMPARE(familyOfModel(model), datastore::familyOfNumber(family));
        if (code > 0)
            QCOMPARE(modelOfCode(code), row);
    }

    // The table holds exactly the designed models, in the order the New Lock dialog offers them.
    void modelListAsDesigned()
    {
        QStringList designed;
        for (const DesignedModel& m : designedModels())
            designed << QString::fromLatin1(m.name);
        QCOMPARE(modelNames(), designed);
        QCOMPARE(modelNamesOfFamily(datastore::LockFamily::One), (QStringList{"VR1", "VR2"}));
        QCOMPARE(modelNamesOfFamily(datastore::LockFamily::Two), QStringList{"VR5"});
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
        QCOMPARE(s.ModelFamily, datastore::LockFamily::Three);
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
        QCOMPARE(s.ModelFamily, datastore::LockFamily::Three);
        QVERIFY(!s.ModelIsVRX);
        QVERIFY(s.ModelIsVR1);
        QVERIFY(!s.ModelIsVS2);
    }
};

QTEST_GUILESS_MAIN(TestModels)
#include "tst_models.moc"
