// What the fixtures remember of the sites they made: a case that takes the same steps from the
// same start gets the same files (bytes and modes) and the same answer without the steps running;
// once something else has written in the folders, or from another start, the steps run for real.

#include "support/FolderSteps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void write(const QString& path, const QByteArray& bytes, QFile::Permissions mode)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QVERIFY(QFile::setPermissions(path, mode));
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

constexpr QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions Readable = OwnerOnly | QFile::ReadGroup | QFile::ReadOther;

// The mode bits of the file for its owner, group and others.
QFile::Permissions modeOf(const QString& path)
{
    return QFile::permissions(path) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                       QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                       QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

// A program and a data folder, empty, for one case.
struct Folders {
    QTemporaryDir root;
    QString program = root.path() + QStringLiteral("/program/");
    QString data = root.path() + QStringLiteral("/data/");
    Folders()
    {
        QDir().mkpath(program);
        QDir().mkpath(data);
    }
};

} // namespace

class TestFolderSteps : public QObject {
    Q_OBJECT
private slots:
    void sameStepsFromTheSameStartAreCopied()
    {
        int made = 0;
        for (int round = 0; round < 3; ++round) {
            Folders f;
            testsupport::FolderSteps steps({f.program, f.data});
            const QString answer = steps.take(QStringLiteral("copied: a site"), [&] {
                ++made;
                write(f.data + "site.mdb", "keyed bytes", OwnerOnly);
                write(f.data + ".hidden", "a working copy", OwnerOnly);
                write(f.program + "Backup/site.Bak", "backup bytes", Readable);
                return QStringLiteral("site.mdb");
            });
            QCOMPARE(answer, QStringLiteral("site.mdb"));
            QCOMPARE(steps.copied(), round > 0);
            QCOMPARE(read(f.data + "site.mdb"), QByteArray("keyed bytes"));
            QCOMPARE(read(f.data + ".hidden"), QByteArray("a working copy"));
            QCOMPARE(read(f.program + "Backup/site.Bak"), QByteArray("backup bytes"));
            QCOMPARE(modeOf(f.data + "site.mdb"), OwnerOnly);
            QCOMPARE(modeOf(f.program + "Backup/site.Bak"), Readable);
            QCOMPARE(QDir(f.data).entryList(QDir::Files | QDir::Hidden).size(), 2);
        }
        QCOMPARE(made, 1);
    }

    // A write between two steps, also one that keeps the file's size, makes the later steps run:
    // a copy would lose what was written.
    void aWriteBetweenStepsMakesTheLaterStepsForReal_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("a new file") << QStringLiteral("other.txt") << QByteArray("another's");
        QTest::newRow("the same size") << QStringLiteral("one.mdb") << QByteArray("ONE");
    }
    void aWriteBetweenStepsMakesTheLaterStepsForReal()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        const QString prefix = QStringLiteral("write between (%1): ").arg(file);
        int made = 0;
        auto step = [&](testsupport::FolderSteps& steps, const QString& data, const char* name) {
            return steps.take(prefix + QLatin1String(name), [&, data, name] {
                ++made;
                write(data + QLatin1String(name) + ".mdb", QByteArray(name), OwnerOnly);
                return QString::fromLatin1(name);
            });
        };
        {
            Folders f;
            testsupport::FolderSteps steps({f.program, f.data});
            step(steps, f.data, "one");
            step(steps, f.data, "two");
        }
        QCOMPARE(made, 2);
        Folders f;
        testsupport::FolderSteps steps({f.program, f.data});
        step(steps, f.data, "one");
        QVERIFY(steps.copied());
        write(f.data + file, bytes, OwnerOnly);
        step(steps, f.data, "two");
        QVERIFY(!steps.copied());
        QCOMPARE(made, 3);
        QCOMPARE(read(f.data + file), bytes);
        QCOMPARE(read(f.data + "two.mdb"), QByteArray("two"));
    }

    // The same steps from a folder that held something before the first step are not copied from
    // a start that held nothing.
    void anotherStartIsNotCopied()
    {
        int made = 0;
        const auto take = [&](const Folders& f) {
            testsupport::FolderSteps steps({f.program, f.data});
            steps.take(QStringLiteral("other start: a site"), [&] {
                ++made;
                write(f.data + "site.mdb", "bytes", OwnerOnly);
                return QStringLiteral("made");
            });
            return steps.copied();
        };
        {
            Folders f;
            QVERIFY(!take(f));
        }
        Folders f;
        write(f.data + "left.txt", "left from before", OwnerOnly);
        QVERIFY(!take(f));
        QCOMPARE(made, 2);
        QCOMPARE(read(f.data + "left.txt"), QByteArray("left from before"));
    }

    // A step that gives back nothing (it failed) is not kept: the next case makes it again.
    void aFailedStepIsNotKept()
    {
        int made = 0;
        for (int round = 0; round < 2; ++round) {
            Folders f;
            testsupport::FolderSteps steps({f.program, f.data});
            QCOMPARE(steps.take(QStringLiteral("failed: a site"),
                                [&] {
                                    ++made;
                                    write(f.data + "half.mdb", "half", OwnerOnly);
                                    return QString();
                                }),
                     QString());
            QVERIFY(!steps.copied());
        }
        QCOMPARE(made, 2);
    }
};

QTEST_GUILESS_MAIN(TestFolderSteps)
#include "tst_foldersteps.moc"
