// The Options window's change of data folder beside other programs, each a real process that makes
// the main program's own start (support/ProgramChild.h), its program folder's settings naming its
// data folder. A program that moves to another folder holds that folder from the first moment,
// index or not, so a whole-site change of a program started there is refused; and it holds the
// folder it leaves until the change is made, so going back (the wait for the new folder cancelled)
// finds it still held and says so.

#include "IndexFixture.h"

#include "maintenance/MaintenanceFiles.h"
#include "platform/ProfileFile.h"
#include "platform/SiteClaim.h"
#include "shell/Options.h"
#include "support/ProgramChild.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"

#include <QTest>

using testsupport::ProgramProcess;

namespace {

// Program folders, each with its own settings naming the data folder it starts on.
struct Programs {
    testsupport::TempFolders folders;

    QString programFolder(const QString& name, const QString& data)
    {
        const QString folder = folders.root() + QLatin1Char('/') + name + QLatin1Char('/');
        for (const char* sub : {"", "Backup", "Export", "Import"})
            QDir().mkpath(folder + QString::fromLatin1(sub));
        const QString ini = folder + QStringLiteral("Brevik.ini");
        platform::ProfileFile::write(ini, QStringLiteral("StartUp"), QStringLiteral("Directory"),
                                     data);
        platform::ProfileFile::write(ini, QStringLiteral("Options"),
                                     QStringLiteral("TimeDatePrompt"), QStringLiteral("False"));
        return folder;
    }
    // A data folder; with an index (no program password) unless empty is asked for.
    QString dataFolder(const QString& name, bool empty = false)
    {
        const QString folder = folders.root() + QLatin1Char('/') + name + QLatin1Char('/');
        QDir().mkpath(folder);
        if (!empty) {
            shelltest::makeIndexDb(folder + QStringLiteral("Brevik.mdb"));
            shelltest::setPasswordRow(folder + QStringLiteral("Brevik.mdb"), QString(), true);
        }
        return folder;
    }
};

QStringList descriptions(const QString& data)
{
    QStringList out;
    for (const maintenance::ListRow& row : maintenance::indexRows(data + "Brevik.mdb"))
        out.append(row.description);
    out.sort();
    return out;
}

bool anyContains(const QStringList& lines, const QString& part)
{
    for (const QString& line : lines)
        if (line.contains(part))
            return true;
    return false;
}

QString refusalOf(int commandText, const QString& data)
{
    return texts::LangText(3300).arg(texts::LangText(commandText), QDir::toNativeSeparators(data));
}

QString outcome(shell::options::FolderChange change)
{
    return QStringLiteral("workingfolder %1").arg(static_cast<int>(change));
}

} // namespace

class TestFolderChangePrograms : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::programchild::loadEnglish(); }
    void newFolderWithoutIndexIsHeldFromTheStart();
    void cancelledWaitKeepsTheFolderInUseHeld();
};

// Program A moves to a folder without an index, has one made there and makes an account. Program B,
// started on that folder, sees it in use: its Compact All does not start, and A's next account,
// made while B tried, stays in the index (a Compact All beside A would put its copy of the index,
// made before that account, in the index's place).
void TestFolderChangePrograms::newFolderWithoutIndexIsHeldFromTheStart()
{
    Programs p;
    const QString x = p.dataFolder(QStringLiteral("x"));
    const QString y = p.dataFolder(QStringLiteral("y"), true);
    ProgramProcess a(QStringLiteral("main"), p.programFolder(QStringLiteral("a"), x), QString());
    QVERIFY2(a.says(QStringLiteral("started 0")), qPrintable(a.said()));
    a.send(QStringLiteral("workingfolder ") + y);
    QVERIFY2(a.says(outcome(shell::options::FolderChange::Changed)), qPrintable(a.said()));
    QVERIFY2(anyContains(a.messages(), texts::LangText(1496)), qPrintable(a.said()));
    QVERIFY(QFileInfo::exists(y + QStringLiteral("Brevik.mdb")));
    a.send(QStringLiteral("newaccount Shop"));
    QVERIFY2(a.says(QStringLiteral("newaccount Acct1.mdb")), qPrintable(a.said()));

    ProgramProcess b(QStringLiteral("main"), p.programFolder(QStringLiteral("b"), y), QString());
    QVERIFY2(b.says(QStringLiteral("started 0")), qPrintable(b.said()));
    // Were B alone on the folder, its Compact All would stop here, its copy of the index made,
    // just before that copy takes the index's place.
    b.send(QStringLiteral("pause-at-rename Brevik.mdb"));
    b.send(QStringLiteral("compactall"));
    const std::optional<QString> first =
        b.await({QStringLiteral("paused"), QStringLiteral("compactall ")});
    QVERIFY2(first, qPrintable(b.said()));
    a.send(QStringLiteral("newaccount Yard"));
    QVERIFY2(a.says(QStringLiteral("newaccount Acct2.mdb")), qPrintable(a.said()));
    if (*first == QStringLiteral("paused")) {
        b.send(QStringLiteral("go"));
        QVERIFY2(b.await(QStringLiteral("compactall ")), qPrintable(b.said()));
    }
    a.quit();
    b.quit();
    QCOMPARE(descriptions(y), (QStringList{"Shop", "Yard"}));
    QVERIFY2(anyContains(b.messages(), refusalOf(1113, y)), qPrintable(b.said()));
    QCOMPARE(*first, QStringLiteral("compactall done"));
}

