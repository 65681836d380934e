/*
 * Turns one WiringInput into the ordered display installations and box channel links sent at
 * start-up. displayPlan walks one of two constant tables with a display cursor, and installFor
 * fills in each row. For balance rows, installFor takes the gain and unit from
 * balancePressureScale using that balance's own perimeter. boxPlan gives box channels to the
 * barriers, dipper, stirrer and elevator lifts. Its choice depends on the alternate head, on
 * whether Barrier1 is present, and on the box version. Neither function keeps state, so the same
 * input always yields the same plan.
 */
#include "manualcontrol/logic/DeviceWiring.h"

#include "manualcontrol/logic/BalanceScale.h"

#include <span>

namespace qdx::manlogic {

namespace {

// A gain of 0 marks a balance row: its gain and unit come from the plate's perimeter.
constexpr double kBalanceGain = 0.0;

// cursorAfter is the display the next row will try; a skipped row leaves the cursor alone. Example
// in the single-head table: without Barrier0, Dipper0 takes display 1 and moves the cursor to 3,
// so display 2 stays empty.
struct DisplayRow {
    WiredDevice device;
    int precision;
    double gain;
    std::int8_t unit;
    int cursorAfter;
};

constexpr DisplayRow kWithoutAltern[] = {
    {WiredDevice::Balance0, 2, kBalanceGain, 0, 1},
    {WiredDevice::Barrier0, 2, 1000.0, 5, 2},
    {WiredDevice::Dipper0, 2, 1000.0, 5, 3},
    {WiredDevice::TempCtlA0, 1, 10.0, 10, 4},
    {WiredDevice::TempCtlB0, 1, 1.0, 10, 4},
    {WiredDevice::Spm0, 3, 1.0, 9, 5},
    {WiredDevice::Ph0, 2, 1.0, 11, 6},
};

constexpr DisplayRow kWithAltern[] = {
    {WiredDevice::Balance0, 2, kBalanceGain, 0, 1},
    {WiredDevice::Balance1, 2, kBalanceGain, 0, 2},
    {WiredDevice::Barrier0, 2, 1000.0, 5, 3},
    {WiredDevice::Barrier1, 2, 1000.0, 5, 4},
    {WiredDevice::TempCtlA0, 1, 10.0, 10, 5},
    {WiredDevice::TempCtlB0, 1, 1.0, 10, 5},
    {WiredDevice::Spm0, 3, 1.0, 9, 6},
    {WiredDevice::Ph0, 2, 1.0, 11, 7},
    {WiredDevice::Dipper0, 2, 1000.0, 5, 8},
    {WiredDevice::Dipper1, 2, 1000.0, 5, 9},
};

// Full and slow speed of a channel, as fractions of the device's drive limit.
constexpr double kFast = 0.99;
constexpr double kSlow = 0.25;
// From this version on the box has channel 6 and drives the elevator's lifts itself.
constexpr double kSixChannelBox = 3.0;
constexpr int kElevatorChannels[] = {2, 3, 4, 5};

// Fixed-gain rows pass their own gain and unit through. A balance row reads its balance's
// perimeter, so a zero perimeter shows force at factor -1000 with unit 2.
DisplayInstall installFor(const DisplayRow& row, int display, const WiringInput& input) {
    if (row.gain != kBalanceGain)
        return {display, row.device, row.precision, row.gain, row.unit};
    const double perimeter =
        row.device == WiredDevice::Balance0 ? input.perimeter0_mm : input.perimeter1_mm;
    const BalanceScale scale = balancePressureScale(perimeter);
    return {display, row.device, row.precision, scale.factor, scale.displayUnit};
}

} // namespace

std::vector<DisplayInstall> displayPlan(const WiringInput& input) {
    const std::span<const DisplayRow> rows = input.altern
                                                 ? std::span<const DisplayRow>(kWithAltern)
                                                 : std::span<const DisplayRow>(kWithoutAltern);
    std::vector<DisplayInstall> plan;
    int cursor = 0;
    for (const DisplayRow& row : rows) {
        // The cursor indexes displays directly; the largest cursorAfter in either table is 9,
        // which stays below kDisplays.
        if (!input.present.contains(row.device) || !input.displays[std::size_t(cursor)])
            continue;
        plan.push_back(installFor(row, cursor, input));
        cursor = row.cursorAfter;
    }
    return plan;
}

std::vector<ChannelLink> boxPlan(const WiringInput& input) {
    std::vector<ChannelLink> plan;
    const auto link = [&](WiredDevice device, int channel, double fast = kFast,
                          double slow = kSlow) {
        if (input.present.contains(device))
            plan.push_back({device, channel, fast, slow});
    };
    // Versions from 3.0 on get channel 6 and lose the elevator links below.
    const bool sixChannels = input.boxVersion >= kSixChannelBox;
    const bool barrier1 = input.present.contains(WiredDevice::Barrier1);
    link(WiredDevice::Barrier0, 1);
    // Single head: channel 6 goes to Barrier1 if present, else to Stirrer0 if present, and Dipper0
    // gets channel 0. Alternate head on an older box: Barrier1 takes channel 0 and Dipper0 gets no
    // link. Alternate head without Barrier1: only Barrier0 is linked.
    if (!input.altern) {
        if (sixChannels)
            link(barrier1 ? WiredDevice::Barrier1 : WiredDevice::Stirrer0, 6);
        link(WiredDevice::Dipper0, 0);
    } else if (barrier1 && sixChannels) {
        link(WiredDevice::Barrier1, 6);
        link(WiredDevice::Dipper0, 0);
    } else if (barrier1) {
        link(WiredDevice::Barrier1, 0);
    }
    // Older boxes: Elevator0 is linked to channels 2 to 5 with zero fast and slow speeds.
    if (!sixChannels)
        for (const int channel : kElevatorChannels)
            link(WiredDevice::Elevator0, channel, 0.0, 0.0);
    return plan;
}

} // namespace qdx::manlogic
