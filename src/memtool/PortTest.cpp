/*
 * Checks a serial port in two ways over the same helpers: a quick check that opens the port and
 * looks for a modem, and a loopback run that also wants its letters back unchanged. Both go
 * through openAt and modemAnswers and finish with closeQuietly. In the loopback run testPort
 * produces a PortOutcome for one port, reportFor turns it into the report line, and
 * runLoopbackTest decides from the outcomes which CommPortNo remains. A CommError raised by the
 * port during either check ends up in the result or is dropped, depending on the step.
 */
#include "memtool/PortTest.h"

#include "datastore/Settings.h"
#include "datastore/State.h"
#include "memtool/FixedTexts.h"
#include "platform/Clock.h"
#include "platform/CommPort.h"
#include "texts/TextTable.h"

#include <array>

namespace memtool {

namespace {

// Upper bound of one wait inside the two loops below; after it the buffer count and the clock are
// looked at again.
constexpr int WaitSliceMs = 20;

// Waits until the port holds at least count bytes or ms have passed on the program's clock; true
// when they arrived.
bool waitForCount(platform::CommPort& port, int count, int ms)
{
    const qint64 start = platform::clock().nowMs();
    while (port.inBufferCount() < count) {
        // Time is measured from the start of the wait, so early returns of waitForInput do not
        // stretch the limit. With ms at 1000 and 990 gone, left is 10 and the next wait is 10 ms,
        // not 20.
        const qint64 left = ms - (platform::clock().nowMs() - start);
        if (left <= 0)
            return false;
        port.waitForInput(static_cast<int>(qMin<qint64>(left, WaitSliceMs)));
    }
    return true;
}

// Waits until the written bytes have left or ms have passed on the program's clock; true when they
// left.
bool waitForSent(platform::CommPort& port, int ms)
{
    const qint64 start = platform::clock().nowMs();
    while (port.outBufferCount() > 0) {
        const qint64 left = ms - (platform::clock().nowMs() - start);
        if (left <= 0)
            return false;
        port.waitForOutput(static_cast<int>(qMin<qint64>(left, WaitSliceMs)));
    }
    return true;
}

// Drops a CommError raised by closing, so a failed close cannot replace the result already found.
void closeQuietly(platform::CommPort& port)
{
    try {
        port.setPortOpen(false);
    } catch (const platform::CommError&) {
    }
}

// Points the port at portNo with the given line settings and opens it.
void openAt(platform::CommPort& port, int portNo, const QString& settings)
{
    if (port.portOpen())
        port.setPortOpen(false); // a port left open by an earlier check is never reused
    if (port.commPort() != portNo)
        port.setCommPort(portNo);
    port.setSettings(settings);
    port.setInputLen(0);
    port.setPortOpen(true);
}

enum class Outcome {
    OpenFailed,
    Modem,
    ProbeFailed,
    SendTimedOut,
    EchoTimedOut,
    Nothing,
    WrongEcho,
    Written,
    WriteFailed
};

// The error fields are filled for OpenFailed (number alone) and ProbeFailed (both). cancelled
// stands apart from the outcome because a port can be tested to its end and the run still stop
// after it.
struct PortOutcome {
    Outcome outcome = Outcome::Nothing;
    int errorNumber = 0;
    QString errorDescription;
    bool cancelled = false;
};

QString reportFor(const PortOutcome& r, int p, bool allPorts)
{
    switch (r.outcome) {
    case Outcome::OpenFailed:
        return CommErrorText(r.errorNumber);
    case Outcome::ProbeFailed: {
        const QString worded = CommErrorText(r.errorNumber);
        // A number without wording, such as one outside 8000 to 8020, falls back on the error's
        // own description.
        return worded.isEmpty() ? r.errorDescription : worded;
    }
    case Outcome::Modem:
        return texts::LangText(allPorts ? 1491 : 1333);
    case Outcome::SendTimedOut:
        return texts::LangText(allPorts ? 1492 : 1334);
    case Outcome::EchoTimedOut:
        return texts::LangText(allPorts ? 1493 : 1335);
    case Outcome::Nothing:
        return QString();
    case Outcome::WrongEcho:
        return texts::LangText(1338);
    case Outcome::Written:
        return allPorts ? texts::LangText(1494) + QStringLiteral(": ") + QString::number(p)
                        : texts::LangText(1336) + QString::number(p);
    case Outcome::WriteFailed:
        return allPorts ? texts::LangText(1495) + QStringLiteral(": ") + QString::number(p)
                        : texts::LangText(1337);
    }
    return QString();
}

// The test of one port: open, modem probe, the 26 letters and their echo, the settings entry.
PortOutcome testPort(platform::CommPort& port, int p, bool allPorts, const YieldPoint& yieldPoint)
{
    PortOutcome r;
    try {
        openAt(port, p, QStringLiteral("9600,N,8,1"));
    } catch (const platform::CommError& e) {
        r.outcome = Outcome::OpenFailed;
        r.errorNumber = e.number();
        return r;
    }
    try {
        port.setInBufferCount(0);
        if (yieldPoint()) {
            // The outcome is still Nothing, so a port abandoned here gets an empty report line.
            r.cancelled = true;
            return r;
        }
        if (modemAnswers(port)) {
            r.outcome = Outcome::Modem;
            return r;
        }
    } catch (const platform::CommError& e) {
        // A single port ends here with the error. In a run over all ports the error is passed over
        // and the letters below decide.
        if (!allPorts) {
            r.outcome = Outcome::ProbeFailed;
            r.errorNumber = e.number();
            r.errorDescription = e.description();
            return r;
        }
    }
    const PortTestTimings& t = portTestTimings();
    QByteArray got;
    try {
        // Bytes left over from the modem probe would come in ahead of the letters and spoil the
        // exact comparison below.
        port.setInBufferCount(0);
        port.output(TestLetters);
        if (!waitForSent(port, t.sendWaitMs)) {
            r.outcome = Outcome::SendTimedOut;
            if (allPorts && yieldPoint())
                r.cancelled = true;
            return r;
        }
        if (!waitForCount(port, TestLetters.size(), t.echoWaitMs)) {
            // Too few letters end a single-port test as a timeout. In a run over all ports only an
            // empty buffer does: with 25 of 26 letters the code goes on, reads them and ends at
            // WrongEcho.
            if (!allPorts || port.inBufferCount() == 0) {
                r.outcome = Outcome::EchoTimedOut;
                if (allPorts && yieldPoint())
                    r.cancelled = true;
                return r;
            }
        }
        // Read before the buffer is cleared, so an error from the clearing still leaves the
        // letters in got to be judged.
        got = port.input();
        if (!allPorts)
            port.setInBufferCount(0);
    } catch (const platform::CommError&) {
        // A line that fails here (a pulled cable) is judged by what came back before.
    }
    if (got.isEmpty()) {
        r.outcome = Outcome::Nothing;
        return r;
    }
    if (got != TestLetters) {
        r.outcome = Outcome::WrongEcho;
        return r;
    }
    // In force before the entry is written; if the write fails, runLoopbackTest sets the final
    // value. A stop request seen next does not skip the write, it only ends the run after this
    // port.
    datastore::current().CommPortNo = p;
    if (yieldPoint())
        r.cancelled = true;
    r.outcome = datastore::WriteSetting(QStringLiteral("Comm"), QStringLiteral("Comm Port"),
                                        QString::number(p))
                    ? Outcome::Written
                    : Outcome::WriteFailed;
    return r;
}

} // namespace

PortTestTimings& portTestTimings()
{
    static PortTestTimings t;
    return t;
}

QString CommErrorText(int number)
{
    // The range check guards the table index: 8000 reads entry 0 and 8020 entry 20, so the table
    // needs 21 entries.
    if (number < 8000 || number > 8020)
        return QString();
    return QString::fromLatin1(fixed::CommErrorWords[static_cast<size_t>(number - 8000)]);
}

bool modemAnswers(platform::CommPort& port)
{
    const int wait = portTestTimings().probeWaitMs;
    port.output(QByteArrayLiteral("AT"));
    port.output(QByteArrayLiteral("V1"));
    port.output(QByteArrayLiteral("\r"));
    platform::DelayMs(wait);
    // Drops whatever the first command brought, so only what arrives after the second one is
    // judged.
    port.setInBufferCount(0);
    port.output(QByteArrayLiteral("AT"));
    port.output(QByteArrayLiteral("E0"));
    port.output(QByteArrayLiteral("\r"));
    platform::DelayMs(wait);
    const QByteArray reply = port.input();
    port.setInBufferCount(0);
    // A plain loopback plug returns the command itself, "ATE0" and a carriage return, which holds
    // no "OK" and so does not count as a modem.
    return reply.contains("OK");
}

ComtestResult Comtest(platform::CommPort& port, int portNo, const QString& baud,
                      const YieldPoint& yieldPoint)
{
    ComtestResult r;
    try {
        openAt(port, portNo, baud + QStringLiteral(",N,8,1"));
        port.setRTSEnable(true);
        port.setRThreshold(0);
        port.setInBufferCount(0);
        yieldPoint();
        if (modemAnswers(port)) {
            r.modem = true;
        } else {
            port.output(TestLetters);
            platform::DelayMs(portTestTimings().probeWaitMs);
            // What came back is read and dropped, not compared: this check passes once the port
            // opened, no modem answered and no call threw.
            port.input();
            port.setInBufferCount(0);
            r.passed = true;
        }
    } catch (const platform::CommError& e) {
        r.errorNumber = e.number();
        r.errorDescription = e.description();
    }
    closeQuietly(port);
    return r;
}

LoopbackRunResult runLoopbackTest(platform::CommPort& port, int portChoice,
                                  const std::function<void(int, const QString&)>& report,
                                  const YieldPoint& yieldPoint)
{
    datastore::State& s = datastore::current();
    const int savedPort = s.CommPortNo;
    // Anything outside 1 to 4 means all ports, so 0 and 7 both test 1 to 4.
    const bool allPorts = portChoice < 1 || portChoice > 4;
    LoopbackRunResult result;
    try {
        port.setRTSEnable(true);
    } catch (const platform::CommError&) {
    }
    const int first = allPorts ? 1 : portChoice;
    const int last = allPorts ? 4 : portChoice;
    s.CommPortNo = first;
    for (int p = first; p <= last; ++p) {
        const PortOutcome r = testPort(port, p, allPorts, yieldPoint);
        closeQuietly(port);
        report(p, reportFor(r, p, allPorts));
        // Later successes overwrite earlier ones: if ports 1 and 3 are written and 4 fails,
        // writtenPort is 3 and CommPortNo ends at 3.
        if (r.outcome == Outcome::Written)
            result.writtenPort = p;
        // Looked at after the report and the success above, so a port finished in the same step as
        // the stop request still counts.
        if (r.cancelled) {
            result.cancelled = true;
            break;
        }
    }
    // The program keeps the last port whose entry was written; any other end puts back the port
    // of before the run.
    s.CommPortNo = result.writtenPort > 0 ? result.writtenPort : savedPort;
    return result;
}

} // namespace memtool
