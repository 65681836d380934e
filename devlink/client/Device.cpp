#include "devlink/client/Device.h"

#include "devlink/BusCommand.h"
#include "devlink/LinkError.h"
#include "devlink/client/QdxSystem.h"

#include <cstring>
#include <limits>

namespace qdx::devlink {

namespace {
// MODE texts the server would cut: it keeps 19 characters of each.
constexpr std::size_t kLongestModeText = 19;

bool tooLong(const char* text) {
    return text && std::strlen(text) > kLongestModeText;
}

SingleCommandRequest commandFor(std::int32_t address, ParamForm form, char code) {
    SingleCommandRequest request{};
    request.head = {rkCommand, rcCommands, 1};
    request.command.address = address;
    request.command.form = form;
    request.command.code = code;
    return request;
}
} // namespace

Device::Device(DeviceRecord* record, int recordIndex, QdxSystem* owner)
    : recordIndex_(recordIndex), record_(record), owner_(owner) {}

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

std::int32_t Device::Hold() {
    const CommandRequest request{rkDevice, rcHold, Address()};
    return owner_->commandExchange(&request, sizeof request, owner_->timeouts().commandReply_ms);
}

std::int32_t Device::Resume() {
    const CommandRequest request{rkDevice, rcResume, Address()};
    return owner_->commandExchange(&request, sizeof request, owner_->timeouts().commandReply_ms);
}

std::int32_t Device::SimpleCommand(char code) {
    if (code != bcLast && code != bcClear && code != bcHalt && code != bcZero)
        return leIllegalCommand;
    SingleCommandRequest request = commandFor(Address(), pfStrings, code);
    request.command.setTexts(nullptr, nullptr);
    return sendCommand(request);
}

std::int32_t Device::SetMode(const char* name, const char* value) {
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
    return Command(bcMove, value, std::numeric_limits<double>::quiet_NaN());
}

std::int32_t Device::sendCommand(const SingleCommandRequest& request) {
    return owner_->commandExchange(&request, sizeof request, owner_->timeouts().commandReply_ms);
}

} // namespace qdx::devlink
