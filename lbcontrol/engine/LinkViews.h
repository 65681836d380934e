#pragma once
// The outside links that the experiment engine feeds every sample: the remote-control server,
// the DataSocket publisher and the sound-card surface-potential meter.

#include <array>

namespace qdx::lbengine {

// The eight trough-1 values the remote-control server answers with, in the main window's
// units.
struct RemoteValues {
    double pressure = 0; // mN/m
    double position = 0; // mm
    double area = 0;     // mm²
    double mma100 = 0;   // molecular area x 100, Å²
    double temperature = 0;
    double surfacePotential = 0;
    double ph = 0;
    double adda = 0;
};

class RemoteControlView {
public:
    virtual ~RemoteControlView() = default;
    virtual void SetValues(const RemoteValues& values) = 0;
};

// Pressure, area and molecular area of trough 1 and of trough 2, temperature, pH, surface
// potential, AD input; NaN where there is no value.
using SenderValues = std::array<double, 10>;

class DataSenderView {
public:
    virtual ~DataSenderView() = default;
    virtual void SendData(const SenderValues& values) = 0;
};

// The client of the sound-card surface-potential meter.
class SpmMeter {
public:
    virtual ~SpmMeter() = default;
    virtual int SpmConnect() = 0;
    // -1 without a connection; above 0 when the meter is ready.
    virtual int SpmGetStatus() = 0;
    // 0 unless the meter is ready.
    virtual double SpmGetValue() = 0;
    // Whether the last SpmGetValue read a ready meter.
    virtual bool lastReadingReady() const = 0;
    virtual void SpmZero() = 0;
    virtual int SpmDisconnect() = 0;
};

} // namespace qdx::lbengine
