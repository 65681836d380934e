#pragma once
// The alternate-dipping head: it turns between front, centre and rear over the two troughs and
// opens and closes two clips. MOVE carries one hexadecimal value: bits 0-1 a turn (1 rear,
// 2 front, 3 centre) with the speed code in the bits above, or, with bits 0-1 clear, clip
// commands (4 open / 8 close clip 1, 0x10 open / 0x20 close clip 2). Value 1 of its reply
// reports the position in bits 0-1 and the clips in bits 2-3 and 4-5, each 0 while it moves.

#include "sim/BusDevice.h"

namespace qdx::sim {

class AlternHead : public BusDevice {
public:
    AlternHead(int address, const FactoryProfile& profile);

    void step(double dt_s) override;
    std::string describe() const override;
    int stateBits() const;

protected:
    std::pair<long long, long long> readout() override;
    void move(const MoveArgs& args) override;
    void halt() override { turning_ = false; }
    Reply mode(const std::string& name, const std::string& value) override;

private:
    struct Clip {
        int state;     // the bits it reports when settled
        double busy_s; // time left until it has opened or closed
    };
    // Angles in encoder counts of the three stops, from item 14.
    int stopAngle(int position) const;

    double angle_;
    int turnTo_ = 3;
    bool turning_ = false;
    double turnSpeed_ = 20; // counts per second
    Clip clip1_{8, 0};
    Clip clip2_{16, 0};
};

} // namespace qdx::sim
