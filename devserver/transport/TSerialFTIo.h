#pragma once
// The bus on an FTDI USB adapter: the serial port's settings, a 2 ms latency timer so short
// replies are not held back in the chip.

#include "devserver/transport/ComIo.h"
#include "platform/ftdi/FtdiDevice.h"

#include <string>

namespace qdx {

class TSerialFTIo : public ComIo, private ExchangeLine {
public:
    enum class OpenBy { Description, SerialNumber };

    // Opens the first adapter whose description or serial number is the text; not open with
    // 0x20000017 when there is none, or with the chip's error when it refuses the settings.
    TSerialFTIo(OpenBy by, const std::string& text, const ExchangeTimings& timings = {});

    bool IsOpen() const override { return open_; }
    int Transact(std::span<const std::uint8_t> frame, std::span<std::uint8_t> reply,
                 int& replyLength) override;
    int Error() const override { return error_; }
    int Configure() override;

private:
    void purgeLine() override;
    bool writeLine(std::span<const std::uint8_t> bytes) override;
    int setLineDtr(bool raised) override;
    bool readLineByte(std::uint8_t& byte) override;

    FtdiDevice device_;
    ExchangeTimings timings_;
    bool open_ = false;
    int error_ = 0;
};

} // namespace qdx
