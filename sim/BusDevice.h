#pragma once
// One device of the simulated chain as its firmware behaves on the bus: it takes its part of a
// frame (command character and argument texts) and gives its reply part (status byte and
// fields). Commands every device shares are answered here; each kind of device overrides what
// its hardware does.

#include "sim/DeviceTypes.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qdx::sim {

class Noise;

// One reply part without the address byte.
struct Reply {
    int statusByte = 0;              // bit 7 clear; bit 6 set means "no fields"
    std::vector<std::string> fields; // written separated by ","

    // The answer to ID and LAST: the status byte 0 and nothing else.
    static Reply presence() { return {0, {}}; }
    static Reply noFields(int status) { return {(status & 0x3F) | 0x40, {}}; }
    static Reply withFields(int status, std::vector<std::string> fields) {
        return {status & 0x3F, std::move(fields)};
    }
};

// The EEPROM items a device is built with.
struct FactoryProfile {
    std::string model;                                // item 12
    double version = 1.0;                             // VERS and item 8
    int itemCount = 16;                               // DEVCAP; 0 for devices without EEPROM
    double siToDrive = 0;                             // item 0
    double dataToSi = 0;                              // item 1
    long long positiveDrive = 0, negativeDrive = 0;   // items 2, 3
    long long positiveOutput = 0, negativeOutput = 0; // items 4, 5
    bool reversed = false;                            // item 13
    std::string extra;                                // item 14, kind specific
};

// The two values of a MOVE as the device reads its argument texts.
struct MoveArgs {
    std::string firstText, secondText;
    long long first = 0;     // first text as signed hexadecimal
    long long second = 0;    // second text without its "Pos:" label
    bool positioned = false; // the second value came with "Pos:"
};

class BusDevice {
public:
    static constexpr int kItemSlots = 32;
    static constexpr int kItemLength = 15; // a record field holds 15 characters and a NUL

    BusDevice(int address, const FactoryProfile& profile);
    virtual ~BusDevice() = default;
    BusDevice(const BusDevice&) = delete;
    BusDevice& operator=(const BusDevice&) = delete;

    int address() const { return address_; }
    int factoryAddress() const { return factoryAddress_; }
    const DeviceTypeRow& type() const { return deviceType(factoryAddress_); }
    bool isLast() const { return last_; }
    // A search of the chain is under way: no device is the end of the chain until told again.
    void forgetLast() { last_ = false; }

    // The address written into EE_ID (item 6), which the device takes at the next ID sent to it.
    int storedAddress() const;
    void takeAddress(int address);

    const std::string& item(int index) const;
    void setItem(int index, std::string text);
    int itemCount() const { return itemCount_; }
    // True once after an EEW changed an item.
    bool takeItemsChanged() { return std::exchange(itemsChanged_, false); }

    // Answers one frame part.
    Reply handle(char command, const std::vector<std::string>& args);

    // Lets the hardware evolve by dt seconds.
    virtual void step(double /*dt_s*/) {}
    // " key=value" pairs that tell the device's state.
    virtual std::string describe() const;
    // Sets the physical quantity a sensor measures (control "input"); false when it has none.
    virtual bool setInput(double /*value*/) { return false; }
    void setNoise(Noise* noise) { noise_ = noise; }

protected:
    virtual int status() const { return 0; }
    // Raw values 0 and 1 of WHERE, MOVE and ZERO replies.
    virtual std::pair<long long, long long> readout() { return {0, 0}; }
    virtual void move(const MoveArgs& /*args*/) {}
    virtual void zero() {}
    virtual void halt() {}
    // MODE: a setting by name ("FL", "PG2", ...); the default keeps nothing and echoes it.
    virtual Reply mode(const std::string& name, const std::string& value);
    // The first field of replies to WHERE, MOVE and ZERO; the manual box puts its keys there.
    virtual Reply readoutReply();

    // Changes an item as an EEPROM write does, so it is kept.
    void storeItem(int index, std::string text);
    // An item read as a number after its two-character "%f"/"%X" prefix.
    double itemNumber(int index) const;
    double gaussian(double sigma) const;
    // Item 13: "1" when the drive direction is reversed.
    bool itemReversed() const { return item(13) == "1"; }

private:
    Reply scale();
    Reply eepromWrite(const std::vector<std::string>& args);
    Reply eepromRead(const std::vector<std::string>& args);

    int address_;
    int factoryAddress_;
    bool last_ = false;
    double version_;
    int itemCount_;
    int scaleRound_ = 0;
    bool itemsChanged_ = false;
    std::array<std::string, kItemSlots> items_;
    Noise* noise_ = nullptr;
};

// Argument helpers shared by the device kinds.
MoveArgs readMoveArgs(const std::vector<std::string>& args);

} // namespace qdx::sim
