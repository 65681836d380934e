#pragma once
// What a client under test sent the scripted device server, read back from its requests: the
// commands on the command channels, the single bus commands to one device, its MODE commands
// and holds; and a drive's record set up for the client's speed rules.

#include "tests/support/FakeDeviceServer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qdx::test {

// Requests on the command channels, in order, less the event registrations.
std::vector<ReceivedRequest> commandRequests(const FakeDeviceServer& server);

// One single bus command as the device received it.
struct SentCommand {
    int code;
    std::string first;  // first text argument
    std::string second; // second text argument
};
// The single bus commands sent to the device at `address`, in order.
std::vector<SentCommand> commandsTo(const FakeDeviceServer& server, int address);
// The MODE commands sent to the device at `address`, as their two texts.
std::vector<std::pair<std::string, std::string>> modesOf(const FakeDeviceServer& server,
                                                         int address);
// How often the device at `address` was told to hold.
int holdsOf(const FakeDeviceServer& server, int address);

// The record of chain position `record` as a drive's: its positive drive limit (steps a second)
// and its SI-to-drive factor 0 (steps a metre).
void setDrive(FakeDeviceServer& server, int record, std::int32_t limit, double factor);

} // namespace qdx::test
