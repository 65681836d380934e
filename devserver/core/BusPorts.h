#pragma once
// Where a port's bus master comes from: the serial ports and USB adapters of this machine, or
// a chain that a test plays.

#include "devserver/bus/QdxSys.h"
#include "devserver/bus/ServerUi.h"
#include "devserver/guard/LineGuard.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace qdx::server {

class BusPorts {
public:
    virtual ~BusPorts() = default;
    // The serial port "COM<n>" can be opened now.
    virtual bool serialPortExists(int n) = 0;
    // The same for a port about to start, which may wait a while for a line that another
    // opener still holds.
    virtual bool awaitSerialPort(int n) { return serialPortExists(n); }
    // The FTDI adapters present.
    virtual std::vector<bus::UsbDeviceRow> usbDevices() = 0;
    // The bus master on the port name ("COM1", "USB1"), its transport opened or not.
    virtual std::unique_ptr<bus::QdxSys> openBus(const QString& portName,
                                                 bus::BusContext context) = 0;
    // The guard of a started bus's line, which stops its drives if the server ends without
    // doing so; nothing for a line that goes unguarded (a played one), or with error set when
    // the guard could not start. Unguarded hears when a guard that died has no successor.
    virtual std::unique_ptr<guard::LineGuard> guardLine(const bus::QdxSys& bus, std::string& error,
                                                        guard::LineGuard::Unguarded unguarded) {
        (void)bus;
        (void)unguarded;
        error.clear();
        return nullptr;
    }
};

class SystemBusPorts : public BusPorts {
public:
    bool serialPortExists(int n) override;
    bool awaitSerialPort(int n) override;
    std::vector<bus::UsbDeviceRow> usbDevices() override;
    std::unique_ptr<bus::QdxSys> openBus(const QString& portName, bus::BusContext context) override;
    std::unique_ptr<guard::LineGuard> guardLine(const bus::QdxSys& bus, std::string& error,
                                                guard::LineGuard::Unguarded unguarded) override;
};

} // namespace qdx::server
