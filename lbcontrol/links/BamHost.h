#pragma once
// What the BAM window needs of the program around it: whether a trough records (a grab then
// waits for its next row), the image format and automatic-grab settings the per-sample handler
// reads, and the lift with its direction and maximum speed. The LB control program's engine
// answers through EngineBamHost; the trough monitor brings its own.

namespace qdx::lblinks {

enum class AutoGrabSetting { StartPressure, PressureStep, TimeStep };

class BamHost {
public:
    virtual ~BamHost() = default;

    // trough 0 or 1.
    virtual bool troughRunning(int trough) const = 0;
    virtual bool hasSecondTrough() const = 0;
    // The trough's next recorded row grabs and names the image.
    virtual void requestGrab(int trough) = 0;
    virtual void setImageJpeg(bool jpeg) = 0;
    // Minimum pressure and pressure step in mN/m, time step in s.
    virtual void setAutoGrabSetting(AutoGrabSetting setting, double value) = 0;

    virtual bool hasLift() const = 0;
    virtual double liftMaxSpeed() const = 0; // m/s
    // 1 up, 0 standing, -1 down.
    virtual void setLiftDirection(int direction) = 0;
    // Single bus commands to the lift, never waiting for it: a speed (m/s, up positive, 0
    // stops) and zeroing its position. Only called when there is a lift.
    virtual void moveLift(double speed_mps) = 0;
    virtual void zeroLift() = 0;
};

} // namespace qdx::lblinks
