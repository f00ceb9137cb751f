#include "IndexFixture.h"

#include "datastore/State.h"
#include "platform/ProfileFile.h"
#include "shell/ShellState.h"
#include "shell/Startup.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

using namespace shell;

namespace {

// A start-up host without windows: no program password, no maintenance request, time and date
// changes counted.
struct QuietHost final : StartupHost {
    bool menusEnabled = false;
    int timeAndDateChanges = 0;
    void setProtectedMenus(bool enabled) override { menusEnabled = enabled; }
    bool askProgramPassword() override { return false; }
    bool maintenanceRequested() override { return false; }
    bool showMaintenance() override { return false; }
    bool canChangeTimeAndDate() override { return true; }
    void changeTimeAndDate() override { ++timeAndDateChanges; }
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempFolders> folders;
    std::unique_ptr<testsupport::ScriptedPrompt> prompt;
    QString programDir() const { return folders->programDir(); }
    QString settingsPath() const { return programDir() + QStringLiteral("Brevik.ini"); }

private slots:
    void init()
    {
        folders = std::make_unique<testsupport::TempFolders>();
        prompt = std::make_unique<testsupport::ScriptedPrompt>();
        platform::setPrompt(prompt.get());
        datastore::reset();
        resetState();
        texts::resetTextTable();
    }
    void cleanup()
    {
        QVERIFY2(prompt->allAnswered(), qPrintable(prompt->unexpected().join(QLatin1Char('\n'))));
        platform::setPrompt(nullptr);
        prompt.reset();
        folders.reset();
    }

    // An index database that is not a database is reported as such, naming the file; only a
    // keyed file with a wrong key is a wrong password, and the index is never keyed.
    void indexThatIsNoDatabaseIsNamed_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QByteArray noise(4096, '\0');
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QTest::newRow("random bytes, page-sized") << noise << "is not a database";
        QTest::newRow("random bytes, odd size") << noise.left(1500) << "is not a database";
        QTest::newRow("empty file") << QByteArray() << "is empty";
    }
    void indexThatIsNoDatabaseIsNamed()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const QString index = programDir() + QStringLiteral("Brevik.mdb");
        writeFile(index, content);
        prompt->expectMessage(QDir::toNativeSeparators(index) + QStringLiteral("': the file ") +
                              reason);
        QuietHost host;
        QCOMPARE(RunStartup(host), StartupOutcome::NoIndexDatabase);
        QVERIFY(!prompt->shown().join(QLatin1Char('\n')).contains(QStringLiteral("password")));
        QFile f(index);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content); // left as it was
    }

    // The data folder setting typed without its trailing separator: an existing folder is used as
    // that folder; any other value keeps the file name glued to it, and the user is told which
    // index file is being made.
    void dataFolderSettingWithoutSeparator()
    {
        const QString data = folders->dataDir().chopped(1);
        QVERIFY(platform::ProfileFile::write(settingsPath(), QStringLiteral("Options"),
                                             QStringLiteral("TimeDatePrompt"),
                                             QStringLiteral("False")));
        QVERIFY(platform::ProfileFile::write(settingsPath(), QStringLiteral("StartUp"),
                                             QStringLiteral("Directory"), data));
        QuietHost host;
        QCOMPARE(RunStartup(host), StartupOutcome::Ready);
        QCOMPARE(datastore::current().DataDir, folders->dataDir());
        QVERIFY(QFile::exists(folders->dataDir() + QStringLiteral("Brevik.mdb")));
        QVERIFY(!QFile::exists(data + QStringLiteral("Brevik.mdb")));

        const QString glued = data + QStringLiteral("2");
        QVERIFY(platform::ProfileFile::write(settingsPath(), QStringLiteral("StartUp"),
                                             QStringLiteral("Directory"), glued));
        prompt->expectMessage(QStringLiteral("A new index database is being created as \"") +
                              QDir::toNativeSeparators(glued + QStringLiteral("Brevik.mdb")) +
                              QLatin1Char('"'));
        datastore::reset();
        resetState();
        QCOMPARE(RunStartup(host), StartupOutcome::Ready);
        QVERIFY(QFile::exists(glued + QStringLiteral("Brevik.mdb")));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
