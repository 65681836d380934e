#pragma once
// The modem lines (DTR, RTS) of an open terminal. A real port reports every failure; a
// pseudo-terminal has no modem lines, so the kernel refuses them with ENOTTY, which its line
// control takes as done.

#include <memory>

namespace qdx {

class LineControl {
public:
    virtual ~LineControl() = default;
    // errno value, 0 on success.
    virtual int setDtr(int fd, bool raised) = 0;
    virtual int setRts(int fd, bool raised) = 0;
};

// A port with modem lines: TIOCMBIS/TIOCMBIC, every failure reported.
std::unique_ptr<LineControl> modemLineControl();
// A pseudo-terminal: the same calls, ENOTTY taken as "no modem lines".
std::unique_ptr<LineControl> pseudoTerminalLineControl();

} // namespace qdx
