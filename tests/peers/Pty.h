#pragma once

#include <string>

namespace peers {

// One pseudo-terminal pair: the program opens the slave's path as its serial port; the peer speaks
// on the master. The peer keeps its own slave descriptor open (in raw mode) so that the program can
// close and reopen the port without the line hanging up, and so that it can read the speed the
// program set.
class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int master() const { return m_master; }
    const std::string& slavePath() const { return m_slavePath; }
    // The output speed set on the line (any rate, also non-standard ones such as 28800).
    int baud() const;
    // Pulls the cable: closes the master; the program's port sees a hang-up and the device path
    // goes away (the number stays taken until the pair is destroyed).
    void hangUp();
    bool open() const { return m_master >= 0; }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

// The speed of the terminal behind fd, read with the kernel's termios2 (any rate).
int terminalBaud(int fd);

} // namespace peers
