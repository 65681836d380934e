#pragma once
// The device classes that run a controller: displays, regulated drives and outputs,
// temperature controllers and the manual-control box.

#include "devserver/bus/ManualBox.h"
#include "devserver/bus/QdxDev.h"

#include <array>

namespace qdx::bus {

// A display shows its source (or the set point a client writes) as text.
class QdxDevDisp : public QdxDev {
public:
    using QdxDev::QdxDev;
    void ControllerStep() override;
};

// Barriers, dispensers, dippers, stirrers, lights, A/D-D/A, generic outputs: the regulator.
class QdxDevCtl : public QdxDev {
public:
    using QdxDev::QdxDev;
    void ControllerStep() override;
};

// The first and second temperature controllers.
class QdxDevTc : public QdxDev {
public:
    using QdxDev::QdxDev;
    void ControllerStep() override;
};

// The manual-control box: its keys move the devices linked to its seven channels, and its
// lamps show whether a linked device stands at an end switch.
class QdxDevMan : public QdxDev {
public:
    struct Channel {
        QdxDev* linked = nullptr;
        double fastFraction = 90.0;
        double slowFraction = 20.0;
    };

    using QdxDev::QdxDev;
    std::size_t Parse(std::span<const std::uint8_t> bytes) override;
    void LinkHook(QdxDev& device) override;
    void ControllerStep() override;
    // Links the record's channel (its parameter) to its source device; 0x20000024 for a
    // channel outside 0-6.
    std::int32_t InstallController(const ControllerRecord& controller) override;

    const Channel& channelAt(int channel) const { return channels_.at(std::size_t(channel)); }

private:
    bool lampLit(int channel) const;

    std::array<Channel, kManChannels> channels_{};
};

} // namespace qdx::bus
