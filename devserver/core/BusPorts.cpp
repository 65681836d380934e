#include "devserver/core/BusPorts.h"

#include "devserver/transport/TSerialIo.h"
#include "devserver/transport/TUsbSerEnumerator.h"

namespace qdx {

bool SystemBusPorts::SerialPortExists(int n) {
    return ComPortExists(n);
}

std::vector<UsbDeviceRow> SystemBusPorts::UsbDevices() {
    const TUsbSerEnumerator adapters;
    std::vector<UsbDeviceRow> rows;
    for (int i = 0; i < adapters.Count(); ++i)
        rows.push_back(
            {adapters.Description(i), adapters.SerialNumber(i), adapters.Identification(i)});
    return rows;
}

std::unique_ptr<QdxSys> SystemBusPorts::OpenBus(const QString& portName, BusContext context) {
    return std::make_unique<QdxSys>(portName, std::move(context));
}

} // namespace qdx
