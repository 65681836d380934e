#pragma once
// The circulator's serial line (4800 baud 7E1, DTR on, RTS raised by us around each command):
// one command and at most one reply per exchange, each exchange starting no earlier than the
// guard time after the start of the one before (620 ms; 400 ms in fast mode). The circulator
// ends its replies with CR LF.

#include "platform/serial/SerialLine.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qdx::julabo {

// A deadline on the monotonic clock.
class GuardTimer {
public:
    void start(std::int64_t ms);
    // Milliseconds still to wait; 0 once the deadline has passed (the timer then stops).
    std::int64_t remaining();

private:
    std::int64_t deadline_ = 0;
    bool active_ = false;
};

class JulaboComIo {
public:
    static constexpr std::int64_t kGuard_ms = 620;
    static constexpr std::int64_t kFastGuard_ms = 400;

    // Opens port "COM<n>" (through the serial port map) and sets the line up; any failure
    // keeps its Windows error and leaves the port invalid.
    explicit JulaboComIo(const std::string& portName);

    bool isValid() const { return line_.isOpen(); }
    // The Windows error of the last failed step, 0 otherwise.
    int lastError() const { return lastError_; }
    bool fastMode() const { return fast_; }
    // Slow mode writes a command a byte at a time; fast mode in one write.
    void setFastMode(bool fast) { fast_ = fast; }

    // Sends command (none when empty) and, with a reply buffer, reads the reply up to its LF
    // (kept out; its CR stays) or size - 1 bytes, NUL-terminated. Waits for the guard time
    // first. Returns the reply's length, 0 without a reply, or -1 invalid port, -2 RTS not
    // raised, -3 fast write failed, -4 RTS not lowered, -5 slow write failed, -6 no reply.
    int Exchange(std::string_view command, char* reply, int size);

    std::int64_t guardRemaining() { return guard_.remaining(); }
    // After a mode change in fast mode the circulator needs longer before the next command.
    void extendGuard(std::int64_t ms);

private:
    int sendCommand(std::string_view command);
    int readReply(char* reply, int size);

    SerialLine line_;
    GuardTimer guard_;
    int lastError_ = 0;
    bool fast_ = false;
};

} // namespace qdx::julabo
