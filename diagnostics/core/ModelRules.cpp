/*
 * Decides from a device's address, type and model text whether Calibrate is offered and which
 * calibration runs. Address ranges are inclusive pairs tested together with model prefixes. The
 * drive path is tried before the type table, and the drive scale is chosen by address before
 * model.
 */
#include "diagnostics/core/ModelRules.h"

#include "devlink/DeviceType.h"

#include <algorithm>
#include <initializer_list>

namespace qdx::diag {

namespace {
using devlink::DeviceType;

struct AddressRange {
    int lowest;  // inclusive
    int highest; // inclusive

    bool holds(int address) const { return address >= lowest && address <= highest; }
};

constexpr AddressRange kBarriersAndDippers{0xA0, 0xAB};
// This range overlaps the barrier range from 0xA3 to 0xAB, so an "Adda 3916" model there also
// passes.
constexpr AddressRange kAddaRange{0xA3, 0xC3};
// The drive path leaves out 0xA4 and 0xA5: dispensers there go by their type.
constexpr AddressRange kDrivePath[] = {{0xA0, 0xA3}, {0xA6, 0xAB}};
constexpr AddressRange kUnitScale{0xA6, 0xA7};

constexpr double kExternalPumpVersion = 100;

bool startsWith(std::string_view model, std::initializer_list<std::string_view> prefixes) {
    // Each prefix must match at the start of the model: "Multidispenser" does not begin with
    // "Dispenser", so both are listed.
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [model](std::string_view prefix) { return model.starts_with(prefix); });
}

// dtAdda is not in this list, so an Adda-type device is offered Calibrate only through kAddaRange
// together with its model.
constexpr DeviceType kCalibratedTypes[] = {devlink::dtBalance, devlink::dtPh, devlink::dtSpm,
                                           devlink::dtDispenser, devlink::dtAltern};

struct TypeRow {
    DeviceType type;
    CalibrationKind kind;
};

constexpr TypeRow kByType[] = {
    {devlink::dtBalance, CalibrationKind::Balance},
    {devlink::dtPh, CalibrationKind::Ph},
    {devlink::dtSpm, CalibrationKind::Spm},
    {devlink::dtAdda, CalibrationKind::Adda},
    {devlink::dtDispenser, CalibrationKind::Dispenser},
    {devlink::dtAltern, CalibrationKind::Altern},
};

double driveScale(int address, std::string_view model) {
    // The address is tested first, so a "Stepping" model at 0xA6 gets 1.0, not the stepping
    // constant.
    if (kUnitScale.holds(address))
        return kDriveScaleA6A7;
    if (model.starts_with(kModelStepping))
        return kDriveScaleStepping;
    return kDriveScale;
}

bool onDrivePath(int address, std::string_view model) {
    const bool inRange = std::any_of(std::begin(kDrivePath), std::end(kDrivePath),
                                     [address](const AddressRange& r) { return r.holds(address); });
    // Both tests must hold: a "Dispenser" model at 0xA4 falls through to its type.
    return inRange && startsWith(model, {kModelBarrier, kModelDispenser, kModelMultidispenser,
                                         kModelStepping});
}
} // namespace

bool canCalibrate(int address, int type, std::string_view model) {
    if (kBarriersAndDippers.holds(address) && startsWith(model, {kModelBarrier, kModelStepping}))
        return true;
    if (kAddaRange.holds(address) && model.starts_with(kModelAdda))
        return true;
    return std::find(std::begin(kCalibratedTypes), std::end(kCalibratedTypes), type) !=
           std::end(kCalibratedTypes);
}

CalibrationChoice chooseCalibration(int address, int type, std::string_view model, double version) {
    if (onDrivePath(address, model))
        return {CalibrationKind::Drive, driveScale(address, model)};
    // This test comes before the type table, so a "Sart" balance never reaches the Balance row.
    if (type == devlink::dtBalance && model.find(kModelSelfCalibrating) != std::string_view::npos)
        return {CalibrationKind::SelfCalibrating};
    // This test also comes before the table, so a dispenser of version 100 or more never gets the
    // plain Dispenser kind.
    if (type == devlink::dtDispenser && version >= kExternalPumpVersion)
        return {CalibrationKind::IsmDispenser};
    for (const TypeRow& row : kByType)
        if (row.type == type)
            return {row.kind};
    // Returns Unsupported with a drive scale of 0.
    return {};
}

} // namespace qdx::diag
