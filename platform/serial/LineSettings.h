#pragma once
// Character framing and speed of a serial line, shared by the termios and the FTDI lines.

namespace qdx {

enum class Parity { None, Odd, Even };

struct LineSettings {
    int baud = 9600;
    int dataBits = 8; // 5 to 8
    Parity parity = Parity::None;
    int stopBits = 1; // 1 or 2

    bool operator==(const LineSettings&) const = default;
};

// The instrument bus and the dispenser pump.
inline constexpr LineSettings kLine9600_8N1{9600, 8, Parity::None, 1};
// The Julabo circulator.
inline constexpr LineSettings kLine4800_7E1{4800, 7, Parity::Even, 1};

// What one timed read gave: the bytes it stored and a Windows error code (0 when the line is
// fine; a read that merely timed out is not an error).
struct LineRead {
    int count = 0;
    int error = 0;
};

} // namespace qdx
