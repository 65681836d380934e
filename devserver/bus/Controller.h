#pragma once
// The controllers that run inside the server on every bus cycle: the display controller, the
// regulator and the temperature controller. A controller reads live values through pointers:
// its source is another device's value, its set point and limits are the client-written
// doubles of the device's record in the port's data block.

#include "devlink/WireDouble.h"

#include <cstdint>
#include <string>

namespace qdx::bus {

class QdxDev;

struct ControllerRecord {
    enum State : std::int32_t { csNone = 0, csRunning = 1, csSuspended = 2 };

    std::int32_t state = csNone;
    std::int32_t parameter = 0; // display: precision 0-6; manual-control box: channel 0-6
    double offset = 0.0;        // display: added to the shown value
    double gain = 1.0;
    const devlink::WireDouble* source = nullptr; // shown or measured value; none reads as 0
    const devlink::WireDouble* setPoint = nullptr;
    double factor = 1.0; // set-point factor
    const devlink::WireDouble* upperLimit = nullptr;
    const devlink::WireDouble* lowerLimit = nullptr;
    double limitScale = 0.0;
    double b[4] = {0.0, 0.0, 0.0, 0.0}; // manual-control box: b0 fast, b1 slow fraction
    double e0 = 0.0, e1 = 0.0, e2 = 0.0, y1 = 0.0;
    QdxDev* sourceDevice = nullptr;
};

// The filter y = b0 e0 + b1 e1 + b2 e2 + b3 y1 on e0 = (factor x set point - source) x gain;
// y1 keeps the unlimited output. Returns the limited output.
double regulatorStep(ControllerRecord& c);

// Proportional with a gain that grows near the set point, an integral that restarts when the
// set point changes (the remembered set point lives in e1, the integral in e0), and a feed
// forward of the set point. Returns the limited output.
double temperatureStep(ControllerRecord& c);

// y kept at or below limit scale x upper limit and at or above -(limit scale x lower limit),
// for each limit whose pointer is set.
double limitOutput(const ControllerRecord& c, double y);

// What a display shows: the value with the precision's digits when it lies within +-1e6 and
// fits the display's 6 characters (7 with a decimal point), else "------".
std::string displayText(double value, std::int32_t precision);
// The display controller: source x gain + offset, shown.
std::string displayStep(const ControllerRecord& c);

} // namespace qdx::bus
