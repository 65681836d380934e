#pragma once
// The EEPROM of every chain device kept in a file, so calibrations and new bus addresses
// written over the bus survive a restart of the simulator. One line per item:
//
//   item <chain position> <factory address> <item> <text>
//
// The text runs to the end of the line; a backslash, control bytes and bytes above 0x7E are
// written as \xHH. The file is replaced whole (written beside it, then renamed).

#include <filesystem>
#include <string>

namespace qdx::sim {

class Instrument;

class StateStore {
public:
    explicit StateStore(std::filesystem::path path) : path_(std::move(path)) {}

    // Gives the devices the items kept for them (a missing file is a first start: nothing
    // happens); a device then answers at the address its EE_ID item holds. Lines that belong to
    // no device of this chain are skipped. False with the reason when the file is unreadable.
    bool load(Instrument& instrument, std::string& error) const;
    bool save(const Instrument& instrument, std::string& error) const;

private:
    std::filesystem::path path_;
};

} // namespace qdx::sim
