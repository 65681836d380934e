/*
 * Drives the device link from a test the way a real client does. The constructor takes the
 * liveness lock for the port and role and opens the system channel. connect() first asks the
 * server over that channel, then opens the port's data block and command channel, and registers a
 * freshly named sync event. Every command-channel request goes through transact, which is post
 * followed by takeReply; each wait is bounded by wait_ms_, and any send or receive failure yields
 * 258. The free functions at the end build raw controller requests and device commands.
 */
#include "tests/devserver/LinkClient.h"

#include "devlink/ChannelNames.h"

#include <cstring>
#include <random>

namespace qdx::test {

namespace {

// Unique among the test's processes, forked children included.
std::string uniqueEventName() {
    // Two draws from std::random_device are joined rather than using a seeded engine, so processes
    // forked from one parent do not repeat each other's names.
    std::random_device random;
    return "QdxEvSyn." + std::to_string(random()) + "." + std::to_string(random());
}
} // namespace

LinkClient::LinkClient(int port, bool secondary, std::uint32_t wait_ms)
    : port_(port), secondary_(secondary), wait_ms_(wait_ms) {
    // open() reports true only while this lock is held, so die() alone is enough to make the
    // client look closed.
    alive_ =
        ipc::FileLock::acquire(devlink::livenessLockName(devlink::clientChannel(port, secondary)));
    system_ = std::make_unique<devlink::MessageQueue>(devlink::kSystemChannel);
}

LinkClient::~LinkClient() = default;

std::int32_t LinkClient::ask(std::int32_t command, std::int32_t port) {
    const devlink::SystemRequest request{0, command, port};
    if (system_->SendToServer(&request, sizeof request, wait_ms_) != 0)
        return 258;
    // The result is preset to 258, the same value returned when no reply arrives.
    devlink::SystemReply reply{0, 258};
    std::int32_t length = 0;
    if (system_->ReceiveFromServer(&reply, sizeof reply, length, wait_ms_) != 0)
        return 258;
    return reply.result;
}

std::int32_t LinkClient::connect() {
    // A non-zero answer returns before any per-port object exists. commands_ then stays null, and
    // every later transact returns 258 through post's null check.
    const std::int32_t result =
        ask(secondary_ ? devlink::scConnectSecondary : devlink::scConnect, port_);
    if (result != 0)
        return result;
    block_ = std::make_unique<devlink::ShmRead>(port_);
    commands_ = std::make_unique<devlink::CmdQueue>(devlink::clientChannel(port_, secondary_));
    // A new name is drawn on each connect, so a reconnect never reuses an earlier event.
    eventName_ = uniqueEventName();
    sync_ = ipc::Event::create(eventName_);
    // Value-initialised so the name field is all zeros. Copying at most size-1 bytes then keeps a
    // terminating NUL, and a longer name is cut to fit.
    devlink::EventRequest request{};
    request.head = {devlink::rkCommand, devlink::rcRegisterEvent, 1};
    std::strncpy(request.eventName, eventName_.c_str(), sizeof request.eventName - 1);
    // connect's own result is the server's reply to the event registration, not the system answer,
    // which was 0 to get here.
    return transact(&request, sizeof request);
}

std::int32_t LinkClient::disconnect() {
    // The port channels are dropped before the server is told, so requests made after disconnect
    // fail with 258. sync_ and eventName_ are left as they are.
    commands_.reset();
    block_.reset();
    return ask(secondary_ ? devlink::scDisconnectSecondary : devlink::scDisconnect, port_);
}

std::int32_t LinkClient::transact(const void* request, std::size_t length,
                                  std::int32_t* replyKind) {
    // post is false both when not connected and when the send fails; either case is reported as
    // 258 without waiting for a reply.
    if (!post(request, length))
        return 258;
    return takeReply(replyKind);
}

bool LinkClient::post(const void* request, std::size_t length) {
    // The length is narrowed to int32 for the queue API.
    return commands_ && commands_->SendToServer(request, std::int32_t(length), wait_ms_) == 0;
}

std::int32_t LinkClient::takeReply(std::int32_t* replyKind) {
    if (!commands_)
        return 258;
    devlink::CommandReply reply{0, 258};
    std::int32_t got = 0;
    if (commands_->ReceiveFromServer(&reply, sizeof reply, got, wait_ms_) != 0)
        return 258;
    // The kind is written only when the caller passes somewhere to put it.
    if (replyKind)
        *replyKind = reply.kind;
    return reply.result;
}

std::int32_t LinkClient::command(const devlink::DeviceCommand& command) {
    // The header carries a count of 1 because exactly one DeviceCommand follows it.
    const devlink::SingleCommandRequest request{{devlink::rkCommand, devlink::rcCommands, 1},
                                                command};
    return transact(&request, sizeof request);
}

std::int32_t LinkClient::hold(int address) {
    const devlink::CommandRequest request{devlink::rkDevice, devlink::rcHold, address};
    return transact(&request, sizeof request);
}

std::int32_t LinkClient::resume(int address) {
    const devlink::CommandRequest request{devlink::rkDevice, devlink::rcResume, address};
    return transact(&request, sizeof request);
}

std::int32_t LinkClient::installRegulator(int target, int source, double gain, double b0) {
    const std::vector<std::uint8_t> request = regulatorRequest(target, source, gain, b0);
    return transact(request.data(), request.size());
}

std::int32_t LinkClient::installDisplay(int target, int source, int sourceIndex, int precision) {
    const std::vector<std::uint8_t> request =
        displayRequest(target, source, sourceIndex, precision);
    return transact(request.data(), request.size());
}

bool LinkClient::waitCycle(std::uint32_t timeout_ms) {
    // True only when Event::wait returns 0; any other return, a timeout included, gives false.
    return sync_.wait(timeout_ms) == 0;
}

namespace {
// Copies the whole struct, padding included. The callers value-initialise it, so those bytes are
// zero.
std::vector<std::uint8_t> bytesOf(const devlink::ControllerRequest& request) {
    std::vector<std::uint8_t> bytes(sizeof request);
    std::memcpy(bytes.data(), &request, sizeof request);
    return bytes;
}
} // namespace

std::vector<std::uint8_t> regulatorRequest(int target, int source, double gain, double b0) {
    // Fields not set below, such as channel and sourceIndex, stay zero from the
    // value-initialisation.
    devlink::ControllerRequest request{};
    request.kind = devlink::rkController;
    request.code = devlink::rcInstallRegulator;
    request.target = target;
    request.source = source;
    request.gain = gain;
    // Both factors are 1.0 and only b0 is taken from the caller; the higher coefficients are zero.
    request.setPointFactor = 1.0;
    request.limitScale = 1.0;
    request.b0 = b0;
    request.b1 = 0.0;
    request.b2 = 0.0;
    request.b3 = 0.0;
    return bytesOf(request);
}

std::vector<std::uint8_t> displayRequest(int target, int source, int sourceIndex, int precision) {
    devlink::ControllerRequest request{};
    request.kind = devlink::rkController;
    request.code = devlink::rcInstallDisplay;
    request.target = target;
    request.source = source;
    // A display uses gain 1 and zeroes every other factor. The precision travels in the channel
    // field.
    request.gain = 1.0;
    request.setPointFactor = 0.0;
    request.limitScale = 0.0;
    request.b0 = 0.0;
    request.b1 = 0.0;
    request.b2 = 0.0;
    request.b3 = 0.0;
    request.channel = precision;
    request.sourceIndex = sourceIndex;
    return bytesOf(request);
}

devlink::DeviceCommand intsCommand(int address, char code, std::int32_t a, std::int32_t b) {
    // The payload starts empty and is then filled by setInts; the two sibling builders below do
    // the same with setDoubles and setTexts.
    devlink::DeviceCommand command{address, devlink::pfInts, code, {}};
    command.setInts(a, b);
    return command;
}

devlink::DeviceCommand doublesCommand(int address, char code, double a, double b) {
    devlink::DeviceCommand command{address, devlink::pfDoubles, code, {}};
    command.setDoubles(a, b);
    return command;
}

devlink::DeviceCommand textsCommand(int address, char code, const char* a, const char* b) {
    devlink::DeviceCommand command{address, devlink::pfStrings, code, {}};
    command.setTexts(a, b);
    return command;
}

} // namespace qdx::test
