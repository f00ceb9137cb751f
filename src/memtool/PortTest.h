#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace platform {
class CommPort;
class CommError;
} // namespace platform

namespace memtool {

// The lengths of the port checks' waits; tests may shorten them.
struct PortTestTimings {
    int probeWaitMs = 200; // after each modem command and after the letters of the port check
    int sendWaitMs = 1000; // for the 26 letters to leave
    int echoWaitMs = 1000; // for the 26 letters to come back
};
PortTestTimings& portTestTimings();

// The letters both checks send.
inline const QByteArray TestLetters = QByteArrayLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");

// The wording of the serial control's error numbers 8000 to 8020 (empty for 8017 and any other
// number).
QString CommErrorText(int number);

// Lets the window system run once; true when the user asked to stop (the window's Exit).
using YieldPoint = std::function<bool()>;

// Sends ATV1 and ATE0 with their pauses and tells whether the reply holds "OK" (upper case). The
// port is open. Throws platform::CommError.
bool modemAnswers(platform::CommPort& port);

// The port check of the port dialog on port portNo at baud: the port opens and no modem answers.
// The port is closed again on every way out.
struct ComtestResult {
    bool passed = false;
    bool modem = false;  // a modem answered
    int errorNumber = 0; // the serial control's error, when one ended the check
    QString errorDescription;
};
ComtestResult Comtest(platform::CommPort& port, int portNo, const QString& baud,
                      const YieldPoint& yieldPoint);

// One run of the loopback test: port 1 to 4 alone, or all four in turn (portChoice 0). Each
// tested port's report line goes to report(p, text) as soon as it is known. A port whose letters
// come back exactly is written to the settings file and becomes CommPortNo; the run ends with
// CommPortNo at the last port written successfully, else at its value before the run.
struct LoopbackRunResult {
    bool cancelled = false;
    int writtenPort = 0; // the port left in the settings file, 0 when none was written
};
LoopbackRunResult runLoopbackTest(platform::CommPort& port, int portChoice,
                                  const std::function<void(int, const QString&)>& report,
                                  const YieldPoint& yieldPoint);

} // namespace memtool
