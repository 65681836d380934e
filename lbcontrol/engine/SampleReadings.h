#pragma once
// What one sample read: each device once (a reading takes the data block's lock and checks the
// server), and the live values the readout, the links and the recorded rows share.

#include "devlink/DeviceRecord.h"
#include "lbcontrol/engine/LinkViews.h"
#include "lbcontrol/engine/MainWindowView.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace qdx::db {
class Record;
}

namespace qdx::devlink {
class Device;
class TDevModule;
} // namespace qdx::devlink

namespace qdx::lbengine {

inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

class SampleReadings {
public:
    // Reads each present device of the list; null entries are skipped.
    void take(std::initializer_list<devlink::Device*> devices);
    // This sample's reading of a device; null when it is absent or was not read.
    const devlink::DeviceReading* of(const devlink::Device* device) const;
    // Value 0 or 1 of a device, NaN when it is absent.
    double value(const devlink::Device* device, int channel = 0) const;
    // The status of a device, -1 when it is absent.
    int status(const devlink::Device* device) const;

private:
    static constexpr int kMaxDevices = 16;
    struct Entry {
        const devlink::Device* device = nullptr;
        devlink::DeviceReading reading;
    };
    std::array<Entry, kMaxDevices> entries_{};
    int count_ = 0;
};

// The live values of a sample in the readout's units; NaN where there is none.
struct LiveValues {
    std::array<double, 2> pressure{kNoValue, kNoValue}; // mN/m, LBDev's perimeters
    std::array<double, 2> area{kNoValue, kNoValue};     // mm², while the trough runs
    std::array<double, 2> mma{kNoValue, kNoValue};      // nm² per molecule
    std::array<double, 2> position{kNoValue, kNoValue}; // barrier, mm
    double temperature = kNoValue;
    double ph = kNoValue;
    double surfacePotential = kNoValue;
    // A recorded row stores the surface potential: the chain's meter, or the external one
    // while it is ready (until then it reads 0, which is no measurement).
    bool surfacePotentialRecorded = false;
    double adda = kNoValue;
};

// Where the auxiliary values of a sample come from; null where there is none.
struct AuxiliarySources {
    const devlink::Device* tempCtlA = nullptr; // reads a tenth of the temperature
    const devlink::Device* tempCtlB = nullptr; // in place of tempCtlA
    const devlink::Device* ph = nullptr;
    const devlink::Device* chainSpm = nullptr; // the chain's meter, when it is the one in use
    SpmMeter* externalSpm = nullptr;           // the sound-card meter, when it is in use
    const devlink::Device* adda = nullptr;
};

// The sources of a device module's chain: TempCtlA0, TempCtlB0, Ph0, Adda0 and the surface-
// potential meter in use (the chain's Spm0, else the external one when given).
AuxiliarySources auxiliarySources(const devlink::TDevModule& module, bool useChainSpm,
                                  SpmMeter* externalSpm);

// Temperature, pH, surface potential and AD input of a sample into the live values, with their
// readout texts.
void readAuxiliaries(const SampleReadings& readings, const AuxiliarySources& sources,
                     LiveValues& live, ReadoutTexts& texts);

// The auxiliary fields of a recorded row: Temperature, Ph and Adda where the module's chain has
// their device, Surface_potential while it is recorded.
void recordAuxiliaries(db::Record& row, const devlink::TDevModule& module, const LiveValues& live);

// A readout text: the value with a fixed number of decimals.
QString fixedText(double value, int decimals);

} // namespace qdx::lbengine
