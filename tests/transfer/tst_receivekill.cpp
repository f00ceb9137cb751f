// A receive is all or nothing even when the program is killed: a child process decodes a received
// lock into the account database and is killed with SIGKILL at random moments of the decode. After
// every kill the database passes its integrity check and the lock's tables hold either all of the
// old rows or all of the new ones, never a mix.

#include "TransferFixture.h"

#include "link/Link.h"
#include "support/CopyFiles.h"
#include "transfer/Transfer.h"

#include <QDataStream>
#include <QProcess>
#include <QRandomGenerator>

#include <csignal>

using namespace transfertest;

namespace {

const char* const ChildSwitch = "--decode-child";

// What the child needs to decode as the parent would: the current lock and the data read.
void saveJob(const QString& path, const transfer::ReceivedData& d)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write the job");
    QDataStream out(&f);
    const datastore::State& s = datastore::current();
    out << s.ProgramDir << s.DataDir << s.CurAcctFile << s.CurPassword << s.CurLockFile
        << s.CurLockNo << s.CurModel << qint32(s.CurDoorNo) << s.DoorNoText << s.ModelFamily;
    out << d.complete << d.endAcknowledged << d.lockImage << d.lastReadData << d.userPages
        << d.clockReply << d.logPointerFound << d.logPages << d.scheduleText << d.featureReply;
}

transfer::ReceivedData loadJob(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the job");
    QDataStream in(&f);
    datastore::State& s = datastore::current();
    qint32 door = 0;
    in >> s.ProgramDir >> s.DataDir >> s.CurAcctFile >> s.CurPassword >> s.CurLockFile >>
        s.CurLockNo >> s.CurModel >> door >> s.DoorNoText >> s.ModelFamily;
    s.CurDoorNo = static_cast<int16_t>(door);
    transfer::ReceivedData d;
    in >> d.complete >> d.endAcknowledged >> d.lockImage >> d.lastReadData >> d.userPages >>
        d.clockReply >> d.logPointerFound >> d.logPages >> d.scheduleText >> d.featureReply;
    return d;
}

// The child: decode the job into the database, answering every message with OK, then exit 0.
int runChild(const QString& jobPath)
{
    for (int n = 1000; n <= 3000; ++n)
        texts::setLangText(n, T(n));
    const transfer::ReceivedData d = loadJob(jobPath);
    locklink::PortHost host;
    transfer::ReceiveSelection sel;
    sel.users = sel.eventLog = sel.features = sel.schedule = sel.groupStatus = true;
    transfer::DecodeHooks hooks;
    return transfer::DecodeReceived(host, d, sel, true, hooks) ? 0 : 1;
}

} // namespace

class TestReceiveKill : public QObject {
    Q_OBJECT
private slots:
    void killedDecodeLeavesOldOrNew();
};

void TestReceiveKill::killedDecodeLeavesOldOrNew()
{
    Fixture f(QStringLiteral("VK6"));
    // The lock holds other users, features, a long log and a schedule than the database.
    f.lock->setEventLog(numberedLog(400));
    f.setCode(3, QStringLiteral("4321"));
    locklink::PortHost host;
    host.Comm1().setDevicePath(f.lock->devicePath());
    QVERIFY(locklink::OpenCommPort(host, QStringLiteral("28800")));
    transfer::ReceiveSelection sel;
    sel.users = sel.eventLog = sel.features = sel.schedule = sel.groupStatus = true;
    sel.readFeaturePage = true;
    const transfer::ReceivedData data = transfer::ReadLock(host, sel);
    QVERIFY(data.complete);
    host.Comm1().setPortOpen(false);

    const QString job = f.folders->root() + QStringLiteral("/job.bin");
    saveJob(job, data);
    const QString dbPath = datastore::accountDbPath();
    const QString pristine = dbPath + QStringLiteral(".old");
    QVERIFY(testsupport::copyFile(dbPath, pristine));
    const QMap<QString, QByteArray> oldState = f.tableDigests();

    const auto runChildProcess = [&](int killAfterMs) -> bool {
        QFile::remove(dbPath);
        QFile::remove(dbPath + QStringLiteral("-journal"));
        if (!testsupport::copyFile(pristine, dbPath))
            return false;
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QString::fromLatin1(ChildSwitch), job});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start();
        if (!child.waitForStarted(10000))
            return false;
        if (killAfterMs >= 0) {
            QThread::msleep(static_cast<unsigned long>(killAfterMs));
            ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        }
        return child.waitForFinished(60000) &&
               (killAfterMs >= 0 ||
                (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0));
    };

    // One whole run gives the new state and how long a decode takes.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(runChildProcess(-1));
    const int decodeMs = static_cast<int>(timer.elapsed());
    const QMap<QString, QByteArray> newState = f.tableDigests();
    QVERIFY(newState != oldState);

    int sawOld = 0;
    int sawNew = 0;
    for (int k = 0; k < 36; ++k) {
        const int at = QRandomGenerator::global()->bounded(decodeMs + 1);
        QVERIFY(runChildProcess(at));
        {
            platform::Database d = f.db();
            QCOMPARE(d.scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
                     QStringLiteral("ok"));
        }
        // Opening the database rolls back what a killed writer left in its journal.
        const QMap<QString, QByteArray> now = f.tableDigests();
        if (now == oldState)
            ++sawOld;
        else if (now == newState)
            ++sawNew;
        else {
            QStringList mixed;
            for (auto it = now.begin(); it != now.end(); ++it)
                if (it.value() != oldState.value(it.key()))
                    mixed << it.key();
            QFAIL(qPrintable(QStringLiteral("killed at %1 ms of %2: a mix of old and new in %3")
                                 .arg(at)
                                 .arg(decodeMs)
                                 .arg(mixed.join(QLatin1Char(' ')))));
        }
    }
    qInfo("decode %d ms; %d kills left the old state, %d the new", decodeMs, sawOld, sawNew);
}

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], ChildSwitch) == 0) {
        QApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    TestReceiveKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_receivekill.moc"
