#pragma once
// A server core in the test process, its ports on a played chain, talked to over the real
// system and command channels by the test as its client.

#include "devlink/MessageQueue.h"
#include "devlink/Messages.h"
#include "devserver/core/ServerCore.h"
#include "platform/ipc/FileLock.h"
#include "tests/devserver/FakeChain.h"
#include "tests/devserver/LinkClient.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qdx::test {

// What the server showed the operator.
class RecordingUi : public bus::ServerUi {
public:
    void postMessage(Icon icon, const std::string& caption, const std::string& text) override;
    int chooseUsbDevice(const std::vector<bus::UsbDeviceRow>& devices) override;

    std::vector<std::string> shown() const;
    // Waits until count messages were shown.
    bool waitForMessages(std::size_t count) const;

    // Runs in postMessage, on the thread that posts.
    std::function<void(const std::string&)> onPost;
    int usbChoice = -1;
    int usbChooserShown = 0;
    // The chooser fails with this text instead of answering.
    std::string chooserFailure;

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<std::string> shown_;
};

// COM1 and COM2 exist and lead to the played chain; the chain answers without pausing.
class FakePorts : public server::BusPorts {
public:
    explicit FakePorts(FakeChain& chain) : chain_(chain) {}
    bool serialPortExists(int n) override { return n == 1 || n == 2; }
    std::vector<bus::UsbDeviceRow> usbDevices() override { return usb; }
    std::unique_ptr<bus::QdxSys> openBus(const QString& portName, bus::BusContext context) override;

    std::vector<bus::UsbDeviceRow> usb;
    std::vector<QString> opened;
    // The transport's error when it does not open; 0 opens.
    int openError = 0;

private:
    FakeChain& chain_;
};

// balance 0x90, barrier 0xA0, dispenser 0xA4 (the last)
std::vector<FakeDevice> defaultFakeChain();

class CoreTest : public ::testing::Test {
protected:
    static constexpr server::ServerTimings kQuick{100, 300, std::chrono::milliseconds(5000)};

    explicit CoreTest(std::vector<FakeDevice> devices = defaultFakeChain());
    void SetUp() override;
    void TearDown() override;

    // Sends a system request and returns the result of its reply (258 when none came).
    std::int32_t ask(std::int32_t command, std::int32_t port, std::int32_t zero = 0);
    std::int32_t askRaw(const void* request, std::int32_t length);
    // The client's liveness lock of the port and role.
    static ipc::FileLock livenessLock(int port, bool secondary = false);

    FakeChain chain;
    RecordingUi ui;
    FakePorts ports;
    bus::ServerSetup setup;
    std::unique_ptr<server::ServerCore> core;
    std::unique_ptr<devlink::MessageQueue> client;
};

// A core whose port 1 has a primary client attached, over the real channels.
class AttachedCoreTest : public CoreTest {
protected:
    explicit AttachedCoreTest(std::vector<FakeDevice> devices = defaultFakeChain())
        : CoreTest(std::move(devices)) {}
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<LinkClient> primary;
};

std::string asText(const std::vector<std::uint8_t>& bytes);

// The last frame of the default chain's port: MOVE 0 to each of its devices.
extern const std::string kDefaultStopFrame;
// The box the server shows when a client died.
extern const std::string kClientDiedBox;

} // namespace qdx::test
