#pragma once
// The requests and replies of the system channel "QdxSystem" and of the command channels
// "QDXSCMQ%d", and the window message of a finished bus cycle. Little-endian int32 words,
// doubles at the offsets given, texts NUL-terminated.

#include "devlink/WireDouble.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace qdx::devlink {

// Posted by a client's data thread after every wait on its sync event; the wait result
// (0: a bus cycle finished, 258: none within 3000 ms) travels with it.
inline constexpr int WM_DEVDATA = 0x800C;

enum SystemCommand : std::int32_t {
    scNone = 0,
    scConnect = 1,
    scDisconnect = 2,
    scConnectSecondary = 5,
    scDisconnectSecondary = 6,
    scQuery = 7,
    scStop = -1,
};

struct SystemRequest {
    std::int32_t zero;    // any other value is answered 0x2000001D
    std::int32_t command; // SystemCommand
    std::int32_t port;    // 1-8; bit 0x100 is ignored by query and the disconnects
};

struct SystemReply {
    std::int32_t zero;
    std::int32_t result;
};

// The result of scQuery: the primary client's flag in bits 0-15, the secondary client's shifted
// left by 22 (a secondary alone answers 0x400000).
struct PortClients {
    std::int32_t primary = 0;   // 0 or 1
    std::int32_t secondary = 0; // 0 or 1

    bool operator==(const PortClients&) const = default;
};

std::int32_t encodeQueryResult(PortClients clients);
PortClients decodeQueryResult(std::int32_t result);

static_assert(sizeof(SystemRequest) == 12);
static_assert(offsetof(SystemRequest, zero) == 0);
static_assert(offsetof(SystemRequest, command) == 4);
static_assert(offsetof(SystemRequest, port) == 8);
static_assert(sizeof(SystemReply) == 8);
static_assert(offsetof(SystemReply, zero) == 0);
static_assert(offsetof(SystemReply, result) == 4);

enum RequestKind : std::int32_t {
    rkDevice = 0,     // hold and resume, third word the device address
    rkCommand = 1,    // device commands and sync-event registration
    rkController = 2, // controller installation, third word the device address
};

enum RequestCode : std::int32_t {
    rcHold = 3,
    rcResume = 4,
    rcCommands = 10,
    rcRegisterEvent = 11,
    rcUnregisterEvent = 12,
    rcInstallDisplay = 20,
    rcInstallRegulator = 21,
};

// The three words every command request begins with.
struct CommandRequest {
    std::int32_t kind;  // RequestKind
    std::int32_t code;  // RequestCode
    std::int32_t param; // device count for rcCommands, device address for kinds 0 and 2
};

struct CommandReply {
    std::int32_t kind;   // the request's kind
    std::int32_t result; // 0, a LinkError, a Windows error, or -1 for an unknown kind
};

static_assert(sizeof(CommandRequest) == 12);
static_assert(offsetof(CommandRequest, kind) == 0);
static_assert(offsetof(CommandRequest, code) == 4);
static_assert(offsetof(CommandRequest, param) == 8);
static_assert(sizeof(CommandReply) == 8);
static_assert(offsetof(CommandReply, kind) == 0);
static_assert(offsetof(CommandReply, result) == 4);

enum ParamForm : std::int32_t {
    pfInts = 0,    // int32 at 12 and 16
    pfDoubles = 1, // double at 12 and 20; a NaN second value means none
    pfStrings = 2, // char[24] at 12 and 36; the server keeps at most 19 characters of each
};

// One command for one device; rcCommands carries count of them after its three words.
struct DeviceCommand {
    std::int32_t address;
    std::int32_t form; // ParamForm
    std::int32_t code; // BusCommand
    unsigned char args[48];

    static constexpr std::size_t kTextField = 24;
    // Of a text argument the server keeps this many characters.
    static constexpr std::size_t kTextKept = 19;

    std::int32_t intArg(int index) const;
    double doubleArg(int index) const;
    // The text up to its NUL, never past its 24-byte field.
    std::string textArg(int index) const;

    void setInts(std::int32_t a, std::int32_t b);
    void setDoubles(double a, double b);
    // Each text is cut to 23 characters so that its NUL fits; null is sent empty.
    void setTexts(const char* a, const char* b);
};

static_assert(std::is_trivially_copyable_v<DeviceCommand>);
static_assert(sizeof(DeviceCommand) == 60);
static_assert(offsetof(DeviceCommand, address) == 0);
static_assert(offsetof(DeviceCommand, form) == 4);
static_assert(offsetof(DeviceCommand, code) == 8);
static_assert(offsetof(DeviceCommand, args) == 12);

// At most this many commands fit the server's 4096-byte request buffer: 12 + 60 x 68 = 4092.
inline constexpr int kMaxDeviceCommands = 68;

inline constexpr std::size_t commandsRequestSize(int count) {
    return sizeof(CommandRequest) + sizeof(DeviceCommand) * static_cast<std::size_t>(count);
}

// What a client sends for one device command: {1, 10, 1} and the command, 72 bytes.
struct SingleCommandRequest {
    CommandRequest head;
    DeviceCommand command;
};

static_assert(sizeof(SingleCommandRequest) == commandsRequestSize(1));
static_assert(sizeof(SingleCommandRequest) == 72);
static_assert(offsetof(SingleCommandRequest, command) == 12);

// rcRegisterEvent and rcUnregisterEvent: {1, 11 or 12, 1}, 12 bytes not read, the name of the
// client's sync event at 24; 72 bytes.
struct EventRequest {
    CommandRequest head;
    unsigned char unused[12];
    char eventName[48];
};

static_assert(sizeof(EventRequest) == 72);
static_assert(offsetof(EventRequest, head) == 0);
static_assert(offsetof(EventRequest, eventName) == 24);

// rcInstallDisplay (code 20) and rcInstallRegulator (code 21).
struct ControllerRequest {
    std::int32_t kind;   // 2
    std::int32_t code;   // 20 or 21
    std::int32_t target; // display, controlled device, or manual-control box for a channel link
    std::int32_t source; // measured device (device to drive for a channel link), 0 = none
    WireDouble gain;
    WireDouble setPointFactor; // regulator only
    WireDouble limitScale;     // regulator only
    WireDouble b0;             // display: offset; channel link: fast speed fraction
    WireDouble b1;             // channel link: slow speed fraction
    WireDouble b2;
    WireDouble b3;
    std::int32_t channel;     // display: digits after the point 0-6; box channel 0-6
    std::int32_t sourceIndex; // display only: value 0 or 1 of the source
};

static_assert(std::is_trivially_copyable_v<ControllerRequest>);
static_assert(sizeof(ControllerRequest) == 80);
static_assert(offsetof(ControllerRequest, kind) == 0);
static_assert(offsetof(ControllerRequest, code) == 4);
static_assert(offsetof(ControllerRequest, target) == 8);
static_assert(offsetof(ControllerRequest, source) == 12);
static_assert(offsetof(ControllerRequest, gain) == 16);
static_assert(offsetof(ControllerRequest, setPointFactor) == 24);
static_assert(offsetof(ControllerRequest, limitScale) == 32);
static_assert(offsetof(ControllerRequest, b0) == 40);
static_assert(offsetof(ControllerRequest, b1) == 48);
static_assert(offsetof(ControllerRequest, b2) == 56);
static_assert(offsetof(ControllerRequest, b3) == 64);
static_assert(offsetof(ControllerRequest, channel) == 72);
static_assert(offsetof(ControllerRequest, sourceIndex) == 76);

} // namespace qdx::devlink
