#pragma once
// The whole simulated instrument: the device chain in chain order, the troughs, the pump and
// the circulator, the injected faults and the simulated time they all evolve in. Not thread
// safe: the program serialises every use with mutex().

#include "sim/BusDevice.h"
#include "sim/Chain.h"
#include "sim/Circulator.h"
#include "sim/Faults.h"
#include "sim/Noise.h"
#include "sim/Pump.h"
#include "sim/Trough.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace qdx::sim {

class TempControllerDevice;

class Instrument {
public:
    static constexpr int kTroughs = 2;

    // Builds the instrument of a chain; throws std::invalid_argument listing what is wrong.
    Instrument(ChainLayout chain, std::uint64_t seed = 1, bool noise = true);

    std::mutex& mutex() { return mutex_; }

    const std::vector<std::unique_ptr<BusDevice>>& chain() const { return chain_; }
    // The device answering at an address now, or null.
    BusDevice* deviceAt(int address) const;
    // The device an ID part to this address reaches: the one there now, or one whose EE_ID was
    // changed to it (it takes the new address then). Null when none.
    BusDevice* deviceForId(int address);
    Trough* trough(int index) const;
    Pump& pump() { return pump_; }
    Circulator& circulator() { return circulator_; }
    Faults& faults() { return faults_; }

    // Simulated seconds since the start.
    double now() const { return now_s_; }
    // Lets everything evolve up to t (never backwards).
    void advanceTo(double t_s);

    // True once after an EEPROM item of any device changed.
    bool takeItemsChanged();

private:
    std::mutex mutex_;
    Noise noise_;
    std::array<std::unique_ptr<Trough>, kTroughs> troughs_;
    std::vector<std::unique_ptr<BusDevice>> chain_;
    // The temperature controllers of the chain, whose water the circulator's bath warms.
    std::vector<TempControllerDevice*> thermal_;
    Pump pump_;
    Circulator circulator_;
    Faults faults_;
    double now_s_ = 0;
};

} // namespace qdx::sim
