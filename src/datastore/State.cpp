#include "datastore/State.h"

#include "datastore/Settings.h"
#include "platform/CommPort.h"

namespace datastore {
namespace {
// The serial ports find their device through the settings file's [Ports] map; without a program
// folder there is no settings file to read.
const bool g_portsFollowSettings = [] {
    platform::CommPort::setDevicePathResolver([](int portNo) {
        if (current().ProgramDir.isEmpty())
            return platform::CommPort::systemDevicePath(portNo);
        return serialDevicePath(portNo).trimmed();
    });
    return true;
}();
State g_state;
} // namespace

State& current()
{
    return g_state;
}

void reset()
{
    g_state = State();
}

QString indexDbPath()
{
    return g_state.DataDir + QStringLiteral("Brevik.mdb");
}

QString settingsPath()
{
    return g_state.ProgramDir + QStringLiteral("Brevik.ini");
}

QString accountDbPath()
{
    return accountDbPath(g_state.CurAcctFile);
}

QString accountDbPath(const QString& acctFile)
{
    return g_state.DataDir + acctFile;
}

} // namespace datastore
