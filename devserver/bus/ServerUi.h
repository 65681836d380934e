#pragma once
// What the server's threads ask of its window thread: a message box, shown without waiting
// for the operator, and the USB connection chooser, which the asking thread waits for.

#include <cstdint>
#include <string>
#include <vector>

namespace qdx::bus {

struct UsbDeviceRow {
    std::string description;
    std::string serialNumber;
    std::uint32_t identification = 0; // vendor id in the high 16 bits, product id in the low
};

class ServerUi {
public:
    enum class Icon { Error, Warning };

    virtual ~ServerUi() = default;
    // Returns at once; the box appears on the window thread.
    virtual void postMessage(Icon icon, const std::string& caption, const std::string& text) = 0;
    // Modal on the window thread: the index of the device chosen, or -1 for none.
    virtual int chooseUsbDevice(const std::vector<UsbDeviceRow>& devices) = 0;
};

} // namespace qdx::bus
