/*
 * Checks the report of the device's door slots in its two forms, a text log written to a file and
 * a list of records for printing. The setup stores six locks, lets the slot upkeep copy their
 * names and codes into the slots and then sets the functions, so the tests share one known set of
 * doors. The text log is compared with stored golden files and by column position. The two forms
 * do not cover the same doors: a function without a lock is printed but left out of the log.
 */
#include "DeviceFixture.h"

#include "device/DeviceReport.h"
#include "device/DeviceUpkeep.h"

#include <QFile>

using namespace device;

class TestDeviceReport : public QObject {
    Q_OBJECT
    std::unique_ptr<DeviceFixture> f;

    // A golden file that cannot be opened reads as empty, so the comparison with the written
    // report fails.
    static QByteArray golden(const QString& name)
    {
        QFile file(qEnvironmentVariable("QUILLON_SOURCE_DIR") +
                   QStringLiteral("/tests/device/golden/") + name);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        return file.readAll();
    }

private slots:
    void init()
    {
        f = std::make_unique<DeviceFixture>();
        // Doors 1, 2, 7 and 12 have a lock and a function; door 3 a lock only, door 4 a function
        // only; door 60 lies beyond a first-generation device and is reported all the same.
        f->addLock(1, QStringLiteral("Front"), 1, QStringLiteral("111111"));
        f->addLock(2, QStringLiteral("Back"), 2, QStringLiteral("222222"));
        f->addLock(3, QStringLiteral("Side"), 3, QStringLiteral("333333"));
        f->addLock(4, QStringLiteral("Store room"), 7, QStringLiteral("777777"));
        f->addLock(5, QStringLiteral("A lock with a rather long name"), 12,
                   QStringLiteral("121212"));
        f->addLock(6, QStringLiteral("Annex"), 60, QStringLiteral("606060"));
        // Has to follow the addLock calls, because this run copies the lock names and master codes
        // into the slots. The limit of 96 lets it reach door 60.
        runUpkeep(f->db(), 0, 96);
        // Functions are stored both as digits and as wording, so the report meets both forms.
        f->setSlot(1, 1, QStringLiteral("Command"), QStringLiteral("1"));
        f->setSlot(1, 2, QStringLiteral("Command"), QStringLiteral("Send Program to Lock"));
        f->setSlot(1, 2, QStringLiteral("Enabled"), true);
        f->setSlot(1, 4, QStringLiteral("Command"), QStringLiteral("3"));
        f->setSlot(1, 7, QStringLiteral("Command"), QStringLiteral("Receive Log"));
        f->setSlot(1, 7, QStringLiteral("Enabled"), true);
        f->setSlot(1, 12, QStringLiteral("Command"), QStringLiteral("2"));
        f->setSlot(1, 60, QStringLiteral("Command"), QStringLiteral("3"));
    }
    void cleanup()
    {
        QByteArray why;
        QVERIFY2(f->promptsAnswered(why), why.constData());
        f.reset();
    }

    void textReportMatchesGolden_data()
    {
        QTest::addColumn<bool>("hideCodes");
        QTest::addColumn<QString>("goldenName");
        QTest::newRow("codes shown") << false << QStringLiteral("Carrel.Log");
        QTest::newRow("codes hidden") << true << QStringLiteral("CarrelHidden.Log");
    }
    void textReportMatchesGolden()
    {
        QFETCH(bool, hideCodes);
        QFETCH(QString, goldenName);
        const QString path = f->folders->dataDir() + goldenName;
        QCOMPARE(writeCarrelLog(f->db(), path, 1, QStringLiteral("Site  "), hideCodes), QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        // With this variable set, the golden file is replaced just before it is read back, so the
        // comparison below passes whatever the report holds. The new file then has to be read
        // through by hand.
        if (qEnvironmentVariableIsSet("QUILLON_WRITE_GOLDEN")) {
            QFile out(qEnvironmentVariable("QUILLON_SOURCE_DIR") +
                      QStringLiteral("/tests/device/golden/") + goldenName);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(written);
        }
        QCOMPARE(written, golden(goldenName));
        // Every line ends in CR LF, and the file holds no master code when they are hidden.
        QCOMPARE(written.count("\r\n"), written.count('\n'));
        QCOMPARE(written.contains("777777"), !hideCodes);
        // The file with codes in plain text must give neither the group nor others the right to
        // read it.
        if (!hideCodes)
            QCOMPARE(QFileInfo(path).permissions() &
                         (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                     QFileDevice::Permissions());
    }

    void columns()
    {
        const QStringList lines =
            carrelLogLines(readSlots(f->db(), 1, 0), 1, QStringLiteral("Site  "), false);
        // The site name goes in with two trailing blanks and comes out without them inside the
        // brackets.
        QCOMPARE(lines.value(0),
                 QString(24, QLatin1Char(' ')) + QStringLiteral("Carrel Support 1 (Site) "));
        const QString header = lines.value(2);
        QCOMPARE(header.indexOf(QStringLiteral("Lock Name")), 13);
        QCOMPARE(header.indexOf(QStringLiteral("Master Code")), 46);
        QCOMPARE(header.indexOf(QStringLiteral("Carrel Function")), 59);
        QCOMPARE(header.indexOf(QStringLiteral("Selected")), 85);
        QString door7;
        QString door12;
        for (const QString& l : lines) {
            if (l.startsWith(QStringLiteral(" 7 ")))
                door7 = l;
            if (l.startsWith(QStringLiteral(" 12 ")))
                door12 = l;
        }
        QCOMPARE(door7.indexOf(QStringLiteral("Store room")), 13);
        QCOMPARE(door7.indexOf(QStringLiteral("777777")), 46);
        QCOMPARE(door7.indexOf(QStringLiteral("Receive Log")), 59);
        // Taking the rest of the line from position 88 also proves that nothing follows the mark.
        QCOMPARE(door7.mid(88), QStringLiteral("Y"));
        // This name is 30 characters long and the code column starts 33 after the name column, so
        // it fits and the mark stays at 88.
        QCOMPARE(door12.indexOf(QStringLiteral("A lock with")), 13);
        QCOMPARE(door12.mid(88), QStringLiteral("N"));
        // Doors 1, 2, 7, 12 and 60: lock and function. Door 3 (no function) and 4 (no lock) are
        // left out.
        QCOMPARE(lines.size(), 3 + 5);
    }

    void noRowsMakesNoFile()
    {
        const QString path = f->folders->dataDir() + QStringLiteral("None.Log");
        QCOMPARE(writeCarrelLog(f->db(), path, 9, QStringLiteral("Site"), false), NoRowsToReport);
        QVERIFY(!QFile::exists(path));
    }

    void printedRecords()
    {
        const QList<QVariantMap> records = printedSlotRecords(readSlots(f->db(), 1, 0), true);
        QStringList doors;
        for (const QVariantMap& r : records) {
            doors << r.value(QStringLiteral("DoorNo")).toString();
            QVERIFY(r.value(QStringLiteral("Code")).isNull());
        }
        // Door 4 is here although it has no lock; door 3 is missing because it has no function.
        QCOMPARE(doors.join(QLatin1Char(',')), QStringLiteral("1,2,4,7,12,60"));
    }
};

QTEST_GUILESS_MAIN(TestDeviceReport)
#include "tst_devicereport.moc"
