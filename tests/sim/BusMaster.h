#pragma once
// A small bus master for the simulator's tests: it writes frames the way the device server does
// (preamble, one part per device, arguments each ended by ","), reads the reply up to "@", and
// takes reply parts apart by the server's rules.

#include "platform/pty/PtyPort.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qdx::test {

struct FramePart {
    int address;
    char command;
    std::vector<std::string> arguments; // written each followed by ","
};

struct ReplyPart {
    int address = 0;
    int status = 0;
    bool noFields = false;
    std::string text0, text1;
};

// The bytes of a frame, without the preamble.
std::string encodeFrame(const std::vector<FramePart>& parts);
// One part per address with the same command and arguments.
std::vector<FramePart> sameForAll(const std::vector<int>& addresses, char command,
                                  std::vector<std::string> arguments = {});

// Takes a reply apart, one part per address in chain order; nullopt when a part does not begin
// with its device's address.
std::optional<std::vector<ReplyPart>> parseReply(std::string_view reply,
                                                 const std::vector<int>& addresses);

// Signed hexadecimal and decimal numbers of reply fields, as the server reads them.
long long hexValue(const std::string& text);
double decimalValue(const std::string& text);

class BusMaster {
public:
    static constexpr int kReplyWait_ms = 2000;

    explicit BusMaster(const std::string& path);

    bool isOpen() const { return port_.isOpen(); }
    // One exchange: purge, preamble, frame; the reply up to and with "@", or what came within
    // the time-out.
    std::string transact(const std::string& frame, int timeoutMs = kReplyWait_ms);
    // Sends a frame and collects what comes until the line stays quiet for quietMs (the
    // initial search's reply has no end mark); the reply's first byte is waited for as long as
    // transact waits for a whole reply.
    std::string transactUntilQuiet(const std::string& frame, int quietMs = 150);
    // Writes bytes as they are, without preamble.
    bool writeRaw(std::string_view bytes);
    std::string readUntilAt(int timeoutMs);

private:
    PtyPort port_;
};

// What the server's bus start reads from one device.
struct DeviceInfo {
    int address = 0;
    double version = 0;
    double siToDrive0 = 0, dataToSi0 = 0, siToDrive1 = 0, dataToSi1 = 0;
    long long positiveDrive = 0, negativeDrive = 0, positiveOutput = 0, negativeOutput = 0;
    int itemCount = 0;
    std::array<std::string, 32> items;
};

// A SCALE reply's first text as the server reads it: "%x"/"%X" hexadecimal, "%f"/"%F" decimal,
// anything else 0.
double scaleValue(const std::string& text);

// The chain as the device server sees it: its bus start, then cycles in which every device
// gets WHERE unless a command is given for it.
class ChainSession {
public:
    explicit ChainSession(const std::string& busPath) : master_(busPath) {}

    // Search, LAST, VERS, six SCALE rounds, DEVCAP and the EER rounds; false with the failing
    // step in why.
    bool start(std::string& why);
    const std::vector<DeviceInfo>& devices() const { return devices_; }
    std::vector<int> addresses() const;
    const DeviceInfo& device(int address) const;

    // One bus cycle; the parsed reply, or nullopt when it did not parse.
    std::optional<std::vector<ReplyPart>> cycle(const std::vector<FramePart>& commands = {});
    // One cycle, and the reply part of one device (address 0 when the cycle failed).
    ReplyPart cycleFor(int address, const std::vector<FramePart>& commands = {});
    BusMaster& master() { return master_; }

private:
    std::optional<std::vector<ReplyPart>> exchange(const std::vector<FramePart>& parts);

    BusMaster master_;
    std::vector<DeviceInfo> devices_;
};

} // namespace qdx::test
