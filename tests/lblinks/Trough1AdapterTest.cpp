// Trough 1 as the remote control reaches it in the program: each request presses the barrier
// window's own button, the run flags and state are the engine's trough 1, and parameters go
// into LBTr0Par.

#include "lbcontrol/links/Trough1Adapter.h"
#include "tests/lbengine/EngineRig.h"

#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qdx;
using namespace qdx::lbengine::testing;
using lblinks::Trough1Adapter;
using B = lblinks::Trough1Button;

namespace {

// The first test casts each index of this array to a Trough1Button, so the names must stay in the
// order of the enum's values.
const char* const kNames[] = {"SBStop", "SBGo",  "SBGoHold",  "BtPause",
                              "SBFwd",  "SBBwd", "BtZeroBal", "BtZeroPos"};

// The barrier window's buttons by their names; each click is noted.
struct BarrierWindow {
    // Each button is a checkable child of the window. The adapter can find it by name, the window
    // deletes it, and a click leaves it checked.
    BarrierWindow() {
        for (const char* name : kNames) {
            auto* button = new QToolButton(&window);
            button->setObjectName(QLatin1String(name));
            button->setCheckable(true);
            // Only the clicked signal is recorded. setChecked emits toggled but not clicked, so
            // showing a button pressed adds nothing here.
            QObject::connect(button, &QToolButton::clicked,
                             [this, name] { clicked.emplace_back(name); });
        }
    }
    // Gives null once a button has been deleted.
    QAbstractButton* button(const char* name) {
        return window.findChild<QAbstractButton*>(QLatin1String(name));
    }

    QWidget window;
    std::vector<std::string> clicked;
};

} // namespace

// The buttons are clicked out of enum order, so the recorded names show that each value reaches
// its own button and not one picked by position.
TEST(Trough1Adapter, EachButtonIsTheBarrierWindowsOwn) {
    EngineRig rig;
    BarrierWindow barrier;
    Trough1Adapter trough(*rig.engine, rig.dm->TblTr0Par, barrier.window);
    for (const B button : {B::BtZeroPos, B::SBBwd, B::BtPause, B::SBStop, B::BtZeroBal, B::SBGoHold,
                           B::SBFwd, B::SBGo})
        trough.click(button);
    EXPECT_EQ(barrier.clicked,
              (std::vector<std::string>{"BtZeroPos", "SBBwd", "BtPause", "SBStop", "BtZeroBal",
                                        "SBGoHold", "SBFwd", "SBGo"}));

    // The clicks above left every checkable button checked. Clearing them lets the loop below see
    // only what showPressed set.
    for (const char* name : kNames)
        barrier.button(name)->setChecked(false);
    barrier.button("SBGoHold")->setEnabled(false);
    trough.showPressed(B::SBBwd);
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        SCOPED_TRACE(kNames[i]);
        const auto which = static_cast<B>(i);
        EXPECT_EQ(trough.isEnabled(which), which != B::SBGoHold);
        EXPECT_EQ(barrier.button(kNames[i])->isChecked(), which == B::SBBwd);
    }
    // All eight come from the clicks above; one more would mean showPressed ran the button's
    // action.
    EXPECT_EQ(barrier.clicked.size(), 8u) << "shown pressed, not run";
}

// The flags change after the adapter is built, and the adapter still reports the new values.
TEST(Trough1Adapter, TheFlagsAreTroughOnesAndParametersGoIntoLBTr0Par) {
    EngineRig rig;
    BarrierWindow barrier;
    Trough1Adapter trough(*rig.engine, rig.dm->TblTr0Par, barrier.window);
    rig.engine->Tr0.Running = true;
    rig.engine->Tr0.State = 24;
    EXPECT_TRUE(trough.Tr0Running());
    EXPECT_FALSE(trough.Tr0Paused());
    EXPECT_EQ(trough.Tr0State(), 24);
    rig.engine->Tr0.Running = false;
    rig.engine->Tr0.Paused = true;
    EXPECT_FALSE(trough.Tr0Running());
    EXPECT_TRUE(trough.Tr0Paused());

    // Each set must return true and appear in the table under the same field name.
    const std::pair<const char*, double> values[] = {
        {"TargetFwd", 32.5}, {"RateFwd", 7.5}, {"Gain", 1.25}};
    for (const auto& [field, value] : values)
        EXPECT_TRUE(trough.setTr0Par(QLatin1String(field), value)) << field;
    for (const auto& [field, value] : values)
        EXPECT_EQ(rig.dm->TblTr0Par.value(QLatin1String(field)).toDouble(), value) << field;
}

TEST(Trough1Adapter, AWindowWithoutOneOfTheButtonsIsRefused) {
    EngineRig rig;
    BarrierWindow barrier;
    // Deleting the child removes it from the window, so the lookup of BtZeroPos finds nothing and
    // the constructor throws.
    delete barrier.button("BtZeroPos");
    EXPECT_THROW(Trough1Adapter(*rig.engine, rig.dm->TblTr0Par, barrier.window), std::logic_error);
}
