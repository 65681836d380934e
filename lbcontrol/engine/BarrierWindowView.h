#pragma once
// What the experiment engine needs of a trough's barrier control window and its options
// dialog. "Shown down" only changes what a button shows; the actions behind Rec On and
// Rec Off are the engine's (recordOn, recordOff), which the window's buttons also call.

#include <QString>

namespace qdx::lbengine {

// The four enablers of a barrier window.
enum class BarrierEnabler {
    Manual, // Compress, Expand, InitBarrier, ZeroBal, ZeroPos
    Cycles, // the No of Cycles group
    Go,
    GoHold,
};

class BarrierWindowView {
public:
    virtual ~BarrierWindowView() = default;

    virtual bool recOnDown() const = 0;
    virtual void showRecOnDown() = 0;
    virtual void showRecOffDown() = 0;
    virtual void showStopDown() = 0;
    // Pause released: the button reads "Pause" again in the window-text colour.
    virtual void showPauseReleased() = 0;
    virtual void setCondition(BarrierEnabler enabler, const QString& name, bool state) = 0;
    // The set-up groups: compression method, recording options, Rec On/Rec Off, target
    // options, gain, compression and after-target parameters.
    virtual void setSetupEnabled(bool enabled) = 0;
    virtual void setStopAndRecOnEnabled(bool enabled) = 0;
    // Closes the control window and its options dialog.
    virtual void closeWindows() = 0;
};

} // namespace qdx::lbengine
