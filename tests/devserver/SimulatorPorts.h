#pragma once
// The serial ports of this machine's port map, for a server core in the test process whose
// ports lead to the simulator's pseudo-terminals: the bus exchange's waits are shortened so
// that silence is cheap, and the pump's waits may be too.

#include "devserver/bus/QdxDevExtIsm.h"
#include "devserver/core/BusPorts.h"

#include <optional>

namespace qdx::test {

class SimulatorPorts : public server::BusPorts {
public:
    bool serialPortExists(int n) override;
    std::vector<bus::UsbDeviceRow> usbDevices() override { return {}; }
    std::unique_ptr<bus::QdxSys> openBus(const QString& portName, bus::BusContext context) override;

    // The pump of every bus start gets these waits; none keeps the server's own.
    std::optional<bus::PumpTimings> pumpTimings;
};

} // namespace qdx::test
