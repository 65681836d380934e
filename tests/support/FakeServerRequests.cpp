/*
 * Turns the fake server's recorded requests into what tests check. commandRequests keeps the
 * command-channel requests but drops event registrations. commandsTo copies single bus commands
 * for one address out of the request bytes, and modesOf keeps the MODE ones among them. holdsOf
 * counts hold requests per address, and setDrive writes a drive's limit and factor into a record
 * by field offset. Each reader takes a fresh copy through requests(), so every call sees the
 * requests recorded up to that moment.
 */
#include "tests/support/FakeServerRequests.h"

#include "devlink/BusCommand.h"
#include "devlink/DeviceRecord.h"
#include "devlink/Messages.h"

#include <cstddef>
#include <cstring>
#include <span>

namespace qdx::test {

namespace {
// Registering and unregistering sync events travel as command requests, so commandRequests
// recognises them by their kind and code words and leaves them out.
bool isEventRegistration(const ReceivedRequest& r) {
    return r.word(0) == devlink::rkCommand &&
           (r.word(4) == devlink::rcRegisterEvent || r.word(4) == devlink::rcUnregisterEvent);
}

// The size check keeps the memcpy in commandsTo from reading past a shorter request. Channel 0 is
// the system channel and never carries a single command.
bool isSingleCommand(const ReceivedRequest& r) {
    return r.channel != 0 && r.bytes.size() >= sizeof(devlink::SingleCommandRequest) &&
           r.word(0) == devlink::rkCommand && r.word(4) == devlink::rcCommands;
}
} // namespace

std::vector<ReceivedRequest> commandRequests(const FakeDeviceServer& server) {
    std::vector<ReceivedRequest> sent;
    for (const ReceivedRequest& r : server.requests()) {
        if (r.channel != 0 && !isEventRegistration(r))
            sent.push_back(r);
    }
    return sent;
}

std::vector<SentCommand> commandsTo(const FakeDeviceServer& server, int address) {
    std::vector<SentCommand> sent;
    for (const ReceivedRequest& r : server.requests()) {
        if (!isSingleCommand(r))
            continue;
        devlink::SingleCommandRequest request;
        // Copied into a local struct instead of cast in place, so the byte vector needs no
        // alignment for SingleCommandRequest.
        std::memcpy(&request, r.bytes.data(), sizeof request);
        if (request.command.address == address)
            sent.push_back(
                {request.command.code, request.command.textArg(0), request.command.textArg(1)});
    }
    return sent;
}

std::vector<std::pair<std::string, std::string>> modesOf(const FakeDeviceServer& server,
                                                         int address) {
    std::vector<std::pair<std::string, std::string>> modes;
    for (const SentCommand& command : commandsTo(server, address)) {
        if (command.code == devlink::bcMode)
            modes.emplace_back(command.first, command.second);
    }
    return modes;
}

int holdsOf(const FakeDeviceServer& server, int address) {
    int holds = 0;
    // Each matching request adds 1 through the bool: a command channel, at least 12 bytes so that
    // the word read at 8 lies inside them, kind device, code hold, and that word equal to address.
    // Three holds sent to address 5 count 3.
    for (const ReceivedRequest& r : server.requests()) {
        holds += r.channel != 0 && r.bytes.size() >= 12 && r.word(0) == devlink::rkDevice &&
                 r.word(4) == devlink::rcHold && r.word(8) == address;
    }
    return holds;
}

void setDrive(FakeDeviceServer& server, int record, std::int32_t limit, double factor) {
    std::uint8_t bytes[8];
    // One 8-byte buffer carries first the 4 bytes of limit, then the 8 bytes of factor, in native
    // byte order. Where they land is set by the DeviceRecord field offsets.
    std::memcpy(bytes, &limit, 4);
    server.setRecordBytes(record, offsetof(devlink::DeviceRecord, positiveDriveLimit),
                          std::span(bytes, 4));
    std::memcpy(bytes, &factor, 8);
    server.setRecordBytes(record, offsetof(devlink::DeviceRecord, siToDrive0), std::span(bytes, 8));
}

} // namespace qdx::test
