/*
 * Builds the scripted chain and reads back what the program sent to it. deviceRecord turns a
 * ChainDevice into the record a device publishes. PublishedChain hands one such record per chain
 * index to a FakeDeviceServer. sentCommands and sentHeads decode the requests that server received
 * after a mark the test took earlier. TestHost and TestWindow stand in for the program's host and
 * modal window, counting and timing what they are asked to show.
 */
#include "tests/diagnostics/DiagFixture.h"

#include "devlink/DeviceType.h"
#include "devlink/RegistryValues.h"
#include "diagnostics/core/CalibrationStrings.h"
#include "platform/registry/Registry.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qdx::diagtest {

using devlink::DeviceRecord;

namespace {
// The record is zeroed: an item of up to 15 characters keeps its NUL.
void setItem(DeviceRecord& record, int item, const std::string& text) {
    // Texts longer than 15 characters are cut there. The last byte is never written, so it stays
    // the NUL of the zeroed record.
    std::memcpy(record.eeItems[item], text.data(),
                std::min(text.size(), sizeof record.eeItems[item] - 1));
}

std::string textAt(const ReceivedRequest& request, std::size_t offset) {
    // A request too short to hold 24 bytes at the offset gives an empty text; otherwise the text
    // ends at its first NUL or after 24 bytes.
    if (request.bytes.size() < offset + 24)
        return {};
    const char* text = reinterpret_cast<const char*>(request.bytes.data() + offset);
    return std::string(text, strnlen(text, 24));
}
} // namespace

DeviceRecord deviceRecord(const ChainDevice& device) {
    DeviceRecord record{};
    const devlink::DeviceTypeRow type = devlink::LookupDeviceType(device.address);
    record.address = device.address;
    record.version = device.version;
    record.dataToSi0 = 9.81e-8;
    record.siToDrive0 = 2560000.0;
    record.positiveDriveLimit = 64000;
    // As the bus start leaves every bus device; the external dispenser keeps 0 there.
    record.negativeDriveBound = 0xFFFFFF;
    record.positiveDriveBound = 0xFFFFFF;
    record.eeItemCount = device.itemCount;
    // Items 0 and 1 repeat siToDrive0 and dataToSi0 in item form, and items 2 and 3 hold 5000 in
    // hexadecimal, so the calibration dialogs start from the numbers the grid shows.
    setItem(record, 0, diag::factorItem(2560000.0));
    setItem(record, 1, diag::factorItem(9.81e-8));
    setItem(record, 2, diag::limitItem(5000));
    setItem(record, 3, diag::limitItem(5000));
    // Item 6 holds the address, items 10 and 11 the id range of the device's type, and item 13 the
    // reverse flag, "0" for not reversed.
    setItem(record, 6, std::to_string(device.address));
    setItem(record, 8, "2");
    setItem(record, 10, std::to_string(type.lowest));
    setItem(record, 11, std::to_string(type.highest));
    setItem(record, 12, device.model);
    setItem(record, 13, "0");
    return record;
}

// The order is the chain's, not the grid's. Tests rely on indexes such as 2 for 0xA0, 9 for the pH
// meter, 13 for 0xA4 and 15 for the first display. The displays and the man entry publish no
// items.
std::vector<ChainDevice> defaultChain() {
    return {
        {0x90, "Balance"},
        {0x91, "Balance"},
        {0xA0, "Barrier"},
        {0xA1, "Barrier"},
        {0xA8, "Stepping dipper"},
        {0xA9, "Stepping dipper"},
        {0xAA, "Stepping lift"},
        {0xE0, "Altern head"},
        {0xC0, "TempCtl"},
        {0x98, "pH meter"},
        {0x9C, "Spm"},
        {0xC1, "Adda 3916"},
        {0xAC, "Stirrer"},
        {0xA4, "Dispenser", 5.0},
        {0xB0, "Elevator"},
        {0x80, "", 1.0, 0},
        {0x81, "", 1.0, 0},
        {0xF0, "", 3.0, 0},
    };
}

std::vector<int> addressesOf(const std::vector<ChainDevice>& chain) {
    std::vector<int> addresses;
    for (const ChainDevice& device : chain)
        addresses.push_back(device.address);
    return addresses;
}

PublishedChain::PublishedChain(const std::vector<ChainDevice>& chain) : server(addressesOf(chain)) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
        DeviceRecord record = deviceRecord(chain[i]);
        // Each record's position is its chain index, the same index setRecord receives.
        record.position = static_cast<std::int32_t>(i);
        server.setRecord(static_cast<int>(i), record);
    }
    // The server is started only when it came up; the fixtures assert isUp before relying on it.
    if (server.isUp())
        server.start();
}

void useComPort1() {
    // Writes 1 to the port value under the link's key in the current user's registry hive, where
    // the link settings are looked up.
    Registry(RegistryHive::CurrentUser)
        .writeDword(QString::fromLatin1(devlink::kOrvelKey),
                    QString::fromLatin1(devlink::kComPortValue), 1);
}

std::vector<SentCommand> sentCommands(const FakeDeviceServer& server, std::size_t skip) {
    std::vector<SentCommand> commands;
    const auto requests = server.requests();
    for (std::size_t i = skip; i < requests.size(); ++i) {
        const ReceivedRequest& r = requests[i];
        // Only requests on a non-zero channel whose first two words name the command kind count.
        // The address, form and code follow at offsets 12, 16 and 20, and the two 24-byte texts at
        // 24 and 48.
        if (r.channel == 0 || r.word(0) != devlink::rkCommand || r.word(4) != devlink::rcCommands)
            continue;
        commands.push_back(
            {r.word(12), r.word(16), static_cast<char>(r.word(20)), textAt(r, 24), textAt(r, 48)});
    }
    return commands;
}

std::vector<std::vector<std::int32_t>> sentHeads(const FakeDeviceServer& server, std::size_t skip) {
    std::vector<std::vector<std::int32_t>> heads;
    const auto requests = server.requests();
    for (std::size_t i = skip; i < requests.size(); ++i)
        if (requests[i].channel != 0)
            heads.push_back({requests[i].word(0), requests[i].word(4), requests[i].word(8)});
    return heads;
}

void TestHost::reload() {
    // The count rises before the failure check, so a failed reload is still counted.
    ++reloads;
    if (failReload)
        throw std::runtime_error("No devices found (No data received)");
    // Closing before opening makes the module read the chain afresh.
    module_.close();
    module_.open();
}

void TestHost::showCalibrationRunning(bool shown) {
    const auto now = std::chrono::steady_clock::now();
    // Times are taken on transitions only. A second show does not restart the clock, and a hide
    // that follows no show leaves runningFor as it was.
    if (shown && !running)
        runningFrom = now;
    if (!shown && running)
        runningFor = std::chrono::duration_cast<std::chrono::milliseconds>(now - runningFrom);
    const bool newlyShown = shown && !running;
    running = shown;
    // The callback fires once per hidden-to-shown change, and only after running is set, so it
    // sees the note as shown.
    if (newlyShown && whenRunningShown)
        whenRunningShown();
}

void TestWindow::showModal() {
    // showModal returns only after whileShown has run; shown is true only during that call.
    shown = true;
    if (whileShown)
        whileShown();
    shown = false;
}

} // namespace qdx::diagtest
