/*
 * Runs a modal dispenser calibration. Execute binds the device at a row and opens the window;
 * Start runs the pump from a raw count; Stop halts it and takes a second count; Next turns the
 * measured volume and the two counts into a factor and writes it. state_ orders the steps: Execute
 * needs 0, and Start, Stop and Next act only in 1, 2 and 3. DispenserCalibration runs a regulator,
 * IsmDispenserCalibration a fixed raw speed, and they write the factor differently.
 */
#include "diagnostics/core/PumpCalibration.h"

#include "devlink/DeviceRecord.h"
#include "devlink/client/Device.h"
#include "devlink/client/QdxSystem.h"
#include "diagnostics/core/CalibrationHost.h"
#include "diagnostics/core/CalibrationMath.h"
#include "diagnostics/core/CalibrationWriter.h"
#include "diagnostics/core/EventWait.h"
#include "diagnostics/core/NumberText.h"
#include "diagnostics/core/TDiagDevModule.h"
#include "diagnostics/core/TwoPointCalibration.h"
#include "platform/prompt/Prompt.h"

#include <stdexcept>

namespace qdx::diag {

namespace {
// Versions 5 and up keep their factors as EEPROM items; the external pump reports 100 and up.
constexpr double kItemFirmware = 5;
constexpr double kExternalPump = 100;

// The regulator that runs a chain dispenser toward its set point.
constexpr double kGainVersion0 = 0.2;
constexpr double kGain = 0.8;
constexpr double kSetPointFactor = 1.0;
constexpr double kLimitScale = 0.00001667; // per minute to per second
constexpr double kB0 = 0.6, kB1 = -0.5, kB2 = 0.2, kB3 = 0.6;
constexpr double kTargetAhead_l = 5.0;
constexpr double kRunFraction = 0.5;
// The raw speed the external pump is started with.
constexpr std::int32_t kIsmRawSpeed = 2000;
} // namespace

PumpCalibration::PumpCalibration(CalibrationHost& host) : host_(host) {}

bool PumpCalibration::Execute(TDiagDevModule* module, int row) {
    // A second Execute while a calibration is open throws instead of rebinding the device.
    if (state_ != 0)
        throw std::runtime_error(kInvalidState);
    module_ = module;
    row_ = row;
    device_ = module_ ? module_->device(row) : nullptr;
    if (!device_)
        throw std::runtime_error("Null device in dispenser calibration");
    devlink::DeviceRecord head{};
    device_->ReadHead(&head);
    setPoint_ = TDiagDevModule::SetPointOf(device_);
    upperLimit_ = TDiagDevModule::UpperLimitOf(device_);
    lowerLimit_ = TDiagDevModule::LowerLimitOf(device_);
    speed_ = dispenserSpeed(head.positiveDriveLimit, head.siToDrive0, perMinute());
    version_ = head.version;
    // The readout starts at "0" so shownRaw has a number before the first update arrives.
    raw.setText(QStringLiteral("0"));
    module_->setRawReadout(&raw, row_);
    startButton.setEnabled(true);
    cancelButton.setEnabled(true);
    stopButton.setEnabled(false);
    nextButton.setEnabled(false);
    return runModal(window_, state_);
}

std::int32_t PumpCalibration::shownRaw() const {
    // A readout that is not a whole decimal integer counts as 0.
    return readInteger(raw.text().toStdString()).value_or(0);
}

void PumpCalibration::start() {
    if (state_ != 1)
        return;
    startButton.setEnabled(false);
    stopButton.setEnabled(true);
    state_ = 2;
    // The start count is taken before the pump moves, so the difference covers the whole run.
    rawStart_ = shownRaw();
    startPump();
}

void PumpCalibration::stop() {
    if (state_ != 2)
        return;
    state_ = 3;
    startButton.setEnabled(false);
    stopButton.setEnabled(false);
    nextButton.setEnabled(true);
    stopPump();
    // The end count is read only after settle, which for the external pump runs events for settle_
    // so the readout can update.
    settle();
    rawEnd_ = shownRaw();
}

void PumpCalibration::next() {
    if (state_ != 3)
        return;
    // Equal counts mean nothing moved, so the calibration ends with state 0 and no factor is
    // written.
    if (rawEnd_ == rawStart_) {
        Prompt::error(QStringLiteral("UNABLE TO CALCULATE CALIBRATION"),
                      QStringLiteral("Transferred volume appears to be zero"));
        state_ = 0;
        return close();
    }
    const std::optional<double> measured = scanFinite(volume.text().toStdString());
    // A missing, non-finite or non-positive volume keeps state 3, so the operator can correct the
    // edit and press Next again.
    if (!measured || *measured <= 0) {
        Prompt::warning(missingVolumeCaption(), QStringLiteral("Please enter the actual volume"));
        return;
    }
    // On false, close is skipped because reloadBetween has already closed the window.
    if (writeFactor(dispenserFactor(*measured, rawStart_, rawEnd_)))
        close();
}

void PumpCalibration::cancel() {
    // In state 3 the pump is already stopped, so Cancel closes without asking.
    if (state_ == 3) {
        state_ = 0;
        return close();
    }
    if (!confirmAbort())
        return;
    closing();
    close();
}

void PumpCalibration::closing() {
    // Only a running pump, in state 2, needs stopping.
    if (state_ == 2)
        stopPump();
}

void PumpCalibration::close() {
    if (window_)
        window_->closeModal();
}

bool PumpCalibration::reloadBetween() {
    if (reloadShowing(host_, QStringLiteral("Reloading device data")))
        return true;
    state_ = 0;
    close();
    return false;
}

void DispenserCalibration::startPump() {
    *setPoint_ = device_->Value(0) + kTargetAhead_l;
    *upperLimit_ = speed_ * kRunFraction;
    *lowerLimit_ = 0.0;
    // The set point is kTargetAhead_l past value 0, the upper limit is half of speed_, and version
    // 0 firmware gets the gain 0.2 instead of 0.8.
    module_->connection()->InstallController(*device_, device_,
                                             version_ == 0 ? kGainVersion0 : kGain, kSetPointFactor,
                                             kLimitScale, kB0, kB1, kB2, kB3);
}

void DispenserCalibration::stopPump() {
    device_->Hold();
    device_->Move(0.0);
}

QString DispenserCalibration::missingVolumeCaption() const {
    return QStringLiteral("ANYBODY OUT THERE ?");
}

bool DispenserCalibration::writeFactor(double factor) {
    if (version_ >= kItemFirmware) {
        CalibrationWriter(*module_, host_).writeDispenserCalibration(row_, factor);
        return true;
    }
    // Older firmware takes the factor as parameters; after the reload only row operations
    // run, for the reload replaced the devices.
    module_->CalibrationPG(row_, true, factor);
    if (!reloadBetween())
        return false;
    // If the reload failed, this second parameter is never written and the window was closed with
    // state 0.
    module_->CalibrationPG(row_, false, dispenserDriveParameter(version_, factor));
    return true;
}

void IsmDispenserCalibration::startPump() {
    device_->MoveRaw(kIsmRawSpeed);
}

void IsmDispenserCalibration::stopPump() {
    device_->Move(0.0);
}

void IsmDispenserCalibration::settle() {
    waitProcessing(settle_);
}

QString IsmDispenserCalibration::missingVolumeCaption() const {
    return QStringLiteral("Missing value");
}

bool IsmDispenserCalibration::writeFactor(double factor) {
    nextButton.setEnabled(false);
    // Only versions 5 to 99 take EEPROM items. The external pump (100 and up) and older firmware
    // take the factor as a parameter followed by a reload, and Next stays disabled if that reload
    // fails.
    if (version_ >= kItemFirmware && version_ < kExternalPump) {
        CalibrationWriter(*module_, host_).writeDispenserCalibration(row_, factor);
        return true;
    }
    module_->CalibrationPG(row_, true, factor);
    if (!reloadBetween())
        return false;
    nextButton.setEnabled(true);
    return true;
}

} // namespace qdx::diag
