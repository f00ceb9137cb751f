/*
 * Exercises the card driver code on real shared libraries, copied from the built test drivers into
 * a temporary driver folder. It covers listing driver types, loading one and passing requests to
 * it, and registering a library with a time limit. Every test and data row starts with fresh
 * folders, a scripted prompt and a new log path, and ends with a check that the prompts went as
 * scripted. The drivers append what they are asked to the log, so a test can see what really
 * reached them.
 */
#include "cards/CardDriver.h"
#include "cards/CardLayout.h"
#include "cards/DriverRegistration.h"
#include "support/CopyFiles.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace cards;

namespace {

// Copies the built test driver name into the folder as file.
void install(const QString& folder, const QString& name, const QString& file = {})
{
    QDir().mkpath(folder);
    // folder must end in a slash. file is a full file name with its suffix, while name has none.
    const QString to = folder + (file.isEmpty() ? name + QStringLiteral(".so") : file);
    QFile::remove(to);
    // A failure here only leaves install; the calling test runs on, already marked as failed.
    QVERIFY(
        testsupport::copyFile(QStringLiteral(TEST_DRIVER_DIR) + name + QStringLiteral(".so"), to));
    // Only the owner may write, because a driver file that others can write is refused, as Open.so
    // shows below.
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                  QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                  QFile::ExeOther);
}

