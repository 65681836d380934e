/*
 * Pins the text ErrorText gives for each code: the system message for Windows error codes, a fixed
 * sentence for each link code, and "Unknown error code:0x" followed by lowercase hex for anything
 * else. A further test checks that every code the platform layer produces, from an errno or
 * directly, has a message in windowsMessage.
 */
#include "devlink/LinkError.h"
#include "platform/ipc/WinError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

using namespace qdx::devlink;

// The unknowns include 258, the link codes 0x20000013 and 0x20000015 that the link numbering
// skips, 0x2000002A one past the last link code, and -1, which prints as ffffffff because the code
// is shown as its unsigned 32-bit value.
TEST(ErrorText, WindowsCodesReadAsTheirMessagesAndOthersAsUnknown) {
    const struct {
        std::int32_t code;
        std::string text;
    } cases[] = {
        {0, "The operation was successfully completed."},
        {2, "The system cannot find the file specified."},
        {5, "Access is denied."},
        {87, "The parameter is incorrect."},
        {183, "Attempt to create file that already exists."},
        {258, "Unknown error code:0x102"},
        {0x20000013, "Unknown error code:0x20000013"},
        {0x20000015, "Unknown error code:0x20000015"},
        {0x2000002A, "Unknown error code:0x2000002a"},
        {-1, "Unknown error code:0xffffffff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorText(c.code), c.text) << c.code;
}

// Each link code appears once, and its text is compared exactly as stored, so changing even one
// character of a message fails here.
TEST(ErrorText, EveryLinkCodeHasItsOwnText) {
    const struct {
        std::int32_t code;
        std::string text;
    } cases[] = {
        {0x20000001, "Serial line timeout"},
        {0x20000002, "Receiver buffer overflow"},
        {0x20000003, "Attempt to use closed COM port"},
        {0x20000004, "Mutex timeout when parsing response"},
        {0x20000005, "Abandoned mutex when parsing response"},
        {0x20000006, "Line error. Bad device ID marker"},
        {0x20000007, "Device responded with fatal error status"},
        {0x20000008, "Mutex timeout when installing controller"},
        {0x20000009, "Abandoned mutex when installing controller"},
        {0x2000000A, "Mutex timeout when readin device info"},
        {0x2000000B, "Abandoned mutex when reading device info"},
        {0x2000000C, "Mutex timeout when reading device data"},
        {0x2000000D, "Abandoned mutex when reading device data"},
        {0x2000000E, "Initialize: COM port is not open"},
        {0x2000000F, "No devices found (No data received)"},
        {0x20000010, "Bad device ID when initializing devices"},
        {0x20000011, "Bad device ID"},
        {0x20000012, "Errors in device response"},
        {0x20000016, "System is not ready"},
        {0x20000017, "No port for device chain"},
        {0x20000018, "Thread creation failed"},
        {0x20000019, "Error creating command pipe(s)"},
        {0x2000001A, "Error creating main pipe"},
        {0x2000001B, "Control thread has died unexpectly"},
        {0x2000001C, "Main pipe has died unexpectly"},
        {0x2000001D, "Unknown command"},
        {0x2000001E, "No device at specified ID"},
        {0x2000001F, "Attempt to use display controller for non display type"},
        {0x20000020, "Too many readers for shared memory"},
        {0x20000021, "Could not open 'client alive' mutex"},
        {0x20000022, "Other clients are attched to COM port"},
        {0x20000023, "Bad controller source index"},
        {0x20000024, "Illegal device command"},
        {0x20000025, "Device command string is too long"},
        {0x20000026, "Can't open main control channel. Too many clients"},
        {0x20000027, "Can't write to main control channel"},
        {0x20000028, "Can't open data channel"},
        {0x20000029, "Can't open command channel"},
    };
    // The table is counted against kLinkErrorCount at compile time: 18 codes from 0x20000001 to
    // 0x20000012 and 20 from 0x20000016 to 0x20000029 make 38, so a new link code without a row
    // here stops the build.
    static_assert(std::size(cases) == kLinkErrorCount);
    for (const auto& c : cases)
        EXPECT_EQ(ErrorText(c.code), c.text) << std::hex << c.code;
}

TEST(ErrorText, EveryErrorThePlatformReportsHasAWindowsMessage) {
    std::set<std::int32_t> codes;
    // Errno values 0 through 133 are each translated; the set keeps one copy of each resulting
    // code, since different errno values may share one code.
    for (int err = 0; err < 134; ++err)
        codes.insert(qdx::ipc::winErrorFromErrno(err));
    // Codes the platform reports besides its errno translations are added by hand, so they too
    // must have a message.
    codes.insert(qdx::ipc::kErrorTooManyPosts);
    codes.insert(qdx::ipc::kErrorInvalidHandle);
    codes.insert(qdx::ipc::kErrorTimeout);
    // kWaitTimeout is removed after everything is inserted, so even if some errno translated to
    // it, it is the one code not required to have a message.
    codes.erase(static_cast<std::int32_t>(qdx::ipc::kWaitTimeout));
    for (std::int32_t code : codes)
        EXPECT_NE(windowsMessage(code), nullptr) << code;
}

// Each named constant of the platform layer is read through ErrorText; the two plain numbers are
// codes written as literals, each with its case noted beside it.
TEST(ErrorText, EveryWindowsCodeTheSystemReportsReadsAsItsOwnMessage) {
    const struct {
        std::int32_t code;
        std::string text;
    } cases[] = {
        {qdx::ipc::kErrorSuccess, "The operation was successfully completed."},
        {qdx::ipc::kErrorFileNotFound, "The system cannot find the file specified."},
        {qdx::ipc::kErrorTooManyOpenFiles, "The system cannot open the file."},
        {qdx::ipc::kErrorAccessDenied, "Access is denied."},
        {qdx::ipc::kErrorInvalidHandle, "The handle is invalid."},
        {qdx::ipc::kErrorNotEnoughMemory,
         "Not enough storage is available to process this command."},
        {29, "The system cannot write to the specified device."}, // a line that cannot be written
        {qdx::ipc::kErrorGenFailure, "A device attached to the system is not functioning."},
        {qdx::ipc::kErrorInvalidParameter, "The parameter is incorrect."},
        {109, "The pipe has been ended."}, // a channel whose creator has gone
        {qdx::ipc::kErrorDiskFull, "There is not enough space on the disk."},
        {qdx::ipc::kErrorBusy, "The requested resource is in use."},
        {qdx::ipc::kErrorAlreadyExists, "Attempt to create file that already exists."},
        {qdx::ipc::kErrorFilenameTooLong, "The filename or extension is too long."},
        {qdx::ipc::kErrorTooManyPosts, "Too many posts were made to a semaphore."},
        {qdx::ipc::kErrorIoDevice,
         "The request could not be performed because of an I/O device error."},
        {qdx::ipc::kErrorTimeout, "This operation returned because the timeout period expired."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorText(c.code), c.text) << c.code;
}
