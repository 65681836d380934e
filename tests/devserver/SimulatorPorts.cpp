#include "tests/devserver/SimulatorPorts.h"

#include "devserver/transport/TSerialIo.h"

namespace qdx::test {

namespace {

// The initial search always waits out the reply time, and silence does: a second instead of
// three keeps them cheap, and still leaves a simulator on a busy machine time to answer.
constexpr transport::ExchangeTimings kShortWaits{1000, 50, 20, 20, 50};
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
