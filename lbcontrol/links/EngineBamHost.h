#pragma once
// The BAM window's host in the LB control program: the experiment device module's grab
// requests, image format, automatic-grab settings and lift, with the main window's
// capabilities (second trough, lift speed).

#include "lbcontrol/links/BamHost.h"

namespace qdx::lbengine {
class TExpDevModule;
}

namespace qdx::lblinks {

class EngineBamHost : public BamHost {
public:
    explicit EngineBamHost(lbengine::TExpDevModule& module) : module_(module) {}

    bool troughRunning(int trough) const override;
    bool hasSecondTrough() const override;
    void requestGrab(int trough) override;
    void setImageJpeg(bool jpeg) override;
    void setAutoGrabSetting(AutoGrabSetting setting, double value) override;
    bool hasLift() const override;
    double liftMaxSpeed() const override;
    void setLiftDirection(int direction) override;
    void moveLift(double speed_mps) override;
    void zeroLift() override;

private:
    lbengine::TExpDevModule& module_;
};

} // namespace qdx::lblinks
