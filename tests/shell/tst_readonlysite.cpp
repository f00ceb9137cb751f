// A data folder this program may read but not write, as the start and New Account find it: on a
// file system mounted read-only (with and without a lock file a killed program left) and in a
// folder this user may not write. Each is told with its true cause and remedy, and nothing of the
// site is changed. The folder is made in a child process, in user and mount namespaces of its own
// (a tmpfs mounted there and remounted read-only, or a folder of mode 0555 with the child's
// capabilities dropped, so that the file modes bind also a test run by root); where the system
// does not allow such namespaces the test is skipped, saying so.

#include "IndexFixture.h"

#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "platform/ProfileFile.h"
#include "platform/SiteClaim.h"
#include "shell/Startup.h"
#include "support/ProgramChild.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const char* const ChildSwitch = "--readonly-site-child";

bool writeProcFile(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), static_cast<size_t>(text.size())) ==
                         static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

QString names(const QString& folder)
{
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name)
        .join(QLatin1Char(' '));
}

// The child: makes the data folder as kind says (a tmpfs of its own on data, the site copied in
// from site), then runs the main program's start on it and New Account there, saying each
// message, the outcomes and what the folder holds before and after.
int runChild(const QString& kind, const QString& programDir, const QString& site,
             const QString& data)
{
    using testsupport::programchild::say;
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        say(QStringLiteral("skip: no user and mount namespace of its own (unshare: %1)")
                .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return 0;
    }
    if (!writeProcFile("/proc/self/setgroups", "deny") ||
        !writeProcFile("/proc/self/uid_map",
                       QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1") ||
        !writeProcFile("/proc/self/gid_map",
                       QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1") ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("quillon-test", QFile::encodeName(data).constData(), "tmpfs", 0, "size=16m") != 0) {
        say(QStringLiteral("skip: no tmpfs of its own could be mounted (%1)")
                .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return 0;
    }
    for (const QString& name : QDir(site).entryList(QDir::Files | QDir::Hidden))
        if (!QFile::copy(site + name, data + name))
            return 2;
    if (kind.contains(QStringLiteral("lock file left"))) {
        const QString lock = platform::siteLockPath(data);
        QFile file(lock);
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        file.close();
        ::chmod(QFile::encodeName(lock).constData(), 0644);
    }
    if (kind.startsWith(QStringLiteral("read-only mount"))) {
        if (::mount(nullptr, QFile::encodeName(data).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                    nullptr) != 0) {
            say(QStringLiteral("skip: the tmpfs could not be remounted read-only (%1)")
                    .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return 0;
        }
    } else {
        // The folder's mode binds this user: no capability passes it by.
        ::chmod(QFile::encodeName(data).constData(), 0555);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2] = {};
        if (::syscall(SYS_capset, &header, caps) != 0)
            return 2;
    }
    platform::setProgramFolder(programDir);
    testsupport::programchild::PipePrompt prompt;
    platform::setPrompt(&prompt);
    testsupport::programchild::loadEnglish();
    say(QStringLiteral("before: ") + names(data));
    testsupport::programchild::TypingHost host;
    const shell::StartupOutcome outcome = shell::RunStartup(host);
    say(QStringLiteral("started %1").arg(static_cast<int>(outcome)));
    if (outcome == shell::StartupOutcome::Ready)
        say(QStringLiteral("newaccount ") + datastore::NewAccountFile(QStringLiteral("Yard")));
    say(QStringLiteral("after: ") + names(data));
    platform::setPrompt(nullptr);
    platform::releaseSiteClaim();
    return 0;
}

} // namespace

class TestReadOnlySite : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::programchild::loadEnglish(); }
    void toldWithItsTrueCause_data();
    void toldWithItsTrueCause();
};

void TestReadOnlySite::toldWithItsTrueCause_data()
{
    QTest::addColumn<int>("cause");
    QTest::addColumn<int>("remedy");
    QTest::addColumn<QString>("refusal"); // New Account's, in the engine's words
    const QString readOnly = QStringLiteral("lies on a file system mounted read-only");
    QTest::newRow("read-only mount, lock file left by a killed program")
        << 3710 << 3711 << readOnly;
    QTest::newRow("read-only mount, no lock file") << 3710 << 3711 << readOnly;
    QTest::newRow("folder this user may not write, no lock file")
        << 3712 << 3713 << QStringLiteral("this user may not write in it");
}

