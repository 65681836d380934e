#pragma once
// The transport of a port name: the chosen USB adapter when there is one, else the serial port
// of a "COM" name, else the first FTDI adapter listed.

#include "devserver/transport/ComIo.h"
#include "devserver/transport/UsbChoice.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace qdx::transport {

struct TransportChoice {
    enum class Kind { SerialPort, FtdiBySerialNumber, FirstFtdiByDescription };
    Kind kind;
    std::string serialNumber; // FtdiBySerialNumber only

    bool operator==(const TransportChoice&) const = default;
};

// The rule: a chosen adapter wins over any name; a name beginning with "C" or "c" is a serial
// port; any other name (the USB ports) takes the first adapter listed, whatever its number.
TransportChoice chooseTransport(const QString& portName,
                                const std::optional<UsbDeviceChoice>& chosen);

class TSmartIo : public ComIo {
public:
    explicit TSmartIo(const QString& portName, const ExchangeTimings& timings = {});

    bool IsOpen() const override;
    int Transact(std::span<const std::uint8_t> frame, std::span<std::uint8_t> reply,
                 int& replyLength) override;
    int Error() const override;
    int Configure() override;
    LineHandOver handOver() const override;
    void setReplyCut(ReplyCut cut) override;
    void discardStale() override;

    // The description of the FTDI adapter opened; empty for a serial port.
    const std::string& description() const { return description_; }

private:
    std::unique_ptr<ComIo> io_; // none when no adapter was listed
    std::string description_;
};

} // namespace qdx::transport
