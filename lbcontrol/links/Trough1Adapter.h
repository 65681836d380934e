#pragma once
// Trough 1 as the remote control reaches it in the program: the run flags and states of the
// experiment device module, the buttons of the trough-1 barrier window (found by their names,
// so a click runs exactly what the operator's click runs) and the parameter row LBTr0Par.

#include "lbcontrol/links/RemoteTrough.h"

#include <array>

class QAbstractButton;
class QWidget;

namespace qdx::db {
class Table;
}

namespace qdx::lbengine {
class TExpDevModule;
}

namespace qdx::lblinks {

class Trough1Adapter : public RemoteTrough {
public:
    // std::logic_error when the window lacks one of the buttons.
    Trough1Adapter(lbengine::TExpDevModule& module, db::Table& tr0Par, QWidget& barrierWindow);

    bool Tr0Running() const override;
    bool Tr0Paused() const override;
    int Tr0State() const override;
    int Tr0BarrierState() override;
    bool isEnabled(Trough1Button button) const override;
    void click(Trough1Button button) override;
    void showPressed(Trough1Button button) override;
    bool setTr0Par(const QString& field, double value) override;

private:
    QAbstractButton& button(Trough1Button which) const;

    lbengine::TExpDevModule& module_;
    db::Table& tr0Par_;
    std::array<QAbstractButton*, 8> buttons_{};
};

} // namespace qdx::lblinks
