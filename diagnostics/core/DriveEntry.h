#pragma once
// Pure: what the drive calibration dialog (TCalDlg) shows of a device and reads back from the
// operator: D2SI, the maximum speed and the reverse flag.

#include "devlink/DeviceRecord.h"

#include <cstdint>
#include <string>

namespace qdx::diag {

struct DriveEntryTexts {
    std::string d2si;     // Edit1: item 1 without its "%f"
    std::string maxSpeed; // Edit2: item 2 without its "%X", read as hexadecimal, in decimal
    bool reverse = false; // CBReverse: item 13 is exactly "1"
};
DriveEntryTexts driveEntryTexts(const devlink::DeviceRecord& record);

struct DriveEntry {
    bool accepted = false;
    double d2si = 0; // ',' read as '.'; a text that is no number gives 0
    std::int32_t maxSpeed = 0;
    std::int32_t reverse = 0; // 0 or 1
};
// OK's reading of the edits: accepted only when the maximum speed reads as an integer.
DriveEntry readDriveEntry(const std::string& d2si, const std::string& maxSpeed, bool reverse);

} // namespace qdx::diag
