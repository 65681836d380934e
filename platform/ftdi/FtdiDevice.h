#pragma once
// FTDI USB serial adapters through libftdi1: the listing of the adapters present and one open
// adapter used as a serial line. Every failing call returns a Windows error code (2 when no
// such adapter, 87 for a setting the chip cannot make, 31 for any other failure of the chip or
// the USB stack); errorText() keeps the library's own words for logs.

#include "platform/serial/LineSettings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qdx {

inline constexpr std::uint16_t kFtdiVendorId = 0x0403;
// The instrument's own adapters besides FTDI's standard products.
inline constexpr std::uint16_t kInstrumentProductIdFirst = 0xEF90;
inline constexpr std::uint16_t kInstrumentProductIdLast = 0xEF97;

struct FtdiDeviceInfo {
    std::string description;
    std::string serialNumber;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

// The (vendor, product) pairs that listing and opening look for.
std::vector<std::pair<std::uint16_t, std::uint16_t>> ftdiDeviceIds();

// Fills devices with the adapters present; 0, or the error of a listing that failed (the list
// is then empty). An adapter whose texts cannot be read is listed with empty texts.
int listFtdiDevices(std::vector<FtdiDeviceInfo>& devices);

class FtdiDevice {
public:
    FtdiDevice();
    ~FtdiDevice();
    FtdiDevice(const FtdiDevice&) = delete;
    FtdiDevice& operator=(const FtdiDevice&) = delete;

    // The first adapter whose description, or serial number, is exactly the text.
    int openByDescription(const std::string& description);
    int openBySerialNumber(const std::string& serialNumber);
    void close();
    bool isOpen() const;

    int setLatencyTimer(int ms);
    int configure(const LineSettings& settings); // no flow control
    int purge();                                 // both directions, the library's buffer too
    int write(const void* data, std::size_t size);
    // As SerialLine::read: totalMs for the first byte, intervalMs between bytes.
    LineRead read(void* buffer, std::size_t size, int intervalMs, int totalMs);
    int setDtr(bool raised);
    int setRts(bool raised);

    std::string errorText() const;

private:
    struct Impl;
    int open(const char* description, const char* serialNumber);
    std::unique_ptr<Impl> d_;
};

} // namespace qdx
