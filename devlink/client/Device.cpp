/*
 * Carries out a chain device's reads and commands on behalf of its owning QdxSystem. Reads check
 * the server, then go through the owner's data block by record index. Commands are built as
 * request structures and handed to the owner's commandExchange with the command-reply bound.
 * Checks that can be made here (command code, MODE text length, EEW letter and text) reject before
 * anything is sent. A Device holds non-owning pointers to its record and its owner, and QdxSystem
 * sets its name after construction.
 */
#include "devlink/client/Device.h"

#include "devlink/BusCommand.h"
#include "devlink/DeviceType.h"
#include "devlink/EeItem.h"
#include "devlink/LinkError.h"
#include "devlink/client/QdxSystem.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace qdx::devlink {

namespace {
// MODE texts the server would cut: it keeps 19 characters of each.
constexpr std::size_t kLongestModeText = 19;

// A null text passes and is left for setTexts. "FL" passes, while a 20-character text fails
// because strlen 20 > 19.
bool tooLong(const char* text) {
    return text && std::strlen(text) > kLongestModeText;
}

// A text the chain can carry in an EEW and give back in its EER reply: printable ASCII without
// the reply's field separator ',' and its end mark '@'.
bool carriableText(const std::string& text) {
    for (const char c : text) {
        // The cast makes bytes of 0x80 and above compare as large values whatever the signedness
        // of char. An empty text is carriable.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E || c == ',' || c == '@')
            return false;
    }
    return true;
}

// The request is value-initialized, so any text or value byte the caller leaves unset goes out as
// zero; the caller then fills the payload in the form it named.
SingleCommandRequest commandFor(std::int32_t address, ParamForm form, char code) {
    SingleCommandRequest request{};
    request.head = {rkCommand, rcCommands, 1};
    request.command.address = address;
    request.command.form = form;
    request.command.code = code;
    return request;
}
} // namespace

// name_ stays empty here; QdxSystem::buildDevices, a friend, sets it once the devices of a type
// are sorted.
Device::Device(DeviceRecord* record, int recordIndex, QdxSystem* owner)
    : recordIndex_(recordIndex), record_(record), owner_(owner) {}

// No server check, so sorting and lookups can use it without raising; it reads the mapped record
// directly.
std::int32_t Device::Address() const {
    return record_->address;
}

DeviceRecord* Device::Record() const {
    owner_->CheckServer();
    return record_;
}

DeviceReading Device::Read() const {
    owner_->CheckServer();
    return owner_->dataBlock().ReadDevice(recordIndex_);
}

// Each call takes its own Read, so Value(0) and Value(1) need not come from the same bus cycle.
double Device::Value(int channel) const {
    owner_->CheckServer();
    if (channel == 0)
        return Read().value0;
    if (channel == 1)
        return Read().value1;
    return 0.0;
}

std::int32_t Device::Status() const {
    owner_->CheckServer();
    return Read().status;
}

std::int32_t Device::ReadHead(void* buffer) const {
    owner_->CheckServer();
    return owner_->dataBlock().ReadHead(buffer, recordIndex_);
}

std::int32_t Device::Hold() {
    // A device-kind request that carries only the address, unlike the single-command form the
    // other commands use.
    const CommandRequest request{rkDevice, rcHold, Address()};
    return owner_->commandExchange(&request, sizeof request, owner_->timeouts().commandReply_ms);
}

std::int32_t Device::Resume() {
    const CommandRequest request{rkDevice, rcResume, Address()};
    return owner_->commandExchange(&request, sizeof request, owner_->timeouts().commandReply_ms);
}

std::int32_t Device::SimpleCommand(char code) {
    // Checked before anything is built, so a wrong code costs no exchange.
    if (code != bcLast && code != bcClear && code != bcHalt && code != bcZero)
        return leIllegalCommand;
    SingleCommandRequest request = commandFor(Address(), pfStrings, code);
    request.command.setTexts(nullptr, nullptr);
    return sendCommand(request);
}

std::int32_t Device::SetMode(const char* name, const char* value) {
    // Both texts are measured before the request exists, so nothing is sent on a long one.
    if (tooLong(name) || tooLong(value))
        return leCommandTooLong;
    SingleCommandRequest request = commandFor(Address(), pfStrings, bcMode);
    request.command.setTexts(name, value);
    return sendCommand(request);
}

std::int32_t Device::MoveText(const char* text0, const char* text1) {
    SingleCommandRequest request = commandFor(Address(), pfStrings, bcMove);
    request.command.setTexts(text0, text1);
    return sendCommand(request);
}

std::int32_t Device::Command(char code, double a, double b) {
    SingleCommandRequest request = commandFor(Address(), pfDoubles, code);
    request.command.setDoubles(a, b);
    return sendCommand(request);
}

std::int32_t Device::Move(double value) {
    // A NaN b marks the second value absent, so Move(2.5) sends MOVE with 2.5 alone.
    return Command(bcMove, value, std::numeric_limits<double>::quiet_NaN());
}

std::int32_t Device::WriteEE(int item, char letter, const void* value) {
    owner_->CheckServer();
    // Returns -1 rather than a LinkError. The server check comes first, so a dead server raises
    // even for a bad letter.
    if ((letter != 'd' && letter != 's') || !value)
        return -1;
    std::string text(1, letter);
    if (letter == 'd') {
        std::int32_t number;
        // Copied byte-wise because value need not be aligned for int32. Item 3 with the number 42
        // sends the texts "3" and "d42".
        std::memcpy(&number, value, sizeof number);
        text += std::to_string(number);
    } else {
        // strnlen bounds the read to kEeTextKept bytes, so an unterminated buffer is not read
        // beyond that. Only the kept part is checked, so a ',' past the cut does not reject the
        // write.
        const std::string kept(static_cast<const char*>(value),
                               strnlen(static_cast<const char*>(value), kEeTextKept));
        if (!carriableText(kept))
            return -1;
        text += kept;
    }
    SingleCommandRequest request = commandFor(Address(), pfStrings, bcEew);
    request.command.setTexts(std::to_string(item).c_str(), text.c_str());
    return sendCommand(request);
}

std::int32_t Device::WriteId(int newId) {
    // A real int32, so WriteEE's four-byte copy reads exactly this value whatever the size of int.
    const std::int32_t id = newId;
    return WriteEE(EE_ID, 'd', &id);
}

std::int32_t Device::MoveRaw(std::int32_t value) {
    SingleCommandRequest request = commandFor(Address(), pfInts, bcMove);
    // Integer form: the raw value, with zero as the second word.
    request.command.setInts(value, 0);
    return sendCommand(request);
}

int Device::Type() const {
    owner_->CheckServer();
    // Taken from the address table, whereas QdxSystem groups devices by recordDeviceType of the
    // record itself.
    return LookupDeviceType(Address()).type;
}

std::int32_t Device::ReadFullRecord(DeviceRecord& buffer) const {
    owner_->CheckServer();
    return owner_->dataBlock().ReadFullRecord(buffer, recordIndex_);
}

std::int32_t Device::sendCommand(const SingleCommandRequest& request) {
    // Every single-command request waits commandReply_ms for its reply.
    return owner_->commandExchange(&request, sizeof request, owner_->timeouts().commandReply_ms);
}

} // namespace qdx::devlink
