#pragma once
// Builds a chain device of the kind its address gives, with the factory EEPROM and hardware of
// that kind, changed by the options of its chain-file line.

#include "sim/BusDevice.h"
#include "sim/Chain.h"

#include <memory>
#include <string>
#include <vector>

namespace qdx::sim {

class Trough;

// trough: the trough a balance weighs or a dipper dips into (may be null). Problems with the
// options are appended to problems.
std::unique_ptr<BusDevice> makeDevice(DeviceEntry& entry, Trough* trough,
                                      std::vector<std::string>& problems);

} // namespace qdx::sim
