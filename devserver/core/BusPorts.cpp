#include "devserver/core/BusPorts.h"

#include "devserver/transport/TSerialIo.h"
#include "devserver/transport/TUsbSerEnumerator.h"

namespace qdx::server {

bool SystemBusPorts::serialPortExists(int n) {
    return transport::ComPortExists(n);
}

bool SystemBusPorts::awaitSerialPort(int n) {
    // A server started at once after one that died finds the line still held by that one's
    // guard: it is the new server's once the guard has stopped the drives and let go.
    return transport::ComPortExists(n, transport::kHeldLineWait);
}

std::vector<bus::UsbDeviceRow> SystemBusPorts::usbDevices() {
    const transport::TUsbSerEnumerator adapters;
    std::vector<bus::UsbDeviceRow> rows;
    for (int i = 0; i < adapters.count(); ++i)
        rows.push_back(
            {adapters.description(i), adapters.serialNumber(i), adapters.identification(i)});
    return rows;
}

std::unique_ptr<bus::QdxSys> SystemBusPorts::openBus(const QString& portName,
                                                     bus::BusContext context) {
    return std::make_unique<bus::QdxSys>(portName, std::move(context));
}

std::unique_ptr<guard::LineGuard> SystemBusPorts::guardLine(const bus::QdxSys& bus,
                                                            std::string& error,
                                                            guard::LineGuard::Unguarded unguarded) {
    const bus::ExternalLine pump = bus.externalLine();
    return guard::LineGuard::start(
        QString::fromLatin1(guard::kGuardProgram),
        {bus.stopFrame(), bus.handOver(), pump.descriptor, pump.stopCommands}, error,
        std::move(unguarded));
}

} // namespace qdx::server
