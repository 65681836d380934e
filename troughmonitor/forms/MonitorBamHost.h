#pragma once
// The BAM window's host in the trough monitor: one trough, which records while a run is on
// (a grab then waits for the next row), no automatic grabbing, and the elevator found at the
// lift's bus address with the main window's maximum speed.

#include "lbcontrol/links/BamHost.h"

namespace qdx::tmengine {
class TExpDevModule;
}

namespace qdx::tmforms {

class MonitorBamHost : public lblinks::BamHost {
public:
    explicit MonitorBamHost(tmengine::TExpDevModule& module) : module_(module) {}

    bool troughRunning(int trough) const override;
    bool hasSecondTrough() const override { return false; }
    void requestGrab(int trough) override;
    void setImageJpeg(bool jpeg) override;
    void setAutoGrabSetting(lblinks::AutoGrabSetting, double) override {}
    bool hasLift() const override;
    double liftMaxSpeed() const override;
    void setLiftDirection(int direction) override;
    void moveLift(double speed_mps) override;
    void zeroLift() override;

private:
    tmengine::TExpDevModule& module_;
};

} // namespace qdx::tmforms
