#pragma once
// The FTDI adapter chosen in the USB connection chooser: once chosen, every port the server
// opens goes to it, whatever its name, for the rest of the run.

#include <mutex>
#include <optional>
#include <string>

namespace qdx::transport {

struct UsbDeviceChoice {
    std::string description;
    std::string serialNumber;

    bool operator==(const UsbDeviceChoice&) const = default;
};

class UsbChoice {
public:
    static void choose(const UsbDeviceChoice& device);
    static std::optional<UsbDeviceChoice> chosen();
    // No device chosen (tests).
    static void clear();
};

} // namespace qdx::transport
