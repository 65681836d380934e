#pragma once
// The FTDI USB adapters present, and which of them the server offers as the instrument's.

#include "platform/ftdi/FtdiDevice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qdx::transport {

class TUsbSerEnumerator {
public:
    // Lists the adapters now; count 0 when the listing fails.
    TUsbSerEnumerator();

    int count() const { return int(devices_.size()); }
    const std::string& description(int i) const { return devices_.at(std::size_t(i)).description; }
    const std::string& serialNumber(int i) const {
        return devices_.at(std::size_t(i)).serialNumber;
    }
    // Vendor id in the high 16 bits, product id in the low 16 bits.
    std::uint32_t identification(int i) const;
    // 0, or why the listing failed.
    int error() const { return error_; }

private:
    std::vector<FtdiDeviceInfo> devices_;
    int error_ = 0;
};

// An adapter the USB connection chooser keeps: a description beginning with "QDX " or
// "Quillane ", or holding "Orvel", "Grenik", "Lodrin" or "Smelvar"; or an identification of
// the instrument's own products, 0x0403EF90 to 0x0403EF97.
bool usbDeviceAccepted(const std::string& description, std::uint32_t identification);

} // namespace qdx::transport
