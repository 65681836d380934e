#pragma once
// What a remote client may see and do of trough 1: the run flags and states of the barrier
// machine, the buttons of the trough-1 barrier window and the trough-1 parameter row. The
// remote-control server acts only through this, as an operator at the window would.

#include <QString>

namespace qdx::lblinks {

// The buttons of the trough-1 barrier window a remote request presses.
enum class Trough1Button { SBStop, SBGo, SBGoHold, BtPause, SBFwd, SBBwd, BtZeroBal, BtZeroPos };

class RemoteTrough {
public:
    virtual ~RemoteTrough() = default;

    virtual bool Tr0Running() const = 0;
    virtual bool Tr0Paused() const = 0;
    virtual int Tr0State() const = 0;
    // The barrier state codes 0-5 of the machine, another value when none applies.
    virtual int Tr0BarrierState() = 0;

    virtual bool isEnabled(Trough1Button button) const = 0;
    // Runs the button's action, as the operator's click does.
    virtual void click(Trough1Button button) = 0;
    // Shows the button pressed without running its action.
    virtual void showPressed(Trough1Button button) = 0;

    // LBTr0Par's field := value, edited and posted; false, the edit cancelled, when the table
    // refuses the value.
    virtual bool setTr0Par(const QString& field, double value) = 0;
};

} // namespace qdx::lblinks
