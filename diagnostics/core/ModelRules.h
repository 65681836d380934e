#pragma once
// Pure: which devices the diagnostics program calibrates, and how, from a device's bus address,
// type and model text (EEPROM item 12). The models are tested as prefixes, except "Sart",
// which may stand anywhere in the text.

#include <string_view>

namespace qdx::diag {

// The models the rules name, each with the number of leading characters compared.
inline constexpr std::string_view kModelBarrier = "Barrier";
inline constexpr std::string_view kModelStepping = "Stepping";
inline constexpr std::string_view kModelDispenser = "Dispenser";
inline constexpr std::string_view kModelMultidispenser = "Multidispenser";
inline constexpr std::string_view kModelAdda = "Adda 3916";
// A balance that calibrates itself against its own weight.
inline constexpr std::string_view kModelSelfCalibrating = "Sart";

// Drive units per SI unit a drive's factor is written with: 1.0 at the addresses 0xA6 and
// 0xA7, the stepping drives' constant for a "Stepping" model, else 6.4.
inline constexpr double kDriveScaleA6A7 = 1.0;
inline constexpr double kDriveScaleStepping = 4.194304;
inline constexpr double kDriveScale = 6.4;

// Whether Calibrate is enabled for the device: a barrier or dipper address (0xA0-0xAB) with a
// "Barrier" or "Stepping" model, an address 0xA3-0xC3 with the "Adda 3916" model, or a device
// of type Balance, Ph, Spm, Dispenser or Altern.
bool canCalibrate(int address, int type, std::string_view model);

enum class CalibrationKind {
    Drive,           // TCalDlg and the drive writer
    SelfCalibrating, // a "Sart" balance
    Balance,         // TFormBalCal
    Ph,              // TFormPhCal
    Spm,             // TFormSpCal with the surface-potential help
    Adda,            // TFormSpCal with the A/D help
    Dispenser,       // TFormDispCal
    IsmDispenser,    // TFormIsmDispCal
    Altern,          // TFormAltCal
    Unsupported,
};

struct CalibrationChoice {
    CalibrationKind kind = CalibrationKind::Unsupported;
    double driveScale = 0; // for Drive
};

// What Calibrate does for the device: the drive path for the addresses 0xA0-0xA3 and
// 0xA6-0xAB with a "Barrier", "Dispenser", "Multidispenser" or "Stepping" model, else by type
// (a dispenser of version 100 or more is the external pump).
CalibrationChoice chooseCalibration(int address, int type, std::string_view model, double version);

} // namespace qdx::diag
