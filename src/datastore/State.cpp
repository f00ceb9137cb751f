#include "datastore/State.h"

namespace datastore {
namespace {
State g_state;
}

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
