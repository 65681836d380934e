/*
 * Turns a Windows system error code into its English message for the codes the link can meet. A
 * fixed table pairs each code with its text, and windowsMessage walks that table and returns the
 * matching string literal, or null. The pointers refer to literals with static storage, so callers
 * may keep them for the whole run and never free them. Codes the table lacks, LinkError values
 * among them, get null, and the caller then decides what to print.
 */
#include "devlink/LinkError.h"

namespace qdx::devlink {

namespace {
// One row of the table: a Windows error code and the message a caller shows for it.
struct WindowsText {
    // The key windowsMessage compares against; each code appears once and the rows run in
    // ascending order, though the lookup does not depend on that order.
    std::int32_t code;
    // A string literal, non-null in every row, so a found text needs no null check of its own.
    const char* text;
};

// The Windows system messages of the codes that the link and its platform layer can report.
// 258 (a wait's time-out) is a wait result, not an error, and has no text here.
constexpr WindowsText kWindowsTexts[] = {
    {0, "The operation was successfully completed."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {7, "The storage control blocks were destroyed."},
    {8, "Not enough storage is available to process this command."},
    {9, "The storage control block address is invalid."},
    {10, "The environment is incorrect."},
    {11, "An attempt was made to load a program with an incorrect format."},
    {12, "The access code is invalid."},
    {13, "The data is invalid."},
    {14, "Not enough storage is available to complete this operation."},
    {15, "The system cannot find the drive specified."},
    {16, "The directory cannot be removed."},
    {17, "The system cannot move the file to a different disk drive."},
    {18, "There are no more files."},
    {19, "The media is write protected."},
    {20, "The system cannot find the device specified."},
    {21, "The device is not ready."},
    {22, "The device does not recognize the command."},
    {23, "Data error (cyclic redundancy check)."},
    {24, "The program issued a command but the command length is incorrect."},
    {25, "The drive cannot locate a specific area or track on the disk."},
    {26, "The specified disk or diskette cannot be accessed."},
    {27, "The drive cannot find the sector requested."},
    {28, "The printer is out of paper."},
    {29, "The system cannot write to the specified device."},
    {30, "The system cannot read from the specified device."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of "
         "the file."},
    {36, "Too many files opened for sharing."},
    {38, "Reached end of file."},
    {39, "The disk is full."},
    {50, "The network request is not supported."},
    {53, "The network path was not found."},
    {55, "The specified network resource or device is no longer available."},
    {64, "The specified network name is no longer available."},
    {80, "The file exists."},
    {82, "The directory or file cannot be created."},
    {87, "The parameter is incorrect."},
    {109, "The pipe has been ended."},
    {110, "The system cannot open the device or file specified."},
    {111, "The file name is too long."},
    {112, "There is not enough space on the disk."},
    {120, "This function is not supported on this system."},
    {121, "The semaphore timeout period has expired."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {170, "The requested resource is in use."},
    {183, "Attempt to create file that already exists."},
    {187, "The specified system semaphore name was not found."},
    {206, "The filename or extension is too long."},
    {230, "The pipe state is invalid."},
    {231, "All pipe instances are busy."},
    {232, "The pipe is being closed."},
    {233, "No process is on the other end of the pipe."},
    {234, "More data is available."},
    {259, "No more data is available."},
    {288, "Attempt to release mutex not owned by caller."},
    {298, "Too many posts were made to a semaphore."},
    {299, "Only part of a ReadProcessMemory or WriteProcessMemory request was completed."},
    {487, "Attempt to access invalid address."},
    {995, "The I/O operation has been aborted because of either a thread exit or an "
          "application request."},
    {996, "Overlapped I/O event is not in a signaled state."},
    {997, "Overlapped I/O operation is in progress."},
    {998, "Invalid access to memory location."},
    {1067, "The process terminated unexpectedly."},
    {1117, "The request could not be performed because of an I/O device error."},
    {1167, "The device is not connected."},
    {1168, "Element not found."},
    {1314, "A required privilege is not held by the client."},
    {1460, "This operation returned because the timeout period expired."},
};
} // namespace

// Returns the text of code, or null when no row holds it. For example, windowsMessage(259) gives
// "No more data is available.", while windowsMessage(258) and any negative code give null.
const char* windowsMessage(std::int32_t code) {
    // A linear scan of the 78 rows. The first row whose code matches wins, and since codes are
    // unique it is the only one.
    for (const WindowsText& entry : kWindowsTexts)
        if (entry.code == code)
            return entry.text;
    // Reached only when no row matched, so callers must test for null before formatting the
    // result.
    return nullptr;
}

} // namespace qdx::devlink