// A log that cannot be opened, as when no request was made, gives an empty list.
QStringList logged(const QString& log)
{
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestCardDrivers : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempFolders> folders;
    std::unique_ptr<testsupport::ScriptedPrompt> prompt;
    QString log;

private slots:
    // Qt Test calls this before each test function and each data row. folders has to come first,
    // since the log lies under its root.
    void init()
    {
        folders = std::make_unique<testsupport::TempFolders>();
        prompt = std::make_unique<testsupport::ScriptedPrompt>();
        QDir().mkpath(driverFolder());
        // The group must have no write access, or the whole folder would be refused.
        QFile::setPermissions(driverFolder(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        log = folders->root() + QStringLiteral("/requests.log");
        // The driver looks the variable up at each request, so it must be set before the first
        // one.
        qputenv("QUILLON_TEST_DRIVER_LOG", log.toUtf8());
    }
    void cleanup()
    {
        // Has to run before the reset, which drops the record of what was shown.
        QVERIFY2(prompt->allAnswered(), qPrintable(prompt->unexpected().join('\n')));
        prompt.reset();
        folders.reset();
    }

    void listsSafeDriversByName()
    {
        const QString dir = driverFolder();
        install(dir, "ZRW36bit");
        install(dir, "HID26bit");
        // This name and the next differ only in case, and just proxcard is expected in the list.
        install(dir, "HID26bit", "ProxCard.so");
        install(dir, "HID26bit", "proxcard.so");
        // The bar separates the fields of a request, so it cannot be part of a type name. The file
        // is skipped without being reported as refused.
        install(dir, "HID26bit", "a|b.so");
        install(dir, "HID26bit", "Open.so");
        QFile::setPermissions(dir + "Open.so", QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::WriteOther | QFile::ReadOther);
        // A link is refused even though it leads to a working driver.
        QVERIFY(QFile::link(QStringLiteral(TEST_DRIVER_DIR) + "HID26bit.so", dir + "Linked.so"));
        testsupport::copyFile(QStringLiteral(TEST_DRIVER_DIR) + "HID26bit.so", dir + "Generic.ini");
        QStringList refused;
        // Capitals sort before small letters, so proxcard comes after ZRW36bit.
        QCOMPARE(driverTypeNames(dir, &refused), QStringList({"HID26bit", "ZRW36bit", "proxcard"}));
        QCOMPARE(refused.size(), 2);
        QVERIFY(refused.join('\n').contains("Open.so"));
        QVERIFY(refused.join('\n').contains("Linked.so"));
    }
    // The driver file itself has proper permissions; the group's write access to the folder alone
    // makes listing come back empty and loading fail.
    void openFolderIsRefused()
    {
        const QString dir = driverFolder();
        install(dir, "HID26bit");
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                       QFile::WriteGroup | QFile::ExeGroup | QFile::ReadGroup);
        QStringList refused;
        QVERIFY(driverTypeNames(dir, &refused).isEmpty());
        QString error;
        QVERIFY(!CardDriver::load(dir, "HID26bit", &error));
        QVERIFY(error.contains("can be written by other users"));
    }

    void encodesOnOneLoad()
    {
        install(driverFolder(), "HID26bit");
        QString error;
        auto driver = CardDriver::load(driverFolder(), "HID26bit", &error);
        QVERIFY2(driver, qPrintable(error));
        // Facility 12 is hex 0C and card 345 is 0x0159, which gives 0000000C0159 after the six
        // leading zeros.
        QCOMPARE(driver->process("False|HID26bit|12|345|0|").value_or("none"),
                 QString("0000000C0159"));
        for (int n = 100; n <= 104; ++n)
            QVERIFY(driver->process(QString("False|HID26bit|1|%1|0|").arg(n)));
        QCOMPARE(driver->process("True|000000010064").value_or("none"),
                 QString("HID26bit|1|100|000000010064|0|"));
        // Exactly the seven requests made so far, in order: loading sends none of its own, and
        // each process call reaches the driver once.
        QCOMPARE(logged(log), QStringList({"False|HID26bit|12|345|0|", "False|HID26bit|1|100|0|",
                                           "False|HID26bit|1|101|0|", "False|HID26bit|1|102|0|",
                                           "False|HID26bit|1|103|0|", "False|HID26bit|1|104|0|",
                                           "True|000000010064"}));
        // The driver logs a request before it looks at it, so this call must follow the comparison
        // of the log.
        QVERIFY(!driver->process("garbage")); // the driver's -1
    }
    void driversThatCannotServe_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << "Missing"
                                 << "cannot be read";
        QTest::newRow("no CardProcess") << "NoProcess"
                                        << "has no CardProcess";
        // The name itself must be turned down, before the search for a file could end in "cannot
        // be read".
        QTest::newRow("path in name") << "../HID26bit"
                                      << "not a file of the card driver folder";
    }
    void driversThatCannotServe()
    {
        QFETCH(QString, type);
        QFETCH(QString, error);
        install(driverFolder(), "NoProcess");
        QString got;
        QVERIFY(!CardDriver::load(driverFolder(), type, &got));
        QVERIFY2(got.contains(error), qPrintable(got));
    }

    void registration_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("registers") << "HID26bit" << true << "";
        QTest::newRow("missing file") << "Missing" << false << " doesn't exist";
        QTest::newRow("no entry point")
            << "NoEntry" << false
            << "An error occured while locating the entery point for the file : \n";
        QTest::newRow("failure status")
            << "FailStatus" << false << "An error occured while attempting to register/unregister";
        QTest::newRow("time-out") << "Slow" << false
                                  << "An error occured while attempting to register/unregister";
    }
    void registration()
    {
        QFETCH(QString, name);
        QFETCH(bool, result);
        QFETCH(QString, message);
        for (const char* n : {"HID26bit", "NoEntry", "FailStatus", "Slow"})
            install(driverFolder(), n);
        const QString path = driverFolder() + name + ".so";
        // The silent round scripts no message, so a prompt raised there would be unexpected. With
        // show set, only a failure is to raise one.
        for (bool show : {false, true}) {
            if (show && !message.isEmpty())
                prompt->expectMessage(message);
            QCOMPARE(RegisterServer(path, 0, show, 200), result);
            QVERIFY(!prompt->busy());
        }
        if (name == "Slow") {
            // Both calls gave up after 200 ms while the library's entry was still running. The
            // first has by now lasted through both waits, so the driver's delay must be longer
            // than 400 ms for the count to be 2. Waiting for 0 keeps the calls from running on
            // into later tests.
            QCOMPARE(pendingRegistrations(), 2);
            QTRY_COMPARE_WITH_TIMEOUT(pendingRegistrations(), 0, 10000);
        }
        if (!message.isEmpty())
            QVERIFY(prompt->shown().last().startsWith("DLL/OCX Register|"));
    }
    void registerInDir()
    {
        install(folders->programDir(), "HID26bit");
        QString folder;
        // An empty folder stands for the program folder and is filled in for the caller.
        QVERIFY(RegisterInDir(folder, "HID26bit.so", true, 1000));
        QCOMPARE(folder, folders->programDir());
        folder = driverFolder();
        // Without its final slash, the folder must come back with the slash added, even though
        // registration fails.
        folder.chop(1);
        // The library was not installed in this folder, so two messages follow in this order: one
        // about the missing file, then one from RegisterInDir.
        prompt->expectMessage("doesn't exist").expectMessage("Cannot Register HID26bit.so");
        QVERIFY(!RegisterInDir(folder, "HID26bit.so", true, 1000));
        QCOMPARE(folder, driverFolder());
        QCOMPARE(prompt->shown().last(), QString("Quillon|Cannot Register HID26bit.so"));
    }
};

QTEST_GUILESS_MAIN(TestCardDrivers)
#include "tst_carddrivers.moc"
