/*
 * Answers the BAM window by reading and writing flags and settings held on the experiment device
 * module, and by sending lift commands to the module's BamLift device. Whether there is a second
 * trough, and the lift's speed, come from the main window's capabilities.
 */
#include "lbcontrol/links/EngineBamHost.h"

#include "devlink/BusCommand.h"
#include "devlink/client/Device.h"
#include "lbcontrol/engine/TExpDevModule.h"

namespace qdx::lblinks {

bool EngineBamHost::troughRunning(int trough) const {
    return module_.trough(trough).Running;
}

bool EngineBamHost::hasSecondTrough() const {
    return module_.views().mainWindow->capabilities().HasBarrier1;
}

// Trough 0 sets Bam0GrabRequest and every other value sets Bam1GrabRequest; the flag is only
// raised here and is left for the module to act on.
void EngineBamHost::requestGrab(int trough) {
    (trough == 0 ? module_.Bam0GrabRequest : module_.Bam1GrabRequest) = true;
}

void EngineBamHost::setImageJpeg(bool jpeg) {
    module_.BamJpeg = jpeg;
}

void EngineBamHost::setAutoGrabSetting(AutoGrabSetting setting, double value) {
    switch (setting) {
    case AutoGrabSetting::StartPressure:
        module_.BamStartPressure = value;
        break;
    case AutoGrabSetting::PressureStep:
        module_.BamPressureStep = value;
        break;
    case AutoGrabSetting::TimeStep:
        module_.BamTimeStep = value;
        break;
    }
}

bool EngineBamHost::hasLift() const {
    return module_.BamLift != nullptr;
}

double EngineBamHost::liftMaxSpeed() const {
    return module_.views().mainWindow->capabilities().BamLiftMaxSpeed;
}

void EngineBamHost::setLiftDirection(int direction) {
    module_.BamLiftDirection = direction;
}

void EngineBamHost::moveLift(double speed_mps) {
    // Requires a BamLift, which hasLift reports; the same holds for zeroLift.
    module_.BamLift->Move(speed_mps);
}

void EngineBamHost::zeroLift() {
    module_.BamLift->SimpleCommand(devlink::bcZero);
}

} // namespace qdx::lblinks
