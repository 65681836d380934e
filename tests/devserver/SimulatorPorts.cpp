#include "tests/devserver/SimulatorPorts.h"

#include "devserver/transport/TSerialIo.h"

namespace qdx::test {

namespace {

constexpr transport::ExchangeTimings kShortWaits{300, 50, 20, 20, 50};
constexpr std::chrono::milliseconds kSearchSettle{50};

} // namespace

bool SimulatorPorts::serialPortExists(int n) {
    return transport::ComPortExists(n);
}

std::unique_ptr<bus::QdxSys> SimulatorPorts::openBus(const QString& portName,
                                                     bus::BusContext context) {
    context.timings.searchSettle = kSearchSettle;
    if (pumpTimings)
        context.createDispenser = bus::ismDispenserFactory(context.setup, context.ui, *pumpTimings);
    return std::make_unique<bus::QdxSys>(
        std::make_unique<transport::TSerialIo>(portName, kShortWaits), portName,
        std::move(context));
}

} // namespace qdx::test