void TestReadOnlySite::toldWithItsTrueCause()
{
    QFETCH(int, cause);
    QFETCH(int, remedy);
    QFETCH(QString, refusal);
    testsupport::TempFolders folders;
    const QString site = folders.root() + QStringLiteral("/site/");
    const QString data = folders.root() + QStringLiteral("/data/");
    QVERIFY(QDir().mkpath(site) && QDir().mkpath(data));
    shelltest::makeIndexDb(site + QStringLiteral("Brevik.mdb"));
    shelltest::setPasswordRow(site + QStringLiteral("Brevik.mdb"), QString(), true);
    shelltest::addAccount(site, QStringLiteral("Shop"), 1, QString());
    const QString ini = folders.programDir() + QStringLiteral("Brevik.ini");
    platform::ProfileFile::write(ini, QStringLiteral("StartUp"), QStringLiteral("Directory"), data);
    platform::ProfileFile::write(ini, QStringLiteral("Options"), QStringLiteral("TimeDatePrompt"),
                                 QStringLiteral("False"));

    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QString::fromLatin1(ChildSwitch),
                        QString::fromUtf8(QTest::currentDataTag()), folders.programDir(), site,
                        data});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    QVERIFY(child.waitForFinished(120000));
    const QString said = QString::fromUtf8(child.readAllStandardOutput());
    const QStringList lines = said.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty() && lines.first().startsWith(QStringLiteral("skip: ")))
        QSKIP(qPrintable(lines.first().mid(6)));
    QCOMPARE(child.exitCode(), 0);
    const auto line = [&lines](const QString& prefix) {
        for (const QString& l : lines)
            if (l.startsWith(prefix))
                return l.mid(prefix.size());
        return QStringLiteral("<none>");
    };
    QStringList messages;
    for (const QString& l : lines)
        if (l.startsWith(QStringLiteral("message: ")))
            messages.append(l.mid(9));

    // The start opens the site and says why it cannot claim the folder: the true cause, its
    // remedy; never another user's file, a missing file or a lock file to remove.
    QVERIFY2(line(QStringLiteral("started ")) == QStringLiteral("0"), qPrintable(said));
    const QString start = messages.value(0);
    QVERIFY2(start.contains(
                 texts::LangText(3500).arg(QDir::toNativeSeparators(data),
                                           QDir::toNativeSeparators(platform::siteLockPath(data)))),
             qPrintable(said));
    const QString causeText =
        cause == 3712 ? texts::LangText(3712).arg(QString::fromLocal8Bit(std::strerror(EACCES)))
                      : texts::LangText(3710);
    QVERIFY2(start.contains(causeText), qPrintable(said));
    QVERIFY2(start.contains(texts::LangText(remedy)), qPrintable(said));
    for (const int wrong : {3505, 3507, 3508, 3509})
        QVERIFY2(!start.contains(texts::LangText(wrong).section(QLatin1Char('%'), 0, 0)),
                 qPrintable(said));
    QVERIFY2(!said.contains(QString::fromLocal8Bit(std::strerror(ENOENT))), qPrintable(said));

    // New Account is refused with the true cause, and nothing of the site changed.
    QCOMPARE(line(QStringLiteral("newaccount ")), QString());
    QVERIFY2(messages.size() == 2 && messages[1].contains(refusal), qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("exclusively")), qPrintable(said));
    QCOMPARE(line(QStringLiteral("after: ")), line(QStringLiteral("before: ")));
}

int main(int argc, char** argv)
{
    if (argc == 6 && qstrcmp(argv[1], ChildSwitch) == 0) {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromUtf8(argv[2]), QString::fromLocal8Bit(argv[3]),
                        QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]));
    }
    QCoreApplication app(argc, argv);
    TestReadOnlySite t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_readonlysite.moc"
