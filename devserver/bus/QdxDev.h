#pragma once
// One device of the chain as the bus master keeps it: its own copy of the 768-byte record
// (published after every good cycle), the command it sends in the next frame, and the
// controller installed on it. The device lock guards all three against the threads that touch
// a device besides the port worker (the external dispenser's); it is recursive because a
// controller step sets the command while it holds it, and every wait on it is bounded.

#include "devlink/DeviceRecord.h"
#include "devserver/bus/Controller.h"
#include "devserver/bus/PendingCommand.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

namespace qdx::bus {

class QdxDev {
public:
    static constexpr std::chrono::milliseconds kRecordLockWait{4000};
    static constexpr std::chrono::milliseconds kStepLockWait{2000};

    QdxDev(std::uint8_t address, int position);
    virtual ~QdxDev();
    QdxDev(const QdxDev&) = delete;
    QdxDev& operator=(const QdxDev&) = delete;

    // An external device has no part in the frame: it serves each cycle's command on its own
    // line instead, and the bus master waits for its answer where its reply part would be.
    virtual bool IsExternal() const { return false; }
    virtual void externalCycle() {}
    virtual void externalReply() {}

    // The command for the next frame; it replaces any command still pending.
    void SetCommand(const PendingCommand& command);
    // When no command is set: WHERE 0, 0, without setting the flag.
    void SetDefaultCommand();
    bool CommandPending() const { return commandSet_; }
    // The part of the next frame (out holds at least kMaxPartBytes); the command is then sent.
    virtual std::size_t Encode(std::span<std::uint8_t> out);
    virtual void PreCycle() {}
    virtual void ControllerStep() {}
    // Reads this device's reply part at the start of bytes; the bytes used, or 0 with error().
    virtual std::size_t Parse(std::span<const std::uint8_t> bytes);
    // Lets this device set the command of a device that has none (the manual-control box).
    virtual void LinkHook(QdxDev& device) { (void)device; }
    // Replaces the controller record whole; 0, or 0x20000008 when the lock cannot be taken.
    virtual std::int32_t InstallController(const ControllerRecord& controller);

    // 0, or -1 when the lock cannot be taken.
    std::int32_t CopySnapshot(devlink::DeviceRecord& snapshot);
    // Status and both values; 0, or 0x2000000C when the lock cannot be taken.
    std::int32_t ShortStatus(devlink::DeviceReading& reading);

    std::int32_t controllerState();
    void setControllerState(std::int32_t state);

    std::uint8_t address() const { return address_; }
    int type() const { return type_; }
    // The device's last link error.
    std::int32_t error() const { return error_; }
    // The record as the port worker's thread sees it between exchanges.
    devlink::DeviceRecord& record() { return record_; }
    const devlink::DeviceRecord& record() const { return record_; }
    void setPosition(int position) { record_.position = position; }
    // Where a controller reads value 0 or 1 of this device.
    const devlink::WireDouble* valuePointer(int index) const;
    // The command sent in the last frame.
    const PendingCommand& sentCommand() const { return sent_; }

protected:
    void setError(std::int32_t error) { error_ = error; }
    // This cycle's command as a frame part takes it (WHERE when none is set); it is then sent.
    PendingCommand takeCommand();
    // The regulator of the drives and outputs: MOVE with its output in SI units.
    void regulate();

    std::recursive_timed_mutex lock_;
    ControllerRecord controller_;

private:
    std::uint8_t address_;
    int type_;
    bool commandSet_ = false;
    devlink::DeviceRecord record_{};
    PendingCommand pending_;
    PendingCommand sent_;
    std::int32_t error_ = 0;
};

// The device of the class its address's type calls for.
std::unique_ptr<QdxDev> makeDevice(std::uint8_t address, int position);

} // namespace qdx::bus