// Program B has folder Y to itself (its Compact All stopped before its commit) when program A
// moves there from X: A waits, saying what Cancel does there, and holds X all the while, so
// program C, started on X meanwhile, cannot compact it. A's user cancels: A says so and stays on
// X, still held (C's second try is refused too), and its next account is kept.
void TestFolderChangePrograms::cancelledWaitKeepsTheFolderInUseHeld()
{
    Programs p;
    const QString x = p.dataFolder(QStringLiteral("x"));
    const QString y = p.dataFolder(QStringLiteral("y"));
    shelltest::addAccount(y, QStringLiteral("Depot"), 1, QString());
    ProgramProcess b(QStringLiteral("main"), p.programFolder(QStringLiteral("b"), y), QString());
    QVERIFY2(b.says(QStringLiteral("started 0")), qPrintable(b.said()));
    b.send(QStringLiteral("pause-at-commit"));
    b.send(QStringLiteral("compactall"));
    QVERIFY2(b.await(QStringLiteral("paused")), qPrintable(b.said()));

    ProgramProcess a(QStringLiteral("main"), p.programFolder(QStringLiteral("a"), x), QString());
    QVERIFY2(a.says(QStringLiteral("started 0")), qPrintable(a.said()));
    a.send(QStringLiteral("cancel-next-wait"));
    a.send(QStringLiteral("workingfolder ") + y);
    const std::optional<QString> waiting = a.await(QStringLiteral("waiting: "));
    QVERIFY2(waiting, qPrintable(a.said()));
    QVERIFY2(waiting->contains(QDir::toNativeSeparators(y)), qPrintable(*waiting));
    QVERIFY2(waiting->contains(texts::LangText(3721).arg(QDir::toNativeSeparators(x))),
             qPrintable(*waiting));
    QVERIFY2(!waiting->contains(texts::LangText(3309)), qPrintable(*waiting));

    const QString programC = p.programFolder(QStringLiteral("c"), x);
    {
        ProgramProcess c(QStringLiteral("main"), programC, QString());
        QVERIFY2(c.says(QStringLiteral("started 0")), qPrintable(c.said()));
        c.send(QStringLiteral("compactall"));
        QVERIFY2(c.says(QStringLiteral("compactall done")), qPrintable(c.said()));
        QVERIFY2(anyContains(c.messages(), refusalOf(1113, x)), qPrintable(c.said()));
        c.quit();
    }

    a.send(QStringLiteral("go"));
    QVERIFY2(a.says(outcome(shell::options::FolderChange::Cancelled)), qPrintable(a.said()));
    QVERIFY2(anyContains(a.messages(), texts::LangText(3722).arg(QDir::toNativeSeparators(y),
                                                                 QDir::toNativeSeparators(x))),
             qPrintable(a.said()));
    a.send(QStringLiteral("newaccount Kept"));
    QVERIFY2(a.says(QStringLiteral("newaccount Acct1.mdb")), qPrintable(a.said()));
    {
        ProgramProcess c(QStringLiteral("main"), programC, QString());
        QVERIFY2(c.says(QStringLiteral("started 0")), qPrintable(c.said()));
        c.send(QStringLiteral("compactall"));
        QVERIFY2(c.says(QStringLiteral("compactall done")), qPrintable(c.said()));
        QVERIFY2(anyContains(c.messages(), refusalOf(1113, x)), qPrintable(c.said()));
        c.quit();
    }
    b.send(QStringLiteral("go"));
    QVERIFY2(b.says(QStringLiteral("compactall done")), qPrintable(b.said()));
    a.quit();
    b.quit();
    QCOMPARE(descriptions(x), QStringList{"Kept"});
    QCOMPARE(descriptions(y), QStringList{"Depot"});
}

int main(int argc, char** argv)
{
    int rc = 0;
    if (testsupport::runAsProgramChild(argc, argv, rc))
        return rc;
    QCoreApplication app(argc, argv);
    TestFolderChangePrograms t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_folderchangeprograms.moc"
