#pragma once
// The writers of calibration items: EEPROM texts written into the device at a row of the list,
// then the device list reloaded so that the server reads them back. A failure of the record
// read or of a write is shown captioned "Writing id failed", one of the reload captioned
// "RELOAD FAILED"; nothing is written into a device without EEPROM items.

#include <cstdint>
#include <string>

namespace qdx::diag {

class CalibrationHost;
class TDiagDevModule;

class CalibrationWriter {
public:
    CalibrationWriter(TDiagDevModule& module, CalibrationHost& host);

    // Items 0 and 1 with text 0 and text 1, items 2 and 3 with text 2, item 13 with the int.
    void WriteCalStrings(int row, const std::string& text0, const std::string& text1,
                         std::int32_t item13, const std::string& text2);
    // Items 0 (scale / D2SI), 1 (D2SI), 2 and 3 (maximum speed) and 13 (reverse). Nothing for a
    // D2SI of 0; a D2SI (or scale / D2SI) that is no finite number or a negative speed raises
    // its text before anything is written: the device would read its factor or its speed
    // limit wrong ("%X" of a negative speed reads back as a limit saturated at 0x7FFFFFFF).
    void writeDriveCalibration(int row, double d2si, std::int32_t maxSpeed, std::int32_t reverse,
                               double scale);
    // Items 0 (6.4 / D2SI) and 1 (D2SI); nothing for a D2SI of 0.
    void writeDispenserCalibration(int row, double d2si);

private:
    // Reads the record; false when the device has no items.
    bool hasItems(int row) const;
    void reload();

    TDiagDevModule& module_;
    CalibrationHost& host_;
};

} // namespace qdx::diag
