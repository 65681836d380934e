#pragma once
// The operator's devices on the chain: displays that show a text, the manual-control box with
// its keys and lamps, and a plain device for the types the simulator gives no physics.

#include "sim/BusDevice.h"

#include <array>
#include <cstdint>

namespace qdx::sim {

class DisplayDevice : public BusDevice {
public:
    DisplayDevice(int address, const FactoryProfile& profile) : BusDevice(address, profile) {}

    std::string describe() const override;

protected:
    void move(const MoveArgs& args) override { text_ = args.firstText; }
    Reply mode(const std::string& name, const std::string& value) override;

private:
    std::string text_;
    std::string unit_;
};

// The hand-held box: seven channels of keys packed into four key bytes K0..K3, sent as the
// first four characters of its reply; MOVE lights its lamps.
class ManualBox : public BusDevice {
public:
    enum class Key { Negative, Positive, Fast, Stop };

    ManualBox(int address, const FactoryProfile& profile) : BusDevice(address, profile) {}

    // Presses or releases one key of a channel (0-6); false when the channel has no such key.
    bool setKey(int channel, Key key, bool pressed);
    void releaseAll() { keys_ = {}; }
    // The four key bytes, bits 0-4 each.
    void setKeyBytes(const std::array<std::uint8_t, 4>& keys);
    std::string describe() const override;

protected:
    void move(const MoveArgs& args) override;
    Reply readoutReply() override;

private:
    std::array<std::uint8_t, 4> keys_{};
    long long lamp1_ = 0, lamp2_ = 0;
};

// Echoes its last MOVE values; enough for light, oscillator, I/O and output boards.
class GenericDevice : public BusDevice {
public:
    GenericDevice(int address, const FactoryProfile& profile) : BusDevice(address, profile) {}

protected:
    std::pair<long long, long long> readout() override { return {first_, second_}; }
    void move(const MoveArgs& args) override {
        first_ = args.first;
        second_ = args.second;
    }

private:
    long long first_ = 0, second_ = 0;
};

} // namespace qdx::sim
