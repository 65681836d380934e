#pragma once
// The diagnostics program's logic on a scripted device server: device records as the chain's
// devices would publish them, a host that reloads the module for real and notes what it was
// asked, and a calibration window that runs a script while it is "shown".

#include "devlink/DeviceRecord.h"
#include "devlink/Messages.h"
#include "diagnostics/core/CalibrationHost.h"
#include "diagnostics/core/TDiagDevModule.h"
#include "tests/support/FakeDeviceServer.h"
#include "tests/support/PumpEvents.h"

#include <QString>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qdx::diagtest {

using test::FakeDeviceServer;
using test::ReceivedRequest;

struct ChainDevice {
    int address;
    std::string model;
    double version = 2.0;
    int itemCount = 16;
};

// A record as a device with factory items publishes it: factors, limits, ids 10/11 of its type.
devlink::DeviceRecord deviceRecord(const ChainDevice& device);
// The default chain of the simulated instrument, device by device.
std::vector<ChainDevice> defaultChain();
std::vector<int> addressesOf(const std::vector<ChainDevice>& chain);

// A scripted server publishing the chain's records.
class PublishedChain {
public:
    explicit PublishedChain(const std::vector<ChainDevice>& chain);
    FakeDeviceServer server;
};

// Points the link at port 1.
void useComPort1();

// A device command (kind 1, code 10) as the server received it.
struct SentCommand {
    std::int32_t address;
    std::int32_t form;
    char code;
    std::string text0; // the string form's texts
    std::string text1;
};
// The device commands among the requests after the first `skip`.
std::vector<SentCommand> sentCommands(const FakeDeviceServer& server, std::size_t skip = 0);
// Every request after the first `skip` on the command channel, as their first three words.
std::vector<std::vector<std::int32_t>> sentHeads(const FakeDeviceServer& server, std::size_t skip);

class TestHost : public diag::CalibrationHost {
public:
    explicit TestHost(diag::TDiagDevModule& module) : module_(module) {}

    void showWait(const QString& text) override { waits.push_back(text); }
    void hideWait() override { ++hides; }
    void reload() override;
    void setCalibrateEnabled(bool enabled) override { calibrateEnabled.push_back(enabled); }
    void showCalibrationRunning(bool shown) override;

    std::vector<QString> waits;
    int hides = 0;
    int reloads = 0;
    bool failReload = false;
    std::vector<bool> calibrateEnabled;
    bool running = false;
    std::chrono::steady_clock::time_point runningFrom{};
    std::chrono::milliseconds runningFor{0};
    // Runs once the note that the calibration runs is shown.
    std::function<void()> whenRunningShown;

private:
    diag::TDiagDevModule& module_;
};

class TestWindow : public diag::CalibrationWindow {
public:
    // Runs while the window is shown, as the operator would act on it.
    std::function<void()> whileShown;
    bool shown = false;
    int closes = 0;

    void showModal() override;
    void closeModal() override { ++closes; }
};

using test::pumpUntil;

} // namespace qdx::diagtest
