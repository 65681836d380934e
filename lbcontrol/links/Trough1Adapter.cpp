/*
 * Reaches trough 1 through the experiment module's run flags and states, the barrier window's
 * buttons and the LBTr0Par row. The constructor looks up all eight buttons by object name once and
 * keeps the pointers. Clicks then go through QAbstractButton::click, so they run the same slots as
 * the operator's click. Parameter writes go through the table's edit, setValue and post steps.
 */
#include "lbcontrol/links/Trough1Adapter.h"

#include "lbcontrol/engine/TExpDevModule.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <QAbstractButton>
#include <QWidget>

#include <stdexcept>

namespace qdx::lblinks {

namespace {

// In the order of Trough1Button.
constexpr const char* kButtonNames[] = {"SBStop", "SBGo",  "SBGoHold",  "BtPause",
                                        "SBFwd",  "SBBwd", "BtZeroBal", "BtZeroPos"};

} // namespace

Trough1Adapter::Trough1Adapter(lbengine::TExpDevModule& module, db::Table& tr0Par,
                               QWidget& barrierWindow)
    : module_(module), tr0Par_(tr0Par) {
    // Keeps the name table and the pointer array the same length.
    static_assert(std::size(kButtonNames) == std::tuple_size_v<decltype(buttons_)>);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        // findChild searches the window's whole child tree by object name, so a renamed button
        // fails here rather than at the first remote request.
        buttons_[i] = barrierWindow.findChild<QAbstractButton*>(QLatin1String(kButtonNames[i]));
        if (!buttons_[i])
            throw std::logic_error(std::string("the barrier window has no button ") +
                                   kButtonNames[i]);
    }
}

bool Trough1Adapter::Tr0Running() const {
    return module_.Tr0.Running;
}

bool Trough1Adapter::Tr0Paused() const {
    return module_.Tr0.Paused;
}

int Trough1Adapter::Tr0State() const {
    return module_.Tr0.State;
}

int Trough1Adapter::Tr0BarrierState() {
    return module_.Tr0BarrierState();
}

QAbstractButton& Trough1Adapter::button(Trough1Button which) const {
    // The enum value indexes both arrays, so Trough1Button's order must match kButtonNames.
    return *buttons_[static_cast<std::size_t>(which)];
}

bool Trough1Adapter::isEnabled(Trough1Button which) const {
    return button(which).isEnabled();
}

void Trough1Adapter::click(Trough1Button which) {
    // QAbstractButton::click does nothing on a disabled button, so callers test isEnabled first
    // when they need to know.
    button(which).click();
}

void Trough1Adapter::showPressed(Trough1Button which) {
    QAbstractButton& b = button(which);
    // Only checkable buttons are changed; other buttons are left as they are.
    if (b.isCheckable())
        b.setChecked(true);
}

bool Trough1Adapter::setTr0Par(const QString& field, double value) {
    // Remembers whether the row was already being edited, so a failure cancels only an edit this
    // call began.
    const bool wasEditing = tr0Par_.isEditing();
    try {
        tr0Par_.edit();
        tr0Par_.setValue(field, value);
        tr0Par_.post();
        return true;
    } catch (const db::DbError&) {
        if (!wasEditing)
            tr0Par_.cancel();
        return false;
    }
}

} // namespace qdx::lblinks
