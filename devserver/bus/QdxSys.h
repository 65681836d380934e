#pragma once
// The bus master of one port: its transport and bus log, the chain of devices found by the
// bus start, and each bus cycle's frame and reply. Everything runs on the port worker's
// thread.

#include "devserver/bus/Controller.h"
#include "devserver/bus/QdxDev.h"
#include "devserver/bus/QdxDevExt.h"
#include "devserver/bus/ServerSetup.h"
#include "devserver/bus/ServerUi.h"
#include "devserver/transport/BusLog.h"
#include "devserver/transport/ComIo.h"

#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qdx::bus {

// The pause after the initial search lets every device settle; unit tests shorten it.
struct BusTimings {
    std::chrono::milliseconds searchSettle{500};
};

// What the bus start takes from the rest of the server; every part may be missing.
struct BusContext {
    ServerSetup* setup = nullptr;
    ServerUi* ui = nullptr;
    DispenserFactory createDispenser;
    BusTimings timings;
};

class QdxSys {
public:
    static constexpr std::chrono::milliseconds kSetupLockWait{800};
    // Addresses that DeviceAtAddress looks up.
    static constexpr int kFirstAddress = 0x80;
    static constexpr int kLastAddress = 0xF8;

    // Opens the transport of the port name ("COM1", "USB1") and, when it opened, the bus log.
    QdxSys(const QString& portName, BusContext context);
    // On a given transport (tests).
    QdxSys(std::unique_ptr<transport::ComIo> transport, const QString& portName,
           BusContext context);
    ~QdxSys();
    QdxSys(const QdxSys&) = delete;
    QdxSys& operator=(const QdxSys&) = delete;

    bool transportOpen() const { return transport_->IsOpen(); }
    // Why the transport did not open, or its last exchange's result.
    std::int32_t transportError() const { return transport_->Error(); }

    // The bus start: the device count, or 0 with lastError() telling why. Transport errors
    // (TransportError) pass through.
    int InitChain();
    bool isOpen() const { return open_; }
    int deviceCount() const { return deviceCount_; }
    std::int32_t lastError() const { return lastError_; }
    // The last bus-start message ("Init: Phase ..."), empty when none.
    const std::string& lastMessage() const { return lastMessage_; }

    // One bus cycle: the frame of every device's command (running the controllers), the
    // exchange, and the reply taken into every device.
    std::size_t BuildFrame();
    std::int32_t Transact(std::size_t frameLength);
    std::int32_t ParseReply();
    std::span<const std::uint8_t> frame(std::size_t length) const {
        return {frame_.data(), length};
    }
    std::span<const std::uint8_t> reply() const {
        return {reply_.data(), std::size_t(replyLength_)};
    }

    // The frame that stops every bus device (stopCommand to each), built without touching any
    // device: what a helper sends for a server that can no longer.
    std::vector<std::uint8_t> stopFrame() const;
    // How a helper reaches this port's line after the server's end.
    transport::LineHandOver handOver() const { return transport_->handOver(); }
    // Every later exchange stops waiting for its reply once the cut holds.
    void setReplyCut(transport::ReplyCut cut) { transport_->setReplyCut(std::move(cut)); }
    // The external dispenser's own line, when the chain has one.
    ExternalLine externalLine() const;

    QdxDev* DeviceAtAddress(int address) const;
    QdxDev* DeviceAtPosition(int position) const;
    QdxDev* LastDevice() const;

    // Installs a controller on the target: 0, 0x20000016 before the chain is ready,
    // 0x20000011 without such a target or source, 0x20000023 for a source value other than
    // 0 or 1, or the device's result. With a source the controller reads that device's value.
    std::int32_t InstallController(int target, const ControllerRecord& controller);
    std::int32_t InstallController(int target, int source, ControllerRecord controller,
                                   int sourceIndex);

private:
    void deleteChain();
    // Ends a failed bus start: the message into the bus log, the chain deleted; false.
    bool fail(const std::string& message);
    // Sets every device's command and runs one exchange and its distribution: 0, the
    // transport's error (reported as noResponse) or the parse error (as parseError).
    template <typename CommandOf>
    bool exchangeAll(CommandOf commandOf, const char* noResponse, const char* parseError);
    // The phases of the bus start, in order; each false when the start failed.
    void prepareDispenser();
    bool searchChain();
    void takeProbeResult();
    bool setLastDevice();
    bool readVersions();
    bool readScaleItems();
    bool readCapabilities();
    bool readEeItems();
    void scaleMultidispensers();
    void placeExternalFirst();
    void sizeFrame();

    BusContext context_;
    QString portName_;
    bool open_ = false;
    std::array<QdxDev*, 128> byAddress_{};
    std::vector<std::unique_ptr<QdxDev>> chain_;
    std::unique_ptr<QdxDevExt> external_; // until the bus start puts it into the chain
    std::unique_ptr<transport::ComIo> transport_;
    std::unique_ptr<transport::BusLog> log_;
    std::string lastMessage_;
    std::vector<std::uint8_t> frame_;
    std::array<std::uint8_t, transport::kReplyBufferSize> reply_{};
    int deviceCount_ = 0;
    int replyLength_ = 0;
    std::int32_t lastError_ = 0;
};

} // namespace qdx::bus
