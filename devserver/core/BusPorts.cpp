#include "devserver/core/BusPorts.h"

#include "devserver/transport/TSerialIo.h"
#include "devserver/transport/TUsbSerEnumerator.h"

namespace qdx {

bool SystemBusPorts::serialPortExists(int n) {
    return ComPortExists(n);
}

std::vector<UsbDeviceRow> SystemBusPorts::usbDevices() {
    const TUsbSerEnumerator adapters;
    std::vector<UsbDeviceRow> rows;
    for (int i = 0; i < adapters.count(); ++i)
        rows.push_back(
            {adapters.description(i), adapters.serialNumber(i), adapters.identification(i)});
    return rows;
}

std::unique_ptr<QdxSys> SystemBusPorts::openBus(const QString& portName, BusContext context) {
    return std::make_unique<QdxSys>(portName, std::move(context));
}

} // namespace qdx
