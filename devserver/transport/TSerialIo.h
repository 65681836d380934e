#pragma once
// The bus on a serial port "COM<n>" (its device path from the port map): 9600 baud 8N1, raw,
// read in 50 ms slices.

#include "devserver/transport/LineIo.h"
#include "platform/serial/SerialLine.h"

#include <QString>

#include <chrono>
#include <memory>

namespace qdx::transport {

class TSerialIo : public LineIo<SerialLine> {
public:
    // A port another process opened and handed down by its descriptor.
    struct Adopted {
        int descriptor;
    };

    // Opens and configures the port; not open with the Windows error when that fails. A line
    // control replaces the one the line would choose (tests).
    explicit TSerialIo(const QString& portName, const ExchangeTimings& timings = {},
                       std::unique_ptr<LineControl> lines = nullptr);
    // Takes over the handed-down port and configures it.
    explicit TSerialIo(Adopted line, const ExchangeTimings& timings = {});

    int Configure() override;
    LineHandOver handOver() const override;
};

// A line another opener holds is waited for this long before it counts as in use: the guard of
// a server that ended holds it until it has sent its stop frame and heard the chain's answer
// (at most its reply time-out).
inline constexpr std::chrono::milliseconds kHeldLineWait{5000};

// Whether the serial port "COM<n>" can be opened now (opened and closed again at once); with a
// wait, a line that another opener still holds is tried again until the wait is over.
bool ComPortExists(int n, std::chrono::milliseconds heldWait = {});

} // namespace qdx::transport
