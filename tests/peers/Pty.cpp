#include "Pty.h"

#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace peers {

Pty::Pty()
{
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    m_slavePath = name;
    termios t{};
    tcgetattr(m_slave, &t);
    cfmakeraw(&t);
    tcsetattr(m_slave, TCSANOW, &t);
}

Pty::~Pty()
{
    hangUp();
    if (m_slave >= 0)
        ::close(m_slave);
    m_slave = -1;
}

int Pty::baud() const
{
    return m_slave >= 0 ? terminalBaud(m_slave) : -1;
}

void Pty::hangUp()
{
    // Closing the master hangs the line up and removes the device node. The peer's own slave
    // descriptor stays open until the pair is destroyed, so that the number cannot be handed to
    // another pseudo-terminal (of another process) while the program may still try the old path.
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

} // namespace peers
