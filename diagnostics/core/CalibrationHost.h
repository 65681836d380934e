#pragma once
// What a calibration needs of the program around it, and of its own window: the main window
// reloads the device list and shows the small wait message, the calibration running note and
// the Calibrate button; a calibration window is shown modally until closed. Tests stand in for
// both.

#include <QString>

#include <cstdint>

namespace qdx::diag {

class CalibrationHost {
public:
    virtual ~CalibrationHost() = default;

    // The small message on top ("Reloading device data"), shown with the events processed once.
    virtual void showWait(const QString& text) = 0;
    virtual void hideWait() = 0;
    // Closes and reopens the link so that the server reads the chain again, and shows the new
    // list; raises the text to show on failure.
    virtual void reload() = 0;
    // The Calibrate button of the main window.
    virtual void setCalibrateEnabled(bool enabled) = 0;
    // The note of a balance calibrating itself ("Please Wait !").
    virtual void showCalibrationRunning(bool shown) = 0;
};

class CalibrationWindow {
public:
    virtual ~CalibrationWindow() = default;

    // Shows the window modally; returns once it is closed.
    virtual void showModal() = 0;
    virtual void closeModal() = 0;
};

// The calibration's state 1, then its window shown modally (when it has one); true when the
// calibration reached state 3 (done) by the time the window closed. The state is 0 afterwards.
bool runModal(CalibrationWindow* window, std::uint8_t& state);

// The host's reload between showWait(text) and hideWait(); a failure is shown captioned
// "RELOAD FAILED" and gives false.
bool reloadShowing(CalibrationHost& host, const QString& text);

} // namespace qdx::diag
