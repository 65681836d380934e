#pragma once
// The bus on a serial port "COM<n>" (its device path from the port map): 9600 baud 8N1, raw,
// read in 50 ms slices.

#include "devserver/transport/ComIo.h"
#include "platform/serial/SerialLine.h"

#include <QString>

#include <memory>

namespace qdx {

class TSerialIo : public ComIo, private ExchangeLine {
public:
    // Opens and configures the port; not open with the Windows error when that fails. A line
    // control replaces the one the line would choose (tests).
    explicit TSerialIo(const QString& portName, const ExchangeTimings& timings = {},
                       std::unique_ptr<LineControl> lines = nullptr);

    bool IsOpen() const override { return open_; }
    int Transact(std::span<const std::uint8_t> frame, std::span<std::uint8_t> reply,
                 int& replyLength) override;
    int Error() const override { return error_; }
    int Configure() override;

private:
    void purgeLine() override;
    bool writeLine(std::span<const std::uint8_t> bytes) override;
    void drainLine() override;
    int setLineDtr(bool raised) override;
    bool readLineByte(std::uint8_t& byte) override;

    SerialLine port_;
    ExchangeTimings timings_;
    bool open_ = false;
    int error_ = 0;
};

// Whether the serial port "COM<n>" can be opened now (opened and closed again at once).
bool ComPortExists(int n);

} // namespace qdx
